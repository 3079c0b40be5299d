// The inputs page (every setting of one channel) and the channel on/off page
// (channels shown, zones, logic channels, function channels).
#pragma once
#include <cstdint>

// TypeIHM of the two pages.
inline constexpr uint8_t kPageEntree = 2;
inline constexpr uint8_t kPageOnOff = 3;

void T_ENTREE();
void T_ONOFF();
// Coefficient keys of the inputs page (left/right change the step).
void MOD_COEFF_GAUCHE();
void MOD_COEFF_DROITE();
// Redraws the inputs page after its channel changed from elsewhere.
void AFF_PAGE_ENTREE();
// Every 80 ms on these pages: the live value of the inputs page, and the
// page drawn again when its settings changed elsewhere (remote commands).
void SUIVI_PAGES();
// The step of the value being edited on these pages (for tests).
double pas_edition();
