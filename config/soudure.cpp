#include "config/soudure.h"

// Not built yet: empty until this module is written.
void INIT_SOUDURE_FROIDE() {}
