// Background loop.
#pragma once
#include <cstddef>
#include <cstdint>

void BOUCLE();
