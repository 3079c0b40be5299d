// The trigger page and the mode page.
#pragma once
#include <cstdint>

// TypeIHM of the mode page (the inputs page has 2, the trigger page 4).
inline constexpr uint8_t kPageMode = 5;

void T_DECLEN();
void T_MODE();
// Text of the acquisition state for the chart page ("Waiting for the
// trigger", "Recording", "Ended", ...).
const char* TEXTE_ETAT_ACQUISITION();
