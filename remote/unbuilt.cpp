// Not built yet (see remote/unbuilt.h).
#include "remote/unbuilt.h"

std::atomic<uint8_t> BlocClavRS232{0};
