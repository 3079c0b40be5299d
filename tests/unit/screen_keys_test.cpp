// Key codes from the three sources (KeySym, front-panel matrix, wheel), the
// auto-repeat of held buttons, the dispatcher and the background loop's
// duties, without a screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/varconf.h"
#include "core/bouclefond.h"
#include "remote/itf_pars.h"
#include "remote/unbuilt.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/it_5ms.h"
#include "core/pagegarde.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {
// Headless screen, emulated card, a clock that never waits.
class Keys : public ::testing::Test {
 protected:
  // SetUp resets every global these tests touch, because key state, the lock, the page and the end
  // request live in process-wide variables and would leak from one test to the next. The
  // dispatcher and exit-sequence tests call it again between cases for the same reason.
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    TypeEcr.store(1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    card_open_emulation();
    DelaiAffMenuMs = 0;
    Config.fill(0);
    ConfBase.fill(0);
    rearme_fin_programme();  // also takes down the end request a quit key raised
    Remote.store(0);
    BlocClavRS232.store(0);
    OnAAppuyerSurF10PuisF9.store(0);
    ModeAide = 0;
    TypeIHM.store(0);
    poser_touche(0);
    TchSouris = 0;
    Auto_Repeat = 0;
    Action_Faite = 0;
    AncClavier = 0;
  }
  void TearDown() override { set_clock(nullptr); }
  // Writes the four matrix row bytes to consecutive CPLD offsets. A cleared bit is a pressed key,
  // so 0xFF in all four rows means nothing is pressed.
  void set_rows(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    MemCPLD.wr8(kCpldKeyRows + 0, a);
    MemCPLD.wr8(kCpldKeyRows + 1, b);
    MemCPLD.wr8(kCpldKeyRows + 2, c);
    MemCPLD.wr8(kCpldKeyRows + 3, d);
  }
  // SetUp installs this clock and TearDown removes it. IdleLoopWaitsInsteadOfSpinning reads it to
  // count exactly how long the loop waited.
  SteppedClock clock_;
};
}  // namespace

// Function keys map to 2000 plus their number minus one (F1 2000, F10 2009), and the arrows map to
// 2100 to 2103. Backspace, Tab, Return and Escape keep their ASCII codes. Shift, a and Home have
// no mapping and give 0.
TEST(ScreenKeySym, KeysWithoutCharactersMapByKeySym) {
  struct Case {
    unsigned long ks;
    uint16_t code;
  };
  const Case cases[] = {{XK_F1, 2000},     {XK_F5, 2004},    {XK_F10, 2009},  {XK_F11, 2010},
                        {XK_F12, 2011},    {XK_Print, 3000}, {XK_Up, 2100},   {XK_Left, 2101},
                        {XK_Right, 2102},  {XK_Down, 2103},  {XK_Pause, 2213}, {XK_Prior, 2104},
                        {XK_Next, 2105},   {XK_BackSpace, 8}, {XK_Tab, 9},    {XK_Return, 13},
                        {XK_Escape, 27},   {XK_Scroll_Lock, 78}, {XK_Shift_L, 0}, {XK_a, 0},
                        {XK_Home, 0}};
  // The keysym is streamed in hex so a failing case names its key.
  for (const Case& c : cases) EXPECT_EQ(code_touche_keysym(c.ks), c.code) << std::hex << c.ks;
}

TEST(ScreenFrontPanel, MatrixBytesGiveKeyCodes) {
  struct Case {
    uint8_t rows[4];
    uint16_t raw, code;
  };
  // For a single row, the raw code is 256 times the row number counted from 1, plus the mask of
  // cleared bits. For example, 0xF7 in the first row clears bit 3 and gives 256 + 8 = 264. The
  // same byte in the fourth row gives 4 × 256 + 8 = 1032. 0xF3 gives 256 + 12 = 268, which the
  // table does not know.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
      {{0xFC, 0xFF, 0xFF, 0xFF}, 0, 0},  // bits 0 and 1 are not keys
      {{0xF7, 0xFF, 0xFF, 0xFF}, 264, 2003},
      {{0xFF, 0xFF, 0xFF, 0xF7}, 1032, 2000},  // listed twice: the first entry wins
      {{0xFF, 0xFF, 0xFB, 0xFF}, 772, 2009},
      {{0xFF, 0xBF, 0xFF, 0xFF}, 576, 2103},
      {{0xFF, 0xFF, 0xDF, 0xFF}, 800, 26},
      {{0xFF, 0xFB, 0xFF, 0xFF}, 516, 22},
      {{0xBF, 0xBF, 0xFF, 0xFF}, 1600, 3000},  // a second row replaces the first
      {{0xF3, 0xFF, 0xFF, 0xFF}, 268, 0},      // unknown combination
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_brut_clavier(c.rows), c.raw);
    EXPECT_EQ(traduit_clavier(c.raw), c.code) << c.raw;
  }
}

