// Software RMS values.
#pragma once
#include <cstdint>

void CAL_RMS();
