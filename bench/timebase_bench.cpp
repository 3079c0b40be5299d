// One wake of the fast thread: 20 samples of 36 inputs with every filter on
// and a slow acquisition storing 36 inputs and the logic word; and one wake
// of the idle program.
#include <benchmark/benchmark.h>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/tache.h"
#include "display/scroll.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"

#include <cstdlib>
#include <string>

static void BM_FastThreadWake(benchmark::State& state) {
  card_open_emulation();
  DEMARRAGE_IT();
  set_board_kinds(2, 2, 2);  // 36 inputs
  reset_filters();
  reset_time_base();
  Config.put<float>(cfg::SeuilVoie, 50.0f);
  Simul_Voie.store(1);
  Mal_IT200->run_enable.store(1);
  for (int i = 0; i < kInputs; ++i) FiltreEntree[i].store(0x80 | 3);
  ConfBase.set_u8(cfb::EtatAcquisition, 2);
  OnAutoriseAcquisition.store(1);
  BlocCourantAcq.voies.store((uint64_t(1) << 36) - 1);
  BlocCourantAcq.logique.store(1);
  Adr_Debut_Acquisition.store(0);
  Adr_Fin_Acquisition.store(int64_t(kEmulMemorySize / 2));
  CompteurMemMax.store(1);
  SavModeEnveloppe.store(1);

  SteppedClock clock;
  set_clock(&clock);
  APPEL_EMUL_IT();  // anchors
  for (auto _ : state) {
    clock.advance_us(20 * 200);
    APPEL_EMUL_IT();
  }
  set_clock(nullptr);
  state.counters["us_per_sample_tick"] =
      benchmark::Counter(double(state.iterations()) * 20, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FastThreadWake);

// One wake of the fast thread as the idle program makes it: the emulated
// instrument with its factory settings (18 simulated inputs, no chart, no
// acquisition, no recording), 1/256 s of samples per wake.
static void BM_FastThreadWakeIdle(benchmark::State& state) {
  char tmpl[] = "/tmp/xx57_bench_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  set_root_dir(dir);
  Emulation.store(1);
  // Nothing left running by a benchmark before this one.
  Config.fill(0);
  ConfBase.fill(0);
  OnAutoriseAcquisition.store(0);
  SavModeEnveloppe.store(0);
  XILINX();
  DEMARRAGE_IT();
  reset_filters();
  reset_time_base();
  RECUP_CONF_TOTAL();
  INIT_SCROLL();
  for (int s = 0; s < 3; ++s) Mal_IT200->board_kind[s] = PresenceCarte[s].load();
  Mal_IT200->run_enable.store(1);

  SteppedClock clock;
  set_clock(&clock);
  APPEL_EMUL_IT();  // anchors
  // 3906.25 us per wake: alternate 3906 and 3907 as the real clock would.
  int64_t quarter = 0;
  for (auto _ : state) {
    quarter += 1;
    clock.advance_us(3906 + (quarter % 4 == 0 ? 1 : 0));
    APPEL_EMUL_IT();
  }
  set_clock(nullptr);
  Mal_IT200->run_enable.store(0);
  std::string cmd = std::string("rm -rf '") + dir + "'";
  (void)!std::system(cmd.c_str());
  restore_root_dir();
  Emulation.store(0);
  state.counters["us_per_wake"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FastThreadWakeIdle);
