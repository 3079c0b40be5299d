// Chart geometry, zones, the chart pictures and the drawing of one history
// entry into a chart column.
#pragma once
#include <cstdint>

#include "display/chart_ecran.h"

inline constexpr int kNbVoiesChart = 42;  // channel slots 0-41
inline constexpr uint16_t kAucuneValeur = 65535;

// Pictures: data picture of the fixed-graticule mode, and the picture shown.
extern tImageChart vecteur_scroll;
extern tImageChart image_scroll;

// Geometry.
extern int ScrollX, ScrollY, PosScrollX, PosScrollY;
extern int HauteurGraphTot, HauteurGraph, NbLigneReticScroll;
extern int NbEcranLCD;
extern int TabEcranLCD[kNbVoiesChart], HautEcranLCD[kNbVoiesChart];
extern int EcranLCD[kNbVoiesChart];
extern uint8_t ZoneLogarithmique[kNbVoiesChart];
extern int HauteurLog, DebutLog, NbVoiesLog;
extern uint16_t ValTriggerLCD[kNbVoiesChart][2];
// Thresholds as a fraction of the window x 65536 (65535: outside); other
// threads read them with relaxed atomic_ref.
extern uint16_t ValTriggerNormer[kNbVoiesChart][2];
extern float SeuilGraphique[kNbVoiesChart][2];  // thresholds x 65536 over the window
extern uint32_t CoulReticuleGrise;
extern int LongueurBorne;  // width of the scale labels
extern int LignesTemps;    // text lines under the chart

// Modes.
extern uint8_t VerticScroll, DefilementReticule, TypeEcran, GraphiqueComplet;
extern uint8_t AffReference, AffGabarit;


// Drawing state.
extern int LigneScroll, PositionScroll, NumeroLigneScroll, AncienneLigne;
extern uint16_t AncienneValeurGraphique[43][8];
extern int PtrValeurGraphique;
extern uint16_t AncienneValGraphGabarit[43];
extern uint16_t AncienValLogGraphe;
extern uint8_t PremierScroll;

// Display conversion of a raw reading of channel c (0-35), 0-65535 over the
// channel's window, and the function channels computed from display codes.
using tConversionChart = uint16_t (*)(int c, uint16_t raw);
using tFonctionsChart = void (*)(uint16_t* codes43);
extern tConversionChart ConversionChart;
extern tFonctionsChart FonctionsChart;

int LA_VOIE_MAX();
int LA_VOIE_MAX_SANS_FONC();
bool voie_affichee(int c);

void INIT_DEM_SCROLL();
void INIT_VECTEUR_LCD();
void CALCUL_NB_ECRAN();
void CALCUL_AFF_VOIE_LOG();
void CALCUL_TRIG_LCD(int c);
void RESET_VECTEUR_ECRAN();
void RESET_ANCIENNE_VALEUR_GRAPHE();

// Position across the chart of display value v in zone z.
int position_dans_zone(int z, uint16_t v);

void LineScroll(int a, int b, uint32_t colour);
void PixelScroll(int x, int y, uint32_t colour);
void LineScrollXY(int x1, int y1, int x2, int y2, uint32_t colour);
// Shifts the data picture by k columns (left, or down when vertical) and
// clears the freed columns.
void DECAL_IMAGE(int k);

// Display values of a history entry (43 words in, 43 display codes out).
void CALCUL_VALEUR_GRAPHIQUE_SCROLL(const uint16_t* entree, uint16_t* codes);
// Draws one entry (display codes) into the current column: mode 0 normal,
// 1 reference, 2 template.
void CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(const uint16_t* codes, int mode);

void AFFICH_IMAGE();
void AFFICH_IMAGE2();
void AFFICH_IMAGE_XY();
