// The real fast thread runs memory acquisitions while the main thread starts,
// forces and aborts them: no transition is lost or overwritten, and each
// racing course (a force against the filling fast thread, an abort against
// the post-trigger filling and against the wait, the fast thread's own
// transitions) is counted until it has run several times.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "core/tache.h"
#include "platform/card.h"
#include "trigger/declench.h"

TEST(AcquisitionThreads, StartForceAbortRaceTheFastThread) {
  card_open_emulation();
  DEMARRAGE_IT();
  set_board_kinds(1, 3, 3);
  reset_filters();
  reset_time_base();
  Config.fill(0);
  ConfBase.fill(0);
  Config.put<float>(cfg::SeuilVoie, 50.0f);
  Simul_Voie.store(1);
  FinProgramme.store(0);
  Emulation.store(1);
  Mal_IT200->run_enable.store(1);
  Total_Acquisition_IHM.store(2000);
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(7);
  cfg::PosTrigger.set(20);
  cfg::InhibTrigger.set(1);
  // A level condition on the square wave of input 3: the fast thread
  // triggers by itself while the main thread forces and aborts.
  tTrigger t{};
  t.Voie = 3;
  t.Niveau = 1;
  cfg::TrigDepart.set(t);
  cfg::TypeDeclDepart.set(1);
  tOnOff set{};
  AJOUT_ONOFF(set, 3);
  cfg::OnOffEcran.set(set);
  SuiteAcquisition.store(0);

  start_program_thread(THREAD_RAPIDE, "test-fast");

  // Each acquisition takes one of three courses, in turn: forced by the
  // main thread while the fast thread fills the pre-trigger part, then left
  // to the fast thread, which fills the post-trigger part and ends it;
  // forced, then aborted while the fast thread fills the post-trigger part;
  // left until the fast thread has filled the pre-trigger part, then
  // aborted while waiting. The test goes on until each racing branch was
  // seen several times.
  constexpr int kFois = 3;
  int lances = 0, fins = 0;
  int forces = 0;             // a force that took the trigger while the fast thread filled
  int fins_rapides = 0;       // the fast thread ended the post-trigger part by itself
  int attentes_rapides = 0;   // the fast thread filled the pre-trigger part (1 -> 2)
  int abandons_post = 0;      // an abort while the fast thread filled the post-trigger part
  int abandons_attente = 0;   // an abort while waiting for the trigger
  int course = 0;
  bool abandon_ici = false;
  uint8_t vu = 0;
  auto assez = [&] {
    return forces >= kFois && fins_rapides >= kFois && attentes_rapides >= kFois && abandons_post >= kFois &&
           abandons_attente >= kFois && fins >= kFois;
  };
  for (int i = 0; !assez(); ++i) {
    const uint8_t e = etat_acquisition();
    ASSERT_LE(e, 6);
    // Transitions the fast thread made between two looks of this thread.
    if (vu == 1 && e == 2) ++attentes_rapides;
    if (vu == 3 && (e == 5 || e == 0) && !abandon_ici) ++fins_rapides;
    vu = e;
    if (SuiteAcquisition.load(std::memory_order_acquire) != 0) {
      SUITE_ACQUISITION_AUXIL();
      ++fins;
    } else if (e == 0) {
      LANCEMENT_ACQUISITION();
      ++lances;
      course = lances % 3;
      abandon_ici = false;
    } else if (course != 2 && (e == 1 || e == 2) && i % 3 == 0) {
      FORCE_DECLENCHEMENT();
      // A forced trigger never leaves the acquisition waiting.
      const uint8_t apres = etat_acquisition();
      EXPECT_TRUE(apres == 0 || apres >= 3) << int(apres);
      if (apres >= 3) ++forces;
    } else if ((course == 1 && e == 3) || (course == 2 && e == 2)) {
      abandon_ici = true;
      ABORT_ACQUIS();
      ++(e == 3 ? abandons_post : abandons_attente);
      // An abort is never overwritten by a trigger of the fast thread.
      const uint8_t apres = etat_acquisition();
      EXPECT_TRUE(apres == 0 || apres == 5) << int(apres);
    }
    vu = etat_acquisition();
    APPLIQUE_DEMANDE_SAUVE_ETAT();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FinProgramme.store(1, std::memory_order_release);
  join_program_threads();
  FinProgramme.store(0);
  Total_Acquisition_IHM.store(33554432);
  EXPECT_GT(lances, 1);
  EXPECT_GE(fins, kFois);
  EXPECT_GE(forces, kFois);
  EXPECT_GE(fins_rapides, kFois);
  EXPECT_GE(attentes_rapides, kFois);
  EXPECT_GE(abandons_post, kFois);
  EXPECT_GE(abandons_attente, kFois);
}
