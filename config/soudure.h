// Cold junction.
#pragma once
#include <cstdint>

void INIT_SOUDURE_FROIDE();
