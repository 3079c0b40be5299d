// Channel values as text: the value texts, fitting and abbreviating them,
// and the value panel above the chart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

extern uint8_t Valid_Aff_Numerique;
extern uint8_t NbColonneDMM;
extern int16_t Hauteur_Num;
extern int16_t HauteurMath;  // height of the measurement panel when shown
extern uint8_t Valid_Option_Math;

// Value text of channel c ("= 1.234 V", "=  1.500 KHz", ...).
void MESSAGE_INSTANTANE(char* texte, size_t taille, int c);
// Value text of display code k of channel c, with its relation character.
void MESSAGE_ENTREE_APRES_ETAL_BORNER(char* texte, size_t taille, int c, uint32_t k);
// Channel label: "A 1" ... "C12" for inputs, "F A" ... "F F" for functions.
std::string Mess_Voie(int c);

// Cuts text from its end until it fits `largeur` pixels in font `police`.
std::string couper_texte(const std::string& texte, int police, int largeur);
// Abbreviates a name to `largeur` pixels by replacing its middle with ".".
void NORMER_MESSAGE_LCD_2(std::string& texte, int largeur, int police);
// Writes text at (x, y) fitted to end at xmax, blanking the rest of the
// field; returns the x reached.
int NORMER_MESSAGE_LCD(const std::string& texte, int police, int x, int y, int xmax, uint32_t fg, uint32_t bg);
// One value text of channel c at (x, y) ending at xmax.
void AFF_VALEUR_INST(int c, int police, int x, int y, int xmax);

// Panel height (0 when the panel is off); sets NbColonneDMM and Hauteur_Num.
int CAL_AFF_NUMERIQUE();
// Number of panel entries: channels shown, plus one for the logic word.
int nb_entrees_numeriques();
void INIT_AFF_NUMERIQUE();
void AFF_DMM_GRAPHIQUE();
// Soft key: panel on or off.
void MOD_AFF_NUMERIQUE();
// The 16 logic states in their colours from (x, y); returns the x reached.
int ecrire_mot_logique(int police, int x, int y, uint32_t bg);
