// Waveform measurements: the cases at the edges of the level and crossing
// searches, and the MATH / MATHDEF remote commands over the screen history.
#include <cmath>
#include <string>
#include <vector>

#include "analysis/math.h"
#include "channels_fixture.h"
#include "config/savconf.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"
#include "remote_support.h"
#include "display/scroll.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/t_math.h"
#include "ui/tch_fi.h"

namespace {

std::vector<uint16_t> suite(int n, uint16_t (*f)(int)) {
  std::vector<uint16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = f(i);
  return v;
}

struct Mesures {
  double r[kNbMesuresMath];
};

Mesures mesurer(const std::vector<uint16_t>& v, double bdt_us = 1000.0) {
  Mesures m{};
  calcul_mesures_math(v.data(), int(v.size()), bdt_us, 0.0, 65536.0, false, m.r);
  return m;
}

TEST(MathLevels, EdgeCasesOfTheClassSearches) {
  struct Cas {
    const char* nom;
    uint16_t (*f)(int);
    int n;
    int base, top;       // dominant classes found
    int32_t low, high;   // levels in codes (-1: not checked)
  };
  const Cas cas[] = {
      // A clean two-level signal: each level in a single class.
      {"two levels", [](int i) -> uint16_t { return (i % 80) < 20 ? 50000 : 10000; }, 1000, 1, 1, 78 * 128 + 31,
       390 * 128},
      // Spans of a few classes at the ends of the code range: the searches
      // stay inside the 512 classes.
      {"span at zero", [](int i) -> uint16_t { return uint16_t((i % 50) * 6); }, 1000, 0, 0, 0, 294},
      {"span at top", [](int i) -> uint16_t { return uint16_t(65535 - (i % 50) * 6); }, 1000, 0, 0, 65241, 65535},
      {"full span at both ends", [](int i) -> uint16_t { return i % 2 ? 65535 : 0; }, 1000, 1, 1, 31, 511 * 128},
      {"constant", [](int) -> uint16_t { return 30000; }, 1000, 0, 0, 30000, 30000},
  };
  for (const Cas& c : cas) {
    const Mesures m = mesurer(suite(c.n, c.f), 1000.0);
    EXPECT_EQ(Recherche[0], c.base) << c.nom;
    EXPECT_EQ(Recherche[1], c.top) << c.nom;
    EXPECT_EQ(Math_Low, c.low) << c.nom;
    EXPECT_EQ(Math_High, c.high) << c.nom;
    for (double r : m.r) EXPECT_TRUE(std::isfinite(r)) << c.nom;
  }
}

TEST(MathTimes, CrossingCounts) {
  struct Cas {
    const char* nom;
    uint16_t (*f)(int);
    int n;
    double freq, periode, duty_p, width_p;
  };
  const Cas cas[] = {
      // 100 points per period of 1 ms: 10 Hz, 30 % high.
      {"square", [](int i) -> uint16_t { return (i % 100) >= 50 && (i % 100) < 80 ? 50000 : 10000; }, 1000, 10.0, 0.1,
       30.0, 0.030},
      // One rising crossing: period and frequency 0, duty cycle not measurable.
      {"single step", [](int i) -> uint16_t { return i < 400 ? 10000 : 50000; }, 1000, 0.0, 0.0, -1.0, -1.0},
      // No crossing at all.
      {"flat", [](int) -> uint16_t { return 20000; }, 1000, -1.0, -1.0, -1.0, -1.0},
      // Fewer than two points: no time.
      {"one point", [](int) -> uint16_t { return 20000; }, 1, -1.0, -1.0, -1.0, -1.0},
  };
  for (const Cas& c : cas) {
    const Mesures m = mesurer(suite(c.n, c.f), 1000.0);
    EXPECT_NEAR(m.r[kMathFreq], c.freq, 1e-6) << c.nom;
    EXPECT_NEAR(m.r[kMathPeriode], c.periode, 1e-7) << c.nom;
    EXPECT_NEAR(m.r[kMathPDuty], c.duty_p, 1e-6) << c.nom;
    EXPECT_NEAR(m.r[kMathPWidth], c.width_p, 1e-7) << c.nom;
  }
  // One point keeps the levels at its value.
  const Mesures un = mesurer({12345});
  EXPECT_NEAR(un.r[kMathMin], 12345, 1e-6);
  EXPECT_NEAR(un.r[kMathHigh], 12345, 1e-6);
  EXPECT_EQ(un.r[kMathTMont], -1.0);
  // Nothing at all: nothing can be measured.
  const Mesures vide = mesurer({});
  for (double r : vide.r) EXPECT_EQ(r, -1.0);
}

TEST(MathTexts, UnitsOfTheResults) {
  struct Cas {
    int m;
    double v;
    const char* texte;
  };
  const Cas cas[] = {
      {kMathFreq, 50.0, " 50.00 Hz"},   {kMathFreq, 1500.0, " 1.500KHz"}, {kMathPeriode, 0.02, " 20.00ms"},
      {kMathTMont, 0.0, " 0.000 s"},     {kMathPDuty, 30.0, "30.0%"},      {kMathPOversh, 5.25, "5.2%"},
      {kMathFreq, -1.0, "-1"},
  };
  for (const Cas& c : cas) {
    char t[kTailleMessMath];
    texte_mesure_math(t, sizeof t, c.v, 0, c.m);
    EXPECT_STREQ(t, c.texte) << c.m;
  }
}

class MathRemote : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    DecalNombreVoie = 0;
    INIT_MATH();
    for (int k = 0; k < 5; ++k) {
      cfg::FonctionsMath.set(2 * size_t(k), uint8_t(k));
      cfg::FonctionsMath.set(2 * size_t(k) + 1, uint8_t(k));
    }
    // Input 1: a sine of 100 history entries of 1 ms, 10 Hz.
    cyc_reset_for_test(1000.0f);
    uint16_t in[36] = {};
    for (int s = 0; s < 5 * 1000; ++s) {
      in[0] = uint16_t(32768 + 16000 * std::sin(2 * M_PI * s / 500.0));
      cyc_sample(in, 0);
    }
  }
  void TearDown() override {
    remote_reset_all();
    DecalNombreVoie = 36;
    ChannelsTest::TearDown();
  }
  std::string send(const std::string& line) { return remote_exchange(line + "\n"); }
};

