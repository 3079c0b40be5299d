// Thermal print head.
#pragma once
#include <cstdint>

void GESTION_TETE();
void CALC_CHAINES_TETE();
void INIT_EMUL_TETE();
void INIT_VAR_IMPRIMANTE_DEBUT();
