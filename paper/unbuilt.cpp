// Not built yet (see paper/unbuilt.h).
#include "paper/unbuilt.h"

void INIT_IMPULSEXT() {}
void TRACER_MEMOIRE_AUXIL() {}
void INIT_POSITION_ANNOT() {}
std::atomic<uint8_t> AuxilFaireApresTracer{0};
