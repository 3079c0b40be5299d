// Measuring cursors: two time cursors (chart columns) and two value cursors
// (positions across the current channel's zone), their drawing, and the
// readouts in the page header.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t CursRetX[2];  // 0 .. NbLigneReticScroll - 1
extern uint16_t CursRetY[2];  // 0 .. 1000, 0 at the zone's top edge
extern uint8_t TypeCurseur;   // 0 time, 1 value, 2 window scrolling
extern uint8_t NumeroCurseur;
extern uint8_t CurseurActif;  // 2 x TypeCurseur + NumeroCurseur
extern uint8_t AffCurseurTotal;
extern float Temps_Delta;     // seconds
extern uint16_t DebutLigneCurseurV;
extern uint8_t NbLigneCurseur;
extern uint8_t PosPremEntree;
// Unit (0 us, 1 ms, 2 s, 3 min, 4 h, 5 days) and integer value of the last
// CALCUL_TEMPS.
extern uint8_t UniteTemps;
extern uint32_t TempsComprime;

// Duration t (seconds, sign kept) as text; flag 0 starts it with " T=".
void CALCUL_TEMPS(char* texte, double t, int drapeau);
// Frequency of period t (seconds): "%6.xf [K|M]Hz" or "  ---- Hz".
void CALCUL_FREQUENCE(char* texte, double t);
// Frame count of an externally clocked block.
void CALCUL_TEMPS_EXTERNE(char* texte, double compte);
// Time of a chart column from the trigger, microseconds.
double CALCUL_POS_TEMPS(int colonne);
// Column of the trigger on the chart.
double colonne_trigger();

// Keeps the time cursors inside the chart (after any change of its geometry).
void COHER_CURSEURS();
void MOD_CURSEUR(uint16_t code);
void APPEL_CURSEUR_X();
void APPEL_CURSEUR_Y();
void BOUGER_CURSEUR(int bouger);
// Wheel or step code while the cursors are shown; 1 when used.
int CURSEUR_ROUE(uint16_t code);
void CURSEUR_ON(int k, int plein);
void CURSEUR_OFF(int k);
void AFF_NEW_CURS();
void EFFACE_CURSEURS();
void AFF_CURS_DELTA_TEMPS();
void AFF_CURS_TRIGGER();
void AFF_CURS_DELTA_V();
// Places the active cursor at a mouse position on the chart; 1 when used.
int SOURIS_CURSEUR_GRAPHE(int x, int y);

// Texts of the readouts (for the drawing and for tests).
std::string texte_delta_t();
std::string texte_curseur_trigger(int k);
std::string texte_ligne_logique(int colonne);
// The line of the values table for channel c at the two time cursors.
std::string texte_valeurs_curseurs(int c);
