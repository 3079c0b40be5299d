// Time base and threads: the fast thread paced by the real-time clock, the
// sample count, the 625 and 5 ms ticks, the slow and USB threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>

#include "platform/clock.h"
#include "platform/input_block.h"  // CompteurTempsGraphe

// Counters of the time base.
extern uint64_t SauveCompteurIT_200;                 // fast thread only
extern std::atomic<uint32_t> Compteur_IT625;
extern std::atomic<uint64_t> CompteurIT_aero;
extern uint8_t PremiereFois;                         // 0: re-anchor at the next wake
extern TimeOfDay tvancien, tvnouveau;
extern int64_t TempsDepuisReset, SauveTempsDepuisReset;
extern int64_t NombredIT, NewNombredIT;

// Loop-time measurement of the fast thread.
extern std::atomic<uint8_t> DemandeAfficheTimer;
extern std::atomic<int64_t> TimerMesureCour, TimerMesureMin, TimerMesureMax;
extern std::atomic<uint32_t> CompteurSupMax;
extern std::atomic<uint8_t> AffTimerMesure;

extern std::atomic<uint8_t> Usb2Valid;
extern std::atomic<uint8_t> CestLaPremiereFois;
// Slow thread: a registered slow procedure and its request.
extern std::atomic<void (*)()> ProcLente;
extern std::atomic<uint8_t> AppelProcLente;
// Registers the slow procedure (nullptr: none) and wakes the slow thread,
// which sleeps while it has nothing to run.
void ENREGISTRE_PROC_LENTE(void (*proc)());
// USB thread: manual mount request.
extern std::atomic<uint8_t> MontageManuel;
extern std::atomic<uint8_t> ArretMontageManuel;
// Asks the USB thread for a manual mount (it sleeps until asked).
void DEMANDE_MONTAGE_MANUEL();
// The USB thread's request for the abort handling after a manual mount
// (APPEL_ABORT), carried out by the background loop.
extern std::atomic<uint8_t> DemandeAbortMontage;

// Most samples generated in one go before the ring is processed; keeps the
// 1250-entry ring from overrunning during a catch-up.
inline constexpr int64_t kCatchUpChunk = 1000;
// Catch-up bound: a longer gap drops the samples and re-anchors.
inline constexpr int64_t kMaxCatchUp = 4000;

void BOUCLE_TACHE_DE_FOND();
void BOUCLE_TACHE_DE_FOND_AVEC_THREAD();
void OUVERTURE_TACHE_LENTE();
void THREAD_RAPIDE();
void THREAD_LENTE();
void THREAD_USB();
void APPEL_EMUL_IT();
void LANCER_5MSEC();
void IT_625();
void TIMER_ON();
void TIMER_OFF();
void ATTENTE_MILLISEC(uint16_t ms);
// Loop-time key: restarts the measurement.
void RAZ_TIMER();
// The loop-time key, and the display of the measurement (auxiliary duties).
void DEMANDE_TEMPS_BOUCLE();
void AFF_TIMER();
// One line of the loop-time display: title, milliseconds, fixed width.
void texte_timer(char* out, size_t n, const char* titre, int64_t us);

// Thread bookkeeping: every thread is joined before main returns.
void start_program_thread(void (*body)(), const char* name);
void join_program_threads();
// Clears the time base (start-up, tests).
void reset_time_base();
// The pacing the fast thread uses: true when the real-time clock device
// drives it, false for the absolute-time sleep.
bool fast_thread_uses_rtc();
