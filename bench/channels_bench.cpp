// Per-sample channel conversion and the 5 ms temperature work, for a full
// instrument of 36 inputs and 6 function channels.
#include <benchmark/benchmark.h>

#include "acquisition/filtre.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "config/varconf.h"
#include "platform/clock.h"

namespace {
// Shared stepped clock. prepare attaches it only while the configuration is initialised and
// detaches it again before returning, so the measured loops do not run on it.
SteppedClock g_clock;

// The first loop gives all 42 channels, the six function channels 36 to 41 among them, calibre 10
// and the same coefficients. The second loop then sets up the 36 inputs either as thermocouples or
// with user functions.
void prepare(bool thermocouples) {
  set_clock(&g_clock);
  set_board_kinds(2, 2, 2);  // 36 inputs
  Config.fill(0);
  for (int c = 0; c < 42; ++c) {
    cfg::CalibreFloat.set(c, 10.0f);
    cfg::CoefA.set(c, 1.5f);
    cfg::CoefB.set(c, 0.25f);
    cfg::CoefC.set(c, 0.5f);
    cfg::CoefD.set(c, 1.0f);
  }
  for (int c = 0; c < 36; ++c) {
    if (thermocouples) {
      cfg::TypeVoie.set(c, 3);
      // c % 9 cycles through nine thermocouple types, so inputs 0, 9, 18 and 27 share type 0.
      cfg::TypeThermo.set(c, uint8_t(c % 9));
      cfg::CalibreFloat.set(c, 600.0f);
      cfg::DecalFloat.set(c, 300.0f);
    } else {
      // Every user function, exp, log and sqrt among them.
      cfg::FonctionVoie.set(c, uint8_t(c % 9));
    }
  }
  Config.set_u8(cfg::ValidFonctions, 1);
  for (int f = 0; f < 6; ++f) {
    // Function f takes channel f as X and channel f + 6 as Y, with operator f % 4. For example,
    // function 5 uses channels 5 and 11 with operator 1.
    cfg::FoncVoieX.set(f, uint8_t(f));
    cfg::FoncVoieY.set(f, uint8_t(f + 6));
    cfg::FoncOper.set(f, uint8_t(f % 4));
  }
  // Both initialisations run after the whole configuration is written and while the stepped clock
  // is attached.
  INIT_SOUDURE_FROIDE();
  INIT_ENTREE();
  set_clock(nullptr);
}
}  // namespace

static void BM_ConvertAllChannels(benchmark::State& state) {
  prepare(false);
  uint16_t raw[36];
  for (int i = 0; i < 36; ++i) raw[i] = uint16_t(30000 + 200 * i);
  // The 42 slots match the 36 inputs plus the six function channels set up in prepare.
  uint16_t codes[42] = {};
  uint16_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) codes[i] = CALC_CONS_DIRECT(uint8_t(i), uint16_t(raw[i] + (n & 63)));
    CAL_VALFONC_ALL(codes);
    benchmark::DoNotOptimize(codes);
    ++n;
  }
  state.SetLabel("one sample of 42 channels");
}
BENCHMARK(BM_ConvertAllChannels);

static void BM_Thermocouples(benchmark::State& state) {
  prepare(true);
  // The readings are written once (33000 to 43500), so every pass recomputes the same 36 inputs.
  for (int i = 0; i < 36; ++i) TabLecAvantCalcul[i].store(uint16_t(33000 + 300 * i));
  for (auto _ : state) {
    CALCUL_THERMOCOUPLE_DIRECT();
    benchmark::ClobberMemory();
  }
  state.SetLabel("36 thermocouple inputs, one 5 ms pass");
}
BENCHMARK(BM_Thermocouples);
