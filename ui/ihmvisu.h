// Pages of the operator interface.
#pragma once
#include <cstddef>
#include <cstdint>

void RAZ_PAGE();
void AFFICHE_BLOCAGE_CLAVIER();
void INIT_TOOLBAR();
void INIT_LUMIERE();
void RESET_LED_LCD();
