// Remote settings of the paper chart through the parser: speeds and their
// units, external drive, base speed, listing period, title, date, boundary,
// annotations, chart kind.
#include <gtest/gtest.h>

#include "remote_support.h"

#include <cstring>
#include <string>

#include "chart_support.h"
#include "acquisition/xilinx.h"
#include "config/modif_en.h"
#include "core/depart.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "platform/card.h"
#include "remote/itf_pars.h"

using namespace chart_test;

namespace {

// Fixture with an emulated card, the default configuration and the remote state reset. Interface
// type 2 and Remote on let commands through; no chart is running; the motor and printer variables
// are set up as at start.
class PaperRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    card_open_emulation();
    regler_config({});
    remote_reset_all();
    cfb::TypeInterface.set(2);
    ConfBase.set_u8(cfb::TracerEnCours, 0);
    Remote.store(1);
    TypeIHM.store(0);
    INITIALISE_MOTEUR();
    INIT_VAR_IMPRIMANTE_DEBUT();
  }
  void TearDown() override { remote_reset_all(); }
  // send returns the full reply text; erreur returns the error code of a command, where 0 means
  // accepted and 3 means refused in these cases.
  std::string send(const std::string& bytes) { return remote_exchange(bytes); }
  int erreur(const std::string& message) { return remote_error_of(message); }
};

// A refused command leaves the previous index in place. 25 mm/min and 3 mm/s are not in the speed
// table, so the index stays at 15 and 18. The query pads the number to four characters.
TEST_F(PaperRemote, SpeedsAndUnits) {
  const struct {
    const char* commande;
    int erreur;
    int index;
  } cas[] = {{"SPEed 25,MM_S", 0, 15}, {"SPEed 25,MM_M", 3, 15}, {"SPEed 1,MM_H", 0, 0},
             {"SPEed 20,MM_M", 0, 9},  {"SPEed 200,MM_S", 0, 18}, {"SPEed 3,MM_S", 3, 18},
             {"SPEed 1,MM_S", 0, 10}};
  for (const auto& c : cas) {
    EXPECT_EQ(erreur(c.commande), c.erreur) << c.commande;
    EXPECT_EQ(Config.u8(cfg::VitessePapier), c.index) << c.commande;
  }
  EXPECT_EQ(send("SPEed ?\n"), ":SPEED   1,MM_S\n");
  erreur("SPEed 20,MM_M");
  EXPECT_EQ(send("SPEed ?\n"), ":SPEED  20,MM_M\n");
}

// EXT turns the external drive on with 160 pulses. LOGEXT 25.5 stores 255 in tenths and 25.5 as
// the real count. A plain speed turns the external drive off.
TEST_F(PaperRemote, ExternalDrive) {
  EXPECT_EQ(erreur("SPEed:EXT"), 0);
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 1);
  EXPECT_EQ(Config.get<uint16_t>(cfg::ImpulsionsExt), 160);
  EXPECT_EQ(send("SPEed ?\n"), ":SPEED:EXT \n");
  EXPECT_EQ(erreur("SPEed:LOGEXT 25.5"), 0);
  EXPECT_EQ(Config.get<uint16_t>(cfg::ImpulsionsExt), 255);
  EXPECT_FLOAT_EQ(VraiCptPapierExt.load(), 25.5f);
  EXPECT_EQ(erreur("SPEed 5,MM_S"), 0);
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 0);
}

// 10 mm/s is index 13. NONe sets bit 7 of the base speed, which the query reports as NONE.
TEST_F(PaperRemote, BaseSpeed) {
  EXPECT_EQ(erreur("BASESPeed:SPEed 10,MM_S"), 0);
  EXPECT_EQ(Config.u8(cfg::VitBase), 13);
  EXPECT_EQ(send("BASESPeed?\n"), ":BASESPEED:SPEED  10,MM_S\n");
  EXPECT_EQ(erreur("BASESPeed:NONe"), 0);
  EXPECT_NE(Config.u8(cfg::VitBase) & 0x80, 0);
  EXPECT_EQ(send("BASESPeed?\n"), ":BASESPEED:NONE \n");
}

TEST_F(PaperRemote, TitleDateBoundary) {
  // The trailing spaces of the title are dropped in the query reply.
  EXPECT_EQ(erreur("CHART:TITle 'Essai (1)   '"), 0);
  EXPECT_EQ(send("CHART:TITle ?\n"), ":CHART:TITLE 'Essai (1)'\n");
  EXPECT_EQ(erreur("CHART:DATe RELative"), 0);
  EXPECT_EQ(Config.u8(cfg::DateChart), 1);
  EXPECT_EQ(erreur("CHART:BOUndary WITH"), 0);
  EXPECT_EQ(Config.u8(cfg::BordureChart), 1);
  EXPECT_EQ(send("CHART:BOUndary ?\n"), ":CHART:BOUNDARY WITH\n");
}

// A length of 5 and an alarm parameter of 9 are refused, and the stored length stays 20. STart,0
// changes the mode to 1. The type list sets three parameters in order.
TEST_F(PaperRemote, Annotations) {
  EXPECT_EQ(erreur("ANNOte LEngth,20"), 0);
  EXPECT_EQ(Config.u8(cfg::ModeAnnotation), 3);
  EXPECT_EQ(Config.u8(cfg::AnnotParam2), 20);
  EXPECT_EQ(erreur("ANNOte LEngth,5"), 3);
  EXPECT_EQ(Config.u8(cfg::AnnotParam2), 20);
  EXPECT_EQ(erreur("ANNOte ALarm,9"), 3);
  EXPECT_EQ(erreur("ANNOte STart,0"), 0);
  EXPECT_EQ(Config.u8(cfg::ModeAnnotation), 1);
  EXPECT_EQ(erreur("ANNOte:TYpe NAme,NUmber,Range"), 0);
  EXPECT_EQ(Config.u8(cfg::AnnotParam3), 1);
  EXPECT_EQ(Config.u8(cfg::TypeAnnotation), 1);
  EXPECT_EQ(Config.u8(cfg::AnnotParam4), 2);
}

// XY is accepted but leaves the text listing on, and PAPMode FT turns it off. In memory mode
// DIRECTPLOT is refused and nothing changes.
TEST_F(PaperRemote, ChartKindInDirectModeOnly) {
  EXPECT_EQ(erreur("DIRECTPLOT TEXTe"), 0);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 1);
  EXPECT_EQ(erreur("DIRECTPLOT XY"), 0);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 1);
  EXPECT_EQ(erreur("PAPMode FT"), 0);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 0);
  Config.set_u8(cfg::ModeMemoire, 1);
  EXPECT_EQ(erreur("DIRECTPLOT TEXTe"), 3);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 0);
  Config.set_u8(cfg::ModeMemoire, 0);
}

// 2 s is index 19; 3 s has no index and is refused.
TEST_F(PaperRemote, ListingPeriod) {
  EXPECT_EQ(erreur("TEXTSpeed 2,Sec"), 0);
  EXPECT_EQ(Config.u8(cfg::VitesseTexte), 19);
  EXPECT_EQ(send("TEXTSpeed ?\n"), ":TEXTSPEED   2,Sec\n");
  EXPECT_EQ(erreur("TEXTSpeed 3,Sec"), 3);
}

}  // namespace
