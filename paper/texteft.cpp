#include "paper/texteft.h"

#include "display/graphbas.h"

uint8_t MiniPoliceVer[40];

uint32_t colonne_police(uint8_t ch, int c) {
  if (ch < 32 || c < 0 || c > 15) return 0;
  const size_t i = size_t(ch - 32) * 16 + size_t(c);
  return i < PoliceVer.size() ? PoliceVer[i] : 0;
}

// Builds the small digits: 3 x 5 cells (bit 7 the top), a blank fourth
// column between digits.
void CALCUL_POLICE_VER() {
  // Rows top to bottom, 3 bits each (bit 2 = left column).
  static const uint8_t kChiffres[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  for (int d = 0; d < 10; ++d) {
    for (int c = 0; c < 4; ++c) {
      uint8_t col = 0;
      if (c < 3)
        for (int r = 0; r < 5; ++r)
          if (kChiffres[d][r] & (4 >> c)) col |= uint8_t(0x80 >> (r + 1));  // dots 6..2
      MiniPoliceVer[4 * d + c] = col;
    }
  }
}
