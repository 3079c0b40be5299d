// The sampling in force, derived from the settings: the index into the
// sampling periods (sampling_period_us) that an acquisition runs at.
#pragma once
#include <atomic>
#include <cstdint>

// Sampling index in force (CALCUL_ECHANTILLON sets it); read by every thread.
extern std::atomic<uint8_t> VraiEchantRec;

// The index the settings ask for, raised to the fastest the emulation can do
// and, for the power analysis, to index 7.
uint8_t sampling_index_of_settings();
// VraiEchantRec = sampling_index_of_settings().
void CALCUL_ECHANTILLON();
