#include "paper/t_trace.h"

#include "ui/ihmvisu.h"

// Not built yet: empty until this module is written.
void MIN_MAX_Imprimante() {}
void T_TRACER() { PAGE_NON_DISPONIBLE(); }
