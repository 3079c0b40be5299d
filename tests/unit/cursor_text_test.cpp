// Cursor readouts: duration and frequency texts, times from the trigger,
// the cursor limits and steps, and the logic line on wide charts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/modif_en.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/curseur.h"
#include "display/memoire.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "channels_fixture.h"

namespace {

std::string temps(double t, int flag = 0) {
  char b[128];
  CALCUL_TEMPS(b, t, flag);
  return b;
}
std::string freq(double t) {
  char b[128];
  CALCUL_FREQUENCE(b, t);
  return b;
}

TEST(CursorText, Durations) {
  struct Case {
    double t;
    const char* want;
    int unit;
    uint32_t value;
  } cases[] = {
      {0.01, " T=10.00ms", 1, 10},
      {0.01234, " T=12.34ms", 1, 12},
      {0.5, " T=500.0ms", 1, 500},
      {0.0012, " T=1.200ms", 1, 1},
      {0.000005, " T=5.000\xB5s", 0, 5},
      {2.5, " T=2.500 s", 2, 2},
      {59.5, " T=59.50 s", 2, 59},
      {-0.01, " T=-10.00ms", 1, 10},
      {125, " T=2min05s", 3, 2},
      {3725, " T=1H02min05s", 4, 1},
      {60, " T=1min00s", 3, 1},
      {90.5, " T=1min30.5s", 3, 1},
      {119.995, " T=2min00s", 3, 2},  // hundredths at .99 round up
      {3600.5, " T=1H00min00s", 4, 1},
      {90061, " T=1D01H01min", 5, 1},
      {-125, " T=-2min05s", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(temps(c.t), c.want);
    EXPECT_EQ(UniteTemps, c.unit);
    EXPECT_EQ(TempsComprime, c.value);
  }
  // Other flags: no label, one decimal, none for whole values.
  EXPECT_EQ(temps(0.2, 1), "200ms");
  EXPECT_EQ(temps(0.2005, 1), "200.5ms");
}

TEST(CursorText, Frequencies) {
  struct Case {
    double t;
    const char* want;
  } cases[] = {
      {0.5, " 2.000 Hz"},   {0.01, " 100.0 Hz"},    {0.05, " 20.00 Hz"},   {0.0001, " 10.00 KHz"},
      {2e-6, " 500.0 KHz"}, {20, "  ---- Hz"},     {0, "  ---- Hz"},      {-0.5, " 2.000 Hz"},
      {10, " 0.100 Hz"},
  };
  for (const Case& c : cases) EXPECT_EQ(freq(c.t), c.want) << c.t;
}

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfBase.fill(0);
    VueMemoireActive = 0;
    NbLigneReticScroll = 1000;
    CursRetX[0] = 100;
    CursRetX[1] = 200;
    CursRetY[0] = 333;
    CursRetY[1] = 666;
    TypeCurseur = 0;
    CurseurActif = 0;
    AccelerateurRoue = 1;
  }
  void TearDown() override { VueMemoireActive = 0; }
};

TEST_F(CursorTest, DeltaTimeAndFrequency) {
  BDT_Pixel = 50.0f;
  CursRetX[0] = 100;
  CursRetX[1] = 300;
  EXPECT_EQ(texte_delta_t(), "=10.00ms   Fr= 100.0 Hz");
  EXPECT_FLOAT_EQ(Temps_Delta, 0.01f);
  // Signed: the second cursor left of the first.
  CursRetX[0] = 300;
  CursRetX[1] = 100;
  EXPECT_EQ(texte_delta_t(), "=-10.00ms   Fr= 100.0 Hz");
  EXPECT_FLOAT_EQ(Temps_Delta, -0.01f);
  BDT_Pixel = 2500.0f;
  CursRetX[0] = 0;
  CursRetX[1] = 200;
  EXPECT_EQ(texte_delta_t(), "=500.0ms   Fr= 2.000 Hz");
  BDT_Pixel = 100000.0f;
  EXPECT_EQ(texte_delta_t(), "=20.00 s   Fr=  ---- Hz");
}

