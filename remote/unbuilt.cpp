// Not built yet (see remote/unbuilt.h).
#include "remote/unbuilt.h"

void STATUS_INTERFACE() {}
std::atomic<uint8_t> BlocClavRS232{0};
