#include "trigger/gabarit.h"

// Not built yet: empty until this module is written.
void COHER_GABARIT() {}
