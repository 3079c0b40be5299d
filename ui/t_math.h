// The measurements page: how many measurements the chart shows, and the
// channel and kind of each.
#pragma once
#include <cstdint>

inline constexpr uint8_t kPageMath = 21;

void T_MATH();
