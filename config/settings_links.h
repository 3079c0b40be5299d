// What the settings code uses from other subsystems: start-up options, the
// paper geometry, the disks, the screen palette, and the hooks run after a
// change of settings. Each owner module defines these; config/settings_links.cpp
// holds weak defaults so that the settings build on their own.
#pragma once
#include <atomic>
#include <cstdint>

// Start-up options (ImprimanteExterne, Valid_LCD, AnnotReglable, File_Math).
#include "core/depart.h"
// Paper geometry in millimetres.
extern uint16_t HautReticPapierTotalmm;
extern uint16_t VraiHautReticPap;
// Disks found.
extern uint8_t NombreDisque;
// Screen palette.
extern uint32_t InitColor[16];
// Acquisition control and chart requests cleared by a slot recall.
extern std::atomic<uint8_t> SuiteAcquisition;
extern std::atomic<uint8_t> AuxilFaireApresTracer;
extern uint8_t PremierEchantLogiciel;

void POSITION_SANS_USB2();
void INIT_IMPULSEXT();
void CALCUL_FONC_XY(uint8_t function);
void COHER_FENETRE();
void CALCUL_ECHANTILLON();
void CALCUL_ECHANT_MIN();
void RESET_PENTE();
int TEST_FIC_BMP_DEMARRAGE();
void INIT_POSITION_ANNOT();
void INITIALISATION_DES_RETICULES();
void ALLER_VER();
