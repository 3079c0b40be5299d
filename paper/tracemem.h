// Memory chart: a captured block or the screen history charted on the head.
// The background loop computes the chart's points into a ring of 4000
// points; the tick takes one point per new data point of the chart.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int kPointsMem = 4000;     // points of the ring
inline constexpr int kMotsPointMem = 43;    // display values 0..41, logic word
inline constexpr int kAvanceMem = 2000;     // points computed before the start
inline constexpr int kPointsParPasse = 50;  // points added per auxiliary pass

// 0 nothing, 1 requested, 2 charting, 3 ending.
extern std::atomic<uint8_t> DemandeTracerMem;
// 1 while the chart's points come from the ring (tick side).
extern std::atomic<uint8_t> MemoireEnTrace;
// A forced stop of the memory chart (key, remote).
extern std::atomic<uint8_t> ArretForceTracerMem;
// Points written and read since the chart started (ring slot = count mod 4000).
extern std::atomic<uint64_t>& PtrEcrPointsMem;
extern std::atomic<uint64_t>& PtrLecPointsMem;
// Progress of the chart in percent (0..100).
extern std::atomic<uint8_t> PourcentTracerMem;

// Source of a requested memory chart.
enum class SourceTracerMem : uint8_t { historique = 0, bloc = 1 };

// Per dot line: ends the chart when the ring is read out, holds the motor
// when the reader caught up with the writer, prints the record's notes.
void TEST_ARRET_TRACE_MEM();
// Tick, on a new data point of a memory chart: copies the next point of the
// ring (43 words) into pt; false when the ring is empty (pt unchanged).
bool LIRE_POINT_MEM(uint16_t* pt);

// Starts the paper chart of the block just recorded.
void LANCE_TRACER_MEMOIRE();
// Asks for a memory chart (menu, remote).
void DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem source);
// Background loop, each auxiliary pass: the memory chart's state machine.
void TRACER_MEMOIRE_AUXIL();
// Chart after the acquisition: the request made by the end sequence.
extern std::atomic<uint8_t> AuxilFaireApresTracer;

// Points of the chart and records consumed per point (for tests and the
// progress reply).
uint64_t points_tracer_mem();
double nb_point_exact();
// Title of a memory chart before the chart title: trigger word, file name
// when replaying, block date, time per centimetre.
std::string titre_tracer_mem();
