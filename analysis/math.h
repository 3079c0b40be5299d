// Waveform measurement functions.
#pragma once
#include <cstdint>

void INIT_MATH();
