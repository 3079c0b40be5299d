// The trigger page and the mode page.
#pragma once
#include <cstdint>

void T_DECLEN();
void T_MODE();
// Text of the acquisition state for the chart page ("Waiting for the
// trigger", "Recording", "Ended", ...).
const char* TEXTE_ETAT_ACQUISITION();
