// Input path: the shared sample block, the sample tick, the card's record
// window and the simulated inputs.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/input_block.h"  // the shared block (Mal_IT200) and the readings

inline constexpr int kCardRecords = 53;           // records 0..52 in the card's ring

extern std::atomic<uint8_t> Simul_Voie;            // 1: inputs are simulated
extern std::atomic<uint8_t> OnEstEnSortieMemoire;  // 1: card records are consumed, not stored
extern int16_t PtrEntPCI;                          // next card record to read, 0..52
extern uint32_t Cpt_Filtre;                        // simulator tick counter n
extern uint16_t ValeurLec;                         // simulated logic word
extern uint32_t Freq;                              // simulator sweep counter
extern uint8_t XilDin;                             // settle read of the non-volatile window

// Paper motor state shown by the simulated inputs 6..9.
extern std::atomic<int32_t> PositionMoteur;
extern std::atomic<int32_t> PWM1_MOT;
extern std::atomic<int32_t> PWM2_MOT;
extern std::atomic<int32_t> POS_PAS_MOT;

// Word 1024 of the command window holds the alarm outputs and, during a
// board read, the card's test output. The alarms (trigger/alarme.h) write
// their word here and to the card; the fast thread puts it back after a
// read that raised the test output.
// Last alarm word, bit i = slot i, 0 = active. Written by the main thread.
extern std::atomic<uint8_t> BufferAlarme;
// 1 while the fast thread raises the card's test output during a board read:
// word 1024 then belongs to the read, and is restored from BufferAlarme after.
extern std::atomic<uint8_t> LectureCarteTest;

// Allocates and zeroes the shared block (once) and clears the ring state.
void DEMARRAGE_IT();
void INC_ENTREE_200();
void LEC_ENT_PCI(uint8_t limit);
void TEST_ALA_ON();
void TEST_ALA_OFF();

// Resets the simulator's state (tests).
void reset_simulator();
