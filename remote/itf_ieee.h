// IEEE 488.2 status registers.
#pragma once
#include <cstddef>
#include <cstdint>

void SET_SRQ_STD(uint8_t bits);
void SET_SRQ_ALARM(uint16_t bits);
