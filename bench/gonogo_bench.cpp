// The go/no-go end-of-block test: the column table of a block of 36 inputs
// rebuilt from acquisition memory, then 36 channels compared with the
// template over 1000 columns.
#include <benchmark/benchmark.h>

#include <random>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "display/memoire.h"
#include "platform/card.h"
#include "trigger/gabarit.h"

namespace {

// A full block of 36 inputs and the logic word (37 words per frame) in bank 0.
void bloc_36_voies(int64_t trames) {
  card_open_emulation();
  Config.fill(0);
  ConfBase.fill(0);
  const int n = 37;
  Total_Acquisition_IHM.store(uint32_t(trames * n));
  NbBanqueAcqui.store(0);
  NbBanqueSortie.store(0);
  DerniereBanque.store(0);
  BanqueEnCours.store(0);
  TourCompletDesBanques.store(0);
  Valid_Bloc.store(1);
  tBlocCourant& h = SauveDefbloc[0];
  h.fill(0);
  tOnOff set{};
  for (unsigned c = 0; c < 36; ++c) AJOUT_ONOFF(set, c);
  h.put<tOnOff>(bloc::OnOff, set);
  h.set_u8(bloc::Logique, 1);
  h.put<uint32_t>(bloc::Periode, 200);
  h.put<uint64_t>(bloc::Longueur, uint64_t(trames * n));
  std::mt19937 rng(3);
  for (int64_t i = 0; i < trames * n / 2; ++i) TabMemoireRAM.set_word(size_t(i), uint32_t(rng()));
  cfg::OnOffEcran.set(set);
  cfg::OnOffGabarit.set(set);
}

// Arg: frames in the block.
void BM_TemplateTest(benchmark::State& state) {
  bloc_36_voies(state.range(0));
  for (int c = 0; c < kNbEntrees; ++c) {
    DecalCANMem[c] = 0.0f;
    CoefGainMem[c] = 1.0f;
    MinVoieMem[c] = 0.0f;
    MaxVoieMem[c] = 65536.0f;
  }
  Entree_Maximum.store(36);
  cfg::GabaritEt.set(1);
  // Every point inside: the whole block is visited.
  for (auto& e : TabGabarit) e[0] = 1, e[1] = 65535;
  INIT_MEM(1);
  for (auto _ : state) {
    GabaritATester.store(2);
    benchmark::DoNotOptimize(TESTER_FIN_GABARIT());
  }
  GabaritATester.store(0);
}
BENCHMARK(BM_TemplateTest)->Arg(1000)->Arg(10000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
