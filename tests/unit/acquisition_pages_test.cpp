// The mode page and the trigger page driven by their soft keys, and the
// acquisition state text of the chart page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "ui/t_declen.h"
#include "ui/tch_fi.h"

namespace {
class AcquisitionPages : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);  // no server there: drawing is skipped
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
    Config.fill(0);
    ConfBase.fill(0);
    cfg::PosTrigger.set(20);
    TabMessage = nullptr;
    set_board_kinds(1, 3, 3);
  }
  void TearDown() override { set_clock(nullptr); }
  // Selects item k of line l and presses its key n times (n increments).
  void appuie(int l, int k, int n) {
    PtrLigneIHM[0] = uint8_t(l);
    PtrLigneIHM[1 + l] = uint8_t(k);
    CALCUL_TOUCHE_MENU();
    for (int i = 0; i < n; ++i) TOUCHE_MENU(k);
  }
  SteppedClock clock_;
};
}  // namespace

TEST_F(AcquisitionPages, ModePageIsRefusedWhileAnAcquisitionRuns) {
  ConfBase.set_u8(cfb::EtatAcquisition, 2);
  TypeIHM.store(11);
  T_MODE();
  EXPECT_EQ(TabMessage, &Tab_cArTracModFlp);
  EXPECT_EQ(TypeIHM.load(), 11);
}

TEST_F(AcquisitionPages, ModePageChangesTheModeAndTheMemorySettings) {
  T_MODE();
  EXPECT_EQ(TypeIHM.load(), 5);  // its own number, not the inputs page's 2
  appuie(0, 0, 1);  // Direct -> Memory
  EXPECT_EQ(cfg::ModeMemoire.get(), 1);
  appuie(0, 0, 1);  // Memory -> Go/no-go
  EXPECT_EQ(cfg::ModeGabarit.get(), 1);
  appuie(1, 2, 1);  // pre-trigger 20 % -> 30 %
  EXPECT_EQ(cfg::PosTrigger.get(), 30);
  appuie(1, 1, 2);  // blocks 1 -> 4
  EXPECT_EQ(cfg::NbBlocsLog.get(), 2);
  // A mode change that arrives while an acquisition runs is refused.
  ConfBase.set_u8(cfb::EtatAcquisition, 1);
  appuie(0, 0, 1);
  EXPECT_EQ(cfg::ModeGabarit.get(), 1);
  EXPECT_EQ(TabMessage, &Tab_cArTracModFlp);
}

TEST_F(AcquisitionPages, TriggerPageEditsTheStartCondition) {
  T_DECLEN();
  EXPECT_EQ(TypeIHM.load(), 4);
  appuie(0, 0, 1);  // start kind manual -> condition
  EXPECT_EQ(cfg::TypeDeclDepart.get(), 1);
  appuie(1, 1, 3);  // channel 1 -> 4
  appuie(1, 3, 1);  // rising -> falling
  appuie(1, 4, 1);  // edge -> level
  tTrigger t = cfg::TrigDepart.get();
  EXPECT_EQ(t.Voie, 3);
  EXPECT_EQ(t.Front, 1);
  EXPECT_EQ(t.Niveau, 1);
  appuie(0, 2, 2);  // delay minutes 0 -> 2
  EXPECT_EQ(Config.u8(cfg::HeureDepart.at(1)), 2);
  appuie(2, 0, 3);  // stop kind manual -> length
  EXPECT_EQ(cfg::TypeDeclArret.get(), 3);
}

TEST_F(AcquisitionPages, AcquisitionStateText) {
  const std::pair<uint8_t, std::string> cas[] = {
      {0, "Idle"}, {1, "Filling the pre-trigger"}, {2, "Waiting for the trigger"}, {3, "Recording"}, {5, "Ended"}};
  MOD_LANGUE(1);
  for (const auto& [etat, texte] : cas) {
    ConfBase.set_u8(cfb::EtatAcquisition, etat);
    EXPECT_EQ(std::string(TEXTE_ETAT_ACQUISITION()), texte);
  }
  // The chart page's status shows it in the recording modes.
  cfg::ModeMemoire.set(1);
  ConfBase.set_u8(cfb::EtatAcquisition, 2);
  char lignes[4][65];
  chart_status(lignes);
  EXPECT_STREQ(lignes[2], "Acquisition: Waiting for the trigger");
}

TEST_F(AcquisitionPages, ModePageSetsTheSlowRecording) {
  T_MODE();
  EXPECT_EQ(LigneMax, 3);
  appuie(2, 0, 1);  // slow recording off -> on
  EXPECT_EQ(cfg::ValidFichierPlus.get(), 1);
  appuie(2, 1, 2);  // 10 ms -> 50 ms
  EXPECT_EQ(cfg::PeriodeFichierPlus.get(), 14);
  cfg::PeriodeFichierPlus.set(26);  // the last period stays within the list
  T_MODE();
  appuie(2, 1, 1);
  EXPECT_GE(cfg::PeriodeFichierPlus.get(), 12);
  EXPECT_LE(cfg::PeriodeFichierPlus.get(), 26);
}
