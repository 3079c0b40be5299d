// Go/no-go template test.
#pragma once
#include <cstdint>

void COHER_GABARIT();
// 1 when the go/no-go series ends after this block (the block left the template).
bool TESTER_FIN_GABARIT();
