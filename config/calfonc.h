// Channel conversion: raw codes, display codes, function channels.
#pragma once
#include <cstdint>

uint16_t CALC_CONS_DIRECT(uint8_t channel, uint16_t raw);
void CAL_VALFONC_ALL(uint16_t* codes);
