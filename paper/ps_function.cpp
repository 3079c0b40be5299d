/*
 * Builds the PostScript page text. Every writer appends to ps_tampon, which goes to the open file
 * in 256 KiB pieces and at close; the first write or close error is kept in ps_erreur. ps_ouvrir
 * must precede output, and ps_fermer or ps_abandonner ends it. PROC_DEF's prologue defines the
 * procedures (box, pt, SF, MF) that later output calls and sets centimetre units on a landscape
 * sheet. Numbers are written without trailing zeros, strings are escaped, and legend lines go
 * through PLACE_LEGEND, ADD_LEGEND and END_LEGEND in that order.
 */
#include "paper/ps_function.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "config/varconf.h"
#include "display/graphbas.h"

FILE* ps_file = nullptr;
std::string ps_tampon;
// Holds the first error only; later failures do not overwrite it.
int ps_erreur = 0;

namespace {
// The buffer goes to the file in pieces of this size.
constexpr size_t kMorceau = 256 * 1024;

// Offset of the next legend line in cm below the PLACE_LEGEND origin, and the character limit per
// line.
double legende_y = 0;
size_t legende_max_car = 0;

// With no open file the pending text is cleared without being written.
void vider() {
  if (!ps_file) {
    ps_tampon.clear();
    return;
  }
  // A short write records errno, or EIO when errno is 0.
  if (!ps_tampon.empty() && std::fwrite(ps_tampon.data(), 1, ps_tampon.size(), ps_file) != ps_tampon.size() &&
      ps_erreur == 0)
    ps_erreur = errno ? errno : EIO;
  ps_tampon.clear();
}
}  // namespace

int ps_ouvrir(const std::string& chemin) {
  // Any earlier file is closed without flushing its pending text.
  ps_abandonner();
  ps_erreur = 0;
  ps_tampon.clear();
  // The extra 4096 bytes let an append that crosses the piece size usually fit without
  // reallocating.
  ps_tampon.reserve(kMorceau + 4096);
  ps_file = std::fopen(chemin.c_str(), "w");
  if (!ps_file) return errno ? errno : EIO;
  return 0;
}

// Returns 0 only when every flush and the close succeeded.
int ps_fermer() {
  vider();
  if (ps_file) {
    if (std::fclose(ps_file) != 0 && ps_erreur == 0) ps_erreur = errno ? errno : EIO;
    ps_file = nullptr;
  }
  return ps_erreur;
}

// Pending text is discarded, not written.
void ps_abandonner() {
  ps_tampon.clear();
  if (ps_file) std::fclose(ps_file);
  ps_file = nullptr;
}

void ps_ecr(std::string_view s) {
  ps_tampon.append(s);
  if (ps_tampon.size() >= kMorceau) vider();
}

// Fixed notation with 0..9 decimals, then trailing zeros and a bare point are removed. For
// example, 1.50 becomes 1.5 and 2.00 becomes 2; NaN and infinity print as 0.
void ajout_num(std::string& out, double v, int decimales) {
  if (!std::isfinite(v)) v = 0;
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, std::clamp(decimales, 0, 9));
  char* e = r.ptr;
  char* point = std::find(b, e, '.');
  if (point != e) {
    while (e > point + 1 && e[-1] == '0') --e;
    if (e == point + 1) e = point;
  }
  // -0.001 with two decimals trims to "-0", which is written as 0.
  if (e - b == 2 && b[0] == '-' && b[1] == '0') {
    out.push_back('0');
    return;
  }
  out.append(b, e);
}

void ps_num(double v, int decimales) {
  ajout_num(ps_tampon, v, decimales);
  ps_tampon.push_back(' ');
}

// Uses significant digits: 200/255 with precision 2 prints 0.78.
void ps_num_g(double v, int precision) {
  if (!std::isfinite(v)) v = 0;
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, std::clamp(precision, 1, 17));
  ps_tampon.append(b, r.ptr);
  ps_tampon.push_back(' ');
}

// Cuts at max bytes or at the first NUL, whichever comes first, then escapes backslash and
// parentheses. Bytes outside 32..126 become three octal digits: 233 becomes \351.
std::string ps_chaine(std::string_view texte, size_t max) {
  texte = texte.substr(0, std::min(max, texte.size()));
  if (auto nul = texte.find('\0'); nul != std::string_view::npos) texte = texte.substr(0, nul);
  std::string out;
  out.reserve(texte.size() + 8);
  out.push_back('(');
  for (char ch : texte) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '(' || c == ')') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 32 || c > 126) {
      // Octal keeps the file 7-bit; the byte is the same ISO Latin-1 code.
      out.push_back('\\');
      out.push_back(char('0' + (c >> 6)));
      out.push_back(char('0' + ((c >> 3) & 7)));
      out.push_back(char('0' + (c & 7)));
    } else {
      out.push_back(char(c));
    }
  }
  out.push_back(')');
  return out;
}

// Trailing spaces are not counted; each remaining character counts 5.5 points, converted by
// kPointCm.
double largeur_texte_ps(std::string_view texte) {
  if (auto nul = texte.find('\0'); nul != std::string_view::npos) texte = texte.substr(0, nul);
  while (!texte.empty() && texte.back() == ' ') texte.remove_suffix(1);
  return double(texte.size()) * 5.5 * kPointCm;
}

void CAL_TAILLE_MAX(double& largeur, std::string_view texte) { largeur = std::max(largeur, largeur_texte_ps(texte)); }

