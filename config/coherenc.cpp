#include "config/coherenc.h"

// Not built yet: empty until this module is written.
void REINITIALISER_CONFIG() {}
void RESET_ETALON() {}
int COHERENCE() { return 0; }
