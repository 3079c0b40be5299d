// Remote commands of triggers, modes and recording, through the parser as
// the TCP/IP thread feeds it.
#include <gtest/gtest.h>

#include "remote_support.h"
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "platform/root.h"
#include "remote/itf_ieee.h"
#include "remote/itf_mess.h"
#include "remote/itf_mode.h"
#include "remote/itf_pars.h"
#include "remote/itf_trig.h"

namespace {
// Each test runs in a new directory made by mkdtemp, which is both the working directory and the
// program's root, so files the commands write land there and are deleted in TearDown. Config and
// ConfBase are zeroed, TypeInterface is set to 2 and Remote to 1 before any command is sent.
class AcquisitionRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so tmpl holds the real directory name once the call
    // returns.
    char tmpl[] = "/tmp/xx57_acqremote_unit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The old working directory is kept so TearDown can leave the temporary directory before
    // removing it.
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_);
    remote_reset_all();
    Config.fill(0);
    ConfBase.fill(0);
    cfb::TypeInterface.set(2);
    Remote.store(1);
    // Points the remote trigger commands at the start trigger's offset in Config, so the TRIG
    // commands below edit cfg::TrigDepart.
    TriggerREMOTE = cfg::TrigDepart.offset;
    set_board_kinds(1, 3, 3);
    Valid_Bloc.store(0);
  }
  void TearDown() override {
    remote_reset_all();
    restore_root_dir();
    // Goes back to the old directory before rm -rf removes the one the test ran in.
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string send(const std::string& bytes) { return remote_exchange(bytes); }
  static std::string take() {
    static uint8_t buf[200000];
    size_t n = remote_take_output(buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
  }
  // Sends the command, then asks "ERRor ?" and reads the code after the first 7 characters. For
  // ":ERROR  3\n", the 7 characters are ":ERROR ", and atoi skips the second space to give 3.
  int error_of(const std::string& message) {
    send(message + "\n");
    std::string r = send("ERRor ?\n");
    return std::atoi(r.c_str() + 7);
  }
  std::string dir_;
  char old_cwd_[4096] = {};
};
}  // namespace

// RECUP_ECHANT turns a value and a unit into an index into the list of periods, or -1 if the pair
// is not in the list. ENVOIE_ECHANTILLON must give the same pair back. So 20 in unit 2 is index
// 22, while 50 and 30 in that unit, 2 in unit 4 and 0 are refused.
TEST(AcquisitionRemotePeriods, ValueAndUnitToIndexAndBack) {
  struct Cas {
    int valeur, unite, index;
  };
  const Cas cas[] = {{1, 0, 0},  {200, 0, 7},  {500, 0, 8},  {1, 1, 9},   {200, 1, 16}, {1, 2, 18},
                     {20, 2, 22}, {50, 2, -1}, {1, 3, 23},  {20, 3, 27}, {50, 3, 28},  {1, 4, 29},
                     {2, 4, -1},  {30, 2, -1}, {3, 0, -1},  {0, 0, -1}};
  for (const Cas& c : cas) {
    EXPECT_EQ(RECUP_ECHANT(c.valeur, c.unite), c.index) << c.valeur << "," << c.unite;
    if (c.index < 0) continue;
    int32_t v = 0, u = 0;
    ENVOIE_ECHANTILLON(c.index, &v, &u);
    EXPECT_EQ(v, c.valeur);
    EXPECT_EQ(u, c.unite);
  }
}

