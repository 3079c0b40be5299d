// Paper motor.
#pragma once
#include <cstdint>

void INC_MOTEUR();
void TEST_AVANCE_EXT();
void INITIALISE_MOTEUR();
