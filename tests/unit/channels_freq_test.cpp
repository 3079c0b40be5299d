// Frequency, counter, derivative, integral and RMS inputs driven by
// synthetic sample rings, and by the input simulator itself.
#include <cmath>

#include "acquisition/acquis.h"
#include "analysis/rms.h"
#include "channels_fixture.h"
#include "config/derive.h"
#include "config/freq.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class SampleStream : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    DEMARRAGE_IT();
    reset_filters();
    for (int i = 0; i < 36; ++i) {
      CompteurImpuls[i] = 0;
      CptImpulsion[i] = 0;
      FrequenceDMM[i] = 0;
      FrequenceLente[i] = FrequenceMoyenne[i] = PtFront[i] = 0;
      NiveauTropFaible[i] = 0;
      LaFrequenceEstCorret[i] = 1;
      MinVoieFreq[i] = 65535;
      MaxVoieFreq[i] = 0;
      ValeurDerive[i] = 0;
      SavValeurDerive[i] = 0;
      DernierCoup[i] = 0;
      AncienDernierCoup[i] = SavDernierCoup[i] = 0;
      AncienDerDiffTemps[i] = 0;
      PeriodeVoie[i] = 0;
    }
    CompteurFreqIT = 0;
    CompteurDeReset = 0;
    CptITFreq = 0;
    CptDerive = 0;
  }
  // One processed sample: ring entry r gets the raw value and counter word
  // of input i, then the per-sample chain runs on it.
  void sample(int i, uint16_t raw, uint16_t counter) {
    const uint16_t r = uint16_t((Mal_IT200->read_index.load() + 1) % kRingEntries);
    Mal_IT200->raw[r][i] = raw;
    uint32_t& w = Mal_IT200->counters[r][i / 2];
    w = i % 2 ? (w & 0xFFFF) | (uint32_t(counter) << 16) : (w & 0xFFFF0000u) | counter;
    Mal_IT200->read_index.store(r);
    TabLecAvantCalcul[i].store(raw);
    CAL_FREQUENCE();
    CAL_RMS();
  }
  // n samples of a sine of f hertz and amplitude a codes on input i, its
  // edges counted into a frequency counter word.
  void sine(int i, double f, double a, int n) {
    for (int k = 0; k < n; ++k, ++tick_) {
      const double v = 32768 + a * std::sin(2 * kPi * f * tick_ / 5000.0);
      const bool high = v >= 32768;
      if (high && !high_) ++edges_;
      high_ = high;
      sample(i, uint16_t(std::lround(v)), uint16_t(((edges_ & 127) << 1) | 1 | (0xC7 << 8)));
    }
  }
  long tick_ = 0;
  unsigned edges_ = 0;
  bool high_ = false;
};

TEST_F(SampleStream, FiftyHertzReadsFiftyHertz) {
  set_type(0, 4);
  set_range(0, 200, 100, 0);
  apply(0);
  sine(0, 50, 20000, 10000);
  EXPECT_NEAR(FrequenceDMM[0], 50.0, 0.5);
  EXPECT_EQ(FrequenceLente[0], 1);
  EXPECT_EQ(FrequenceMoyenne[0], 1);
  EXPECT_EQ(PeriodeVoie[0], 100);
  // Published as the input's reading.
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(0, TabLecEntree[0].load()), 0), 50.0, 0.5);
}

TEST_F(SampleStream, FastFrequencyCountsEveryEdge) {
  set_type(0, 4);
  set_range(0, 4000, 2000, 0);
  apply(0);
  sine(0, 1250, 20000, 10000);  // four samples per period
  EXPECT_NEAR(FrequenceDMM[0], 1250.0, 12.5);
  EXPECT_EQ(FrequenceMoyenne[0], 0);
}

TEST_F(SampleStream, BelowTenHertzReadsZero) {
  set_type(0, 4);
  apply(0);
  sine(0, 5, 20000, 10000);
  EXPECT_EQ(FrequenceDMM[0], 0.0f);
}

TEST_F(SampleStream, SmallAmplitudeIsFlaggedAndReadsZero) {
  set_type(0, 4);
  apply(0);
  sine(0, 50, 500, 1500);  // 1000 codes peak to peak, 300 ms
  EXPECT_EQ(NiveauTropFaible[0], 1);
  EXPECT_EQ(LaFrequenceEstCorret[0], 0);
  EXPECT_EQ(FrequenceDMM[0], 0.0f);
  sine(0, 50, 2000, 3000);  // 4000 codes: cleared again
  EXPECT_EQ(NiveauTropFaible[0], 0);
  EXPECT_NEAR(FrequenceDMM[0], 50.0, 0.5);
}

