// Not built yet (see config/unbuilt.h).
#include "config/unbuilt.h"

int VERIF_VARCONF() { return 0; }
