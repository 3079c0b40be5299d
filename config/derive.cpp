#include "config/derive.h"

#include <atomic>

#include "config/calfonc.h"
#include "config/thermo.h"
#include "config/voie_env.h"

double ValeurDerive[36];
int32_t SavValeurDerive[36];
int32_t CptDerive;

void CALCUL_DERIVE() {
  if (--CptDerive > 0) return;
  const double periode = sampling_period_us(cfg::CalibreIntegre.get());
  CptDerive = static_cast<int32_t>(periode / 200.0);
  if (CptDerive < 1) CptDerive = 1;
  if (power_analysis_mode()) return;
  const int n = entree_maximum();
  for (int i = 0; i < n; ++i) {
    if (cfg::TypeVoie.get(i) != 0) continue;
    const uint8_t m = cfg::ModeVoie.get(i);
    if (m != 2 && m != 3) continue;
    const int32_t x = int32_t(lec_avant_calcul(i)) - int32_t(load_relaxed(CoefDecalageRMS[i]));
    const double gain = load_relaxed(CoefGainVraiDerive[i]);
    double valeur;
    if (m == 2) {
      const double d = double(x) - SavValeurDerive[i];
      store_relaxed(ValeurDerive[i], d);
      valeur = (1e6 / periode) * gain * d;
    } else {
      // RESET_INTEGRALE writes the sum from another thread: add by
      // compare-and-swap, so that a reset between reading and writing is
      // never lost (the sum restarts from 0 or from 0 + x).
      std::atomic_ref<double> somme(ValeurDerive[i]);
      double avant = somme.load(std::memory_order_relaxed);
      while (!somme.compare_exchange_weak(avant, avant + x, std::memory_order_relaxed)) {
      }
      valeur = (periode / 1e6) * gain * (avant + x);
    }
    SavValeurDerive[i] = x;
    SAV_TAB_ENTREE(i, valeur);
  }
}

// Any thread but the fast one (see the compare-and-swap in CALCUL_DERIVE).
void RESET_INTEGRALE() {
  for (double& v : ValeurDerive) store_relaxed(v, 0.0);
  request_tune(5);
}
