// The live chart: filling the history ring per sample, and one chart refresh
// at 1280 x 768 with 36 channels shown.
#include <benchmark/benchmark.h>

#include <random>

#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"

namespace {

void regler(bool anneau) {
  Config.fill(0);
  TypeEcr.store(3);
  INIT_ECRAN();  // headless unless a display is open
  DEFINI_COULEUR();
  Config.set_u8(cfg::ZonesPapier, 6);
  for (int z = 0; z < 6; ++z) {
    Config.set_u8(cfg::ZonesPapier + 1 + size_t(z), uint8_t(z * 40));
    Config.set_u8(cfg::ZonesPapier + 43 + size_t(z), uint8_t(z * 40 + 40));
  }
  for (int c = 0; c < 36; ++c) {
    onoff_change(cfg::OnOffEcran, c, true);
    Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), uint8_t(c / 6 + 1));
    cfg::CouleurVoie.set(c, 0x1000u + uint32_t(c));
    cfg::EpaisseurVoie.set(size_t(c), 1);
    MinVoie[c] = -5.0f;
    MaxVoie[c] = 5.0f;
  }
  cfg::CouleurReticule.set(0xFFFF);
  cfg::AffOptions.set(2, anneau ? 1 : 0);
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(16);
  cfg::HauteurLogique.set(40);
  Valid_Aff_Numerique = 1;
}

void BM_HistoryFill(benchmark::State& state) {
  regler(false);
  cyc_reset_for_test(float(state.range(0)));
  std::mt19937 rng(1);
  uint16_t in[1024][36];
  for (auto& s : in)
    for (auto& v : s) v = uint16_t(rng());
  size_t i = 0;
  for (auto _ : state) {
    cyc_sample(in[i & 1023], uint16_t(i));
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));  // Time is per sample
}
// Period of one entry: 1000 us (one entry per 5 samples) and 200 us.
BENCHMARK(BM_HistoryFill)->Arg(1000)->Arg(200);

void BM_ChartRefresh(benchmark::State& state) {
  const int entrees = int(state.range(0));
  regler(state.range(1) != 0);
  cyc_reset_for_test(1000.0f);
  INIT_SCROLLING();
  DEMARRAGE_SCROLL();
  std::mt19937 rng(2);
  uint16_t in[36];
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < entrees; ++k) {
      for (auto& v : in) v = uint16_t(32768 + int(rng() % 20000) - 10000);
      for (int s = 0; s < 5; ++s) cyc_sample(in, uint16_t(k));
    }
    state.ResumeTiming();
    AFF_SCROLL();
  }
}
// 50 or 999 new entries; fixed (0) or scrolling (1) graticule.
BENCHMARK(BM_ChartRefresh)->Args({50, 0})->Args({999, 0})->Args({50, 1})->Args({999, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
