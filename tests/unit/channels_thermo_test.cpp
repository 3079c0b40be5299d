// Temperature sensors: the thermocouple tables against independent
// reference values, the PT100 table, lead compensation and cold junction.
#include <cmath>

#include "acquisition/lec_ent.h"
#include "channels_fixture.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "core/depart.h"
#include "core/it_5ms.h"

namespace {

struct Ref {
  uint8_t table;  // 0 J, 1 K, 2 T, 3 S, 4 B, 5 E, 6 N, 7 W, 8 L
  float celsius;
  float millivolts;
};

// Published ITS-90 reference values (NIST Monograph 175), and the end values
// of the tungsten-rhenium and DIN 43710 type L tables.
class ThermocoupleReference : public ::testing::TestWithParam<Ref> {};

TEST_P(ThermocoupleReference, EmfFromTemperature) {
  const Ref& r = GetParam();
  EXPECT_NEAR(RECUP_TENSION_DU_THERMOCOUPLE(r.celsius, r.table) * 1e3, r.millivolts, 0.006)
      << int(r.table) << " at " << r.celsius;
}

TEST_P(ThermocoupleReference, TemperatureFromEmf) {
  const Ref& r = GetParam();
  EXPECT_NEAR(RECUP_TEMP(r.millivolts * 1e-3f, r.table), r.celsius, 0.6) << int(r.table) << " at " << r.celsius;
}

INSTANTIATE_TEST_SUITE_P(
    Nist, ThermocoupleReference,
    ::testing::Values(Ref{0, -200, -7.890f}, Ref{0, 100, 5.269f}, Ref{0, 500, 27.393f}, Ref{0, 1000, 57.953f},
                      Ref{0, 1200, 69.553f}, Ref{1, -200, -5.891f}, Ref{1, 100, 4.096f}, Ref{1, 300, 12.209f},
                      Ref{1, 1000, 41.276f}, Ref{1, 1370, 54.819f}, Ref{2, -200, -5.603f}, Ref{2, 100, 4.279f},
                      Ref{2, 300, 14.862f}, Ref{2, 400, 20.872f}, Ref{3, 100, 0.646f}, Ref{3, 500, 4.233f},
                      Ref{3, 1000, 9.587f}, Ref{3, 1500, 15.582f}, Ref{4, 500, 1.242f}, Ref{4, 1000, 4.834f},
                      Ref{4, 1500, 10.099f}, Ref{4, 1800, 13.591f}, Ref{5, -200, -8.825f}, Ref{5, 100, 6.319f},
                      Ref{5, 500, 37.005f}, Ref{5, 1000, 76.373f}, Ref{6, -200, -3.990f}, Ref{6, 100, 2.774f},
                      Ref{6, 500, 16.748f}, Ref{6, 1000, 36.256f}, Ref{6, 1300, 47.513f}, Ref{7, 0, 0.0f},
                      Ref{7, 2320, 37.107f}, Ref{8, -200, -8.15f}, Ref{8, 850, 49.63f}, Ref{8, 0, 0.0f}));

TEST(ThermocoupleTables, RangesAndOrdering) {
  const int ends[9][2] = {{-210, 1200}, {-250, 1370}, {-200, 400}, {-50, 1767}, {200, 1820},
                          {-250, 1000}, {-250, 1300}, {0, 2320},   {-200, 850}};
  for (int t = 0; t < 9; ++t) {
    EXPECT_EQ(TabTypeTemp[t][0], ends[t][0]) << t;
    EXPECT_EQ(TabTypeTemp[t][TabMaxThermo[t]], ends[t][1]) << t;
    for (int i = 1; i <= TabMaxThermo[t]; ++i) {
      ASSERT_GT(TabTypeTemp[t][i], TabTypeTemp[t][i - 1]) << t;
      ASSERT_GT(TabTypeTens[t][i], TabTypeTens[t][i - 1]) << t;
    }
  }
}

TEST(ThermocoupleTables, OutsideTheTable) {
  // EMF is held at the ends; temperatures are extrapolated.
  EXPECT_FLOAT_EQ(RECUP_TENSION_DU_THERMOCOUPLE(2000, 1), RECUP_TENSION_DU_THERMOCOUPLE(1370, 1));
  EXPECT_FLOAT_EQ(RECUP_TENSION_DU_THERMOCOUPLE(-300, 1), RECUP_TENSION_DU_THERMOCOUPLE(-250, 1));
  EXPECT_GT(RECUP_TEMP(0.060f, 1), 1370);
  EXPECT_LT(RECUP_TEMP(-0.007f, 1), -250);
  EXPECT_TRUE(std::isfinite(RECUP_TEMP(NAN, 1)));
}

TEST(Pt100Table, TheTablesOwnPointsExactly) {
  for (int i = 0; i < 38; ++i) {
    EXPECT_FLOAT_EQ(CALCUL_TEMP_PT100(CouplePt100[i].resistance), CouplePt100[i].temperature) << i;
    EXPECT_NEAR(resistance_pt100(CouplePt100[i].temperature), CouplePt100[i].resistance, 1e-3) << i;
  }
  EXPECT_EQ(CouplePt100[39].resistance, 0);  // the end marker
}

TEST(Pt100Table, InterpolationAndLimits) {
  EXPECT_NEAR(CALCUL_TEMP_PT100(138.5f), 100.01, 0.005);
  EXPECT_NEAR(CALCUL_TEMP_PT100(5.0f), -219.415 - 5 * 2.2906, 1e-3);  // first segment extended
  EXPECT_FLOAT_EQ(CALCUL_TEMP_PT100(1000.0f), CALCUL_TEMP_PT100(400.0f));
  // IEC 60751: 138.51 ohm at 100 C.
  EXPECT_NEAR(CALCUL_TEMP_PT100(138.5055f), 100.0, 0.05);
}

class TemperatureInput : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    INIT_SOUDURE_FROIDE();
  }
  // Raw code of a board voltage on input c.
  uint16_t raw_of(int c, double volts) {
    return static_cast<uint16_t>(std::lround(volts / CoefGainReel[c] + DecalCANReel[c]));
  }
};

