// The channel commands and their queries, driven through the remote parser
// in-process.
#include <cstdlib>
#include <cstring>
#include <string>

#include "remote_support.h"
#include "channels_fixture.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/freq.h"
#include "config/savconf.h"
#include "platform/runner.h"
#include "core/depart.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"

namespace {

class ChannelCommands : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    Emulation.store(1);
    LEC_EEPROM(0);  // the emulated boards' calibration, with the PT1000 option
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    Entree_Courante = 0;
    // 36 is the value DecalNombreVoie takes after a board-letter name such as "B1" is parsed (and
    // 0 after a plain number such as "7"), so replies start in the letter style.
    DecalNombreVoie = 36;
  }
  // Resets the parser and the two globals the commands change, so a test that leaves a numeric
  // name style or another input selected does not leak into the next test.
  void TearDown() override {
    remote_reset_all();
    Entree_Courante = 0;
    DecalNombreVoie = 36;
    ChannelsTest::TearDown();
  }
  // Appends the line end the parser expects and returns the whole reply; error_of sends the line
  // on its own and returns only its error code.
  std::string send(const std::string& line) { return remote_exchange(line + "\n"); }
  int error_of(const std::string& line) { return remote_error_of(line); }
};

// The fixture puts each test in emulation with the emulated calibration loaded, the remote parser
// reset, remote mode on, input 0 selected and names in the board-letter style.
TEST_F(ChannelCommands, ChannelNamesFollowTheStyleOfTheLastName) {
  EXPECT_EQ(error_of("CHannel B1"), 0);
  EXPECT_EQ(Entree_Courante, 6);
  // rfind at position 0 is a prefix test: the reply must start with the letter name, then its
  // board and input.
  EXPECT_EQ(send("CHannel ?").rfind(":CHANNEL B1;B 1,", 0), 0u);
  send("CHannel 7");
  EXPECT_EQ(send("CHannel ?").rfind(":CHANNEL 7;", 0), 0u);
  // 30 lies beyond the 18 inputs, so the same rule as COHER_VOIE brings the selection back to
  // input 0.
  send("CHannel 30");  // not an existing input: brought into range
  EXPECT_EQ(Entree_Courante, 0);
}

// FA is the first function channel (index 36); the refused TYPe must not fall onto input 0, whose
// mode and type are checked unchanged.
TEST_F(ChannelCommands, PerInputCommandOnAFunctionChannelChangesNothing) {
  send("CHannel FA");
  const uint8_t before = cfg::TypeVoie.get(0);
  EXPECT_EQ(error_of("TYPe:VOLtage RMS"), 3);
  EXPECT_EQ(cfg::ModeVoie.get(0), 0);
  EXPECT_EQ(cfg::TypeVoie.get(0), before);
  // Refused (error 3), but answered with zeros.
  EXPECT_EQ(send("FILter ?"), ":FILTER WOUT\n");
  EXPECT_EQ(error_of("FILter ?"), 3);
}

// On input 3 (index 2), "RANGE 2,1" gives MinVoie 1 and MaxVoie 3, and the third value comes back
// as a plain integer; a RANGE with only two values is refused with error 4.
TEST_F(ChannelCommands, RangeAndCaldec) {
  send("CHannel 3");
  EXPECT_EQ(error_of("RANGE 2,1,-100"), 0);
  EXPECT_EQ(send("RANGE ?"), ":RANGE +2.000E+00,+1.000E+00,-100\n");
  EXPECT_FLOAT_EQ(MinVoie[2], 1.0f);
  EXPECT_FLOAT_EQ(MaxVoie[2], 3.0f);
  // The CALDEC values are kept for the query but leave the input's zero position at 0.
  send("CALDEC 4,-1");
  EXPECT_EQ(send("CALDEC ?"), ":CALDEC +4.000E+00,-1.000E+00\n");
  EXPECT_EQ(cfg::PosZeroVoie.get(2), 0);
  EXPECT_EQ(error_of("RANGE 2,1"), 4);
}

