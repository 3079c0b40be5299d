// The save page end to end: a memory acquisition over TCP, then, by keys on
// the screen, the general menu's file line, the save page, a typed name and
// the save key: the named record appears in the recording folder and the
// reader opens it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "harness.h"

using namespace xx57test;

namespace {

class SavePageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    InstrumentOptions o;
    o.arg = "A";
    o.display = xvfb_.display();
    inst_ = std::make_unique<Instrument>(o);
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_for_port(15000));
    ASSERT_TRUE(client_.connect(inst_->port()));
  }
  void TearDown() override {
    client_.close();
    if (inst_) inst_->stop();
  }
  void commande(const std::string& ligne) {
    ASSERT_TRUE(client_.send(ligne + "\n"));
    EXPECT_EQ(requete("ERRor ?"), ":ERROR  0") << ligne;
  }
  std::string requete(const std::string& q) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(5000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  std::string fenetre() {
    std::string out;
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool search --name '^5710$' 2>/dev/null", &out);
    auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  void touche(const std::string& k) {
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool key --delay 250 --window " + fenetre() + " " + k);
  }

  Xvfb xvfb_{16, "1280x1024"};
  std::unique_ptr<Instrument> inst_;
  TcpClient client_;
};

}  // namespace

TEST_F(SavePageE2E, AMemoryBlockSavedByKeysIsARecordTheReaderOpens) {
  commande("MODe MEMory");
  commande("VALid ALL,ON");
  commande("MEMBloc 128");
  commande("MEMSpeed 1,MILlisec");
  commande("POSTrig 0,ON");
  commande("START:AUTO");
  commande("MEM:CONT NOPlot,NOFile");
  commande("RECord ON");
  ASSERT_TRUE(wait_until([&] { return requete("RECord ?") == ":RECORD OFF"; }, 60000)) << inst_->output();
  ASSERT_TRUE(wait_until([&] { return (std::atoi(requete("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 10000));
  ASSERT_FALSE(fenetre().empty());

  touche("F1");  // the first key takes the instrument back to local
  // General menu, its file line, "Save": the save page.
  touche("F7");
  touche("Down Down Down Down Down");
  touche("F2");
  // Down to the name line, its key opens the editor; type, accept.
  touche("Down Down");
  touche("F1");
  touche("s a v e p a g e");
  touche("Return");
  // The save key of the line.
  touche("F2");
  const std::string fichier = inst_->root_file("/var/ftp/HD/FolderREC/savepage.rec");
  if (!wait_until([&] { return file_exists(fichier); }, 30000)) {
    std::string liste;
    run_shell("find '" + inst_->root() + "/var' | head -50", &liste);
    FAIL() << liste << inst_->output();
  }
  std::string sortie;
  const std::string outil = std::string(XX57_BINARY).substr(0, std::string(XX57_BINARY).rfind('/')) + "/xx57rec";
  EXPECT_EQ(run_shell("'" + outil + "' check '" + fichier + "'", &sortie), 0) << sortie;
  EXPECT_EQ(run_shell("'" + outil + "' info '" + fichier + "'", &sortie), 0) << sortie;
  EXPECT_NE(sortie.find("Voie A 1"), std::string::npos) << sortie;  // the block's inputs

  // Escape goes back to the general menu: the page's file line is there.
  touche("Escape");
  EXPECT_EQ(inst_->stop(), 0);
}
