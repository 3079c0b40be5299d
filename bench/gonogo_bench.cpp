// The go/no-go end-of-block test: the column table of the block, then 36
// channels compared with the template over 1000 columns.
#include <benchmark/benchmark.h>

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/scroll.h"
#include "trigger/gabarit.h"

namespace {

void BM_TemplateTest(benchmark::State& state) {
  for (int c = 0; c < kNbEntrees; ++c) {
    DecalCANMem[c] = 0.0f;
    CoefGainMem[c] = 1.0f;
    MinVoieMem[c] = 0.0f;
    MaxVoieMem[c] = 65536.0f;
  }
  Entree_Maximum.store(36);
  VraiLongueurCyc = 1000;
  tOnOff t{};
  for (int c = 0; c < 36; ++c) onoff_put(t, c, true);
  cfg::OnOffGabarit.set(t);
  cfg::OnOffEcran.set(t);
  cfg::GabaritEt.set(1);
  for (int i = 0; i < 1000; ++i)
    for (int c = 0; c < 36; ++c) TabCyclique[i * kMotsCyc + c] = uint16_t(20000 + (i * 37 + c * 101) % 20000);
  for (auto& e : TabGabarit) e[0] = 100, e[1] = 65000;  // every point inside: the whole block is visited
  for (auto _ : state) {
    GabaritATester.store(2);
    benchmark::DoNotOptimize(TESTER_FIN_GABARIT());
  }
  GabaritATester.store(0);
  state.counters["ms_per_test"] =
      benchmark::Counter(double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemplateTest)->Unit(benchmark::kMillisecond);

}  // namespace