// Once the pending key is cleared with poser_touche(0), a key still held gives 0 until every row
// reads 0xFF again. Only a fresh press makes it pending again.
TEST_F(Keys, FrontPanelKeyBecomesPendingOnceUntilReleased) {
  set_rows(0xFF, 0xFF, 0xDF, 0xFF);
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 26);
  poser_touche(0);
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 0);  // held, no auto-repeat: nothing new
  set_rows(0xFF, 0xFF, 0xFF, 0xFF);
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 0);
  set_rows(0xFF, 0xFF, 0xDF, 0xFF);
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 26);
  // With auto-repeat on, a held key is pending at every read.
  poser_touche(0);
  Auto_Repeat = 2;
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 26);
}

// The wheel position sits above bit 1 of the CPLD byte. Direction follows the short way round, so
// 62→2 goes up (2104) and 2→62 goes down (2105). Cpte_Repeat grows with distance: 1 step gives 2,
// 3 steps give 7, 4 give 11 and 20 give 37. No movement leaves it at 1 and pends nothing.
TEST_F(Keys, WheelPositionsGiveStepsWithAcceleration) {
  struct Case {
    uint8_t from, to;
    uint16_t code;
    int16_t repeat;
  };
  const Case cases[] = {{62, 2, 2104, 11}, {2, 62, 2105, 11}, {10, 7, 2105, 7}, {7, 10, 2104, 7},
                        {5, 6, 2104, 2},   {0, 20, 2104, 37}, {33, 32, 2105, 2}, {5, 5, 0, 1}};
  Emulation.store(0);
  for (const Case& c : cases) {
    AncienRoue = c.from;
    MemCPLD.wr8(kCpldWheel, uint8_t(c.to << 2 | 1));
    poser_touche(0);
    // Each case starts from a repeat count of 1, so the expected count depends only on this move.
    Cpte_Repeat = 1;
    LECTURE_ROUE();
    EXPECT_EQ(touche_en_attente(), c.code) << int(c.from) << "->" << int(c.to);
    EXPECT_EQ(Cpte_Repeat, c.repeat) << int(c.from) << "->" << int(c.to);
    EXPECT_EQ(AncienRoue, c.to);
  }
  // In emulation the wheel is not read.
  Emulation.store(1);
  AncienRoue = 0;
  MemCPLD.wr8(kCpldWheel, 8 << 2);
  poser_touche(0);
  LECTURE_ROUE();
  EXPECT_EQ(touche_en_attente(), 0);
  Emulation.store(0);
}

// Held with Auto_Repeat 1, the button pends on read 1, then 5 reads later (6), then 2 later (8),
// then on every read. From read 9 on, Cpte_Repeat climbs by 2 each time: 3, 5, 7, 9.
TEST_F(Keys, HeldMouseButtonRepeatsAfter5Then2Then1ThenEveryRead) {
  LECTURE_TOUCHE_PC();  // resets the repeat state
  Auto_Repeat = 1;
  TchSouris = 1001;
  std::vector<int> pending_reads;
  std::vector<int16_t> steps;
  for (int read = 1; read <= 12; ++read) {
    if (LECTURE_TOUCHE_PC() == 1001) {
      pending_reads.push_back(read);
      steps.push_back(Cpte_Repeat);
    }
  }
  EXPECT_EQ(pending_reads, (std::vector<int>{1, 6, 8, 9, 10, 11, 12}));
  EXPECT_EQ(steps, (std::vector<int16_t>{1, 1, 1, 3, 5, 7, 9}));
  // Released: the state resets.
  TchSouris = 0;
  Auto_Repeat = 0;
  poser_touche(0);
  EXPECT_EQ(LECTURE_TOUCHE_PC(), 0);
  // Release clears the remembered key and puts the step count back to 1, so the next press starts
  // the 5-2-1 schedule over.
  EXPECT_EQ(Ancienne_Touche, 0);
  EXPECT_EQ(Cpte_Repeat, 1);
}

