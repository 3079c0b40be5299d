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
#include "platform/relaxed.h"  // tables shared with the fast thread

// Boards and calibration.
int entree_maximum();                 // number of inputs present
uint8_t board_kind_of_input(int i);  // kind of the board carrying input i (0 none)
int board_slot_of_input(int i);      // slot 0..2 (-1 when absent)
int board_position_of_input(int i);  // position on its board
uint16_t cal_word(int i, int w);     // word w of input i's calibration record
inline bool input_exists(int c) { return c >= 0 && c < 36 && c < entree_maximum(); }

// Latest readings of the input path.
uint16_t lec_entree(int i);            // TabLecEntree[i]
void set_lec_entree(int i, uint16_t v);
uint16_t lec_avant_calcul(int i);      // TabLecAvantCalcul[i]
// The sample ring of the shared block: read index, raw value and counter word.
uint16_t ring_read_index();
uint16_t ring_raw(uint16_t entry, int i);
uint16_t ring_counter_word(uint16_t entry, int i);
uint16_t ring_filtered(uint16_t entry, int i);  // TabCalEntree[entry][i]
// One entry of the sample ring, for a loop over the inputs: its raw values
// and its 32-bit counter words (two 16-bit words each, the even input's
// low); both nullptr before the ring exists.
struct RingEntry {
  const uint16_t* raw = nullptr;
  const uint32_t* counters = nullptr;
  uint16_t raw_value(int i) const { return raw ? raw[i] : 32768; }
  uint16_t counter_word(int i) const {
    if (!counters) return 0;
    const uint32_t w = counters[i / 2];
    return static_cast<uint16_t>(i % 2 ? w >> 16 : w);
  }
};
RingEntry ring_entry(uint16_t entry);
uint32_t board_status_word(int slot);
uint32_t compteur_temps_graphe();
double sampling_period_us(int index);  // TabBaseDeTempsfloat
void request_tune(uint8_t tune);       // TypeSon
bool power_analysis_mode();
