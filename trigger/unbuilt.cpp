// Not built yet (see trigger/unbuilt.h).
#include "trigger/unbuilt.h"

void LANCE_TRIGGER_AUXIL() {}
void CALC_ALARME() {}