// SHUNT RMS gives type 1 and mode 1, VOLtage INTEGRE type 0 and mode 3; input 1 refuses PT1000 and
// keeps type 0, while input 8 (index 7) accepts it and stores 1.25 as 125.
TEST_F(ChannelCommands, TypesAndTheirQueries) {
  send("CHannel 1");
  send("TYPe:SHUNT RMS,S01");
  EXPECT_EQ(send("TYPe?"), ":TYPE:SHUNT RMS,S01\n");
  EXPECT_EQ(cfg::TypeVoie.get(0), 1);
  EXPECT_EQ(cfg::ModeVoie.get(0), 1);
  EXPECT_EQ(error_of("TYPe:VOLtage INTEGRE"), 0);
  EXPECT_EQ(cfg::ModeVoie.get(0), 3);
  EXPECT_EQ(cfg::TypeVoie.get(0), 0);
  EXPECT_EQ(Entree_Courante, 0);
  EXPECT_EQ(send("TYPe?"), ":TYPE:VOLTAGE INTEGRE\n");
  send("TYPe:PT1000 W3,1.25");  // the first board takes no resistance thermometer
  EXPECT_EQ(cfg::TypeVoie.get(0), 0);
  send("CHannel 8");  // on a strain-gauge board, where PT1000 is allowed
  send("TYPe:PT1000 W3,1.25");
  EXPECT_EQ(send("TYPe?"), ":TYPE:PT1000 W3,+1.250E+00\n");
  EXPECT_EQ(cfg::ResisFilPT100.get(7), 125);
  send("TYPe:THErmo C,NOCOMP");
  EXPECT_EQ(send("TYPe?"), ":TYPE:THERMO C,NOCOMP\n");
  EXPECT_EQ(cfg::TypeThermo.get(7), 7);
  send("TYPe:GAUge FULL,5V,2.1");
  EXPECT_EQ(send("TYPe?"), ":TYPE:GAUGE FULL,5V,+2.100E+00\n");
  EXPECT_EQ(cfg::FacteurJauge.get(7), 100);
  // FREQ is refused on this board; the test expects TypeVoie 0 for index 7 afterwards.
  send("TYPe:FREQ");  // not on this board
  EXPECT_EQ(cfg::TypeVoie.get(7), 0);
}

TEST_F(ChannelCommands, FunctionsCoefficientsAndUnits) {
  send("CHannel 1");
  // A UNIT function through (0,0) and (10,100) maps 2.5 to 25; ADVDT then sets ModeVoie 2 and LOGX
  // sets it back to 0.
  send("FUNCMATH UNIT");
  send("COEFf X1,0;COEFf Y1,0;COEFf X2,10;COEFf Y2,100");
  EXPECT_EQ(send("COEFf ?"), ":COEFF X1,+0.000E+00,Y1,+0.000E+00,X2,+1.000E+01,Y2,+1.000E+02,\n");
  EXPECT_NEAR(CAL_FONCTION(0, 2.5), 25.0, 1e-5);
  send("FUNCMATH ADVDT");
  EXPECT_EQ(cfg::ModeVoie.get(0), 2);
  EXPECT_EQ(send("FUNCMATH ?"), ":FUNCMATH ADVDT\n");
  send("FUNCMATH LOGX");
  EXPECT_EQ(cfg::ModeVoie.get(0), 0);
  EXPECT_EQ(send("FUNCMATH ?"), ":FUNCMATH LOGX\n");
  send("UNITFunction 'Pa'");
  EXPECT_EQ(send("UNITFunction ?"), ":UNITFUNCTION 'Pa'\n");
  // The unit text is kept blank-padded to seven characters: "Pa" plus five blanks.
  EXPECT_EQ(cfg::UniteVoie.text(0, false), std::string("Pa     "));
}

TEST_F(ChannelCommands, ThresholdsAndTemperatureUnit) {
  send("CHannel 2");
  // Thresholds are kept two per channel, so S2 of input 2 (index 1) is slot 2*1+1 = 3; the
  // untouched S1 is reported as OFF at zero.
  send("THREshold S2,ON,-1.5");
  EXPECT_EQ(send("THREshold ?"), ":THRESHOLD S1,OFF,+0.000E+00,S2,ON,-1.500E+00,\n");
  EXPECT_EQ(cfg::ValidSeuil.get(3), 1);
  send("UNIT KEL");
  EXPECT_EQ(send("UNIT ?"), ":UNIT KEL\n");
}

