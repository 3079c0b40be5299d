// Derivative and integral inputs.
#pragma once
#include <cstdint>

void CALCUL_DERIVE();
