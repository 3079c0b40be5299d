#include "acquisition/filtre.h"

#include <cstring>

#include "acquisition/ent_hard.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/derive.h"
#include "config/settings_events.h"

std::atomic<uint8_t> TypeEntIT[kInputs];
std::atomic<uint8_t> FiltreEntree[kInputs];
uint32_t TabFiltrage[kInputs];
uint64_t SommeFiltreA[kInputs];
uint64_t SommeFiltreB[kInputs];
uint16_t Demarrage[kInputs];
std::atomic<uint8_t> Ground[kInputs];
std::atomic<uint16_t> CentreGround[kInputs];

namespace {
constexpr uint32_t kFilterLength[8] = {1, 5, 50, 500, 5000, 50000, 500000, 5000000};

// Restarts input i's filter on x with strength n (1..7).
void restart_filter(int i, unsigned n, uint16_t x) {
  const uint32_t N = kFilterLength[n];
  TabFiltrage[i] = N;
  Demarrage[i] = x;
  SommeFiltreA[i] = uint64_t(x) * (N - 1);
  SommeFiltreB[i] = uint64_t(x) * (N - 1);
}
}  // namespace

void reset_filters() {
  for (int i = 0; i < kTabLecEntries; ++i) TabLecEntree[i].store(0, std::memory_order_relaxed);
  for (int i = 0; i < kInputs; ++i) {
    TabLecAvantCalcul[i].store(0, std::memory_order_relaxed);
    TypeEntIT[i].store(0, std::memory_order_relaxed);
    FiltreEntree[i].store(0, std::memory_order_relaxed);
    Ground[i].store(0, std::memory_order_relaxed);
    CentreGround[i].store(32768, std::memory_order_relaxed);
    TabFiltrage[i] = 0;
    SommeFiltreA[i] = SommeFiltreB[i] = 0;
    Demarrage[i] = 0;
  }
  std::memset(TabCalEntree, 0, sizeof TabCalEntree);
}

uint16_t FILTRAGE_DE_BASE(uint8_t i, uint16_t x) {
  uint8_t f = FiltreEntree[i].load(std::memory_order_relaxed);
  if (f & 0x80) {
    unsigned n = f & 0x7F;
    if (n > 7) n = 7;
    // The strength is written back only if nobody asked for another restart
    // in the meantime.
    FiltreEntree[i].compare_exchange_strong(f, uint8_t(n), std::memory_order_relaxed);
    if (n == 0) return x;
    restart_filter(i, n, x);
    return x;  // the restart value passes unchanged
  }
  // A filter that was never restarted has no length yet: start it here
  // rather than divide by zero.
  const unsigned n = f > 7 ? 7 : f;
  if (TabFiltrage[i] != kFilterLength[n]) {
    restart_filter(i, n, x);
    return x;
  }
  const uint64_t N = TabFiltrage[i];
  uint64_t A = SommeFiltreA[i] + x;
  const uint64_t y1 = A / N;
  SommeFiltreA[i] = A - y1;
  uint64_t B = SommeFiltreB[i] + y1;
  const uint64_t y = B / N;
  SommeFiltreB[i] = B - y;
  return y > 65535 ? 65535 : uint16_t(y);
}

void FILTRAGE() {
  tMalIT200& m = *Mal_IT200;
  const int r = m.read_index.load(std::memory_order_relaxed);
  const uint16_t* raw = m.raw[r];
  uint16_t* out = TabCalEntree[r];
  // One pass: an input's value depends on its own sample and settings only.
  for (int i = 0; i < kInputs; ++i) {
    uint16_t v;
    if (Ground[i].load(std::memory_order_relaxed) == 1) v = CentreGround[i].load(std::memory_order_relaxed);
    else if (FiltreEntree[i].load(std::memory_order_relaxed) == 0) v = raw[i];
    else v = FILTRAGE_DE_BASE(uint8_t(i), raw[i]);
    out[i] = v;
    TabLecAvantCalcul[i].store(v, std::memory_order_relaxed);
    if (TypeEntIT[i].load(std::memory_order_relaxed) != 2) TabLecEntree[i].store(v, std::memory_order_relaxed);
  }
  CALCUL_DERIVE();
  TabLecEntree[kLogicEntry].store(m.logic[r], std::memory_order_relaxed);
}

// The input path follows an input's settings: the filter's treatment of its
// samples, then its board (which may choose the treatment itself; none to
// program in emulation), and the code of zero shown while it is grounded.
namespace {
const settings_subscription on_input_set_up{SettingsEvent::input_set_up, [] {
  const int c = notice_input();
  if (c < 0 || c >= kInputs) return;
  TypeEntIT[c].store(TraitementEntree[c], std::memory_order_relaxed);
  if (card_on_hardware()) MODIF_ENT_HARD(static_cast<uint8_t>(c));
}};
const settings_subscription on_input_zero{SettingsEvent::input_zero, [] {
  const int c = notice_input();
  if (c >= 0 && c < kInputs) CentreGround[c].store(RECUP_CAN(c, 0.0), std::memory_order_relaxed);
}};
}  // namespace
