// Named colours and the colour roles of the interface, as true-colour pixel
// values of the screen's visual (filled by DEFINI_COULEUR).
#pragma once
#include <cstdint>

#include "platform/machine.h"  // InitColor

extern uint32_t BLACK, BLUE, BLUE_SOMBRE, GREEN, CYAN, RED, MAGENTA, YELLOW, BROWN, LIGHTGRAY,
    GRISTRESCLAIR, GRISVRAIMENTTRESCLAIR, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTMAGENTA,
    LIGHTRED, WHITE, ORANGE;

// Roles.
extern uint32_t cCoulToucheVide, cCoulFondStatus, cCoulMode, cCoulFondCentre, cCoulLogique,
    cCoulCursON_1, CoulTrig, cCoulALARME, cCoulFondTchMenuOn, cCoulFondTchMenuOff,
    cCoulMenuOnTxtOn, cCoulMenuOnTxtOff, cCoulMenuOffTxt, cCoulCentreTxt, cCoulCentreTxtVar,
    cCoulFondCentreON, cCoulCentreTxtLigne, cCoulFondMessageOFF, cCoulTextMessage, cCoulFondPageGarde,
    cCoulTextePageGarde, cCoulErreurPageGarde, cCoulFondEcran, cCoulSepar;
extern uint32_t CoulOmbre, CoulLum;  // current 3-D shadow and light

void DEFINI_COULEUR();

// Contrast ratio of two pixel values (1 to 21, relative luminance).
double contrast_ratio(uint32_t a, uint32_t b);
// fg, or fg moved towards white (on a dark background) or black (on a light
// one) until text in it reads at a contrast of at least 4.5 : 1 on bg.
uint32_t readable_colour(uint32_t fg, uint32_t bg);
