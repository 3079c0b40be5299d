#include "remote/itf_ieee.h"

// Not built yet: empty until this module is written.
void SET_SRQ_STD(uint8_t) {}
void SET_SRQ_ALARM(uint16_t) {}
