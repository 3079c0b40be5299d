// The soft-key menu engine: packing of items on the keys, increment,
// decrement and press rules of each item type, help mode, validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/clock.h"
#include "support/harness.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

namespace {
// Every item built by item() uses this handler, so handler_calls shows whether the engine ran an
// item's action.
int handler_calls = 0;
void handler() { ++handler_calls; }

class Menu : public ::testing::Test {
 protected:
  // Page 3 is used because soft keys are ignored on page 15. Cpte_Repeat 1 makes each increment a
  // single step. kAucun in CursIHMGraphique means nothing is selected.
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    TypeIHM.store(3);
    Cpte_Repeat = 1;
    handler_calls = 0;
    RESET_MENU_TOTAL();
    LigneMax = 2;
    CursIHMGraphique[1] = kAucun;
    CursIHMGraphique[2] = kAucun;
  }
  // The items live on the test's stack: the grid must not keep them.
  void TearDown() override {
    RESET_MENU_TOTAL();
    set_clock(nullptr);
  }
  DescMenu item(uint8_t type, uint8_t param, void* var) {
    return DescMenu{handler, var, type, param, {}, &M_Langue, &M_TabLangue, nullptr, &Help_Langue};
  }
  SteppedClock clock_;
};
}  // namespace

// Slots 0, 3 and 7 are packed onto keys 0, 1 and 2, and the remaining keys hold kAucun. Key 1
// therefore runs the item in slot 3.
TEST_F(Menu, ItemsArePackedFromTheTop) {
  uint8_t v = 0;
  DescMenu a = item(11, 1, nullptr), b = item(11, 1, nullptr), c = item(9, 0, &v);
  place_item(0, 0, &a);
  place_item(0, 3, &b);
  place_item(0, 7, &c);
  CALCUL_TOUCHE_MENU();
  EXPECT_EQ(Tab_Touche_Men[0], 0);
  EXPECT_EQ(Tab_Touche_Men[1], 3);
  EXPECT_EQ(Tab_Touche_Men[2], 7);
  for (int p = 3; p < kSlotsLigne; ++p) EXPECT_EQ(Tab_Touche_Men[p], kAucun) << p;
  TOUCHE_MENU(4);  // a blank key does nothing
  EXPECT_EQ(handler_calls, 0);
  TOUCHE_MENU(1);
  EXPECT_EQ(handler_calls, 1);
}

// Only ten keys exist, so slot 10 is left without one.
TEST_F(Menu, EleventhItemHasNoKey) {
  DescMenu d[11];
  for (int s = 0; s < 11; ++s) {
    d[s] = item(11, 1, nullptr);
    place_item(0, s, &d[s]);
  }
  CALCUL_TOUCHE_MENU();
  for (int p = 0; p < 10; ++p) EXPECT_EQ(Tab_Touche_Men[p], p);
  EXPECT_EQ(Tab_Touche_Men[10], kAucun);
  TOUCHE_MENU(10);
  EXPECT_EQ(handler_calls, 0);
}

// Type 1 with param 5 holds values 0 to 4. A single step wraps (0-1 gives 4, 4+1 gives 0). A
// larger step clamps instead (3+5 gives 4, 1-5 gives 0). The handler runs once per change.
TEST_F(Menu, ChoiceItemWrapsAndClamps) {
  struct Case {
    uint8_t start;
    int sens;
    int16_t step;
    uint8_t result;
  };
  const Case cases[] = {{0, -1, 1, 4}, {4, +1, 1, 0}, {3, +1, 5, 4}, {2, +1, 1, 3},
                        {2, -1, 1, 1}, {1, -1, 5, 0}, {4, -1, 3, 1}, {0, +1, 2, 2}};
  for (const Case& c : cases) {
    uint8_t v = c.start;
    DescMenu d = item(1, 5, &v);
    RESET_TAB_LIGNE(0);
    place_item(0, 0, &d);
    CursIHMGraphique[1] = 0;  // selected
    Cpte_Repeat = c.step;
    handler_calls = 0;
    if (c.sens > 0)
      INC_TOUCHE();
    else
      DEC_TOUCHE();
    EXPECT_EQ(v, c.result) << int(c.start) << " " << c.sens << " step " << c.step;
    EXPECT_EQ(handler_calls, 1);
  }
}

