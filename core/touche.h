// Keys: keyboard, mouse, front panel and wheel.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t LECTURE_TOUCHE_PC();
