#include "paper/t_trace.h"
#include "paper/envoietete.h"

void MIN_MAX_Imprimante() {}
void T_TRACER() {}
void LIGNE_TRACE_DIRECT(uint8_t) {}
void LIGNE_AUTRE_TRACE(uint8_t) {}
void reset_compteurs_chart() {}
void CALC_CHAINES_TETE() {}
