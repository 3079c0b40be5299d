// Not built yet (see trigger/unbuilt.h).
#include "trigger/unbuilt.h"
