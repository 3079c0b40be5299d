#include "analysis/rms.h"

// Not built yet: empty until this module is written.
void CAL_RMS() {}
