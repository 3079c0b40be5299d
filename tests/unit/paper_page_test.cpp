// The paper page's soft keys change the paper settings and run the chart.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/varconf.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "core/unbuilt.h"
#include "display/unbuilt.h"
#include "records/unbuilt.h"
#include "ui/unbuilt.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

namespace {

class PaperPage : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);  // no such server: headless
    INIT_ECRAN();
    DEFINI_COULEUR();
    card_open_emulation();
    Config.fill(0);
    ConfBase.fill(0);
    Config.set_u8(cfg::VitessePapier, 10);
    Config.set_u8(cfg::VitBase, 12);
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
    INITIALISE_MOTEUR();
    INIT_VAR_IMPRIMANTE_DEBUT();
    T_PAPIER();
    PtrLigneIHM[0] = 0;  // the page remembers its line: start on the first
  }
  void TearDown() override {
    ARRET_TRACER();
    AvancePapierRapide.store(0);
    ARRET_MOTEUR();
    set_clock(nullptr);
  }
  SteppedClock clock_;
};

TEST_F(PaperPage, KeysOfTheFirstLine) {
  EXPECT_EQ(TypeIHM.load(), 7);
  PtrLigneIHM[1] = kAucun;
  TOUCHE_MENU(1);  // select the speed
  TOUCHE_MENU(1);  // next speed
  EXPECT_EQ(Config.u8(cfg::VitessePapier), 11);
  DEC_TOUCHE();
  EXPECT_EQ(Config.u8(cfg::VitessePapier), 10);
  TOUCHE_MENU(2);  // external drive on
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 1);
  TOUCHE_MENU(2);
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 0);
  TOUCHE_MENU(3);
  TOUCHE_MENU(3);  // base speed 12 -> 13
  EXPECT_EQ(Config.u8(cfg::VitBase), 13);
  TOUCHE_MENU(4);  // chart kind: text listing
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 1);
  TOUCHE_MENU(4);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 0);
}

TEST_F(PaperPage, ChartKeyArmsAndStopsTheChart) {
  Config.set_u8(cfg::TypeDeclDepart, 1);  // waits for its condition
  TOUCHE_MENU(0);
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 2);
  EXPECT_EQ(TypeIHM.load(), 7);
  TOUCHE_MENU(0);  // armed: starts at once
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
  TOUCHE_MENU(0);
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 0);
}

TEST_F(PaperPage, AnnotationLine) {
  PtrLigneIHM[0] = 1;
  PtrLigneIHM[1 + 1] = kAucun;  // nothing selected yet on that line
  TOUCHE_MENU(0);
  TOUCHE_MENU(0);
  EXPECT_EQ(Config.u8(cfg::ModeAnnotation), 1);
  TOUCHE_MENU(1);
  EXPECT_EQ(Config.u8(cfg::DateChart), 1);
  TOUCHE_MENU(2);
  EXPECT_EQ(Config.u8(cfg::BordureChart), 1);
}

}  // namespace
