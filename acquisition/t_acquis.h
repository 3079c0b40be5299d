// Acquisition control.
#pragma once
#include <cstdint>

void ON_A_EU_UN_DECLENCH_MEMOIRE();
