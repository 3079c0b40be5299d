// The save page end to end: a memory acquisition over TCP, then, by keys on
// the screen, the general menu's file line, the save page, a typed name and
// the save key: the named record appears in the recording folder and the
// reader opens it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "screen.h"

using namespace xx57test;

namespace {

class SavePageE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch_with_screen("A")); }
  std::string fenetre() { return screen_->window(); }
  void touche(const std::string& k) { screen_->key(k); }
};

}  // namespace

TEST_F(SavePageE2E, AMemoryBlockSavedByKeysIsARecordTheReaderOpens) {
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("MEMBloc 128");
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 0,ON");
  command("START:AUTO");
  command("MEM:CONT NOPlot,NOFile");
  command("RECord ON");
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD OFF"; }, 60000)) << inst_->output();
  ASSERT_TRUE(wait_until([&] { return (std::atoi(query("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 10000));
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
