// Replay of record files.
#pragma once
#include <cstdint>

uint16_t RECUP_VAL_FIC(int64_t position);
