// Alarm outputs: the relay and the 5 V outputs of the card, driven by a
// condition of their own, by the acquisition trigger or by a paper fault.
#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/lec_ent.h"  // BufferAlarme, LectureCarteTest
#include "trigger/declench.h"

// Alarms offered to the operator (A, B, C); slots 0..NbAlarmeVisu are
// evaluated (four slots).
inline constexpr int NbAlarmeVisu = 3;

// Modes of a slot (ModeAlarme).
inline constexpr uint8_t kAlarmeSans = 0, kAlarmeCondition = 1, kAlarmeTrigger = 2, kAlarmeErreurPapier = 3;

// Arming of the alarm conditions (main thread).
extern tArmDecl ArmementAlarme;
// Calls still skipped after a change (main thread).
extern uint8_t DeCompteurAlarme;
// 1: the alarm icons must be redrawn.
extern std::atomic<uint8_t> DemandeAffichAlarme;
// 1: the paper chart must start an alarm mark (taken by the print head).
extern std::atomic<uint8_t> DemandeMarqueAlarme;
// Alarm being edited from the pages and the remote interface (0..2).
extern uint8_t NumeroAlarmeModifier;

// Bit of slot i (1 inactive, 0 active).
int TEST_ALARME(int i);
// Evaluates the slots and drives the outputs (auxiliary work, main thread).
void CALC_ALARME();
// Writes an output word to the card: word 1024 of the command window and
// its complement to byte 8201 of the board memory.
void TRANS_ALARME(uint8_t w);
// Draws the alarm icons (recording page).
void AFFICH_ALARME();
// Sets the mode of alarm NumeroAlarmeModifier and saves the alarm settings.
void CHANGER_MODE_ALARME(uint8_t mode);
void MOD_ALARME_WOUT();
void MOD_ALARME_TRIG();
void MOD_ALARME_TRIGACQ();
void MOD_ALARME_PAP_ER();
// The remote words of the modes.
const char* texte_mode_alarme(uint8_t mode);
// Back to the start-up state (tests).
void alarme_reset_for_test();
