// The time base driven by a stepped clock: anchoring, catch-up, stalls, the
// 625 and 5 ms ticks and the request flags.
#include "timebase_fixture.h"

using TimeBaseTest = SamplePathTest;

// PremiereFois reads 1 once the time base is anchored. The stall cases show it at 0 when the next
// wake must anchor again.
TEST_F(TimeBaseTest, FirstWakeOnlyAnchors) {
  wake_after(0);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 0u);
  EXPECT_EQ(CompteurTemps_5ms.load(), 0u);
  EXPECT_EQ(Compteur_IT625.load(), 0u);
  EXPECT_EQ(PremiereFois, 1);
}

// 10 000 µs of 200 µs samples is 50 samples. That gives 16 ticks of 625 µs and 2 of 5 ms, and each
// sample is processed once.
TEST_F(TimeBaseTest, FiftySamplesGiveSixteen625TicksAndTwo5msTicks) {
  wake_after(0);
  wake_after(50 * 200);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 50u);
  EXPECT_EQ(Compteur_IT625.load(), 16u);
  EXPECT_EQ(CompteurTemps_5ms.load(), 2u);
  EXPECT_EQ(CompteurIT_aero.load(), 50u);
}

TEST_F(TimeBaseTest, TheFirst625TickProcessesEveryBufferedSample) {
  // Samples queued straight into the ring, without the clock, are all consumed by one 625 tick, so
  // the read index reaches the write index.
  for (int i = 0; i < 50; ++i) INC_ENTREE_200();
  IT_625();
  EXPECT_EQ(CompteurIT_aero.load(), 50u);
  EXPECT_EQ(Mal_IT200->read_index.load(), Mal_IT200->write_index.load());
}

// Stalls of the fast thread: up to 4000 samples are caught up, each
// processed exactly once; a longer gap drops them and re-anchors.
TEST_F(TimeBaseTest, Stalls) {
  struct Case {
    int64_t stall_us;
    uint64_t samples;
    bool reanchors;
  };
  // 249 800 µs at 200 µs per sample is 1249 samples. 800 000 µs gives 4000, the largest gap caught
  // up, while 200 µs more drops them all.
  const Case cases[] = {
      {500000, 2500, false},  // more than the ring holds: nothing may be lost
      {249800, 1249, false},
      {250000, 1250, false},
      {800000, 4000, false},
      {800200, 0, true},
      {1000000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stall_us);
    // SetUp is rerun for each case so the counters and the anchor start from zero.
    SetUp();
    wake_after(0);
    wake_after(c.stall_us);
    EXPECT_EQ(Mal_IT200->sample_count.load(), c.samples);
    EXPECT_EQ(CompteurIT_aero.load(), c.samples);
    EXPECT_EQ(Mal_IT200->read_index.load(), Mal_IT200->write_index.load());
    EXPECT_EQ(PremiereFois, c.reanchors ? 0 : 1);
    if (c.reanchors) {
      wake_after(1000);  // re-anchors, generates nothing
      EXPECT_EQ(Mal_IT200->sample_count.load(), 0u);
      // 1000 µs after the new anchor gives 5 samples.
      wake_after(1000);
      EXPECT_EQ(Mal_IT200->sample_count.load(), 5u);
      EXPECT_EQ(CompteurIT_aero.load(), 5u);
    }
  }
}

TEST_F(TimeBaseTest, ClockGoingBackwardsReanchors) {
  wake_after(0);
  wake_after(10000);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 50u);
  // A clock 20 ms behind the last wake re-anchors without undoing or adding samples.
  clock_.advance_us(-20000);
  APPEL_EMUL_IT();
  EXPECT_EQ(PremiereFois, 0);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 50u);
}

TEST_F(TimeBaseTest, ElapsedTimeIsComputedIn64Bits) {
  // With the board as the source the elapsed time is only bookkeeping: one
  // hour after the anchor it must still read right.
  Simul_Voie.store(0);
  wake_after(0);
  wake_after(3600LL * 1000000);
  EXPECT_EQ(TempsDepuisReset, 3600LL * 1000000);
  EXPECT_EQ(PremiereFois, 1);
}

TEST_F(TimeBaseTest, RequestFlagsFollowThe5msCounter) {
  struct Case {
    uint8_t cpt_after;  // CptTemps after the tick
    bool aff, auxil, affiche, math, epa, touche;
  };
  const Case cases[] = {
      {4, true, false, false, false, false, false},  {5, false, false, false, false, false, true},
      {8, true, true, false, false, false, false},   {16, true, true, true, false, false, false},
      {64, true, true, true, true, false, false},    {128, true, true, true, true, true, false},
      {255, false, false, false, false, false, true}, {0, true, true, true, true, true, true},
      {1, false, false, false, false, false, false},
  };
  std::atomic<uint8_t>* flags[] = {&Aff_Cyclique, &AppelAuxil, &CptAffiche, &AppelMath, &AppelAffEPA, &AppelTouche};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cpt_after));
    for (auto* f : flags) f->store(0);
    AppelClavierX11.store(0);
    // CptTemps is set one below the target so a single tick lands on it. The 255-to-0 wrap raises
    // every flag. aff rises at multiples of 4, auxil at 8, affiche at 16, math at 64 and epa at
    // 128.
    CptTemps = uint8_t(c.cpt_after - 1);
    IT_5MSEC();
    EXPECT_EQ(CptTemps, c.cpt_after);
    EXPECT_EQ(Aff_Cyclique.exchange(0), c.aff);
    EXPECT_EQ(AppelAuxil.exchange(0), c.auxil);
    // AppelClavierX11 follows AppelAuxil in every case.
    EXPECT_EQ(AppelClavierX11.exchange(0), c.auxil);
    EXPECT_EQ(CptAffiche.exchange(0), c.affiche);
    EXPECT_EQ(AppelMath.exchange(0), c.math);
    EXPECT_EQ(AppelAffEPA.exchange(0), c.epa);
    EXPECT_EQ(AppelTouche.exchange(0), c.touche);
  }
}

TEST_F(TimeBaseTest, CountdownsStopAtZeroAndSignedOnesOnlyDecrementAbove) {
  AttenteTCPIP.store(2);
  AttenteResetAppareil.store(-5);
  AttenteLumiere.store(1);
  CompteurAttente.store(3);
  AttenteDisqueErreur.store(0);
  // Over three ticks the countdowns starting at 2 and 3 stop at 0 rather than going below it. The
  // negative one stays at -5, and the one already at 0 stays there.
  for (int i = 0; i < 3; ++i) IT_5MSEC();
  EXPECT_EQ(AttenteTCPIP.load(), 0);
  EXPECT_EQ(AttenteResetAppareil.load(), -5);
  EXPECT_EQ(AttenteLumiere.load(), 0);
  EXPECT_EQ(CompteurAttente.load(), 0);
  EXPECT_EQ(AttenteDisqueErreur.load(), 0u);
  EXPECT_EQ(CompteurTemps_5ms.load(), 3u);
}

TEST_F(TimeBaseTest, AttenteMillisecSleepsThroughTheClock) {
  const int64_t before = clock_.monotonic_us();
  // With the stepped clock installed, the wait advances it by exactly 2 500 000 µs.
  ATTENTE_MILLISEC(2500);
  EXPECT_EQ(clock_.monotonic_us() - before, 2500000);
}
