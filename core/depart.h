// Start-up, command line and shutdown of the program.
#pragma once
#include <atomic>
#include <cstdint>

// Start-up globals.
extern std::atomic<uint8_t> TypeEcr;        // 0 640x480, 1 800x600, 2 1024x768, 3 1280x768
extern std::atomic<uint8_t> TestEmulation;  // 1 forces emulation
extern std::atomic<uint8_t> Emulation;      // 1 while running without the card
extern std::atomic<uint8_t> EmulPapier;     // 1 shows the paper strip
extern std::atomic<uint8_t> ThreadValid;
extern uint32_t uidcourant;
extern std::atomic<uint8_t> FinDemarrage;   // 1 once DEMAR_DEPART is done (release/acquire)
extern std::atomic<uint8_t> FinProgramme;   // 1 asks every loop and thread to end
extern std::atomic<uint32_t> FinPageGarde;
extern uint8_t MiseSousTension;
extern std::atomic<uint8_t> OnAAppuyerSurF10PuisF9;
extern uint8_t Version, Release, ReleaseSecondaire;
extern char MessOption[512];
extern char ReperCourant[128];

// Texts of "name.dat".
extern char M_PageGarde[16];
extern char M_NomAppareil[16];
extern char M_TitreCartouch[50];
extern char M_Email[32];

int xx57_main(int argc, char** argv);

// Remote-control thread's 5 ms pass counter: after 1000 passes with no 625
// tick ever run, the program switches to emulation.
void TEST_EMULATION_TARDIVE();
