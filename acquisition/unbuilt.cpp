// Not built yet (see acquisition/unbuilt.h).
#include "acquisition/unbuilt.h"

void DEMANDE_CHANGER_RANGE() {}
int AFF_ERREUR_ENTREE(int) { return 0; }
