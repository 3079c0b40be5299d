/*
 * Computes software RMS values per input from the ring of raw samples: each call of CAL_RMS adds
 * one squared deviation for every input of type 0 or 1 in mode 1, and when a window is full it
 * takes the root, converts it with the calibration coefficients, publishes and saves it, then
 * sizes the next window with fenetre.
 */
#include "analysis/rms.h"

#include <algorithm>
#include <cmath>

#include "config/calfonc.h"
#include "config/freq.h"
#include "config/thermo.h"
#include "config/voie_env.h"

float ValRMSVoie[36];
uint32_t NbCoupRms[36];
double OldResteRMS[36];
float OldPeriodeRMS[36];

namespace {
double g_somme[36];
uint32_t g_compte[36];
constexpr uint32_t kFenetreFixe = 1000;  // 200 ms when no frequency is usable

// Next window: a whole number of periods (about 100 ms of signal) for 10 to
// 400 Hz, the fractional sample carried over; a fixed length otherwise.
uint32_t fenetre(int i) {
  const double f = load_relaxed(FrequenceDMM[i]);
  // The negated test also sends a NaN frequency to the fixed window.
  if (!(f >= 10.0 && f <= 400.0)) {
    OldResteRMS[i] = 0;
    OldPeriodeRMS[i] = 0;
    return kFenetreFixe;
  }
  const double periode = 5000.0 / f;
  // Example: f = 33 Hz gives periode 151.515, 3 periods, exact 454.545 with no carry, so 454
  // samples and 0.545 carried over.
  const double periodes = std::max(1.0, std::floor(f * 0.1));
  const double exact = periodes * periode + OldResteRMS[i];
  const double n = std::floor(exact);
  OldResteRMS[i] = exact - n;
  OldPeriodeRMS[i] = static_cast<float>(periode);
  return n < 1 ? 1 : static_cast<uint32_t>(n);
}
}  // namespace

void CAL_RMS() {
  const uint16_t r = ring_read_index();
  const int n = entree_maximum();
  for (int i = 0; i < n; ++i) {
    const uint8_t t = cfg::TypeVoie.get(i);
    if ((t != 0 && t != 1) || cfg::ModeVoie.get(i) != 1) continue;
    // Zero on the first pass, so the first window is the fixed one.
    if (NbCoupRms[i] == 0) NbCoupRms[i] = kFenetreFixe;
    const double ecart = double(ring_raw(r, i)) - load_relaxed(CoefDecalageRMS[i]);
    g_somme[i] += ecart * ecart;
    if (++g_compte[i] < NbCoupRms[i]) continue;
    const double rms = std::sqrt(g_somme[i] / g_compte[i]);
    // The offset removed from each sample is added back to the root.
    const double valeur = (rms + load_relaxed(CoefDecalageRMS[i]) - load_relaxed(DecalCANReel[i])) * load_relaxed(CoefGainReel[i]);
    store_relaxed(ValRMSVoie[i], static_cast<float>(valeur));
    SAV_TAB_ENTREE(i, valeur);
    g_somme[i] = 0;
    g_compte[i] = 0;
    NbCoupRms[i] = fenetre(i);
  }
}
