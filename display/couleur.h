// Named colours and the colour roles of the interface, as true-colour pixel
// values of the screen's visual (filled by DEFINI_COULEUR).
#pragma once
#include <cstdint>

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

// Default colours of the sixteen channel colour slots.
extern uint32_t InitColor[16];

void DEFINI_COULEUR();
