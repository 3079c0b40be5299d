// The alarm outputs page and the go/no-go template page: their keys change
// the settings that the remote commands change, and the template page says
// when no template is loaded or some channels cannot be tested.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/clock.h"
#include "trigger/alarme.h"
#include "trigger/gabarit.h"
#include "ui/afftxtc.h"
#include "ui/talarme.h"
#include "ui/tch_fi.h"

namespace {

class PagesAlarme : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
    for (int a = 0; a < 4; ++a) cfg::ModeAlarme.set(a, 0);
    cfg::ModeMemoire.set(0);
    alarme_reset_for_test();
    RAZ_GABARIT();
    entrees_ = Entree_Maximum.load();
    Entree_Maximum.store(36);
  }
  void TearDown() override {
    for (int a = 0; a < 4; ++a) cfg::ModeAlarme.set(a, 0);
    RAZ_GABARIT();
    Entree_Maximum.store(entrees_);
    set_clock(nullptr);
  }
  SteppedClock clock_;
  uint16_t entrees_ = 36;
};

}  // namespace

TEST_F(PagesAlarme, ModeKeysOfEachAlarm) {
  T_ALARME();
  EXPECT_EQ(TypeIHM.load(), 16);
  // Line 1 is alarm B: its first key steps the mode.
  ASSERT_NE(Tab_Menu_Fi[1 * kSlotsLigne], nullptr);
  const DescMenu* d = Tab_Menu_Fi[1 * kSlotsLigne];
  *static_cast<uint8_t*>(d->variable) = kAlarmeTrigger;
  d->handler();
  EXPECT_EQ(cfg::ModeAlarme.get(1), kAlarmeTrigger);
  EXPECT_EQ(cfg::ModeAlarme.get(0), 0);
  // The paper-error mode is not offered in memory mode.
  cfg::ModeMemoire.set(1);
  d = Tab_Menu_Fi[2 * kSlotsLigne];
  *static_cast<uint8_t*>(d->variable) = kAlarmeErreurPapier;
  d->handler();
  EXPECT_EQ(cfg::ModeAlarme.get(2), 0);
  cfg::ModeMemoire.set(0);
  d = Tab_Menu_Fi[2 * kSlotsLigne];
  *static_cast<uint8_t*>(d->variable) = kAlarmeErreurPapier;
  d->handler();
  EXPECT_EQ(cfg::ModeAlarme.get(2), kAlarmeErreurPapier);
}

TEST_F(PagesAlarme, ConditionLineEditsTheChosenAlarm) {
  T_ALARME();
  Tab_Menu_Fi[2 * kSlotsLigne + 1]->handler();  // alarm C's condition
  EXPECT_EQ(NumeroAlarmeModifier, 2);
  const DescMenu* voie = Tab_Menu_Fi[3 * kSlotsLigne + 1];
  ASSERT_NE(voie, nullptr);
  *static_cast<uint8_t*>(voie->variable) = 5;
  voie->handler();
  EXPECT_EQ(cfg::TrigAlarme.get(2).Voie, 4);
  EXPECT_EQ(cfg::TrigAlarme.get(0).Voie, 0);
}

TEST_F(PagesAlarme, TemplatePageStatus) {
  Entree_Maximum.store(36);
  tOnOff g{}, e{};
  onoff_put(g, 0, true);
  onoff_put(e, 0, true);
  cfg::OnOffGabarit.set(g);
  cfg::OnOffEcran.set(e);
  EXPECT_EQ(std::string(TEXTE_ETAT_GABARIT()), POS_MESS(M_PasDeGabarit));
  GabaritCharge = 1;
  EXPECT_EQ(std::string(TEXTE_ETAT_GABARIT()), "");
  onoff_put(g, 38, true);
  cfg::OnOffGabarit.set(g);
  EXPECT_EQ(std::string(TEXTE_ETAT_GABARIT()), POS_MESS(M_GabFonctions));
  onoff_put(g, 38, false);
  onoff_put(g, 3, true);
  cfg::OnOffGabarit.set(g);
  EXPECT_EQ(std::string(TEXTE_ETAT_GABARIT()), POS_MESS(M_GabNonEnreg));
  T_GABARIT();
  EXPECT_EQ(TypeIHM.load(), 17);
}
