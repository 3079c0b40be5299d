// Re-establishing channels after a change of their settings.
#pragma once
#include <cstdint>

void INIT_ENTREE();
void COPIER_RANGE(uint8_t channel);
void SAUVER_RANGE(uint8_t channel);
