// Entry points of the settings that are not built yet: the start-up
// self-check of the settings layout, the fastest sampling done in software.
// Plain functions and values in config/unbuilt.cpp;
// the module that builds it moves the definition out of there (a definition
// left behind fails to link).
#pragma once
#include <cstdint>

int VERIF_VARCONF();  // 0 when the settings layout checks out
void CALCUL_ECHANT_MIN();  // PremierEchantLogiciel = 7
// Fastest sampling index the emulation can do.
extern uint8_t PremierEchantLogiciel;
