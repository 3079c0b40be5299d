// The chart's bitmap font for text written into the chart pictures.
#pragma once
#include <cstdint>

inline constexpr int LongueurCaracVer = 6;  // cell width (5 dots + space)
inline constexpr int HauteurCaracVer = 8;   // cell height (7 dots + space)

// Columns of the glyph of c (LongueurCaracVer bytes, bit b = row b from the
// top); letters are shown in capitals, unknown characters blank.
const uint8_t* TabCarVert(char c);
int largeur_texte_vert(const char* texte);
// Writes text into image_scroll, clipped to the chart: direction 0 along x,
// 1 rotated (reading upward from (x, y)).
void AFF_DANS_SCROLL(const char* texte, int x, int y, int direction, uint32_t colour);
