// Not built yet (see display/unbuilt.h).
#include "display/unbuilt.h"
#include "ui/ihmvisu.h"  // PAGE_NON_DISPONIBLE

void T_SORTIE() { PAGE_NON_DISPONIBLE(); }
void BOUGER_CURSEUR(int) {}
int CURSEUR_ROUE(uint16_t) { return 0; }
void CAL_MINMAX_VOIE() {}
void COHER_FENETRE() {}
void ATTENTE_SCOPE_TRES_RAPIDE() {}
void INIT_MEM(int) {}
void CALCUL_PLEINE_PAGE() {}
void CALCUL_GRAPHIQUE_MEM() {}
