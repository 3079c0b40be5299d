// Texts and conventions of the pages: division time labels, the loop-time
// display lines, the engine's step direction and page texts, Escape and the
// help key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/depart.h"
#include "core/grtouche.h"
#include "core/tache.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/reticlcd.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

TEST(DivisionLabels, ConsecutiveLabelsAreDistinctAndExact) {
  struct Case {
    double start_us, step_us;
    int count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      // 100 ms per division after a minute: seconds with one decimal.
      {59.8e6, 100e3, 5, "59.8s", "60.2s"},
      // Around a whole second.
      {14.9e6, 100e3, 3, "14.9s", "15.1s"},
      // 200 us per division.
      {0.0, 200, 4, "0us", "600us"},
      {1000e3, 200, 3, "1000.0ms", "1000.4ms"},
      // 10 s per division: the step is not a whole fraction of a minute.
      {120e6, 10e6, 3, "120s", "140s"},
      // 1 min per division.
      {180e6, 60e6, 3, "3min", "5min"},
      // 1 h per division.
      {0.0, 3600e6, 3, "0h", "2h"},
  };
  for (const Case& c : cases) {
    std::set<std::string> seen;
    std::string first, last;
    // The counter accumulates the step in floating point, as the chart does.
    double t = c.start_us;
    for (int k = 0; k < c.count; ++k) {
      const std::string s = texte_temps_division(t, c.step_us);
      EXPECT_TRUE(seen.insert(s).second) << s;
      if (k == 0) first = s;
      last = s;
      t += c.step_us;
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
  // A drifted sum still reads the whole step.
  double t = 0;
  for (int k = 0; k < 150; ++k) t += 100e3;
  EXPECT_EQ(texte_temps_division(t, 100e3), "15.0s");
}

TEST(LoopTimeDisplay, LinesHaveOneWidthAndNoGarbage) {
  char a[64], b[64], c[64];
  texte_timer(a, sizeof a, "Max:", 12345);
  texte_timer(b, sizeof b, "Max:", 7);
  texte_timer(c, sizeof c, "Cour:", 1797128208079714LL);
  EXPECT_STREQ(a, "Max:   12.345 ms  ");
  EXPECT_EQ(std::string(a).size(), std::string(b).size());
  EXPECT_EQ(std::string(a).size(), std::string(c).size());
  EXPECT_EQ(std::string(c).find("1797"), std::string::npos) << c;
  texte_timer(c, sizeof c, "Cour:", -5);
  EXPECT_EQ(std::string(c).find('5'), std::string::npos) << c;
}

namespace {
int calls = 0;
int8_t sens_vu = 0;
void handler() {
  ++calls;
  sens_vu = SensTouche;
}
bool texte_page(const DescMenu* d, char* out, size_t n) {
  if (d->unused[0] != 7) return false;
  std::snprintf(out, n, "page text");
  return true;
}
int retours = 0;
void retour() { ++retours; }

class PagesEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    TypeIHM.store(3);
    Cpte_Repeat = 1;
    calls = 0;
    retours = 0;
    RESET_MENU_TOTAL();
    LigneMax = 1;
  }
  void TearDown() override { set_clock(nullptr); }
  SteppedClock clock_;
};
}  // namespace

TEST_F(PagesEngine, HandlersOfSelfChangingTypesSeeTheDirection) {
  for (uint8_t type : {15, 16, 17}) {
    DescMenu d{handler, nullptr, type, 0, {}, &M_Langue, nullptr, nullptr, &Help_Langue};
    RESET_MENU_TOTAL();
    LigneMax = 1;
    place_item(0, 0, &d);
    TOUCHE_MENU(0);  // selects
    calls = 0;
    INC_TOUCHE();
    EXPECT_EQ(sens_vu, 1) << int(type);
    DEC_TOUCHE();
    EXPECT_EQ(sens_vu, -1) << int(type);
    TOUCHE_MENU_OU_SOURIS(0, 1);  // the selected key with "down": a decrement
    EXPECT_EQ(sens_vu, -1) << int(type);
    EXPECT_EQ(calls, 3) << int(type);
  }
}

TEST_F(PagesEngine, PageTextHookGivesTheValueAndIsClearedWithThePage) {
  DescMenu d{handler, nullptr, 17, 0, {7, 0}, &M_Langue, nullptr, nullptr, &Help_Langue};
  DescMenu other{handler, nullptr, 17, 0, {8, 0}, &M_Langue, nullptr, nullptr, &Help_Langue};
  TexteItemPage = texte_page;
  char out[64];
  texte_valeur(&d, out, sizeof out);
  EXPECT_STREQ(out, "page text");
  texte_valeur(&other, out, sizeof out);
  EXPECT_STREQ(out, "");
  RESET_MENU_TOTAL();
  EXPECT_EQ(TexteItemPage, nullptr);
}

TEST_F(PagesEngine, EscapeLeavesHelpThenValidationThenThePage) {
  DescMenu a{handler, nullptr, 11, 1, {}, &M_Langue, nullptr, nullptr, &Help_Langue};
  place_item(0, 0, &a);
  Fonc_Retour = retour;
  // Help mode first.
  AFFICH_AIDE(&Help_Aide);
  ASSERT_EQ(ModeAide, 1);
  TOUCHE_PRINCIPAL(27);
  EXPECT_EQ(ModeAide, 0);
  EXPECT_EQ(retours, 0);
  // A pending validation next: the line comes back.
  AFFICH_VALID(nullptr, 1);
  ASSERT_EQ(MenuValidOn, 1);
  TOUCHE_PRINCIPAL(27);
  EXPECT_EQ(MenuValidOn, 0);
  EXPECT_EQ(item_ligne(0), &a);
  EXPECT_EQ(retours, 0);
  // Then the page's way back.
  TOUCHE_PRINCIPAL(27);
  EXPECT_EQ(retours, 1);
}

TEST_F(PagesEngine, HelpSoftKeyPressedAgainLeavesHelpMode) {
  DescMenu aide{MODE_AIDE, nullptr, 11, 1, {}, &M_Aide, nullptr, nullptr, &Help_Aide};
  DescMenu autre{handler, nullptr, 11, 1, {}, &M_Langue, nullptr, nullptr, &Help_Langue};
  place_item(0, 0, &autre);
  place_item(0, 1, &aide);
  TOUCHE_MENU(1);
  EXPECT_EQ(ModeAide, 1);
  TOUCHE_MENU(0);  // another key: its help, nothing runs
  EXPECT_EQ(ModeAide, 1);
  EXPECT_EQ(calls, 0);
  TOUCHE_MENU(1);
  EXPECT_EQ(ModeAide, 0);
}
