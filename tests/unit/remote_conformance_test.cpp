// Remote messages as a client sees them: the exact reply bytes and the error
// of each message, through the parser in-process, for the channel commands
// whose replies and errors a client's program depends on.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "remote_support.h"
#include "acquisition/acquis.h"
#include "channels_fixture.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/fonctions.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"

namespace {

class RemoteConformance : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    Emulation.store(1);
    LEC_EEPROM(0);
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    Entree_Courante = 0;
    DecalNombreVoie = 36;
    for (auto& v : TabEntDMM) v.store(32768);
  }
  void TearDown() override {
    remote_reset_all();
    Entree_Courante = 0;
    DecalNombreVoie = 36;
    cfg::ValidFonctions.set(0);
    ChannelsTest::TearDown();
  }
  // Every byte the parser sends back for one line.
  std::string send(const std::string& line) { return remote_exchange(line + "\n"); }
  // The error of the previous message, as ERRor ? reports it.
  int last_error() {
    const std::string r = send("ERRor ?");
    EXPECT_EQ(r.rfind(":ERROR ", 0), 0u) << r;
    return std::atoi(r.c_str() + 7);
  }
  // The code that shows value v on channel c.
  static uint16_t code_of(int c, double v) {
    const double mn = MinVoie[c], mx = MaxVoie[c];
    return static_cast<uint16_t>(std::lround((v - mn) * 65536.0 / (mx - mn)));
  }
  // The value text of one channel in RDC?.
  std::string rdc_value(const std::string& name) {
    const std::string r = send("RDC?");
    const std::string key = name + ":";
    size_t p = r.find(key);
    if (p != 0 && p != std::string::npos && r[p - 1] != ',') p = r.find("," + key) + 1;
    if (p == std::string::npos) return "<missing>";
    p += key.size();
    return r.substr(p, r.find(',', p) - p);
  }
};

struct Exchange {
  const char* setup;   // sent first (its reply and error are not checked); "" for none
  const char* message;
  const char* reply;   // every byte sent back
  int error;           // error of the message
};

// Per-input queries on a channel that is not an input: error 3, and a reply
// with the argument slots at zero (never silence). The same queries on an
// input answer normally.
const Exchange kPerInput[] = {
    {"CHannel FA", "FILter ?", ":FILTER WOUT\n", 3},
    {"CHannel FA", "UNIT ?", ":UNIT CEL\n", 3},
    {"CHannel FA", "FUNCMATH ?", ":FUNCMATH NONe\n", 3},
    {"CHannel FA", "OFFAUto ?", ":OFFAUTO OFF\n", 3},
    {"CHannel FA", "TYPe?", ":TYPE:VOLTAGE DC\n", 3},
    {"CHannel FF", "TYPe?", ":TYPE:VOLTAGE DC\n", 3},
    {"CHannel FA", "TYPe:VOLtage RMS", "", 3},
    {"CHannel FA", "FILter F10Hz", "", 3},
    {"CHannel 1;FILter F10Hz", "FILter ?", ":FILTER F10Hz\n", 0},
    {"CHannel 2;TYPe:THErmo K,COMP", "TYPe?", ":TYPE:THERMO K,COMP\n", 0},
    {"CHannel 3;UNIT FAR", "UNIT ?", ":UNIT FAR\n", 0},
    // Queries in the same line as others still answer in order.
    // (ERRor ? reports the last message of the line.)
    {"CHannel FA", "FILter ?;:CHannel 1;FILter ?", ":FILTER WOUT\n:FILTER WOUT\n", 0},
    // The query of a command with arguments needs its space.
    {"", "CHannel?", "", 1},
    {"", "CHannel ?", ":CHANNEL A1;A 1,,V\n", 0},
    // A short form keeps at least one lower-case letter of the keyword.
    {"", "CH 1", "", 1},
    {"", "CHA 1", "", 0},
    {"", "cha 1", "", 0},
    // Letter names on the emulated boards (6 inputs each).
    {"", "CHA A7;CHannel ?", ":CHANNEL B1;B 1,,V\n", 0},
    {"", "CHA B7;CHannel ?", ":CHANNEL C1;C 1,,V\n", 0},
    {"CHannel 7", "CHannel ?", ":CHANNEL 7;B 1,,V\n", 0},
    // The function channels on and off.
    {"", "FUNCtion ?", ":FUNCTION OFF\n", 0},
    {"FUNCtion ON", "FUNCtion ?", ":FUNCTION ON\n", 0},
    {"FUNCtion ON;FUNCtion OFF", "FUNCtion ?", ":FUNCTION OFF\n", 0},
    {"FUNCtion ON;VALid ALL,OFF;VALid FB,ON", "VALid ?", ":VALID FB,\n", 0},
};

