// The fast thread running for real beside readers on other threads: every
// sample is processed once, the published tables are read safely, and the
// thread ends on FinProgramme.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "core/tache.h"
#include "platform/card.h"

TEST(FastThread, RunsBesideReadersAndEndsOnRequest) {
  card_open_emulation();
  DEMARRAGE_IT();
  set_board_kinds(1, 3, 3);
  reset_filters();
  reset_time_base();
  Config.put<float>(cfg::SeuilVoie, 50.0f);
  Simul_Voie.store(1);
  FinProgramme.store(0);
  Emulation.store(1);
  for (int i = 0; i < kInputs; ++i) FiltreEntree[i].store(0x80 | 2);
  Mal_IT200->run_enable.store(1);

  start_program_thread(THREAD_RAPIDE, "test-fast");

  // Main-thread work meanwhile: consume the flags, read the tables, set
  // countdowns the tick decrements, change a setting the simulator reads.
  // It goes on until the fast thread is seen working during the main
  // thread's own passes: each pass reads the tables until samples were
  // counted meanwhile, a countdown set here is found decremented by the
  // tick, display flags are raised between passes.
  constexpr unsigned kVus = 20;
  unsigned aff = 0, lectures_croisees = 0, decomptes_vus = 0;
  uint64_t sum = 0;
  bool pose = false;
  while (lectures_croisees < kVus || decomptes_vus < kVus || aff < kVus) {
    aff += Aff_Cyclique.exchange(0, std::memory_order_acquire);
    const uint64_t avant = Mal_IT200->sample_count.load(std::memory_order_acquire);
    do {
      for (int i = 0; i < 43; ++i) sum += TabLecEntree[i].load(std::memory_order_relaxed);
      for (int c = 0; c < kChannels; ++c) sum += TabEntDMM[c].load(std::memory_order_relaxed);
    } while (Mal_IT200->sample_count.load(std::memory_order_acquire) == avant);
    ++lectures_croisees;
    if (pose && CompteurAttente.load() < 100) ++decomptes_vus;
    CompteurAttente.store(100);
    pose = true;
    Config.put<float>(cfg::SeuilVoie, aff % 2 ? 50.0f : 25.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  FinProgramme.store(1, std::memory_order_release);
  join_program_threads();
  FinProgramme.store(0);

  const uint64_t samples = Mal_IT200->sample_count.load();
  EXPECT_GT(samples, 0u);
  EXPECT_GE(aff, kVus);
  EXPECT_GE(lectures_croisees, kVus);
  EXPECT_GE(decomptes_vus, kVus);
  // Every generated sample was processed exactly once (the last wake runs its
  // 625 ticks before the thread looks at FinProgramme again, so at most the
  // samples since the last 625 tick may still wait).
  EXPECT_LE(samples - CompteurIT_aero.load(), 4u);
  EXPECT_GE(CompteurTemps_5ms.load(), 1u);
  (void)sum;
}
