#include "paper/t_trace.h"

// Not built yet: the trigger evaluation of the chart's start and stop
// conditions. Until it exists a condition never holds.
int TEST_DECL_DEPART_TRACER() { return 0; }
int TEST_DECL_ARRET_TRACER() { return 0; }