TEST_F(MathRemote, DefinedMeasurementIsShownAndReported) {
  ASSERT_EQ(cfg::NbFonctionsMath.get(), 0);
  EXPECT_EQ(remote_error_of("MATHDEF 1,1,FREQ"), 0);
  EXPECT_EQ(cfg::FonctionsMath.get(0), 0);
  EXPECT_EQ(cfg::FonctionsMath.get(1), kMathFreq);
  EXPECT_EQ(cfg::NbFonctionsMath.get(), 1);
  const std::string r = send("MATH ?");
  EXPECT_NE(r.find("M1="), std::string::npos) << r;
  EXPECT_EQ(r.find("M2="), std::string::npos) << r;
  EXPECT_NEAR(ResultatMath[0], 10.0, 0.1);
  EXPECT_NE(r.find("Hz;"), std::string::npos) << r;
}

TEST_F(MathRemote, PairsAndCount) {
  EXPECT_EQ(remote_error_of("MATH 3"), 0);
  EXPECT_EQ(cfg::NbFonctionsMath.get(), 3);
  EXPECT_EQ(remote_error_of("MATHDEF 2,LOG,MIN"), 0);
  EXPECT_EQ(cfg::FonctionsMath.get(2), 42);
  EXPECT_EQ(remote_error_of("MATHDEF 3,ALL,MIN"), 3);
  EXPECT_EQ(cfg::FonctionsMath.get(4), 2);  // unchanged
  EXPECT_EQ(remote_error_of("MATHDEF 0,1,RMS"), 0);  // does nothing
  for (int k = 0; k < 5; ++k) EXPECT_NE(cfg::FonctionsMath.get(2 * size_t(k) + 1), kMathRms);
  EXPECT_EQ(remote_error_of("MATHDEF 1,1,PK_PK"), 0);
  const std::string r = send("MATH ?");
  // Level results carry the channel's unit (volts here); the logic word cannot be measured.
  EXPECT_NE(r.find("M1="), std::string::npos) << r;
  EXPECT_NE(r.find(" V;M2=-1;M3="), std::string::npos) << r;
  EXPECT_EQ(r.find("M4="), std::string::npos) << r;
  EXPECT_EQ(remote_error_of("MATH 6"), 10);
  EXPECT_EQ(cfg::NbFonctionsMath.get(), 3);
  EXPECT_EQ(remote_error_of("MATH 0"), 0);
  EXPECT_EQ(send("MATH ?").find("M1="), std::string::npos);
}

class MathPage : public MathRemote {
 protected:
  void SetUp() override {
    MathRemote::SetUp();
    Remote.store(0);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
  }
  void choisir(int ligne, int slot) {
    PtrLigneIHM[0] = uint8_t(ligne);
    PtrLigneIHM[1 + ligne] = uint8_t(slot);
    CALCUL_TOUCHE_MENU();
  }
};

TEST_F(MathPage, ChartKeyOpensThePageWhoseKeysSetThePairs) {
  T_GRAPHIQUE();
  ASSERT_NE(Tab_Menu_Fi[10], nullptr);
  Tab_Menu_Fi[10]->handler();
  ASSERT_EQ(TypeIHM.load(), kPageMath);
  choisir(0, 0);  // count
  INC_TOUCHE();
  INC_TOUCHE();
  EXPECT_EQ(cfg::NbFonctionsMath.get(), 2);
  choisir(2, 1);  // kind of measurement 2
  INC_TOUCHE();
  EXPECT_EQ(cfg::FonctionsMath.get(3), 2);
  DEC_TOUCHE();
  DEC_TOUCHE();
  EXPECT_EQ(cfg::FonctionsMath.get(3), 0);
  DEC_TOUCHE();  // wraps to the last kind
  EXPECT_EQ(cfg::FonctionsMath.get(3), kNbMesuresMath - 1);
  choisir(2, 0);  // channel of measurement 2
  INC_TOUCHE();
  EXPECT_EQ(cfg::FonctionsMath.get(2), 2);
  TOUCHE_ECHAP();
  EXPECT_EQ(TypeIHM.load(), 11);
}

}  // namespace
