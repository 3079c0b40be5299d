#include "config/thermo.h"

// Not built yet: empty until this module is written.
void CALCUL_THERMOCOUPLE_DIRECT() {}