TEST_F(TemperatureInput, ThermocoupleColdJunction) {
  set_type(0, 3);
  cfg::TypeThermo.set(0, 1);  // K
  set_range(0, 200, 0, 0);
  apply(0);
  const uint16_t zero = raw_of(0, 0.0);
  cfg::SoudureThermo.set(0, 0);  // internal reference at 23 C
  EXPECT_NEAR(CAL_THERMOCOUPLE(0, zero), 23.0, 0.05);
  cfg::SoudureThermo.set(0, 1);  // external reference
  EXPECT_NEAR(CAL_THERMOCOUPLE(0, zero), 0.0, 0.05);
  // 12.209 mV over an external reference reads 300 C.
  set_range(0, 800, 0, 0);
  apply(0);
  EXPECT_NEAR(CAL_THERMOCOUPLE(0, raw_of(0, 12.209e-3)), 300.0, 0.6);
}

TEST_F(TemperatureInput, UnitsOfTemperature) {
  set_type(0, 3);
  cfg::SoudureThermo.set(0, 0);
  apply(0);
  const uint16_t zero = raw_of(0, 0.0);
  cfg::UniteTemp.set(0, 1);
  EXPECT_NEAR(CAL_THERMOCOUPLE(0, zero), 23.0 * 1.8 + 32, 0.1);
  cfg::UniteTemp.set(0, 2);
  EXPECT_NEAR(CAL_THERMOCOUPLE(0, zero), 296.15, 0.05);
  cfg::UniteTemp.set(0, 1);
  EXPECT_NEAR(celsius_vers_unite(0, CALCUL_TEMP_PT100(138.5f)), 212.02, 0.01);
  cfg::UniteTemp.set(0, 2);
  EXPECT_NEAR(celsius_vers_unite(0, CALCUL_TEMP_PT100(138.5f)), 373.16, 0.01);
}

