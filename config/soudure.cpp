/*
 * Tracks the cold-junction temperature of each thermocouple input, reading one board position per
 * call and filtering the result. INIT_SOUDURE_FROIDE seeds the accepted values with 23 deg C, the
 * reject counters with 10 and the wait with 60. LEC_SOUDURE runs only once the tick has counted
 * that wait to zero, and it rearms the wait when done. Each reading goes raw into
 * VraiSoudureFroide, and into SoudureFroide only when it is close to the accepted value or has
 * kept disagreeing with it.
 */
#include "config/soudure.h"

#include <cmath>

#include "config/voie_env.h"
#include "config/thermo.h"
#include "platform/machine.h"

std::atomic<uint8_t> AttenteSoudureFroide{0};
float SoudureFroide[37];
float VraiSoudureFroide[37];
uint8_t NbLectureSoudureFausse[3][6];
uint8_t LecVoieSoudure;
uint8_t LecMesure3F;

// Example: the emulation word gives 421 - 31840 / 60080 * 751 = 421 - 398 = 23.0. A zero reference
// gives 70. Any result outside -10..71 becomes -10, which LEC_SOUDURE never accepts because it
// requires t > -10.
double temperature_soudure(uint32_t word) {
  const double reference = word >> 16;
  const double mesure = word & 0xFFFF;
  double t = reference == 0 ? 70.0 : 421.0 - mesure / reference * 751.0;
  if (t < -10.0 || t > 71.0) t = -10.0;
  return t;
}

void INIT_SOUDURE_FROIDE() {
  for (float& s : SoudureFroide) store_relaxed(s, 23.0f);
  for (auto& board : NbLectureSoudureFausse)
    for (uint8_t& n : board) n = 10;
  AttenteSoudureFroide.store(60, std::memory_order_relaxed);
}

namespace {
void accepte(int first, int count, double t) {
  for (int k = 0; k < count; ++k) store_relaxed(SoudureFroide[first + k], static_cast<float>(t));
}
}  // namespace

void LEC_SOUDURE() {
  if (AttenteSoudureFroide.load(std::memory_order_relaxed) > 0) return;
  const uint8_t pos = LecVoieSoudure % 6;
  int first = 0;
  for (int slot = 0; slot < 3; ++slot) {
    // Inputs of this slot.
    int n = 0;
    uint8_t kind = 0;
    for (int i = 0; i < entree_maximum(); ++i) {
      if (board_slot_of_input(i) == slot) {
        if (n == 0) first = i;
        ++n;
        kind = board_kind_of_input(i);
      }
    }
    if (n == 0) continue;
    const uint32_t word = Emulation.load(std::memory_order_relaxed) ? kMotSoudureEmulation : board_status_word(slot);
    const double t = temperature_soudure(word);
    const int per = kind == 2 ? 2 : 1;
    // Kind 2 boards take two inputs per position. For example, first 12 and position 3 give inputs
    // 18 and 19.
    const int input = first + pos * per;
    if (input + per > 36) continue;
    for (int k = 0; k < per; ++k) store_relaxed(VraiSoudureFroide[input + k], static_cast<float>(t));
    const uint32_t reference = word >> 16, mesure = word & 0xFFFF;
    if (reference >= 11 && mesure >= 11 && t > -10.0) {
      uint8_t& rejets = NbLectureSoudureFausse[slot][pos];
      // The counter starts at 10. Nine differing readings at this position count it down to 1, and
      // the tenth is accepted. An accepted reading resets the count to 10.
      if (std::fabs(t - load_relaxed(SoudureFroide[input])) < 0.25) {
        accepte(input, per, t);
        rejets = 10;
      } else if (rejets <= 1) {
        accepte(input, per, t);
        rejets = 10;
      } else {
        --rejets;
      }
    }
    if (kind == 2) {
      // Three-wire lead measurement of this board: step 0 is its offset.
      int16_t m = static_cast<int16_t>(word & 0xFFFF);
      // Step 0 of the 13-step cycle keeps the board's signed offset. Steps 1..12 store readings
      // relative to that offset.
      if (LecMesure3F == 0) OffsetMesure3F[slot] = m;
      else if (input < 36) store_relaxed(Mesure3F[input], static_cast<int16_t>(m - OffsetMesure3F[slot]));
    }
  }
  LecVoieSoudure = static_cast<uint8_t>((pos + 1) % 6);
  LecMesure3F = static_cast<uint8_t>((LecMesure3F + 1) % 13);
  AttenteSoudureFroide.store(60, std::memory_order_relaxed);
}
