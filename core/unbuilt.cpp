// Not built yet (see core/unbuilt.h).
#include "core/unbuilt.h"

void FIN_BORNES() {}
