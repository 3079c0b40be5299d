// Slope tracking: a short history of every channel's display code, and the
// slope condition tested over it.
#pragma once
#include <atomic>
#include <cstdint>

#include "config/types.h"

inline constexpr int kVoiesPente = 42;
inline constexpr int kSlotsPente = 50;

// Fast thread only, except RESET_PENTE while no condition is being tested.
extern uint8_t TabPtrPente[kVoiesPente][kSlotsPente];
extern int PtrPente;        // current slot
extern int NombrePtrPente;  // slots in use (1..50)
extern int NbPtrPente;      // 5 ms ticks spent in the current slot
extern int MaxNbPtrPente;   // ticks per slot
// Slope thresholds in 1/256 of each channel's span (threshold 1).
extern int32_t SeuilPente[kVoiesPente];

// Slots of the history for a DeltaPente value.
int NOMBRE_SLOTS_PENTE(uint8_t delta);
// Asks the fast thread to refill the history and derive the window (any thread).
void RESET_PENTE();
extern std::atomic<uint8_t> DemandeResetPente;
// Refills it now (fast thread, or tests with no fast thread).
void RESET_PENTE_IMMEDIAT();
void CAL_PENTE();
bool TEST_PENTE(const tTrigger& t);
