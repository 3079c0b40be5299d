#include "display/textelcd.h"

#include <algorithm>

#include "display/chart_cfg.h"
#include "display/chart_ecran.h"
#include "display/vecteurlcd.h"

uint8_t Valid_Aff_Numerique = 1;
uint8_t NbColonneDMM = 2;
int16_t Hauteur_Num = 0;

int CAL_AFF_NUMERIQUE() {
  if (!Valid_Aff_Numerique) return 0;
  int n = chart_cfg::u8(chart_cfg::kValidLogique) ? 1 : 0;
  for (int c = 0; c < kNbVoiesChart; ++c)
    if (voie_affichee(c)) ++n;
  NbColonneDMM = n < 5 ? 2 : (n < 7 ? 3 : 4);
  const int lignes = (n + NbColonneDMM - 1) / NbColonneDMM;
  Hauteur_Num = int16_t((lignes + 1) * ecran_hauteur_police(1));
  return Hauteur_Num;
}

void INIT_AFF_NUMERIQUE() {}
void AFF_DMM_GRAPHIQUE() {}
void AFF_VALEUR_VOIE_TOT() {}
