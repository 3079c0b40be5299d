// The 5 ms tick: periodic work, countdowns and the request flags of the
// background loop.
#pragma once
#include <atomic>
#include <cstdint>

// Request flags: the tick stores 1 (release), the consumer takes them with
// exchange(0, acquire).
extern std::atomic<uint8_t> Aff_Cyclique;     // 20 ms
extern std::atomic<uint8_t> AppelAuxil;       // 40 ms
extern std::atomic<uint8_t> AppelClavierX11;  // 40 ms
extern std::atomic<uint8_t> CptAffiche;       // 80 ms
extern std::atomic<uint8_t> AppelMath;        // 320 ms
extern std::atomic<uint8_t> AppelAffEPA;      // 640 ms
extern std::atomic<uint8_t> AppelTouche;      // 25 ms

extern std::atomic<uint32_t> CompteurTemps_5ms;  // the program's clock, x 5 ms
// The same clock in 64 bits: delays compare against it (no wrap after 248 days).
extern std::atomic<uint64_t> CompteurTemps_5ms64;
extern uint8_t CptTemps;                         // fast thread only

// Countdowns decremented by each 5 ms tick (each stops at 0; the signed ones
// only decrement while above 0). Users set them while the tick decrements
// them, so the tick decrements by compare-and-swap.
extern std::atomic<int32_t> AttenteLumiere;
extern std::atomic<uint16_t> AttenteTCPIP;
extern std::atomic<int32_t> AttentePtp;
extern std::atomic<uint16_t> MinuteEcouler;
extern std::atomic<int16_t> AttenteResetAppareil;
extern std::atomic<uint16_t> CompteurAttente;
extern std::atomic<uint32_t> AttenteDisqueErreur;

// Unless set, the software calendar advances by 5 ms at each tick.
extern std::atomic<uint8_t> HorlogeSynchronise;
// While set, the display values are not recomputed (cursor or text-file work).
extern std::atomic<uint8_t> CalcCursOuFileTxt;

void IT_5MSEC();
// Raises AppelAuxil at once.
void RELANCE_AUXIL();

// One step of a countdown: decrement unless it is already at (or below) 0.
template <class T>
inline void decrement_countdown(std::atomic<T>& c) {
  T v = c.load(std::memory_order_relaxed);
  while (v > 0 && !c.compare_exchange_weak(v, static_cast<T>(v - 1), std::memory_order_relaxed)) {
  }
}
