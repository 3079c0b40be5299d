// The block shared by the sample tick and the 625 tick, and the latest
// readings of the inputs: the memory through which the input path hands its
// samples to everything that converts, records or shows them. The input path
// (acquisition/) writes the raw ring and the filtered readings; the channel
// conversions that publish an input of their own (frequency, temperature)
// write its reading; everyone else only reads, per element.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr int kRingEntries = 1250;
inline constexpr int kInputs = 36;
inline constexpr int kCounterWordsPerEntry = 18;  // 72-byte entries, up to 9 words used

// The fields keep the instrument's order; the indexes and the 64-bit count
// are atomics (the count sits on an 8-byte boundary for that) because the
// main thread reads them.
struct tMalIT200 {
  std::atomic<uint8_t> run_enable;    // 0 until the threads run
  std::atomic<uint8_t> burst_max;     // largest number of card records taken in one read
  std::atomic<uint8_t> test_signal;   // 1: raise the card's test output during each read
  uint8_t board_kind[3];              // PresenceCarte copy, slots 0..2
  std::atomic<uint16_t> read_index;   // entry last processed by the 625 tick
  std::atomic<uint16_t> write_index;  // entry last written by the input path
  std::atomic<uint64_t> sample_count; // sample ticks since the start
  uint16_t raw[kRingEntries][kInputs];
  uint32_t counters[kRingEntries][kCounterWordsPerEntry];
  uint16_t logic[kRingEntries];
  uint32_t board_status[3];
};

// nullptr until the input path allocates it (DEMARRAGE_IT).
extern tMalIT200* Mal_IT200;

inline constexpr int kTabLecEntries = 43;  // 0..35 inputs, 42 logic word
inline constexpr int kLogicEntry = 42;

// Latest value of each input and the latest logic word; read by other
// threads per element (relaxed).
extern std::atomic<uint16_t> TabLecEntree[kTabLecEntries];
extern std::atomic<uint16_t>* LecLogique;  // &TabLecEntree[42]
// Latest filtered value of every input, also of inputs published elsewhere.
extern std::atomic<uint16_t> TabLecAvantCalcul[kInputs];
// Filtered ring, same numbering as the raw ring (fast thread only).
extern uint16_t TabCalEntree[kRingEntries][kInputs];

// Samples processed by the 625 tick since the start: the clock of the charts.
extern std::atomic<uint32_t> CompteurTempsGraphe;
