#include "paper/tracemem.h"

// Not built yet: empty until this module is written.
void LANCE_TRACER_MEMOIRE() {}
