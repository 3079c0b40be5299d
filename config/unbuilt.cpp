// Not built yet (see config/unbuilt.h).
#include "config/unbuilt.h"

int VERIF_VARCONF() { return 0; }
void CALCUL_ECHANT_MIN() { PremierEchantLogiciel = 7; }
uint8_t PremierEchantLogiciel = 7;
