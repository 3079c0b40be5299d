// Start-up, command line and shutdown of the program.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"  // the start-up facts (Emulation, option flags, ...)

// Start-up globals.
extern std::atomic<uint8_t> TypeEcr;        // 0 640x480, 1 800x600, 2 1024x768, 3 1280x768
extern std::atomic<uint8_t> EmulPapier;     // 1 shows the paper strip
extern std::atomic<uint8_t> ThreadValid;
extern uint32_t uidcourant;
extern std::atomic<uint8_t> FinProgramme;   // 1 asks every loop and thread to end
// Sets FinProgramme and wakes whatever waits on fin_programme_fd() (safe in
// a signal handler).
void demande_fin_programme();
// Readable once the end was asked.
int fin_programme_fd();
// Clears FinProgramme and its descriptor (tests that run the loops again).
void rearme_fin_programme();
extern std::atomic<uint32_t> FinPageGarde;  // start-page countdown, 40 ms steps
extern uint8_t MiseSousTension;
extern std::atomic<uint8_t> OnAAppuyerSurF10PuisF9;
extern uint8_t Version, Release, ReleaseSecondaire;
extern char MessOption[512];
extern std::atomic<uint8_t> TypeIHM;
extern std::atomic<uint16_t> Info_Touche;

// Texts of "name.dat".
extern char M_PageGarde[16];
extern char M_NomAppareil[16];
extern char M_TitreCartouch[50];
extern char M_Email[32];

extern char NomManuel[32];
extern char NomIconeImprimante[16];

// Start-up facts.
extern std::atomic<uint8_t> UsbEthernet;
extern uint8_t VoiesLog32;
extern uint8_t MaxPositionReglage;
extern std::atomic<int> ErreurManqueFichier;
extern uint32_t VraiLongueurCyc;
extern double DebutFenetre, LargeurFenetre;  // cMaxFenetre: config/varconf.h

// The command-line switches (first argument only).
void ANALYSE_LIGNE_COMMANDE(int argc, char** argv);
// Reads "name.dat" and "option.dat" from the program directory.
void LECTURE_OPTION();
// The option-search part of LECTURE_OPTION, on texts already read.
void ANALYSE_OPTION(const char* name_text, size_t name_len, const char* option_text, size_t option_len);
// Writes the version text into a buffer of at least 5 + 4 + 512 bytes.
void CALCUL_VERSION(char* text);
void DEMAR_DEPART();
void DEMARRE_TCPIP();
void THREAD_TCPIP();
// Remote-control thread's 5 ms pass counter: after 1000 passes with no 625
// tick ever run, the program switches to emulation. True while it still
// wants passes.
bool TEST_EMULATION_TARDIVE();

// The whole program (main).
int xx57_main(int argc, char** argv);
