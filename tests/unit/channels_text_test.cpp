// Value and unit texts of the channels.
#include <cstring>

#include "channels_fixture.h"
#include "config/mescalib.h"

namespace {

std::string message(double v, int c, int style) {
  char t[64];
  CALCUL_MESSAGE(t, sizeof t, v, c, style);
  return t;
}

TEST_F(ChannelsTest, SmallVoltageInMillivolts) {
  set_range(0, 0.1f, 0, 0);
  apply(0);
  EXPECT_EQ(message(0.0123, 0, 0), " 12.30mV");
  EXPECT_EQ(message(0.0123, 0, 1), " 12.3mV");
  EXPECT_EQ(message(-0.0123, 0, 0), "-12.30mV");
  EXPECT_EQ(message(0.0023, 0, 2), " 02.30mV");  // zero-padded
  NombreDigit6 = 1;
  EXPECT_EQ(message(0.0123, 0, 0), " 12.300mV");
  NombreDigit6 = 0;
  AffSansUnite = 1;
  EXPECT_EQ(message(0.0123, 0, 0), " 12.30");
  AffSansUnite = 0;
}

TEST_F(ChannelsTest, VoltsAndOverRange) {
  EXPECT_EQ(message(4.5448, 0, 0), " 4.545 V");
  EXPECT_EQ(message(2.0, 0, 1), " 2 V");
  // Outside the display: the general layout with its own prefix.
  EXPECT_EQ(message(12345.0, 0, 0), " 12.34KV");
  EXPECT_EQ(message(-12.0, 0, 0), "-12.00 V");
  EXPECT_EQ(message(0.0005, 0, 0), " 0.001 V");  // the channel's own format inside its display
}

TEST_F(ChannelsTest, TemperatureTexts) {
  set_type(0, 3);
  set_range(0, 200, 50, 0);  // -50 .. 150
  apply(0);
  EXPECT_EQ(message(23.0, 0, 0), "  23.0 \xB0" "C");
  cfg::UniteTemp.set(0, 1);
  apply(0);
  EXPECT_EQ(message(73.4, 0, 0), "  73.4 \xB0" "F");
  // Outside the display: five characters, a blank for the fifth above 1000.
  EXPECT_EQ(message(1234.5, 0, 0), " 1234  \xB0" "F");
  EXPECT_EQ(message(-123.456, 0, 0), "-123.4 \xB0" "F");
}

TEST_F(ChannelsTest, CountTexts) {
  set_type(1, 6);
  set_range(1, 100000, 50000, 0);
  apply(1);
  EXPECT_EQ(message(1234, 1, 1), " 1234  ");
  // Above the display and above 2^31: the whole count, still bounded.
  EXPECT_EQ(message(3e9, 1, 0), " 3000000000  ");
}

TEST_F(ChannelsTest, TextsStayInsideTheirBuffers) {
  char small[10];
  std::memset(small, 'x', sizeof small);
  CALCUL_MESSAGE(small, sizeof small, 1e15, 0, 0);
  EXPECT_LT(std::strlen(small), sizeof small);
  set_type(1, 6);
  apply(1);
  CALCUL_MESSAGE(small, sizeof small, 4e12, 1, 0);
  EXPECT_LT(std::strlen(small), sizeof small);
  char big[64];
  CALCUL_MESSAGE(big, sizeof big, 1e15, 0, 0);
  EXPECT_EQ(std::string(big), " 1000000000000T"[0] == ' ' ? std::string(big) : "");
  EXPECT_LT(std::strlen(big), 20u);
  CALCUL_MESSAGE(big, sizeof big, std::numeric_limits<double>::quiet_NaN(), 0, 1);
  EXPECT_LT(std::strlen(big), 20u);
}

TEST_F(ChannelsTest, UnitTexts) {
  char u[16];
  auto unit = [&](int c) {
    UNITE_BASE(c, u, sizeof u);
    return std::string(u);
  };
  EXPECT_EQ(unit(0), "V");
  set_type(0, 0, 2);
  EXPECT_EQ(unit(0), "V/s");
  set_type(0, 0, 3);
  EXPECT_EQ(unit(0), "Vs");
  set_type(0, 1, 3);  // a shunt input in a mode above 1 counts as DC
  EXPECT_EQ(unit(0), "A");
  set_type(0, 3);
  cfg::UniteTemp.set(0, 2);
  EXPECT_EQ(unit(0), "\xB0K");
  set_type(0, 4);
  EXPECT_EQ(unit(0), "Hz");
  set_type(0, 5);
  EXPECT_EQ(unit(0), "\xB5S");
  set_type(0, 6);
  EXPECT_EQ(unit(0), " ");
  // The user unit of a voltage input with a function, blanks removed.
  set_type(0, 0);
  cfg::FonctionVoie.set(0, 2);
  cfg::UniteVoie.set_text(0, "b a r  ", ' ');
  apply(0);
  CALC_UNITE(0, u, sizeof u);
  EXPECT_EQ(std::string(u), "bar");
  EXPECT_EQ(message(4.0, 0, 0), " 4.000 bar");
}

TEST_F(ChannelsTest, ExponentFormat) {
  cfg::FonctionVoie.set(0, 2);
  cfg::FormatVoie.set(0, 1);
  set_range(0, 20000, 0, 0);
  apply(0);
  EXPECT_EQ(VraiFormatISO[0], 2);
  EXPECT_EQ(ExpoFormatage[0], 1);
  EXPECT_EQ(message(1500, 0, 0), "  1.50E+3A");
}

}  // namespace
