// The card's own sampling engine, emulated: without the card, the fast
// acquisitions (external clock, board rates) still fill the acquisition
// memory and report their status through the acquisition registers, as the
// card does. One frame per sample tick, taken from the simulated inputs.
#pragma once
#include <cstdint>

// One sample period (fast thread). Does nothing on the card itself, and
// nothing until an acquisition is commanded (register word 32 bit 0).
void CARTE_EMULEE_200();
// Forgets the engine's state (tests; never while the fast thread runs).
void RAZ_CARTE_EMULEE();
