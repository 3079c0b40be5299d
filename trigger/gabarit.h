// Go/no-go template test.
#pragma once
#include <cstdint>

void COHER_GABARIT();
