#include "config/calfonc.h"

// Not built yet: empty until this module is written.
uint16_t CALC_CONS_DIRECT(uint8_t, uint16_t) { return 0; }
void CAL_VALFONC_ALL(uint16_t*) {}
