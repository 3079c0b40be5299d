// Cold junction of the thermocouple inputs.
#pragma once
#include <atomic>
#include <cstdint>


// Settle time before the next cold-junction reading; set here, counted down
// by each 5 ms tick (by compare-and-swap, as every countdown of the tick).
extern std::atomic<uint8_t> AttenteSoudureFroide;

extern float SoudureFroide[37];         // accepted cold-junction temperature per input, deg C
extern float VraiSoudureFroide[37];     // latest raw reading
extern uint8_t NbLectureSoudureFausse[3][6];
extern uint8_t LecVoieSoudure;          // position read next, 0..5
extern uint8_t LecMesure3F;             // three-wire measurement step, 0..12

// In emulation the boards' cold-junction word reads 23.0 deg C: a reference
// count of 60080 and a measurement count of 31840.
inline constexpr uint32_t kMotSoudureEmulation = (60080u << 16) | 31840u;

// Temperature of a cold-junction word (reference count in the upper half).
double temperature_soudure(uint32_t word);
void INIT_SOUDURE_FROIDE();
void LEC_SOUDURE();
