// Derivative and integral measuring modes of voltage inputs.
#pragma once
#include <cstdint>

extern double ValeurDerive[36];     // derivative, or integral accumulator (double: no drift)
extern int32_t SavValeurDerive[36];
extern int32_t CptDerive;

void CALCUL_DERIVE();
void RESET_INTEGRALE();