TEST_F(CursorTest, TimesFromTheTriggerAreNegativeLeftOfIt) {
  // A block of 1000 frames of one word, trigger at frame 500, full window.
  VueMemoireActive = 1;
  AdrDebutVue = 0;
  AdrFinVue = 1000;
  LongueurVue = 1000;
  BlocCourant.fill(0);
  BlocCourant.put<uint64_t>(bloc::PosTrig, 500);
  BlocCourant.put<uint32_t>(bloc::Periode, 50);
  cfb::DebutFenetre.set(0);
  cfb::LargeurFenetre.set(1e9);
  COHER_FENETRE();
  EXPECT_DOUBLE_EQ(colonne_trigger(), 500);
  CursRetX[0] = 300;
  CursRetX[1] = 700;
  EXPECT_EQ(texte_curseur_trigger(0), " 1=-10.00ms");
  EXPECT_EQ(texte_curseur_trigger(1), " 2=10.00ms");
  EXPECT_DOUBLE_EQ(CALCUL_POS_TEMPS(500), 0);
}

// With the absolute-time option a dated block's cursors read as clock time:
// the trigger's date and time plus the cursor's time, with milliseconds when
// the block has them; an undated block keeps the times from the trigger.
TEST_F(CursorTest, ClockTimeReadoutsOfADatedBlock) {
  const char* tz = std::getenv("TZ");
  const std::string tz_avant = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  VueMemoireActive = 1;
  AdrDebutVue = 0;
  AdrFinVue = 1000;
  LongueurVue = 1000;
  struct Cas {
    uint8_t date[6];  // s, min, h, day, month 0-11, year - 2000
    uint16_t ms;
    uint8_t absolu;
    const char* c1;
    const char* c2;
  } cas[] = {
      {{30, 20, 10, 13, 11, 26}, 250, 1, "13/12/26 10:20:30.240", "13/12/26 10:20:30.260"},
      {{30, 20, 10, 13, 11, 26}, 0xFFFF, 1, "13/12/26 10:20:29", "13/12/26 10:20:30"},
      {{59, 59, 23, 31, 11, 26}, 995, 1, "31/12/26 23:59:59.985", "01/01/27 00:00:00.005"},
      {{0, 0, 0, 0, 0, 0}, 0xFFFF, 1, " 1=-10.00ms", " 2=10.00ms"},  // no date
      {{30, 20, 10, 13, 11, 26}, 250, 0, " 1=-10.00ms", " 2=10.00ms"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.c2);
    BlocCourant.fill(0);
    BlocCourant.put<uint64_t>(bloc::PosTrig, 500);
    BlocCourant.put<uint32_t>(bloc::Periode, 50);
    BlocCourant.write_bytes(bloc::Date, c.date, 6);
    BlocCourant.put<uint16_t>(bloc::Millis, c.ms);
    cfg::HeureAbsolue.set(c.absolu);
    cfb::DebutFenetre.set(0);
    cfb::LargeurFenetre.set(1e9);
    COHER_FENETRE();
    CursRetX[0] = 300;
    CursRetX[1] = 700;
    EXPECT_EQ(texte_curseur_trigger(0), c.c1);
    EXPECT_EQ(texte_curseur_trigger(1), c.c2);
  }
  cfg::HeureAbsolue.set(0);
  if (tz) setenv("TZ", tz_avant.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(CursorTest, StepsStayInsideTheChartAndTheZone) {
  struct Case {
    int actif;
    int start;
    uint16_t code;
    int accel;
    int want;
  } cases[] = {
      {0, 100, 2104, 1, 101}, {0, 100, 2105, 1, 99},   {0, 0, 2105, 1, 0},     {1, 998, 2104, 5, 999},
      {1, 999, 2104, 1, 999}, {2, 333, 2104, 1, 332},  {3, 0, 2104, 10, 0},    {2, 999, 2105, 10, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.actif << " " << c.start << " " << c.code);
    CurseurActif = uint8_t(c.actif);
    TypeCurseur = uint8_t(c.actif >> 1);
    AccelerateurRoue = int16_t(c.accel);
    uint16_t& pos = c.actif < 2 ? CursRetX[c.actif] : CursRetY[c.actif - 2];
    pos = uint16_t(c.start);
    BOUGER_CURSEUR(c.code);
    EXPECT_EQ(pos, c.want);
  }
  // Other codes do nothing.
  CurseurActif = 0;
  CursRetX[0] = 10;
  BOUGER_CURSEUR(1);
  EXPECT_EQ(CursRetX[0], 10);
}

TEST_F(CursorTest, AClickOnTheChartPlacesTheActiveTimeCursor) {
  VueMemoireActive = 1;
  TypeIHM.store(11);
  PosScrollX = 10;
  PosScrollY = 100;
  ScrollX = 800;
  ScrollY = 500;
  NbLigneReticScroll = 800;
  CurseurActif = 1;
  TypeCurseur = 0;
  struct Case {
    int x, y, used, want;
  } cases[] = {{310, 200, 1, 300}, {10, 599, 1, 0}, {809, 100, 1, 799}, {5, 200, 0, 799}, {400, 650, 0, 799}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PositionSourisX = int16_t(c.x);
    PositionSourisY = int16_t(c.y);
    EXPECT_EQ(CURSEUR_ROUE(1001), c.used);
    EXPECT_EQ(CursRetX[1], c.want);
  }
  EXPECT_EQ(CursRetX[0], 100);
  TypeIHM.store(0);
}

TEST_F(CursorTest, TheValuesTableHasAtLeastOneLine) {
  VueMemoireActive = 1;
  for (uint16_t debut : {uint16_t(0), uint16_t(40), uint16_t(60000)}) {
    DebutLigneCurseurV = debut;
    AFF_CURS_TRIGGER();
    EXPECT_GE(NbLigneCurseur, 1) << debut;
  }
  DebutLigneCurseurV = 0;
}

// A channel with a value at only one cursor (the block's data ended
// before the other) shows " xxxxx " there and no difference.
TEST_F(CursorTest, ValuesTableMarksACursorWithoutData) {
  Config.fill(0);
  const tConversionChart avant = ConversionChart;
  ConversionChart = [](int, uint16_t raw) { return raw; };
  VueMemoireActive = 1;
  BlocCourant.fill(0);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
  for (int e = 0; e < 1000; ++e) std::atomic_ref<uint16_t>(TabCyclique[size_t(e) * kMotsCyc]).store(32768);
  PointeurCycliqueMem = 499;
  CursRetX[0] = 100;
  CursRetX[1] = 700;
  const std::string une = texte_valeurs_curseurs(0);
  EXPECT_NE(une.find(" | "), std::string::npos) << une;
  EXPECT_EQ(une.find(" xxxxx "), une.rfind(" xxxxx ")) << une;
  EXPECT_NE(une.find(" xxxxx "), std::string::npos) << une;
  EXPECT_EQ(une.substr(une.size() - 7), " xxxxx ") << une;  // and no difference after it
  CursRetX[1] = 400;
  const std::string deux = texte_valeurs_curseurs(0);
  EXPECT_EQ(deux.find(" xxxxx "), std::string::npos) << deux;
  EXPECT_NE(deux.find(" |  +0.000"), std::string::npos) << deux;
  // A channel not in the block has no value at either cursor.
  const std::string aucune = texte_valeurs_curseurs(1);
  EXPECT_EQ(aucune.substr(aucune.size() - 17), " xxxxx  |  xxxxx ") << aucune;
  ConversionChart = avant;
}

// Each line names its channel, and its difference is the second cursor's
// value minus the first's, as dT is the second time minus the first.
TEST_F(CursorTest, ValuesLineNamesTheChannelAndSubtractsTheFirstCursor) {
  Config.fill(0);
  // A 10 V span: codes read as volts.
  cfg::CalibreFloat.set(0, 10.0f);
  cfg::DecalFloat.set(0, 0.0f);
  cfg::CoefA.set(0, 1.0f);
  cfg::CoefD.set(0, 1.0f);
  uint8_t kinds[3];
  for (int s = 0; s < 3; ++s) kinds[s] = PresenceCarte[s].load();
  set_board_kinds(1, 3, 3);
  INIT_ENTREE();
  const tConversionChart avant = ConversionChart;
  ConversionChart = [](int, uint16_t raw) { return raw; };
  VueMemoireActive = 1;
  BlocCourant.fill(0);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
  cfg::NomVoie.set_text(0, "Pressur");
  struct Cas {
    uint16_t premier, second;
    const char* signe;
  } cas[] = {{30000, 40000, " |  +"}, {40000, 30000, " |  -"}};
  for (const Cas& k : cas) {
    for (int e = 0; e < 1000; ++e)
      std::atomic_ref<uint16_t>(TabCyclique[size_t(e) * kMotsCyc]).store(e < 500 ? k.premier : k.second);
    PointeurCycliqueMem = 999;
    CursRetX[0] = 100;
    CursRetX[1] = 700;
    const std::string s = texte_valeurs_curseurs(0);
    SCOPED_TRACE(s);
    EXPECT_EQ(s.rfind("Pressur ", 0), 0u);
    const size_t d = s.rfind(" |  ");
    ASSERT_NE(d, std::string::npos);
    EXPECT_EQ(s.substr(d, 5), k.signe);
  }
  ConversionChart = avant;
  VueMemoireActive = 0;
  set_board_kinds(kinds[0], kinds[1], kinds[2]);
}

TEST_F(CursorTest, TimeCursorsAreReclampedWhenTheChartNarrows) {
  CursRetX[0] = 900;
  CursRetX[1] = 1200;
  NbLigneReticScroll = 640;
  COHER_CURSEURS();
  EXPECT_EQ(CursRetX[0], 639);
  EXPECT_EQ(CursRetX[1], 639);
  NbLigneReticScroll = 0;  // no chart laid out: left as they are
  COHER_CURSEURS();
  EXPECT_EQ(CursRetX[0], 639);
}

TEST_F(CursorTest, LogicLineMapsChartColumnsToTableEntries) {
  Config.fill(0);
  cfb::LangueIHM.set(1);  // English
  cfg::NbVoiesLogiques.set(8);
  VueMemoireActive = 1;
  PointeurCycliqueMem = 999;
  for (int e = 0; e < 1000; ++e)
    std::atomic_ref<uint16_t>(TabCyclique[size_t(e) * kMotsCyc + kMotLogique]).store(uint16_t(e == 999 ? 0x0F : 0x01));
  NbLigneReticScroll = 1500;  // a wide chart
  EXPECT_EQ(texte_ligne_logique(1499), "Logic channels : 1111 0000");
  EXPECT_EQ(texte_ligne_logique(4000), "Logic channels : 1111 0000");
  EXPECT_EQ(texte_ligne_logique(0), "Logic channels : 1000 0000");
  // A table that ended early: the last entry filled.
  PointeurCycliqueMem = 10;
  EXPECT_EQ(texte_ligne_logique(1499), "Logic channels : 1000 0000");
  // The heading follows the interface language.
  for (auto [langue, texte] : {std::pair{0, "Voies logiques : 1000 0000"}, std::pair{2, "Logikkan\xE4le : 1000 0000"},
                               std::pair{5, "Logiska kanaler : 1000 0000"}}) {
    cfb::LangueIHM.set(uint8_t(langue));
    EXPECT_EQ(texte_ligne_logique(1499), texte) << langue;
  }
  cfb::LangueIHM.set(1);
}

// The value cursors make the channel's window the range between them, its
// zero position kept.
TEST_F(ChannelsTest, ZoomBetweenValueCursors) {
  // No acquisition or chart running (they keep the inputs as they are).
  set_etat_acquisition(0);
  ConfBase.set_u8(cfb::TracerEnCours, 0);
  Entree_Courante = 0;
  const double mn = MinVoie[0], mx = MaxVoie[0];
  ASSERT_LT(mn, mx);
  CursRetY[0] = 250;
  CursRetY[1] = 750;
  ZOOM_ENTRE_CURSEUR_V();
  const double bas = mn + 250 * (mx - mn) / 1000, haut = mn + 750 * (mx - mn) / 1000;
  EXPECT_NEAR(MinVoie[0], bas, 1e-3 * (mx - mn));
  EXPECT_NEAR(MaxVoie[0], haut, 1e-3 * (mx - mn));
  EXPECT_NEAR(cfg::CalibreFloat.get(0), haut - bas, 1e-4);
  // Equal cursors change nothing.
  const float span = cfg::CalibreFloat.get(0);
  CursRetY[1] = 250;
  ZOOM_ENTRE_CURSEUR_V();
  EXPECT_EQ(cfg::CalibreFloat.get(0), span);
}

}  // namespace