TEST_F(ChannelCommands, ValidAndOnOff) {
  send("VALid ALL,ON");
  // Only the first 30 characters are compared; after ALL,ON the list runs through every input.
  EXPECT_EQ(send("VALid ?").substr(0, 30), ":VALID 1,2,3,4,5,6,7,8,9,10,11");
  // Setting validity by name also selects that input: B2 is index 7, and its on/off state then
  // reads OFF.
  send("VALid B2,OFF");
  EXPECT_EQ(Entree_Courante, 7);
  EXPECT_EQ(send("ONOff ?"), ":ONOFF OFF\n");
  send("VALid ALL,OFF");
  send("VALid LOG,ON");
  // The plain number 3 is the last name received, so the VALID reply below lists inputs in numeric
  // style; ONOff ON sets bit 2 of the paper on/off set for index 2.
  send("CHannel 3;ONOff ON");
  EXPECT_EQ(send("VALid ?"), ":VALID 3,LOG\n");  // named as last received
  tOnOff paper = cfg::OnOffPapierConf.get();
  EXPECT_TRUE(TST_B_ONOFF(paper, 2));
}

TEST_F(ChannelCommands, FunctionChannelSources) {
  send("CHannel 2");
  // Sources can only be set on a function channel, so input 2 is refused with error 3.
  EXPECT_EQ(error_of("FUNCXY 1,PLUS,2"), 3);  // not a function channel
  send("CHannel FB");
  // FC comes after FB, so X falls back to FA, code 36; the Y source 3 is stored zero-based as 2.
  EXPECT_EQ(error_of("FUNCXY FC,DIV,3"), 0);
  // A function reads only lower-numbered functions.
  EXPECT_EQ(cfg::FoncVoieX.get(1), 36);
  EXPECT_EQ(cfg::FoncVoieY.get(1), 2);
  EXPECT_EQ(send("FUNCXY ?"), ":FUNCXY FA,DIV,3\n");
}

TEST_F(ChannelCommands, NameIsPaddedAndCheckedForItsCharacters) {
  send("CHannel 5");
  // The tab is replaced by a blank, and the name is padded with blanks to 26 characters.
  send("NAMe 'Tank\ttemp'");
  EXPECT_EQ(cfg::NomVoie.text(4, false).substr(0, 26), std::string("Tank temp") + std::string(17, ' '));
  EXPECT_EQ(send("NAMe ?"), ":NAME 'Tank temp'\n");
}

TEST_F(ChannelCommands, InitCountClearsCounters) {
  // Index 1 is set up as a counting input, so INITCOUNT must clear its pulse counter.
  set_type(1, 6);
  apply(1);
  CompteurImpuls[1] = 1234;
  send("INITCOUNT");
  EXPECT_EQ(CompteurImpuls[1], 0u);
}

// Slot 3 keeps the RANGE 7 of input 1 and the slot's name; after RANGE 2, RECAll 3 brings
// CalibreFloat of index 0 back to 7, and slot 0 is refused with error 3.
TEST_F(ChannelCommands, StoreAndRecallInternalSetups) {
  send("CHannel 1;RANGE 7,1,0");
  EXPECT_EQ(error_of("STORe 3,'bench'"), 0);
  EXPECT_EQ(nom_setup_interne(3).substr(0, 5), "bench");
  send("RANGE 2,0,0");
  EXPECT_EQ(error_of("RECAll 3"), 0);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(0), 7.0f);
  EXPECT_EQ(error_of("STORe 0,'none'"), 3);
}

TEST_F(ChannelCommands, DateAndTimeQueries) {
  // The clock values vary, so only the length and prefix of each reply are checked.
  const std::string d = send("DATe ?");
  ASSERT_EQ(d.size(), std::string(":DATE dd,mm,yy\n").size()) << d;
  EXPECT_EQ(d.substr(0, 6), ":DATE ");
  const std::string h = send("HOUrs ?");
  EXPECT_EQ(h.size(), std::string(":HOURS hh,mm,ss\n").size()) << h;
  // Setting the clock goes to the command runner, which leaves the host alone.
  clear_command_log();
  // Day 1, month 2 and two-digit year 30 become a date command written year first with four
  // digits; the runner logs it as skipped instead of running it.
  EXPECT_EQ(error_of("DATe 1,2,30"), 0);
  EXPECT_EQ(error_of("HOUrs 12,0,0"), 0);
  bool date = false, time = false;
  for (const std::string& line : command_log()) {
    if (line.find("skipped: date -s \"2030-02-01 ") != std::string::npos) date = true;
    if (line.find(" 12:00:00\"") != std::string::npos) time = true;
  }
  EXPECT_TRUE(date);
  EXPECT_TRUE(time);
}

}  // namespace
