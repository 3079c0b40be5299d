// Channel values as text: the value texts, the value panel above the chart,
// and text written into the chart pictures with the chart's own bitmap font.
#pragma once
#include <cstdint>

extern uint8_t Valid_Aff_Numerique;
extern uint8_t NbColonneDMM;
extern int16_t Hauteur_Num;

// Panel height (0 when the panel is off); sets NbColonneDMM and Hauteur_Num.
int CAL_AFF_NUMERIQUE();
void INIT_AFF_NUMERIQUE();
void AFF_DMM_GRAPHIQUE();
void AFF_VALEUR_VOIE_TOT();
