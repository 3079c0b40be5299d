// Record file header.
#pragma once
#include <cstdint>

void SAUVE_ENTETE();
