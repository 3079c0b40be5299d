#include "analysis/math.h"

// Not built yet: empty until this module is written.
void INIT_MATH() {}