TEST_F(SampleStream, CounterCountsWordDifferencesAcrossTheWrap) {
  set_type(1, 6);
  set_range(1, 100000, 50000, 0);
  apply(1);
  uint16_t word = 65000;
  sample(1, 32768, word);
  const uint32_t start = CompteurImpuls[1];
  for (int k = 0; k < 30000; ++k) {
    word = uint16_t(word + 3);
    sample(1, 32768, word);
  }
  EXPECT_EQ(CompteurImpuls[1] - start, 90000u);  // beyond 65536
  EXPECT_EQ(TabLecEntree[1].load(), uint16_t(CompteurImpuls[1]));
  RESET_COMPTEUR_IMPULS();
  EXPECT_EQ(CompteurImpuls[1], 0u);
  EXPECT_EQ(TabLecEntree[1].load(), 0);
  EXPECT_EQ(TypeSon.load(), 5);
}

TEST_F(SampleStream, DerivativeOfConstantAndRamp) {
  set_type(0, 0, 2);
  Config.set_u8(cfg::CalibreIntegre, 7);  // a step every sample
  set_range(0, 10000, 0, 0);
  apply(0);
  const int zero = int(CoefDecalageRMS[0]);
  for (int k = 0; k < 5; ++k) {
    TabLecAvantCalcul[0].store(uint16_t(zero + 100));
    CALCUL_DERIVE();
  }
  EXPECT_EQ(ValeurDerive[0], 0.0);
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(0, TabLecEntree[0].load()), 0), 0.0, 1.0);
  for (int k = 1; k <= 5; ++k) {
    TabLecAvantCalcul[0].store(uint16_t(zero + 100 + 10 * k));
    CALCUL_DERIVE();
  }
  EXPECT_EQ(ValeurDerive[0], 10.0);
  const double expected = 5000.0 * CoefGainVraiDerive[0] * 10;  // units per second
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(0, TabLecEntree[0].load()), 0), expected, 1.0);
}

TEST_F(SampleStream, IntegralOfAConstantGrowsLinearly) {
  set_type(0, 0, 3);
  Config.set_u8(cfg::CalibreIntegre, 9);  // 1 ms: a step every 5 samples
  set_range(0, 1, 0, 0);
  apply(0);
  const int zero = int(CoefDecalageRMS[0]);
  TabLecAvantCalcul[0].store(uint16_t(zero + 50));
  int steps = 0;
  for (int k = 0; k < 500; ++k) {
    const double before = ValeurDerive[0];
    CALCUL_DERIVE();
    if (ValeurDerive[0] != before) ++steps;
  }
  EXPECT_EQ(steps, 100);
  EXPECT_EQ(ValeurDerive[0], 5000.0);
  const double expected = 1e-3 * CoefGainVraiDerive[0] * 5000;  // unit-seconds
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(0, TabLecEntree[0].load()), 0), expected, 1e-3);
  RESET_INTEGRALE();
  EXPECT_EQ(ValeurDerive[0], 0.0);
}

TEST_F(SampleStream, RmsOfASine) {
  set_type(0, 0, 1);
  set_range(0, 10, 0, 0);
  apply(0);
  const double amplitude = 10000;
  sine(0, 50, amplitude, 1000);
  const double expected = amplitude / std::sqrt(2.0) * CoefGainReel[0];
  EXPECT_NEAR(ValRMSVoie[0], expected, expected * 1e-3);
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(0, TabLecEntree[0].load()), 0), expected, 10.0 / 65536 * 2);
}

// The input simulator drives input 0 with a sine at the first threshold of
// channel 1 and input 1 with a counter that counts 2 per sample tick.
TEST_F(SampleStream, SimulatedFrequencyAndCounterInputs) {
  cfg::SeuilVoie.set(0, 50.0f);
  set_type(0, 4);
  set_range(0, 200, 100, 0);
  apply(0);
  set_type(1, 6);
  set_range(1, 100000, 50000, 0);
  apply(1);
  reset_simulator();
  Simul_Voie.store(1);
  Mal_IT200->run_enable.store(1);
  for (int k = 0; k < 10000; ++k) {
    INC_ENTREE_200();
    Mal_IT200->read_index.store(Mal_IT200->write_index.load());
    FILTRAGE();
    CAL_FREQUENCE();
    if (k == 4999) {
      EXPECT_GT(CompteurImpuls[1], 9990u);
    }
  }
  EXPECT_NEAR(FrequenceDMM[0], 50.0, 0.5);
  EXPECT_NEAR(CompteurImpuls[1], 2 * 10000, 4);
  Simul_Voie.store(0);
  Mal_IT200->run_enable.store(0);
}

}  // namespace