class ConformanceTable : public RemoteConformance, public ::testing::WithParamInterface<Exchange> {};

TEST_P(ConformanceTable, ReplyBytesAndError) {
  const Exchange& x = GetParam();
  if (*x.setup) send(x.setup);
  EXPECT_EQ(send(x.message), x.reply) << x.setup << " / " << x.message;
  EXPECT_EQ(last_error(), x.error) << x.setup << " / " << x.message;
}

INSTANTIATE_TEST_SUITE_P(Messages, ConformanceTable, ::testing::ValuesIn(kPerInput));

TEST_F(RemoteConformance, RefusedPerInputQueryChangesNothingAndReportsACommandError) {
  cfg::FiltreVoie.set(0, 3);
  send("*CLS;CHannel FA");
  EXPECT_EQ(send("FILter ?"), ":FILTER WOUT\n");
  EXPECT_EQ(send("*ESR?"), "  32\n");  // command error
  EXPECT_EQ(cfg::FiltreVoie.get(0), 3);
  EXPECT_EQ(Entree_Courante, 36);
}

TEST_F(RemoteConformance, RdcGivesTheDisplayedValueWithItsRelationMark) {
  // Input 1 on a 10 V span around 0: the value panel's format.
  TabEntDMM[0].store(code_of(0, 2.5));
  TabEntDMM[1].store(code_of(1, -1.25));
  TabEntDMM[2].store(65535);  // over-range
  TabEntDMM[3].store(0);      // under-range
  EXPECT_EQ(rdc_value("A1"), "2.500 V");
  EXPECT_EQ(rdc_value("A2"), "-1.250 V");
  EXPECT_EQ(rdc_value("A3"), ">5.000 V");
  EXPECT_EQ(rdc_value("A4"), "<-5.000 V");
  // The whole reply: header-less, every input, the logic word, one LF.
  const std::string r = send("RDC?");
  EXPECT_EQ(r.rfind("A1:2.500 V,A2:-1.250 V,A3:>5.000 V,A4:<-5.000 V,A5:", 0), 0u) << r;
  EXPECT_NE(r.find(",C6:"), std::string::npos) << r;
  EXPECT_EQ(r.find("FA:"), std::string::npos) << r;
  EXPECT_EQ(r.substr(r.size() - 21), "Log=0000000000000000\n") << r;
}

TEST_F(RemoteConformance, FunctionChannelsDefinedAndSwitchedOnAreShown) {
  // FA = A1 - A2, defined while the functions are off.
  send("CHannel FA;FUNCXY A1,MINus,A2");
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(send("RDC?").find("FA:"), std::string::npos);
  send("FUNCtion ON");
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(cfg::ValidFonctions.get(), 1);
  EXPECT_EQ(send("FUNCXY ?"), ":FUNCXY A1,MINus,A2\n");
  EXPECT_NE(send("RDC?").find(",FA:"), std::string::npos);
  send("VALid ALL,ON");
  const std::string valid = send("VALid ?");
  // "ALL" names inputs by number from here on; function channels keep
  // their letters.
  EXPECT_NE(valid.find(",18,FA,FB,FC,FD,FE,FF,"), std::string::npos) << valid;
  send("FUNCtion OFF");
  EXPECT_EQ(cfg::ValidFonctions.get(), 0);
  EXPECT_EQ(send("RDC?").find("FA:"), std::string::npos);
}

TEST_F(RemoteConformance, FunctionSetterKeepsTheSourcesInRange) {
  // A source beyond the inputs present is brought back when switched on.
  cfg::FoncVoieX.set(0, 30);
  cfg::FoncVoieY.set(0, 1);
  MOD_VALID_FONCTIONS(true);
  EXPECT_EQ(cfg::ValidFonctions.get(), 1);
  EXPECT_LT(cfg::FoncVoieX.get(0), 18);
  EXPECT_EQ(cfg::FoncVoieY.get(0), 1);
  MOD_VALID_FONCTIONS(false);
  EXPECT_EQ(cfg::ValidFonctions.get(), 0);
}

}  // namespace
