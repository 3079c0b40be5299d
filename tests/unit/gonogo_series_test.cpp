// Go/no-go series driven sample by sample: passing blocks are dropped and the
// capture rearms, a failing block ends the series with event 64, a forced end
// is never tested.
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "remote/itf_ieee.h"
#include "timebase_fixture.h"
#include "trigger/declench.h"
#include "trigger/gabarit.h"

namespace {

// Memory mode with the template test on for channels 0 and 1, driven one sample at a time.
class SerieGabarit : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    Total_Acquisition_IHM.store(4000);
    cfg::ModeMemoire.set(1);
    cfg::ModeGabarit.set(1);
    cfg::PeriodeMemoire.set(7);
    cfg::PosTrigger.set(0);
    cfg::InhibTrigger.set(0);
    cfg::TypeDeclDepart.set(3);
    cfg::ModeRearm.set(0);
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    AJOUT_ONOFF(set, 1);
    cfg::OnOffEcran.set(set);
    cfg::OnOffGabarit.set(set);
    cfg::GabaritEt.set(0);
    for (int c = 0; c < 42; ++c) cfg::CalibreFloat.set(size_t(c), 10.0f);
    // Kept so TearDown can put the input count back after the test narrows it to 36.
    entrees_ = Entree_Maximum.load();
    Entree_Maximum.store(36);
    NbBanqueAcqui.store(0);
    BanqueEnCours.store(255);
    Reference.store(-1);
    SuiteAcquisition.store(0);
    ForceDeclench.store(0);
    ForceAbortAvecDeclen.store(0);
    VALID_DOUBLETRIG.store(0);
    AcquisRapide.store(0);
    MixteEnCours.store(0);
    INIT_REGISTRES_ITF(false);
    RegValidAlarm.store(511);
    RAZ_GABARIT();
  }
  void TearDown() override {
    RAZ_GABARIT();
    cfg::ModeGabarit.set(0);
    GabaritATester.store(0);
    Entree_Maximum.store(entrees_);
    Total_Acquisition_IHM.store(33554432);
    SamplePathTest::TearDown();
  }
  // Each call runs one acquisition interrupt, and every 25th call also runs the 5 ms trigger pass.
  // n_ carries on across calls within a test.
  void sample() {
    IT_ACQUIS_200();
    if (++n_ % 25 == 0) DECLENCH_5msec();
  }
  // The state is checked before each sample, so this returns true at once if the state is already
  // reached. It returns false after limit samples without it.
  bool run_until(uint8_t state, int limit = 100000) {
    for (int i = 0; i < limit; ++i) {
      if (etat_acquisition() == state) return true;
      sample();
    }
    return etat_acquisition() == state;
  }
  int n_ = 0;
  uint16_t entrees_ = 36;
};

}  // namespace

TEST_F(SerieGabarit, WithoutTemplateEveryBlockPassesAndRearms) {
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(GabaritATester.load(), 2);
  for (int bloc = 0; bloc < 3; ++bloc) {
    // A block ends when the state returns to 0 with SuiteAcquisition 1. SUITE_ACQUISITION_AUXIL
    // then tests the block and rearms.
    ASSERT_TRUE(run_until(0, 20000)) << bloc;
    // Cleared for each block, so bit 64 seen after the follow-up belongs to this block alone.
    RegEtatAlarm.store(0);
    ASSERT_EQ(SuiteAcquisition.load(), 1);
    SUITE_ACQUISITION_AUXIL();
    EXPECT_EQ(SuiteAcquisition.load(), 0) << bloc;
    EXPECT_NE(etat_acquisition(), 0) << bloc;  // already capturing the next block
    EXPECT_EQ(RegEtatAlarm.load() & 64u, 0u) << bloc;
    EXPECT_EQ(GabaritATester.load(), 2);
  }
  ABORT_ACQUIS();
}

TEST_F(SerieGabarit, ABlockLeavingTheTemplateEndsTheSeries) {
  for (auto& e : TabGabarit) e[0] = 1, e[1] = 2;  // nothing fits
  LANCEMENT_ACQUISITION();
  ASSERT_TRUE(run_until(0, 20000));
  SUITE_ACQUISITION_AUXIL();
  // A failing block sets TriggerGabarit to 1, ends the series with SuiteAcquisition 2 and raises
  // bit 64.
  EXPECT_EQ(TriggerGabarit.load(), 1);
  EXPECT_EQ(SuiteAcquisition.load(), 2);
  EXPECT_EQ(RegEtatAlarm.load() & 64u, 64u);
  EXPECT_EQ(etat_acquisition(), 0);
}

TEST_F(SerieGabarit, AForcedEndSkipsTheTest) {
  for (auto& e : TabGabarit) e[0] = 1, e[1] = 2;
  LANCEMENT_ACQUISITION();
  for (int i = 0; i < 300; ++i) sample();
  // After 300 samples, which include 12 trigger passes, the capture is expected in state 3.
  ASSERT_EQ(etat_acquisition(), 3);
  // Cleared so that a 0 afterwards shows the template test never ran.
  TriggerGabarit.store(0);
  T_ACQUISITION();  // abort
  ASSERT_TRUE(run_until(0, 100));
  SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(SuiteAcquisition.load(), 5);
  EXPECT_EQ(TriggerGabarit.load(), 0);  // not tested
}