// Type 5 ignores increment and decrement. A press toggles the value 0↔1 and selects the slot.
TEST_F(Menu, TwoChoiceItemIgnoresTheWheelAndTogglesOnPress) {
  uint8_t v = 0;
  DescMenu d = item(5, 2, &v);
  place_item(0, 0, &d);
  CursIHMGraphique[1] = 0;
  INC_TOUCHE();
  DEC_TOUCHE();
  EXPECT_EQ(v, 0);
  EXPECT_EQ(handler_calls, 0);
  CursIHMGraphique[1] = kAucun;
  TOUCHE_MENU(0);  // not selected: toggles all the same
  EXPECT_EQ(v, 1);
  EXPECT_EQ(CursIHMGraphique[1], 0);
  TOUCHE_MENU(0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(handler_calls, 2);
}

// The first press only selects the item. A second press steps it up, and the mouse variant with 1
// steps it down.
TEST_F(Menu, PressSelectsThenIncrementsOrDecrements) {
  uint8_t v = 1;
  DescMenu d = item(0, 6, &v);
  place_item(0, 0, &d);
  TOUCHE_MENU(0);
  EXPECT_EQ(CursIHMGraphique[1], 0);
  EXPECT_EQ(v, 1);
  TOUCHE_MENU(0);
  EXPECT_EQ(v, 2);
  TOUCHE_MENU_OU_SOURIS(0, 1);
  EXPECT_EQ(v, 1);
}

// Type 7 works on 16 bits: 1+3 gives 4, then two steps of -3 wrap to 65534. Type 9 works on 8
// bits: 254+3 wraps to 1. The handler runs on each of the four steps.
TEST_F(Menu, NumericTypesStepByTheRepeatCount) {
  uint16_t w = 1;
  uint8_t b = 254;
  DescMenu d7 = item(7, 0, &w), d9 = item(9, 0, &b);
  place_item(0, 0, &d7);
  place_item(0, 1, &d9);
  CursIHMGraphique[1] = 0;
  Cpte_Repeat = 3;
  INC_TOUCHE();
  EXPECT_EQ(w, 4);
  DEC_TOUCHE();
  DEC_TOUCHE();
  EXPECT_EQ(w, uint16_t(65534));
  CursIHMGraphique[1] = 1;
  INC_TOUCHE();  // no range check on type 9: the handler brings it back
  EXPECT_EQ(b, 1);
  EXPECT_EQ(handler_calls, 4);
}

TEST_F(Menu, PressRulesOfActionTypes) {
  struct Case {
    uint8_t type;
    int handler_runs;
    bool selects;
  };
  const Case cases[] = {{11, 1, false}, {12, 1, true}, {13, 1, true}, {14, 1, false}, {20, 1, false},
                        {22, 1, false}, {24, 0, false}, {8, 0, false},  {7, 0, true},   {18, 0, true}};
  for (const Case& c : cases) {
    SetUp();
    uint16_t var = 0;
    DescMenu d = item(c.type, 1, &var);
    place_item(0, 0, &d);
    TOUCHE_MENU(0);
    EXPECT_EQ(handler_calls, c.handler_runs) << int(c.type);
    EXPECT_EQ(CursIHMGraphique[1] == 0, c.selects) << int(c.type);
  }
}

// A type 21 press writes its param into the shared variable.
TEST_F(Menu, RadioItemsSetTheirValue) {
  uint8_t v = 0;
  DescMenu a = item(21, 1, &v), b = item(21, 2, &v);
  place_item(0, 0, &a);
  place_item(0, 1, &b);
  TOUCHE_MENU(1);
  EXPECT_EQ(v, 2);
  TOUCHE_MENU(0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(handler_calls, 2);
}

TEST_F(Menu, Type11RunsItsHandlerOnTheWheelAndType23OnlyDecrements) {
  DescMenu a = item(11, 1, nullptr);
  place_item(0, 0, &a);
  CursIHMGraphique[1] = 0;
  INC_TOUCHE();
  DEC_TOUCHE();
  EXPECT_EQ(handler_calls, 2);
  uint8_t v = 2;
  // Slot 0 stays selected from above, so the wheel now acts on the type 23 item.
  DescMenu b = item(23, 4, &v);
  RESET_TAB_LIGNE(0);
  place_item(0, 0, &b);
  INC_TOUCHE();
  EXPECT_EQ(v, 2);
  DEC_TOUCHE();
  EXPECT_EQ(v, 1);
}

TEST_F(Menu, HelpModeShowsHelpAndChangesNothing) {
  uint8_t v = 0;
  DescMenu d = item(5, 2, &v);
  place_item(0, 0, &d);
  ModeAide = 1;
  TOUCHE_MENU(0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(handler_calls, 0);
  EXPECT_EQ(ModeAide, 1);
  ModeAide = 0;
}

// The hidden item keeps key 0 blank rather than letting the next item move down onto it.
TEST_F(Menu, HiddenItemKeepsABlankKey) {
  DescMenu a = item(11 | kTypeCache, 1, nullptr), b = item(11, 1, nullptr);
  place_item(0, 0, &a);
  place_item(0, 1, &b);
  CALCUL_TOUCHE_MENU();
  EXPECT_EQ(Tab_Touche_Men[0], kAucun);
  EXPECT_EQ(Tab_Touche_Men[1], 1);
  TOUCHE_MENU(0);
  EXPECT_EQ(handler_calls, 0);
}

TEST_F(Menu, SoftKeysIgnoredOnPage15) {
  DescMenu a = item(11, 1, nullptr);
  place_item(0, 0, &a);
  TypeIHM.store(15);
  TOUCHE_MENU(0);
  EXPECT_EQ(handler_calls, 0);
}

namespace {
// The validation callbacks are captureless lambdas, so their counters must be globals.
int valid_calls = 0, abort_calls = 0;
}

// Validation puts Abort on key 0 and Valid on key 1. Validating leaves that line in place, so
// abort can still run afterwards.
TEST_F(Menu, ValidationReplacesAndRestoresTheLine) {
  DescMenu a = item(11, 1, nullptr);
  place_item(0, 0, &a);
  valid_calls = abort_calls = 0;
  AFFICH_VALID([] { ++valid_calls; }, 1);
  EXPECT_EQ(MenuValidOn, 1);
  EXPECT_EQ(item_ligne(0), &Men_Abort);
  EXPECT_EQ(item_ligne(1), &Men_Valid);
  TOUCHE_MENU(1);
  EXPECT_EQ(valid_calls, 1);
  Fonc_Abort = [] { ++abort_calls; };
  TOUCHE_MENU(0);  // abort: the line comes back, the abort callback runs once
  EXPECT_EQ(abort_calls, 1);
  EXPECT_EQ(Fonc_Abort, nullptr);
  EXPECT_EQ(MenuValidOn, 0);
  EXPECT_EQ(item_ligne(0), &a);
  EXPECT_EQ(item_ligne(1), nullptr);
}

// Type 18 param 2 shows 12345 as 123.45. The 0x40 flag reads 0xFFFF as -1, which shows as -0.01.
// Type 14 shortens the name to fit: param 8 gives seven characters plus '>', and param 6 wraps
// five characters and '>' in parentheses.
TEST_F(Menu, ValuesAsShown) {
  uint16_t w = 12345;
  char out[64];
  DescMenu d18 = item(18, 2, &w);
  texte_valeur(&d18, out, sizeof out);
  EXPECT_STREQ(out, "123.45");
  w = 0xFFFF;
  DescMenu d18s = item(18, 0x40 | 2, &w);
  texte_valeur(&d18s, out, sizeof out);
  EXPECT_STREQ(out, "-0.01");
  w = 12345;
  DescMenu d19 = item(19, 8, &w), d19b = item(19, 0, &w);
  texte_valeur(&d19, out, sizeof out);
  EXPECT_STREQ(out, "12.345");
  texte_valeur(&d19b, out, sizeof out);
  EXPECT_STREQ(out, "1234.5");
  char name[] = "a-long-file-name";
  DescMenu d14 = item(14, 8, name), d14p = item(14, 6, name);
  texte_valeur(&d14, out, sizeof out);
  EXPECT_STREQ(out, "a-long->");
  texte_valeur(&d14p, out, sizeof out);
  EXPECT_STREQ(out, "(a-lon>)");
  uint8_t speed = 3;
  DescMenu dl{nullptr, &speed, 1, 10, {}, &M_Vitesse, &M_TabVit, nullptr, nullptr};
  texte_valeur(&dl, out, sizeof out);
  EXPECT_STREQ(out, "10");  // a language-independent list is indexed directly
}

// This test needs a real X server, because it checks drawn pixels. Writing 1941 at ConfBase offset
// 6 turns the key background into the empty-key colour.
TEST(ScreenMenuDrawing, KeyboardLockHidesTheSoftKeys) {
  xx57test::Xvfb x(16, "1024x768");
  ASSERT_TRUE(x.start());
  setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(wait_for_display(5000));
  TypeEcr.store(1);
  INIT_ECRAN();
  DEFINI_COULEUR();
  DelaiAffMenuMs = 0;
  DescMenu a{nullptr, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, nullptr};
  RESET_MENU_TOTAL();
  LigneMax = 1;
  for (int s = 0; s < 4; ++s) place_item(0, s, &a);
  AFF_TOUCHE_MENU();
  // The sample point is 40 pixels into the soft-key column and 12 pixels above the middle of row
  // 2.
  const int x0 = cDebToucheMenu + 40, y2 = (haut_rangee(2) + bas_rangee(2)) / 2;
  EXPECT_EQ(read_pixel(x0, y2 - 12), cCoulFondTchMenuOff);
  ConfBase.put<uint16_t>(6, 1941);
  AFF_TOUCHE_MENU();
  EXPECT_EQ(read_pixel(x0, y2 - 12), cCoulToucheVide);
  ConfBase.put<uint16_t>(6, 0);
  RESET_MENU_TOTAL();  // the item is on this test's stack
  close_screen();
}
