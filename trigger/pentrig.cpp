/*
 * Keeps, for each of the 42 channels, a ring of the high byte of its live reading, one slot per
 * MaxNbPtrPente 5 ms ticks. The slope condition is the change from the oldest slot to now.
 * CAL_PENTE advances the ring and TEST_PENTE compares. Both first apply a reset posted by
 * RESET_PENTE (from any thread, or on a sample-period change), so the ring, window and thresholds
 * are rebuilt only on the fast thread.
 */
#include "trigger/pentrig.h"
#include "config/settings_events.h"

#include <atomic>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "config/voie_env.h"

uint8_t TabPtrPente[kVoiesPente][kSlotsPente];
int PtrPente = 0;
int NombrePtrPente = kSlotsPente;
int NbPtrPente = 0;
int MaxNbPtrPente = 1;
int32_t SeuilPente[kVoiesPente];

namespace {
inline uint8_t octet_haut(int c) {
  return uint8_t(TabEntTempsReel[c].load(std::memory_order_relaxed) >> 8);
}
}  // namespace

// DeltaPente 11 to 16 give 1, 2, 4, 10, 20 and 40 slots; any other value gives all 50.
int NOMBRE_SLOTS_PENTE(uint8_t delta) {
  switch (delta) {
    case 11: return 1;
    case 12: return 2;
    case 13: return 4;
    case 14: return 10;
    case 15: return 20;
    case 16: return 40;
    default: return kSlotsPente;
  }
}

std::atomic<uint8_t> DemandeResetPente{0};

// Settings pages and coherence run on the main thread while the fast thread
// advances the history: they only ask, the fast thread refills it.
void RESET_PENTE() { DemandeResetPente.store(1, std::memory_order_release); }

// Ticks per slot is the sample period over slots × 5000 µs, truncated and at least 1: 1,000,000 µs
// over 10 slots gives 20. Every slot takes the current byte so the first tests see no change.
// Thresholds become threshold × 256 / span, held to ±1,000,000, or 0 for a zero span: threshold 2
// over span 10 gives 51.
void RESET_PENTE_IMMEDIAT() {
  DemandeResetPente.store(0, std::memory_order_relaxed);
  const uint8_t delta = cfg::DeltaPente.get();
  NombrePtrPente = NOMBRE_SLOTS_PENTE(delta);
  const double ticks = sampling_period_us(delta) / (double(NombrePtrPente) * 5000.0);
  MaxNbPtrPente = ticks < 1.0 ? 1 : int(ticks);
  for (int c = 0; c < kVoiesPente; ++c) {
    const uint8_t v = octet_haut(c);
    for (int s = 0; s < kSlotsPente; ++s) TabPtrPente[c][s] = v;
    const float span = cfg::CalibreFloat.get(size_t(c));
    const float seuil = cfg::SeuilVoie.get(size_t(2 * c));
    const double t = (span != 0.0f) ? double(seuil) * 256.0 / double(span) : 0.0;
    SeuilPente[c] = t > 1e6 ? 1000000 : (t < -1e6 ? -1000000 : int32_t(t));
  }
  PtrPente = 0;
  NbPtrPente = 0;
}

// On a slot's last tick the ring moves on and the new slot takes the current byte. On other ticks,
// a channel with a positive threshold keeps the lowest byte seen in the slot, so a rise is
// measured from the slot's minimum.
void CAL_PENTE() {
  if (DemandeResetPente.load(std::memory_order_acquire)) RESET_PENTE_IMMEDIAT();
  if (++NbPtrPente >= MaxNbPtrPente) {
    NbPtrPente = 0;
    if (++PtrPente >= NombrePtrPente) PtrPente = 0;
    for (int c = 0; c < kVoiesPente; ++c) TabPtrPente[c][PtrPente] = octet_haut(c);
    return;
  }
  for (int c = 0; c < kVoiesPente; ++c) {
    if (SeuilPente[c] <= 0) continue;
    const uint8_t v = octet_haut(c);
    if (v < TabPtrPente[c][PtrPente]) TabPtrPente[c][PtrPente] = v;
  }
}

// The slot after the current one is the oldest, and with one slot it is the current one. A
// threshold of 0 or more fires on a rise above it, a negative one on a fall below it. Example:
// threshold 51, oldest 100, now 160 gives 60 > 51, so it fires.
bool TEST_PENTE(const tTrigger& t) {
  if (DemandeResetPente.load(std::memory_order_acquire)) RESET_PENTE_IMMEDIAT();
  int ref = PtrPente + 1;
  if (ref >= NombrePtrPente) ref = 0;
  for (int c = 0; c < kVoiesPente; ++c) {
    if (!TST_B_ONOFF(t.OnOffSeuil1, unsigned(c))) continue;
    const int d = int(octet_haut(c)) - int(TabPtrPente[c][ref]);
    const int32_t s = SeuilPente[c];
    if (s >= 0 ? d > s : d < s) return true;
  }
  return false;
}

// The slope detectors start again on a new sample period.
namespace {
const settings_subscription on_sample_period{SettingsEvent::sample_period, RESET_PENTE};
}  // namespace