// Settings carry over from one case to the next. "REARm:SETup 3" changes only the count, so the
// reply still says AUTo until "REARm SETup". The TRIG:COm:ADD terms pile up after "COm AND" until
// "COm:REset" takes them away.
TEST_F(AcquisitionRemote, SettingsAndTheirReplies) {
  struct Cas {
    const char* commande;
    const char* requete;
    const char* reponse;
  };
  const Cas cas[] = {
      {"MODe MEMory", "MODe ?", ":MODE MEMory\n"},
      {"MODe FILE", "MODe ?", ":MODE FILE\n"},
      {"MODe DIRect", "MODe ?", ":MODE DIRect\n"},
      {"MEMSpeed 50,MIn", "MEMSpeed ?", ":MEMSPEED  50,MIn\n"},
      {"MEMSpeed 1,MILlisec", "MEMSpeed ?", ":MEMSPEED   1,MILlisec\n"},
      {"MEMSpeed:EXT", "MEMSpeed ?", ":MEMSPEED:EXT \n"},
      {"MEMBloc 64", "MEMBloc ?", ":MEMBLOC  64,  0\n"},
      {"POSTrig -50,OFF", "POSTrig ?", ":POSTRIG  -50,OFF\n"},
      {"REARm AUTo", "REARm ?", ":REARM AUTo\n"},
      {"REARm:SETup 3", "REARm ?", ":REARM AUTo\n"},
      {"REARm SETup", "REARm ?", ":REARM SETup;:REARM:SETUP  3\n"},
      {"SAVE DISk", "SAVE ?", ":SAVE DISk\n"},
      {"SAVE:MEM TRig,CONt", "SAVE:MEM ?", ":SAVE:MEM TRig,CONt\n"},
      {"MEM:CONT PLot,File", "MEM:CONT ?", ":MEM:CONT PLot,File\n"},
      {"MEM:CONT NOPlot,File", "MEM:CONT ?", ":MEM:CONT NOPlot,File\n"},
      {"MEM:CONT PLot,NOFile", "MEM:CONT ?", ":MEM:CONT PLot,NOFile\n"},
      {"MEM:CONT NOPlot,NOFile", "MEM:CONT ?", ":MEM:CONT NOPlot,NOFile\n"},
      {"START:WAIt 0,0,2", "START ?", ":START:WAIT   0,  0,  2\n"},
      {"START:DATe 15,1,30,12,0,0", "START ?", ":START:DATE  15,  1, 30, 12,  0,  0\n"},
      {"START:AUTO", "START ?", ":START:AUTO \n"},
      {"STOP:LENGth 5", "STOP ?", ":STOP:LENGTH   5\n"},
      {"STOP:TRIG", "STOP ?", ":STOP:TRIG \n"},
      {"TRIG:CHannel 4,S1,POS", "TRIG ?", ":TRIG :CHannel 4,S1,POS\n"},
      {"TRIG:LOG \"10X1\"", "TRIG ?", ":TRIG :LOG \"10X1000000000000\"\n"},
      {"TRIG:COm AND", "TRIG ?", ":TRIG :COm AND;\n"},
      {"TRIG:COm:ADD 2,S1,NEG", "TRIG ?", ":TRIG :COm AND;ADD 2,S1,NEG;\n"},
      {"TRIG:COm:ADD 5,S2,POS", "TRIG ?", ":TRIG :COm AND;ADD 2,S1,NEG;ADD 5,S2,POS;\n"},
      {"TRIG:COm:REset", "TRIG ?", ":TRIG :COm AND;\n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.commande);
    send(std::string(c.commande) + "\n");
    EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
    const std::string got = send(std::string(c.requete) + "\n");
    EXPECT_EQ(got, c.reponse);
  }
  // "MEMBloc 64" is stored as 6, its base-2 logarithm; on the mode page, 4 blocks gave 2.
  EXPECT_EQ(cfg::NbBlocsLog.get(), 6);
  // 9 is the index that the period table gives for 1 in unit 1 ("1,MILlisec"), and the later
  // "MEMSpeed:EXT" leaves it as it is.
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 9);
  EXPECT_EQ(cfg::TrigDepart.get().Logique, 0);
}

// "MODe MEMory" is the one case that is accepted (error 0), and it leaves memory mode set for the
// running-acquisition check below.
TEST_F(AcquisitionRemote, RefusedSettings) {
  struct Cas {
    const char* commande;
    int erreur;
  };
  const Cas cas[] = {
      {"MEMBloc 3", 3},           {"MEMSpeed 30,Sec", 3},     {"TRIG:LOG \"10Z1\"", 3},
      {"TRIG:CHannel ALL,S1,POS", 3}, {"MODe MEMory", 0},      {"STOP:WAIt 0,1,0", 3},
      {"STOP:LENGth 5", 3},
  };
  for (const Cas& c : cas) EXPECT_EQ(error_of(c.commande), c.erreur) << c.commande;
  // Nothing changed by the refused logic pattern.
  EXPECT_EQ(cfg::TrigDepart.get().Logique, 0);
  // A mode change while an acquisition runs is refused.
  ConfBase.set_u8(cfb::EtatAcquisition, 2);
  // With the acquisition state at 2, the mode change gets error 3 and memory mode stays as it was.
  EXPECT_EQ(error_of("MODe DIRect"), 3);
  EXPECT_EQ(cfg::ModeMemoire.get(), 1);
  ConfBase.set_u8(cfb::EtatAcquisition, 0);
}

// Walks the acquisition states through the remote: "RECord ON" gives state 1 (WAIT TRIGGER),
// "TRIG" gives 3 (WAIT END) and "OFF" gives 5. After that the service-request type reads 32.
TEST_F(AcquisitionRemote, RecordStartsForcesAndReportsTheBlockHeader) {
  Total_Acquisition_IHM.store(4000);
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(9);
  cfg::InhibTrigger.set(0);
  RegValidAlarm.store(511);
  EXPECT_EQ(send("RECord ?\n"), ":RECORD OFF\n");
  send("RECord ON\n");
  EXPECT_EQ(etat_acquisition(), 1);
  EXPECT_EQ(send("RECord ?\n"), ":RECORD WAIT TRIGGER\n");
  send("RECord TRIG\n");
  EXPECT_EQ(etat_acquisition(), 3);
  EXPECT_EQ(send("RECord ?\n"), ":RECORD WAIT END\n");
  send("RECord OFF\n");
  EXPECT_EQ(etat_acquisition(), 5);
  EXPECT_EQ(send("SRQ_TYPE ?\n"), ":SRQ_TYPE    32\n");
  // READCUrren ?: a binary frame of the 840-byte header.
  const std::string r = send("READCUrren?\n");
  // The binary frame is the reply's last 846 bytes: 6 leading bytes, then the 840-byte header. Its
  // first three bytes give that total, little-endian.
  const size_t at = r.size() - 846;
  ASSERT_GE(r.size(), 846u);
  const auto* p = reinterpret_cast<const uint8_t*>(r.data() + at);
  EXPECT_EQ(p[0] | (p[1] << 8) | (p[2] << 16), 846);
  // The block period is a little-endian 16-bit field at offset 6 + bloc::Periode. Period index 9
  // stores 1000 there.
  EXPECT_EQ(p[6 + bloc::Periode] | (p[6 + bloc::Periode + 1] << 8), 1000);  // 1 ms
  Total_Acquisition_IHM.store(33554432);
}
