// Filtering of the input samples into the latest-readings table.
#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/lec_ent.h"

// The latest readings (TabLecEntree, TabLecAvantCalcul, TabCalEntree) are
// declared with the shared block (platform/input_block.h).

// Per input: 0 unfiltered, 1 filtered, 2 published by another module.
extern std::atomic<uint8_t> TypeEntIT[kInputs];
// Filter strength 0..7; bit 7 asks for a restart with the strength in bits 0..6.
extern std::atomic<uint8_t> FiltreEntree[kInputs];
extern uint32_t TabFiltrage[kInputs];
extern uint64_t SommeFiltreA[kInputs];
extern uint64_t SommeFiltreB[kInputs];
extern uint16_t Demarrage[kInputs];
extern std::atomic<uint8_t> Ground[kInputs];
extern std::atomic<uint16_t> CentreGround[kInputs];

// Filters and publishes the sample at the read index.
void FILTRAGE();
// One filter step of input i on value x; returns the filtered value.
uint16_t FILTRAGE_DE_BASE(uint8_t input, uint16_t x);
// Clears the filter state and the published tables (start-up, tests).
void reset_filters();
