// Not built yet (see acquisition/unbuilt.h).
#include "acquisition/unbuilt.h"

void CALCUL_ECHANT_MIN() { PremierEchantLogiciel = 7; }
void DEMANDE_CHANGER_RANGE() {}
int AFF_ERREUR_ENTREE(int) { return 0; }
uint8_t PremierEchantLogiciel = 7;
