#include "display/graphbas.h"

// Not built yet: empty until this module is written.
void INIT_ECRAN() {}
void DEFINI_COULEUR() {}
void CALCUL_POLICE_VER() {}
int LEC_POLICE() { return 0; }
void FLUSH_ECRAN() {}