// Must be the first output. Later coordinates are in cm, with 1 cm = 72/2.54 points, and x runs
// along the 29.7 cm side after the rotation and shift.
void PROC_DEF() {
  ps_ecr(
      "%!PS\n"
      "/a4_width 20 def\n"
      "/a4_height 28 def\n"
      // box: x y w h -> the closed rectangle with its lower left corner at
      // (x, y), w wide and h high, stroked.
      "/box { 4 2 roll moveto exch dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath stroke } bind def\n"
      // draw_vline: x y1 y2; draw_hline: y x1 x2.
      "/draw_vline { /_b exch def /_a exch def /_c exch def _c _a moveto _c _b lineto stroke } bind def\n"
      "/draw_hline { /_b exch def /_a exch def /_c exch def _a _c moveto _b _c lineto stroke } bind def\n"
      "/_S { /_s save def } bind def\n"
      "/_R { _s restore } bind def\n"
      "/MF { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
      "  encoding_vector length 256 eq { /Encoding encoding_vector def } if currentdict end definefont pop } bind def\n"
      "/SF { /_fh exch def /_fw exch def findfont [_fw 0 0 _fh 0 0] makefont setfont } bind def\n"
      "/pt { 2.54 mul 72 div } bind def\n"
      "/M { moveto } bind def\n"
      "/L { lineto } bind def\n"
      "%%BeginResource: procset Enscript-Encoding-pslatin1 1.6 1\n"
      "/encoding_vector ISOLatin1Encoding def\n"
      "%%EndResource\n"
      "%%IncludeResource: font Courier\n"
      "/HF-gs-font /Courier-Bold MF\n"
      "/F-gs-font /Courier MF\n"
      "/F-gs-font 8 8 SF\n"
      "72 2.54 div dup scale\n"
      "_S\n"
      "90 rotate\n"
      "0 -21 translate\n");
}

void SHOW_A4() {
  // Stroked one line width inside the sheet so that the whole line stays on
  // it (a frame on the sheet's edge would be half off the page).
  const double w = kPointCm;
  ps_ecr("0.78 0.78 0 setrgbcolor 1 pt setlinewidth [] 0 setdash\n");
  ps_num(w);
  ps_num(w);
  ps_num(29.7 - 2 * w);
  ps_num(21 - 2 * w);
  ps_ecr("box\n");
}

// With InverseCouleur set, each component becomes 255 minus itself, so white prints as black.
void composantes_impression(uint32_t pixel, int& r, int& g, int& b) {
  uint8_t r8 = 0, g8 = 0, b8 = 0;
  pixel_rgb(pixel, &r8, &g8, &b8);
  r = r8;
  g = g8;
  b = b8;
  if (cfg::InverseCouleur.get()) {
    r = 255 - r;
    g = 255 - g;
    b = 255 - b;
  }
}

void COULEUR_VERS_RVB(uint32_t pixel) {
  int r, g, b;
  composantes_impression(pixel, r, g, b);
  ps_num_g(r / 255.0, 2);
  ps_num_g(g / 255.0, 2);
  ps_num_g(b / 255.0, 2);
  ps_ecr("setrgbcolor\n");
}

// Components are clamped to 0..255 and written with three significant digits.
void CHANGE_COLOR(int r, int g, int b) {
  ps_num_g(std::clamp(r, 0, 255) / 255.0, 3);
  ps_num_g(std::clamp(g, 0, 255) / 255.0, 3);
  ps_num_g(std::clamp(b, 0, 255) / 255.0, 3);
  ps_ecr("setrgbcolor\n");
}

// Codes 1 to 5 select white, red, green, blue and dark grey; any other code gives black.
void DEFINE_COLOR(int n) {
  switch (n) {
    case 1: CHANGE_COLOR(255, 255, 255); break;
    case 2: CHANGE_COLOR(255, 0, 0); break;
    case 3: CHANGE_COLOR(0, 255, 0); break;
    case 4: CHANGE_COLOR(0, 0, 255); break;
    case 5: CHANGE_COLOR(60, 60, 60); break;
    default: CHANGE_COLOR(0, 0, 0); break;
  }
}

// Width and height are both the given point size, converted to cm by the prologue's pt.
void ps_police(bool entete, double points) {
  ps_ecr(entete ? "/HF-gs-font " : "/F-gs-font ");
  ps_num(points);
  ps_ecr("pt ");
  ps_num(points);
  ps_ecr("pt SF\n");
}

// Opens a gsave that END_LEGEND closes; the legend origin moves to (x, y).
void PLACE_LEGEND(double x, double y, double largeur) {
  ps_ecr("gsave 0 0 0 setrgbcolor\n");
  ps_num(x);
  ps_num(y);
  ps_ecr("translate\n");
  ps_police(false, 8);
  legende_y = 0;
  // Courier at 8 pt is 4.8 pt per character, the estimate counts 5.5.
  legende_max_car = size_t(std::max(0.0, largeur / (5.5 * kPointCm)));
}

// Each line goes 0.3175 cm (9 points) below the previous one and is cut to the width given to
// PLACE_LEGEND.
void ADD_LEGEND(std::string_view texte) {
  ps_num(0);
  ps_num(legende_y);
  ps_ecr("moveto ");
  ps_ecr(ps_chaine(texte, legende_max_car));
  ps_ecr(" show\n");
  legende_y -= 0.3175;
}

void END_LEGEND() { ps_ecr("0.5 pt setlinewidth [0.1] 0 setdash grestore\n"); }
