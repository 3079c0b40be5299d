#include "paper/tracemem.h"

// Not built yet: the memory chart (point ring fed through LEC_MEM) is empty
// until this module is written.
void LANCE_TRACER_MEMOIRE() {}
void TEST_ARRET_TRACE_MEM() {}
