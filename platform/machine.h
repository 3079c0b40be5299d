// What the program knows of the machine it runs on, found at start-up
// (command line, "option.dat", "name.dat", the card) and read everywhere:
// emulation or the card, the options fitted, the printer and the disk, the
// program directory. Start-up (core/) writes them before FinDemarrage.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> TestEmulation;  // 1 forces emulation
extern std::atomic<uint8_t> Emulation;      // 1 while running without the card
extern std::atomic<uint8_t> FinDemarrage;   // 1 once DEMAR_DEPART is done (release/acquire)
extern char ReperCourant[128];              // the program directory, "" for the working one

// The screen: default colours of the sixteen channel colour slots as pixel
// values of its visual, set when the palette is made (DEFINI_COULEUR); all
// zero while there is no screen.
extern uint32_t InitColor[16];
// The buzzer: the tune asked for (1..8; 0 none), played and cleared by the
// background loop. Any thread may ask.
extern std::atomic<uint8_t> TypeSon;

// Flags of "option.dat".
extern uint8_t Rise1585, Valid_Cal, AnnotReglable, File_Math, Valid_LCD, Chg_Couleur_Depassement,
    Valid_NTP_PTP, Test_NTP, Test_Freq, SansResetXY, Debug_5710;
// Derived from the texts.
extern uint8_t ImprimanteExterne, Enregistreur, Firme;
// Start-up facts.
extern uint8_t PresenceDD, Valid_edit, Possible_ntp;
extern uint8_t NombreDisque;  // disks found
// Paper geometry of the print head fitted, in millimetres.
extern uint16_t HautReticPapierTotalmm;
extern uint16_t VraiHautReticPap;
