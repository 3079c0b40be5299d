// PostScript page writer: the output buffer of the page file, numbers in the
// C locale, escaped strings, the prologue, the page frame, colours and the
// legend blocks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The open page file (nullptr when none).
extern FILE* ps_file;
// The page text not yet written to ps_file.
extern std::string ps_tampon;
// A write to the page file failed (its errno, 0 when none).
extern int ps_erreur;

// Opens the page file for writing (truncates); returns 0 or errno.
int ps_ouvrir(const std::string& chemin);
// Writes the buffer out and closes the file; returns 0 or the first errno.
int ps_fermer();
// Closes the file without caring for what is pending (cancelled page).
void ps_abandonner();

// Output primitives: raw text, a number, a line end.
void ps_ecr(std::string_view s);
// Fixed-point number with at most `decimales` decimals, trailing zeros and
// a lone "-0" removed, always with '.' as the decimal point.
void ps_num(double v, int decimales = 3);
// Like printf "%.*g" in the C locale.
void ps_num_g(double v, int precision = 6);
// Appends a number to any string (tests and labels).
void ajout_num(std::string& out, double v, int decimales);

// A PostScript string literal of at most `max` bytes of `texte` (stopped at
// the first NUL, cut before escaping): "(" + escaped + ")". Backslash and
// parentheses are escaped; bytes outside 32..126 are written as octal.
std::string ps_chaine(std::string_view texte, size_t max);

// Width estimate of a text on the page: characters (trailing spaces not
// counted) at 5.5 pt each, in centimetres.
double largeur_texte_ps(std::string_view texte);
// Keeps the larger of `largeur` and the estimated width of `texte`.
void CAL_TAILLE_MAX(double& largeur, std::string_view texte);

inline constexpr double kPointCm = 2.54 / 72.0;  // one point in centimetres

// Prologue (units, procedures, fonts, landscape) and the page frame.
void PROC_DEF();
void SHOW_A4();

// Colours: a screen pixel value, a fixed colour (0 black, 1 white, 2 red,
// 3 green, 4 blue, 5 grey), components 0..255.
void COULEUR_VERS_RVB(uint32_t pixel);
void DEFINE_COLOR(int n);
void CHANGE_COLOR(int r, int g, int b);
// 0..255 components of a screen colour as printed (inverted scheme applied).
void composantes_impression(uint32_t pixel, int& r, int& g, int& b);

// Selects the body font (F-gs-font) or the header font (HF-gs-font) at a
// size in points.
void ps_police(bool entete, double points);

// Legend block: origin and black, one text line per call (stepping down
// 0.3175 cm), end. Texts longer than `max_car` characters are cut.
void PLACE_LEGEND(double x, double y, double largeur);
void ADD_LEGEND(std::string_view texte);
void END_LEGEND();
