/*
 * Answers the channel conversion's questions about inputs, boards, calibration words and the
 * sample ring from shared atomics and the shared block. Bad indexes give neutral values (-1, 0 or
 * mid-scale) rather than out-of-range reads. Ring reads take the entry modulo kRingEntries, so any
 * running index works, and give mid-scale raws and zero counts while Mal_IT200 is null.
 */
#include "config/voie_env.h"

#include <array>
#include <cmath>

#include "config/eeprom.h"
#include "platform/card.h"
#include "platform/input_block.h"
#include "platform/machine.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;
}  // namespace

int entree_maximum() { return Entree_Maximum.load(rlx); }

int board_slot_of_input(int i) {
  if (i < 0 || i >= entree_maximum()) return -1;
  return CARTE_ENTREE(static_cast<uint8_t>(i));
}

int board_position_of_input(int i) {
  if (i < 0 || i >= entree_maximum()) return 0;
  return POSITION_ENTREE_DANS_CARTE(static_cast<uint8_t>(i));
}

uint8_t board_kind_of_input(int i) {
  int s = board_slot_of_input(i);
  // A missing input gives slot -1, which this test maps to kind 0 like any slot beyond 2.
  return s < 0 || s > 2 ? 0 : PresenceCarte[s].load(rlx);
}

// The calibration records of the boards (a gain of 0, before the store was
// read, is taken as the nominal gain by the conversion).
uint16_t cal_word(int i, int w) {
  // Bounded by 36 rather than entree_maximum, so records of absent inputs still read.
  if (i < 0 || i >= 36 || w < 0 || w >= kMotsCoefEnt) return 0;
  return load_relaxed(CoefEnt[i][w]);
}

uint16_t ring_raw(uint16_t entry, int i) { return Mal_IT200 ? Mal_IT200->raw[entry % kRingEntries][i] : 32768; }
uint16_t ring_counter_word(uint16_t entry, int i) {
  if (!Mal_IT200) return 0;
  const uint32_t w = Mal_IT200->counters[entry % kRingEntries][i / 2];
  // Odd inputs take the high half: input 5 reads counters[entry][2] >> 16, input 4 its low 16
  // bits.
  return static_cast<uint16_t>(i % 2 ? w >> 16 : w);
}
RingEntry no_ring_entry() {
  // Built once on first call; the returned pointers refer to these statics and stay valid for the
  // rest of the program.
  static const auto mid = [] {
    std::array<uint16_t, kInputs> a;
    a.fill(32768);
    return a;
  }();
  static const uint32_t zero[kCounterWordsPerEntry] = {};
  return {mid.data(), zero};
}
uint16_t ring_filtered(uint16_t entry, int i) { return TabCalEntree[entry % kRingEntries][i]; }
uint32_t board_status_word(int slot) { return Mal_IT200 ? Mal_IT200->board_status[slot] : 0; }
uint32_t compteur_temps_graphe() { return CompteurTempsGraphe.load(rlx); }

double sampling_period_us(int index) {
  // 1-2-5 from 1 us to 20 s, then 1, 2, 5, 10, 20, 30 min and 1 h.
  static constexpr double kPeriods[30] = {1,     2,     5,     10,    20,    50,    100,    200,    500,   1e3,
                                          2e3,   5e3,   1e4,   2e4,   5e4,   1e5,   2e5,    5e5,    1e6,   2e6,
                                          5e6,   1e7,   2e7,   60e6,  120e6, 300e6, 600e6,  1200e6, 1800e6, 3600e6};
  // Out-of-range indexes clamp to the ends: -3 gives 1 us, 40 gives 3600e6 (1 h).
  if (index < 0) index = 0;
  if (index > 29) index = 29;
  return kPeriods[index];
}

void request_tune(uint8_t tune) { TypeSon.store(tune, rlx); }
bool power_analysis_mode() { return Config.u8(cfg::ModeAnalyseReseau) == 1; }
