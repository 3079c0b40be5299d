#include "config/freq.h"

// Not built yet: empty until this module is written.
void CAL_FREQUENCE() {}
