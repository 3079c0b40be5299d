// Waveform measurements: five pairs computed over a full screen history of
// 1000 entries (snapshot of the ring, conversion to display codes, the
// measurements and their texts), as the 320 ms recomputation runs them.
#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/math.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "config/varconf.h"
#include "display/scroll.h"

namespace {

void BM_Measurements(benchmark::State& state) {
  Config.fill(0);
  for (int c = 0; c < 42; ++c) {
    cfg::CalibreFloat.set(c, 10.0f);
    cfg::CoefA.set(c, 1.0f);
    cfg::CoefD.set(c, 1.0f);
  }
  INIT_ENTREE();
  cyc_reset_for_test(1000.0f);
  uint16_t in[36] = {};
  for (int s = 0; s < 5 * 1000; ++s) {
    for (int c = 0; c < 5; ++c)
      in[c] = uint16_t(32768 + 20000 * std::sin(2 * M_PI * s / (250.0 * (c + 1))) + (c == 4 ? (s * 7919) % 900 : 0));
    cyc_sample(in, 0);
  }
  const int pairs[5][2] = {{0, kMathFreq}, {1, kMathRms}, {2, kMathTMont}, {3, kMathPDuty}, {4, kMathAmpl}};
  for (int k = 0; k < 5; ++k) {
    cfg::FonctionsMath.set(2 * size_t(k), uint8_t(pairs[k][0]));
    cfg::FonctionsMath.set(2 * size_t(k) + 1, uint8_t(pairs[k][1]));
  }
  cfg::NbFonctionsMath.set(5);
  for (auto _ : state) {
    CALCUL_MATH_TOUT();
    benchmark::DoNotOptimize(ResultatMath[0]);
  }
  state.counters["points"] = NbPointsMath;
}
BENCHMARK(BM_Measurements)->Unit(benchmark::kMicrosecond);

}  // namespace
