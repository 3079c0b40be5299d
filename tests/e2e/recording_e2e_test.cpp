// Recording to disk on the emulated instrument, driven over TCP: a direct
// chart recorded to a record, a file-mode recording around a forced
// trigger, and a text recording; each read back by the record tool and the
// reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "screen.h"
#include "records/record_format.h"

using namespace xx57test;

namespace {


class RecordingE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch()); }
  // Waits until the file being recorded holds at least `bytes` bytes.
  static bool wait_size(const std::string& path, uintmax_t bytes) {
    return wait_until([&] {
      std::error_code e;
      const uintmax_t n = std::filesystem::file_size(path, e);
      return !e && n >= bytes;
    }, 20000);
  }
  // Waits until the record opens with the reader.
  bool record_lisible(const std::string& chemin, rec::InfoRecord* info) {
    return wait_until([&] { return rec::lire_record(chemin, true, false, info) == rec::kOk && info->trames > 0; },
                      15000);
  }
  std::string dossier() {
    std::string out;
    run_shell("ls -laR " + inst_->root_file("/var/ftp/HD"), &out);
    return out;
  }
};

}  // namespace

TEST_F(RecordingE2E, DirectChartRecordedToDisk) {
  command("MODe DIRect");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("VALid 2,ON");
  command("MEMSpeed 1,MILlisec");
  command("SAVE DISk");
  command("FILE:NAMe BINary,'Direct'");
  command("FILE:LENGth 0,KSample");
  command("RECord ON");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Direct______0001.rec");
  // Over 500 frames of two words written behind a header of less than 4 KiB.
  ASSERT_TRUE(wait_size(chemin, 4096 + 600 * 4)) << dossier();
  command("RECord OFF");
  rec::InfoRecord info;
  ASSERT_TRUE(record_lisible(chemin, &info)) << inst_->output() << dossier();
  EXPECT_EQ(info.entete.periode_us, 1000u);
  EXPECT_GT(info.trames, 500u);
  std::string out;
  EXPECT_EQ(run_record_tool("check " + chemin, &out), 0) << out;
  EXPECT_EQ(run_record_tool("info " + chemin, &out), 0);
  EXPECT_NE(out.find("1000"), std::string::npos) << out;
}

TEST_F(RecordingE2E, FileModeAroundATrigger) {
  command("MODe FILE");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("VALid 3,ON");
  command("MEMSpeed 1,MILlisec");
  command("FILE:NAMe SECURE,'Trig'");
  command("FILE:LENGth 0,KSample");
  command("FILE:PRETrig 1");
  command("START:MANual");
  command("RECord ON");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Trig________0001.rec");
  // The pre-trigger stretch fills: the instrument shows no sign of it in
  // file mode (nothing reaches the disk before the trigger), so this one
  // wait is timed, at twice the stretch.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  command("RECord TRIG");
  // The 1000 frames before the trigger and 600 after it, two words each.
  ASSERT_TRUE(wait_size(chemin, 1600 * 4 + 4096)) << dossier();
  command("RECord OFF");
  rec::InfoRecord info;
  // Sealed once closed.
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk && info.scelle; },
                         15000))
      << inst_->output() << dossier();
  EXPECT_TRUE(info.scelle);
  EXPECT_EQ(info.entete.position_trigger, 1000u);
  EXPECT_GT(info.trames, 1500u);
  EXPECT_NE(info.entete.millisecondes, 0u);
  std::string out;
  EXPECT_EQ(run_record_tool("check " + chemin, &out), 0) << out;
  EXPECT_EQ(run_record_tool("info " + chemin, &out), 0);
  EXPECT_NE(out.find("1000"), std::string::npos) << out;
}

TEST_F(RecordingE2E, TextRecording) {
  command("MODe DIRect");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("MEMSpeed 10,MILlisec");
  command("SAVE DISk");
  command("FILE:NAMe TEXte,'Texte'");
  command("FILE:LENGth 0,KSample");
  command("RECord ON");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Texte_______0001.txt");
  // The first two lines of values are written: the recording can stop.
  ASSERT_TRUE(wait_until([&] { return read_file(chemin).find("\r\n0,010000\t") != std::string::npos; }, 15000))
      << inst_->output() << dossier() << read_file(chemin);
  command("RECord OFF");
  ASSERT_TRUE(wait_record("OFF", 15000));
  const std::string t = read_file(chemin);
  EXPECT_EQ(t.rfind("Trigger:\t", 0), 0u) << t.substr(0, 200);
  const size_t l2 = t.find("\r\n") + 2;
  const size_t l3 = t.find("\r\n", l2) + 2;
  EXPECT_NE(t.substr(l2, l3 - l2).find("10 ms"), std::string::npos) << t.substr(0, 200);
  // The factory language is French: French headings, decimal commas.
  EXPECT_EQ(t.compare(l3, 10, "Datation:\t"), 0) << t.substr(0, 200);
  const size_t l4 = t.find("\r\n", l3) + 2;
  EXPECT_EQ(t.compare(l4, 9, "0,000000\t"), 0) << t.substr(0, 300);
  const size_t l5 = t.find("\r\n", l4) + 2;
  EXPECT_EQ(t.compare(l5, 9, "0,010000\t"), 0) << t.substr(0, 300);
  EXPECT_EQ(t.find('.', l4), std::string::npos);
}
