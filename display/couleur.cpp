/*
 * Builds the named colours and the interface's colour roles as pixel values from the screen's
 * per-component maximums and position multipliers. It also measures contrast between two pixels
 * and adjusts a text colour until it reads on a background. DEFINI_COULEUR must run before any of
 * these globals are used, since they start at zero. CoulOmbre and CoulLum are derived from
 * LIGHTGRAY through CHANGE_COULEUR. contrast_ratio and readable_colour convert through pixel_rgb
 * and rgb_pixel, so they follow the same pixel format.
 */
#include "display/couleur.h"

#include <algorithm>
#include <cmath>

#include "display/graphbas.h"

uint32_t BLACK, BLUE, BLUE_SOMBRE, GREEN, CYAN, RED, MAGENTA, YELLOW, BROWN, LIGHTGRAY, GRISTRESCLAIR,
    GRISVRAIMENTTRESCLAIR, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTMAGENTA, LIGHTRED, WHITE, ORANGE;

uint32_t cCoulToucheVide, cCoulFondStatus, cCoulMode, cCoulFondCentre, cCoulLogique, cCoulCursON_1, CoulTrig,
    cCoulALARME, cCoulFondTchMenuOn, cCoulFondTchMenuOff, cCoulMenuOnTxtOn, cCoulMenuOnTxtOff, cCoulMenuOffTxt,
    cCoulCentreTxt, cCoulCentreTxtVar, cCoulFondCentreON, cCoulCentreTxtLigne, cCoulFondMessageOFF,
    cCoulTextMessage, cCoulFondPageGarde, cCoulTextePageGarde, cCoulErreurPageGarde, cCoulFondEcran, cCoulSepar;
uint32_t CoulOmbre, CoulLum;

void DEFINI_COULEUR() {
  const uint32_t R = cMaxRouge, G = cMaxVert, B = cMaxBleu;
  const uint32_t pR = cPosRouge, pG = cPosVert, pB = cPosBleu;
  // Scales each component's maximum by num / den in integer arithmetic, then moves it into place
  // with its position multiplier; with a maximum of 255, grey(1, 4) gives 63 in each component.
  auto grey = [&](uint32_t num, uint32_t den) { return (R * num / den) * pR + (G * num / den) * pG + (B * num / den) * pB; };

  BLACK = 0;
  BLUE = B * pB;
  BLUE_SOMBRE = BLUE * 2 / 3;
  GREEN = G * pG;
  CYAN = GREEN + BLUE;
  RED = R * pR;
  MAGENTA = RED + BLUE;
  YELLOW = RED + GREEN;
  BROWN = RED + GREEN + (B / 2) * pB;
  LIGHTGRAY = (B / 2) * pB + (G / 2) * pG + (R / 2) * pR;
  GRISTRESCLAIR = grey(2, 3);
  GRISVRAIMENTTRESCLAIR = grey(8, 10);
  DARKGRAY = grey(1, 4);
  LIGHTBLUE = BLUE + (G / 2) * pG + (R / 2) * pR;
  LIGHTGREEN = GREEN + (R / 2) * pR + (B / 2) * pB;
  LIGHTCYAN = GREEN + BLUE + (R / 2) * pR;
  LIGHTMAGENTA = RED + BLUE + (G / 2) * pG;
  LIGHTRED = RED + (G / 2) * pG + (B / 2) * pB;
  WHITE = RED + GREEN + BLUE;
  ORANGE = RED + GREEN * 2 / 3;

  cCoulToucheVide = cCoulFondStatus = cCoulMode = GRISTRESCLAIR;
  cCoulFondCentre = LIGHTBLUE;
  cCoulLogique = cCoulCursON_1 = YELLOW;
  CoulTrig = WHITE;
  cCoulALARME = BLUE;
  // Dark enough for the white label and the yellow value of the selected key.
  cCoulFondTchMenuOn = BLUE + (G * 3 / 10) * pG + (R * 3 / 10) * pR;
  cCoulFondTchMenuOff = BLUE + (G * 3 / 4) * pG + (R * 3 / 4) * pR;
  cCoulMenuOnTxtOn = WHITE;
  cCoulMenuOnTxtOff = YELLOW;
  cCoulMenuOffTxt = BLACK;
  cCoulCentreTxt = BLACK;
  cCoulCentreTxtVar = (B / 2) * pB;  // a navy that reads on the light blue list
  cCoulFondCentreON = BLUE;
  cCoulCentreTxtLigne = WHITE;
  cCoulFondMessageOFF = GRISVRAIMENTTRESCLAIR;
  cCoulTextMessage = BLACK;
  cCoulFondPageGarde = LIGHTGRAY;
  cCoulTextePageGarde = BLACK;
  cCoulErreurPageGarde = RED;
  cCoulFondEcran = BLACK;
  cCoulSepar = DARKGRAY;
  CoulOmbre = CHANGE_COULEUR(LIGHTGRAY, 750);
  CoulLum = CHANGE_COULEUR(LIGHTGRAY, 1500);

  // The sixteen default colours copied into InitColor in index order; ORANGE and LIGHTGRAY each
  // appear twice.
  const uint32_t defaults[16] = {WHITE,     YELLOW,     BLUE,      GREEN,    RED,          MAGENTA,
                                 BROWN,     LIGHTGRAY,  ORANGE,    LIGHTBLUE, LIGHTGREEN, LIGHTCYAN,
                                 LIGHTRED,  LIGHTMAGENTA, ORANGE,  LIGHTGRAY};
  for (int i = 0; i < 16; ++i) InitColor[i] = defaults[i];
}

namespace {
// Converts an 8-bit component to linear light with the sRGB curve: linear (divided by 12.92) up to
// 0.03928, a 2.4 power above it.
double channel_luminance(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Relative luminance from 0 for black to 1 for white, weighting green most.
double luminance(uint32_t p) {
  uint8_t r = 0, g = 0, b = 0;
  pixel_rgb(p, &r, &g, &b);
  return 0.2126 * channel_luminance(r) + 0.7152 * channel_luminance(g) + 0.0722 * channel_luminance(b);
}
}  // namespace

// The 0.05 added to both keeps black finite: white on black gives 1.05 / 0.05 = 21, and two equal
// colours give 1.
double contrast_ratio(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t readable_colour(uint32_t fg, uint32_t bg) {
  if (contrast_ratio(fg, bg) >= 4.5) return fg;
  uint8_t r = 0, g = 0, b = 0;
  pixel_rgb(fg, &r, &g, &b);
  // A dark background (luminance under 0.18) pushes the text towards white, a light one towards
  // black.
  const int to = luminance(bg) < 0.18 ? 255 : 0;
  for (int k = 1; k <= 10; ++k) {
    // Moves each component k tenths of the way to the target in integer arithmetic; with v = 100,
    // to = 255 and k = 3 it gives 100 + 465 / 10 = 146. At k = 10 the colour is the target itself.
    auto mix = [&](uint8_t v) { return uint8_t(v + (to - v) * k / 10); };
    const uint32_t c = rgb_pixel(mix(r), mix(g), mix(b));
    if (contrast_ratio(c, bg) >= 4.5) return c;
  }
  // Reached only when even pure white or black misses 4.5; it returns that same extreme.
  return to ? rgb_pixel(255, 255, 255) : rgb_pixel(0, 0, 0);
}
