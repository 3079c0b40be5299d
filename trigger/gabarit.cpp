#include "trigger/gabarit.h"

// Not built yet: empty until this module is written.
void COHER_GABARIT() {}
bool TESTER_FIN_GABARIT() { return true; }
