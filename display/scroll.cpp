#include "display/scroll.h"

// Not built yet: empty until this module is written.
void SAUVE_DATA_CYCLIQUE() {}
void CALCUL_XY_TEMPS_REEL() {}
