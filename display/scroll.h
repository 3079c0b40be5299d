// Scrolling chart and its history ring.
#pragma once
#include <cstdint>

void SAUVE_DATA_CYCLIQUE();
void CALCUL_XY_TEMPS_REEL();
