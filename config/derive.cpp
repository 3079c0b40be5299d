#include "config/derive.h"

// Not built yet: empty until this module is written.
void CALCUL_DERIVE() {}
