// Not built yet (see paper/unbuilt.h).
#include "paper/unbuilt.h"
