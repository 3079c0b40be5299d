// Memory view: building the 1000-column table of 36 inputs and the logic
// word from acquisition memory, and one time-cursor step (erase, redraw,
// readouts) at 1280 x 768.
#include <benchmark/benchmark.h>

#include <random>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/curseur.h"
#include "display/graphbas.h"
#include "display/memoire.h"
#include "display/vecteurlcd.h"
#include "display/vue_memoire.h"
#include "platform/card.h"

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
}

void BM_BuildPage(benchmark::State& state) {
  bloc_36_voies(state.range(0));
  INIT_MEM(1);
  CALCUL_PLEINE_PAGE();
  for (auto _ : state) CALCUL_GRAPHIQUE_MEM();
  state.counters["columns"] = double(PointeurCycliqueMem + 1);
}
// Frames in the block.
BENCHMARK(BM_BuildPage)->Arg(10000)->Arg(400000)->Unit(benchmark::kMicrosecond);

void BM_CursorMove(benchmark::State& state) {
  bloc_36_voies(10000);
  TypeEcr.store(3);  // 1280 x 768
  INIT_ECRAN();      // headless unless a display is open
  DEFINI_COULEUR();
  for (int c = 0; c < 36; ++c) {
    onoff_change(cfg::OnOffEcran, c, true);
    cfg::CouleurVoie.set(c, 0x1000u + uint32_t(c));
    MinVoie[c] = -5.0f;
    MaxVoie[c] = 5.0f;
  }
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(16);
  T_SORTIE();
  CurseurActif = 0;
  TypeCurseur = 0;
  AccelerateurRoue = 1;
  int sens = 2104;
  for (auto _ : state) {
    if (CursRetX[0] >= 900) sens = 2105;
    if (CursRetX[0] <= 100) sens = 2104;
    BOUGER_CURSEUR(sens);
  }
  FIN_VUE_MEMOIRE();
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

}  // namespace
