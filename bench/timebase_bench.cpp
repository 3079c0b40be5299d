// One wake of the fast thread: 20 samples of 36 inputs with every filter on
// and a slow acquisition storing 36 inputs and the logic word.
#include <benchmark/benchmark.h>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/tache.h"
#include "platform/card.h"
#include "platform/clock.h"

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
