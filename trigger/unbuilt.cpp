// Not built yet: each empty body goes when its module is built.
#include "paper/t_trace.h"

// The chart's own start and stop conditions (declared with the chart): a
// condition never holds until they are tied to the trigger evaluation.
int TEST_DECL_DEPART_TRACER() { return 0; }
int TEST_DECL_ARRET_TRACER() { return 0; }
