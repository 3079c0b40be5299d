// Not built yet (see display/unbuilt.h).
#include "display/unbuilt.h"

void CAL_MINMAX_VOIE() {}
void ATTENTE_SCOPE_TRES_RAPIDE() {}
