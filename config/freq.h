// Frequency and counter inputs.
#pragma once
#include <cstdint>

void CAL_FREQUENCE();
