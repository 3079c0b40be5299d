// Trigger and acquisition-control paths: the worst-case condition test, the
// end of an acquisition to the next start, and the fast thread's wake with
// an acquisition waiting on a condition tested at every sample.
#include <benchmark/benchmark.h>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "config/varconf.h"
#include "core/tache.h"
#include "display/vecteurlcd.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "trigger/declench.h"

namespace {
// 36 inputs with a user function each, every threshold inside the zone but
// out of reach: an AND edge over 84 channel-threshold pairs that never fires.
tTrigger prepare_pire_cas() {
  set_board_kinds(2, 2, 2);
  Config.fill(0);
  ConfBase.fill(0);
  for (int c = 0; c < 42; ++c) {
    cfg::CalibreFloat.set(size_t(c), 10.0f);
    cfg::CoefA.set(size_t(c), 1.5f);
    cfg::CoefB.set(size_t(c), 0.25f);
    cfg::CoefD.set(size_t(c), 1.0f);
    if (c < 36) cfg::FonctionVoie.set(size_t(c), 1);
  }
  INIT_ENTREE();
  tTrigger t{};
  t.Combine = 1;
  t.Operation = 1;
  for (unsigned c = 0; c < 42; ++c) {
    AJOUT_ONOFF(t.OnOffSeuil1, c);
    AJOUT_ONOFF(t.OnOffSeuil2, c);
    std::atomic_ref<uint16_t>(ValTriggerNormer[c][0]).store(65534);
    std::atomic_ref<uint16_t>(ValTriggerNormer[c][1]).store(65534);
  }
  return t;
}
}  // namespace

static void BM_TriggerWorstCase(benchmark::State& state) {
  const tTrigger t = prepare_pire_cas();
  tArmDecl arm{};
  for (auto _ : state) benchmark::DoNotOptimize(TEST_TRIG_TOTAL(t, &arm));
  state.counters["us_per_test"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerWorstCase);

static void BM_RearmCycle(benchmark::State& state) {
  card_open_emulation();
  set_board_kinds(2, 2, 2);
  Config.fill(0);
  ConfBase.fill(0);
  Total_Acquisition_IHM.store(4096);
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(7);
  cfg::TypeDeclDepart.set(3);
  cfg::ModeRearm.set(1);
  cfg::NbBlocsLog.set(2);
  tOnOff set{};
  for (unsigned c = 0; c < 4; ++c) AJOUT_ONOFF(set, c);
  cfg::OnOffEcran.set(set);
  SteppedClock clock;
  set_clock(&clock);
  LANCEMENT_ACQUISITION();
  for (auto _ : state) {
    // The block ends: the 5 ms work hands over to the end sequence, whose
    // steps (one per 40 ms pass on the instrument) rearm.
    ConfBase.set_u8(cfb::EtatAcquisition, 5);
    TEST_DECL_MEM_5msec();
    for (int i = 0; i < 4; ++i) SUITE_ACQUISITION_AUXIL();
    if (etat_acquisition() != 1) state.SkipWithError("no rearm");
  }
  set_clock(nullptr);
  Total_Acquisition_IHM.store(33554432);
  state.counters["us_per_cycle"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RearmCycle);

static void BM_FastThreadWakeAcquisitionTrigger(benchmark::State& state) {
  card_open_emulation();
  DEMARRAGE_IT();
  const tTrigger t = prepare_pire_cas();
  reset_filters();
  reset_time_base();
  Config.put<float>(cfg::SeuilVoie, 50.0f);
  Simul_Voie.store(1);
  Mal_IT200->run_enable.store(1);
  for (int i = 0; i < kInputs; ++i) FiltreEntree[i].store(0x80 | 3);
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(7);
  cfg::TypeDeclDepart.set(1);
  cfg::TrigDepart.set(t);
  cfg::InhibTrigger.set(0);
  tOnOff set{};
  for (unsigned c = 0; c < 36; ++c) AJOUT_ONOFF(set, c);
  cfg::OnOffEcran.set(set);
  cfg::ValidLogique.set(1);
  SteppedClock clock;
  set_clock(&clock);
  LANCEMENT_ACQUISITION();
  Valid_Decl_200_micro.store(1);  // the condition is tested at every sample
  APPEL_EMUL_IT();                // anchors
  for (auto _ : state) {
    clock.advance_us(20 * 200);
    APPEL_EMUL_IT();
  }
  if (etat_acquisition() != 1 && etat_acquisition() != 2) state.SkipWithError("the acquisition ended");
  set_clock(nullptr);
  state.counters["us_per_sample_tick"] =
      benchmark::Counter(double(state.iterations()) * 20, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FastThreadWakeAcquisitionTrigger);