TEST_F(TemperatureInput, Pt100TwoWireLeadsRemoveTwiceTheLeadResistance) {
  set_board_kinds(2, 3, 3);  // PT100 on a multiplexed board
  set_type(0, 2);
  set_range(0, 400, 100, 0);
  cfg::TypePT100.set(0, 2);  // no compensation
  apply(0);
  const uint16_t raw = raw_of(0, (100.0 - 138.5) / 1000.0);
  const double plain = CAL_THERMOCOUPLE(0, raw);
  EXPECT_NEAR(plain, 100.01, 0.05);
  cfg::TypePT100.set(0, 0);
  cfg::ResisFilPT100.set(0, 50);  // 0.5 ohm per lead
  const double compensated = CAL_THERMOCOUPLE(0, raw);
  EXPECT_NEAR(plain - compensated, CALCUL_TEMP_PT100(138.5f) - CALCUL_TEMP_PT100(137.5f), 0.01);
}

TEST_F(TemperatureInput, Pt1000OnAStrainGaugeBoard) {
  set_type(7, 7);  // input 7 sits on a kind 3 board
  set_range(7, 400, 100, 0);
  cfg::TypePT100.set(7, 2);
  apply(7);
  // 1385 ohm: one tenth is 138.5 ohm of the PT100 table; the board halves it.
  const uint16_t raw = raw_of(7, 2 * 0.1385);
  EXPECT_NEAR(CAL_THERMOCOUPLE(7, raw), 100.01, 0.05);
}

TEST_F(TemperatureInput, FiveMillisecondWorkPublishesTheTemperatureCode) {
  set_type(12, 3);
  cfg::TypeThermo.set(12, 1);
  set_range(12, 200, 0, 0);
  apply(12);
  TabLecAvantCalcul[12].store(raw_of(12, 0.0));
  CALCUL_THERMOCOUPLE_DIRECT();
  EXPECT_NEAR(TemperatureDMM[12], 23.0, 0.05);
  // Codes are degrees over +-100 around 32768.
  EXPECT_NEAR(TabLecEntree[12].load(), 32768 + 23.0 / (200.0 / 65536), 20);
  EXPECT_NEAR(RECUP_FLOAT(CALC_CONS_DIRECT(12, TabLecEntree[12].load()), 12), 23.0, 0.05);
}

TEST(ColdJunction, EmulatedWordReads23Degrees) {
  EXPECT_DOUBLE_EQ(temperature_soudure(kMotSoudureEmulation), 23.0);
  EXPECT_DOUBLE_EQ(temperature_soudure(0), 70.0);  // no reference
  EXPECT_DOUBLE_EQ(temperature_soudure((751u << 16) | 751u), -10.0);  // -330 C
}

TEST_F(TemperatureInput, ColdJunctionJumpAcceptedAtTheTenthReading) {
  DEMARRAGE_IT();
  Emulation.store(0);
  const uint32_t word24 = (60080u << 16) | 31760u;  // 24.0 C
  for (int s = 0; s < 3; ++s) Mal_IT200->board_status[s] = word24;
  for (int reading = 1; reading <= 10; ++reading) {
    // Every sensor position is read in turn: six passes per reading of one.
    for (int p = 0; p < 6; ++p) {
      AttenteSoudureFroide.store(0);
      LEC_SOUDURE();
    }
    if (reading < 10) {
      EXPECT_FLOAT_EQ(SoudureFroide[0], 23.0f) << reading;
    }
  }
  EXPECT_NEAR(SoudureFroide[0], 24.0, 1e-4);
  EXPECT_NEAR(SoudureFroide[6], 24.0, 1e-4);  // first input of the second board
  EXPECT_NEAR(VraiSoudureFroide[0], 24.0, 1e-4);
  // A small change is accepted at once.
  for (int s = 0; s < 3; ++s) Mal_IT200->board_status[s] = (60080u << 16) | 31776u;  // 23.8 C
  for (int p = 0; p < 6; ++p) {
    AttenteSoudureFroide.store(0);
    LEC_SOUDURE();
  }
  EXPECT_NEAR(SoudureFroide[0], 24.0 - 16.0 / 60080 * 751, 1e-3);
  // Not due yet: nothing read.
  AttenteSoudureFroide.store(3);
  LEC_SOUDURE();
  EXPECT_EQ(AttenteSoudureFroide.load(), 3);
  Emulation.store(1);
}

}  // namespace