// Unlike Auto_Repeat 1, which waits before repeating, Auto_Repeat 2 makes the held button pending
// on each of the ten reads.
TEST_F(Keys, HeldMouseButtonWithoutAutoRepeatActsOnce) {
  LECTURE_TOUCHE_PC();
  TchSouris = 1002;
  int pending = 0;
  for (int read = 0; read < 10; ++read) pending += LECTURE_TOUCHE_PC() == 1002;
  EXPECT_EQ(pending, 1);
  Auto_Repeat = 2;
  pending = 0;
  for (int read = 0; read < 10; ++read) pending += LECTURE_TOUCHE_PC() == 1002;
  EXPECT_EQ(pending, 10);
  TchSouris = 0;
}

TEST_F(Keys, DispatcherDependsOnLockRemoteAndContext) {
  struct Case {
    bool locked, remote;
    uint16_t ctx;
    uint32_t code;
    bool quits;
    int type_ihm;  // page opened (-1: unchanged)
  };
  // 2213 quits only in contexts 1, 2 and 9, and only when the keyboard is unlocked and not remote.
  // Key 26 opens page 1 in contexts 2 and 4. Key 4 opens page 11.
  const Case cases[] = {
      {false, false, 2, 2213, true, -1},  {true, false, 2, 2213, false, -1}, {false, true, 2, 2213, false, -1},
      {false, false, 1, 2213, true, -1},  {false, false, 9, 2213, true, -1}, {false, false, 0, 2213, false, -1},
      {false, false, 10, 2213, false, -1}, {false, false, 8, 2213, false, -1},
      {false, false, 2, 26, false, 1},    {true, false, 2, 26, false, -1},   {false, true, 2, 26, false, -1},
      {false, false, 2, 4, false, 11},    {false, false, 0, 26, false, -1},  {false, false, 4, 26, false, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    // 1941 is the locked value that key 16 writes, and 0 means unlocked.
    cfb::VerrouClavier.set(c.locked ? 1941 : 0);
    Remote.store(c.remote ? 1 : 0);
    Contexte_Touche = c.ctx;
    // 99 is a sentinel: if it survives, the key opened no page.
    TypeIHM.store(99);
    ACTION_TOUCHE(c.code);
    EXPECT_EQ(FinProgramme.load() == 1, c.quits) << c.locked << c.remote << " ctx " << c.ctx << " code " << c.code;
    EXPECT_EQ(int(TypeIHM.load()), c.type_ihm < 0 ? 99 : c.type_ihm)
        << c.locked << c.remote << " ctx " << c.ctx << " code " << c.code;
  }
}

// Key 16 toggles the lock both ways. While it is set, 2213 raises no end request.
TEST_F(Keys, LockKeyTogglesAndSurvivesInTheBaseBlock) {
  Contexte_Touche = 2;
  ACTION_TOUCHE(16);
  EXPECT_EQ(cfb::VerrouClavier.get(), 1941);
  ACTION_TOUCHE(2213);
  EXPECT_EQ(FinProgramme.load(), 0);
  ACTION_TOUCHE(16);
  EXPECT_EQ(cfb::VerrouClavier.get(), 0);
}

// F10 sets the state to 1 and F9 after it makes 3, which then lets 2213 quit. F9 alone gives 2.
TEST_F(Keys, ExitSequenceF10ThenF9) {
  Contexte_Touche = 2;
  ACTION_TOUCHE(2009);
  EXPECT_EQ(OnAAppuyerSurF10PuisF9.load(), 1);
  ACTION_TOUCHE(2008);
  EXPECT_EQ(OnAAppuyerSurF10PuisF9.load(), 3);
  ACTION_TOUCHE(2213);
  EXPECT_EQ(OnAAppuyerSurF10PuisF9.load(), 3);
  EXPECT_EQ(FinProgramme.load(), 1);
  // Any other key in between breaks the sequence.
  SetUp();
  Contexte_Touche = 2;
  ACTION_TOUCHE(2009);
  ACTION_TOUCHE('x');
  EXPECT_EQ(OnAAppuyerSurF10PuisF9.load(), 0);
  ACTION_TOUCHE(2008);
  EXPECT_EQ(OnAAppuyerSurF10PuisF9.load(), 2);
}

TEST_F(Keys, HelpKeyTogglesHelpMode) {
  T_GRAPHIQUE();
  ACTION_TOUCHE(2011);
  EXPECT_EQ(ModeAide, 1);
  ACTION_TOUCHE(2011);
  EXPECT_EQ(ModeAide, 0);
}

// One pass with AppelTouche set reads the panel, dispatches key 26 and clears both the request and
// the pending key.
TEST_F(Keys, LoopActsOnAFrontPanelKeyInTheSamePass) {
  Contexte_Touche = 2;
  set_rows(0xFF, 0xFF, 0xDF, 0xFF);  // general menu key
  AppelTouche.store(1);
  BOUCLE();
  EXPECT_EQ(TypeIHM.load(), 1);
  EXPECT_EQ(AppelTouche.load(), 0);
  EXPECT_EQ(touche_en_attente(), 0);
}

// Each pass with AppelAuxil set counts FinPageGarde down by one. On reaching 0 it opens page 11 in
// context 2. Once the context is 2, a fresh count of 30 is simply zeroed.
TEST_F(Keys, AuxiliaryDutiesCountTheStartPageDownAndSwitchTheLightOff) {
  Contexte_Touche = 1;
  FinPageGarde.store(2);
  AppelAuxil.store(1);
  BOUCLE();
  EXPECT_EQ(FinPageGarde.load(), 1u);
  EXPECT_EQ(AppelAuxil.load(), 0);
  BOUCLE();  // no request: nothing counted
  EXPECT_EQ(FinPageGarde.load(), 1u);
  AppelAuxil.store(1);
  BOUCLE();
  EXPECT_EQ(FinPageGarde.load(), 0u);
  EXPECT_EQ(TypeIHM.load(), 11);  // the chart page
  EXPECT_EQ(Contexte_Touche, 2);
  // Another page took over: the countdown is dropped.
  FinPageGarde.store(30);
  AppelAuxil.store(1);
  BOUCLE();
  EXPECT_EQ(FinPageGarde.load(), 0u);

  cfb::EclairageEcran.set(1);
  cfb::NiveauEclairage.set(2);
  // Lighting on at level 2 gives a 24000 delay and writes 4 to the light register. When the delay
  // reaches 0, an auxiliary pass writes 0 and parks the delay at -1.
  INIT_LUMIERE();
  EXPECT_EQ(AttenteLumiere.load(), 24000);
  EXPECT_EQ(MemCPLD.rd8(kCpldLight), 4);
  AttenteLumiere.store(0);
  AppelAuxil.store(1);
  BOUCLE();
  EXPECT_EQ(MemCPLD.rd8(kCpldLight), 0);
  EXPECT_EQ(AttenteLumiere.load(), -1);
  EXPECT_EQ(BufferLumiere.load(), 0);
}

// Each idle pass advances the stepped clock by exactly kAttenteBoucleMaxUs, so ten passes add ten
// waits.
TEST_F(Keys, IdleLoopWaitsInsteadOfSpinning) {
  const int64_t t0 = clock_monotonic_us();
  for (int i = 0; i < 10; ++i) BOUCLE();
  EXPECT_EQ(clock_monotonic_us() - t0, 10 * kAttenteBoucleMaxUs);
  // With a request pending the pass does not wait.
  const int64_t t1 = clock_monotonic_us();
  Aff_Cyclique.store(1);
  AppelClavierX11.store(1);
  BOUCLE();
  EXPECT_EQ(Aff_Cyclique.load(), 0);
  EXPECT_EQ(AppelClavierX11.load(), 0);
  EXPECT_EQ(clock_monotonic_us() - t1, kAttenteBoucleMaxUs);  // the flags were consumed, then it waited
}
