// What the channel conversion needs from the rest of the instrument: the
// boards and their calibration, and the latest-readings tables. Everything
// outside this module is reached through here (the channel settings through
// their cfg:: fields), so that the conversion code reads one way whatever
// owns the data.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/varconf.h"
#include "platform/input_block.h"
#include "platform/relaxed.h"  // tables shared with the fast thread

// Boards and calibration.
int entree_maximum();                 // number of inputs present
uint8_t board_kind_of_input(int i);  // kind of the board carrying input i (0 none)
int board_slot_of_input(int i);      // slot 0..2 (-1 when absent)
int board_position_of_input(int i);  // position on its board
uint16_t cal_word(int i, int w);     // word w of input i's calibration record
inline bool input_exists(int c) { return c >= 0 && c < 36 && c < entree_maximum(); }

// Latest readings of the input path.
// Inline: the per-sample loops over the inputs read them.
inline uint16_t lec_entree(int i) { return TabLecEntree[i].load(std::memory_order_relaxed); }
inline void set_lec_entree(int i, uint16_t v) { TabLecEntree[i].store(v, std::memory_order_relaxed); }
inline uint16_t lec_avant_calcul(int i) { return TabLecAvantCalcul[i].load(std::memory_order_relaxed); }
// The sample ring of the shared block: read index, raw value and counter word.
inline uint16_t ring_read_index() { return Mal_IT200 ? Mal_IT200->read_index.load(std::memory_order_acquire) : 0; }
uint16_t ring_raw(uint16_t entry, int i);
uint16_t ring_counter_word(uint16_t entry, int i);
uint16_t ring_filtered(uint16_t entry, int i);  // TabCalEntree[entry][i]
// One entry of the sample ring, for a loop over the inputs: its raw values
// and its 32-bit counter words (two 16-bit words each, the even input's
// low). Before the ring exists it is an entry of mid-scale values and zero
// counts, so that the loops read without a test per input.
struct RingEntry {
  const uint16_t* raw;
  const uint32_t* counters;
  uint16_t raw_value(int i) const { return raw[i]; }
  uint16_t counter_word(int i) const {
    const uint32_t w = counters[i / 2];
    return static_cast<uint16_t>(i % 2 ? w >> 16 : w);
  }
};
RingEntry no_ring_entry();
inline RingEntry ring_entry(uint16_t entry) {
  if (!Mal_IT200) return no_ring_entry();
  return {Mal_IT200->raw[entry % kRingEntries], Mal_IT200->counters[entry % kRingEntries]};
}
uint32_t board_status_word(int slot);
uint32_t compteur_temps_graphe();
double sampling_period_us(int index);  // TabBaseDeTempsfloat
void request_tune(uint8_t tune);       // TypeSon
bool power_analysis_mode();
