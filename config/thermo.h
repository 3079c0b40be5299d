// Thermocouple and resistance-thermometer inputs.
#pragma once
#include <cstdint>

void CALCUL_THERMOCOUPLE_DIRECT();
