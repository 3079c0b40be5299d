// Graticule of the scrolling chart: per-position patterns, the pattern of
// each column, and the chart's time divisions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Patterns across the chart: 0 nothing, 1 graticule colour, 2 grey.
extern std::vector<uint8_t> ReticuleExtremite, ReticuleLigne, ReticuleLigne_PixH, ReticuleLigne_PixH_PixV;
// Pattern of each column in the fixed-graticule mode (0 none, 1-4).
extern std::vector<uint8_t> TableauReticuleLCD;
// Dots per division column and intervals across each zone.
extern int NombreIntervalle[42];

extern float BDT_Pixel, BDT_Division, BDT_SubDivision;
extern float TempsReelAcqu, TempsReelReticule;
extern double CompteurDivision, CompteurSubDivision;
extern double SavDebutCompteurDivision, SavDebutCompteurSubDivision;

// D and I of a zone of extent h (logarithmic zones: 50 and 6).
void reticule_pas(int h, bool log, int& d, int& i);

void CALCUL_RETICULE();
void CALCUL_TEMPS_RETICULE();
// Lays the graticule into image_scroll: every column (fixed graticule), or
// the whole ring pre-filled column by column (scrolling graticule).
void AJOUT_RETICULE();
// Scrolling graticule: pattern of one new column at picture column `col`.
void RETICULE_SCROLLER(int col);
// Lays pattern p (1-4) and the threshold marks into picture column `col`.
void poser_motif_colonne(int col, int p);

// "500us", "20ms", "2s", "5min", "2h" for a duration in microseconds.
std::string texte_duree(double us);
// Label of a division time: whole steps, in the largest unit that writes the
// step exactly (consecutive labels never read the same).
std::string texte_temps_division(double t_us, double pas_us);
