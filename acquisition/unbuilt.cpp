// Not built yet (see acquisition/unbuilt.h).
#include "acquisition/unbuilt.h"

void SUITE_ACQUISITION_AUXIL() {}
void CALCUL_ECHANTILLON() {}
void CALCUL_ECHANT_MIN() { PremierEchantLogiciel = 7; }
void DEMANDE_CHANGER_RANGE() {}
int AFF_ERREUR_ENTREE(int) { return 0; }
std::atomic<uint8_t> SuiteAcquisition{0};
uint8_t PremierEchantLogiciel = 7;
