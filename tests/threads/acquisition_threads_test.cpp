// The real fast thread runs memory acquisitions while the main thread starts,
// forces and aborts them: no transition is lost or overwritten.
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

  int lances = 0, forces = 0, abandons = 0, fins = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const uint8_t e = etat_acquisition();
    ASSERT_LE(e, 6);
    if (SuiteAcquisition.load(std::memory_order_acquire) != 0) {
      SUITE_ACQUISITION_AUXIL();
      ++fins;
    } else if (e == 0) {
      LANCEMENT_ACQUISITION();
      ++lances;
    } else if (i % 3 == 0) {
      FORCE_DECLENCHEMENT();
      ++forces;
      // A forced trigger never leaves the acquisition waiting.
      const uint8_t apres = etat_acquisition();
      EXPECT_TRUE(apres == 0 || apres >= 3) << int(apres);
    } else if (i % 7 == 0) {
      ABORT_ACQUIS();
      ++abandons;
      // An abort is never overwritten by a trigger of the fast thread.
      const uint8_t apres = etat_acquisition();
      EXPECT_TRUE(apres == 0 || apres == 5) << int(apres);
    }
    APPLIQUE_DEMANDE_SAUVE_ETAT();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FinProgramme.store(1, std::memory_order_release);
  join_program_threads();
  FinProgramme.store(0);
  Total_Acquisition_IHM.store(33554432);
  EXPECT_GT(lances, 1);
  EXPECT_GT(fins, 0);
  (void)forces;
  (void)abandons;
}
