// Slope tracking.
#pragma once
#include <cstdint>

void CAL_PENTE();
