// Recording to disk on the emulated instrument, driven over TCP: a direct
// chart recorded to a record, a file-mode recording around a forced
// trigger, and a text recording; each read back by the record tool and the
// reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "harness.h"
#include "records/record_format.h"

using namespace xx57test;

namespace {


class RecordingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.start());
    ASSERT_TRUE(inst_.wait_for_port(10000));
    ASSERT_TRUE(client_.connect(inst_.port()));
  }
  void TearDown() override {
    client_.close();
    inst_.stop();
  }
  void command(const std::string& line) {
    ASSERT_TRUE(client_.send(line + "\n"));
    ASSERT_EQ(query("ERRor ?"), ":ERROR  0") << line;
  }
  std::string query(const std::string& q) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(5000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  static void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Waits until the record opens with the reader.
  bool record_lisible(const std::string& chemin, rec::InfoRecord* info) {
    return wait_until([&] { return rec::lire_record(chemin, true, false, info) == rec::kOk && info->trames > 0; },
                      15000);
  }
  std::string dossier() {
    std::string out;
    run_shell("ls -laR " + inst_.root_file("/var/ftp/HD"), &out);
    return out;
  }
  Instrument inst_;
  TcpClient client_;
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
  pause_ms(1500);
  command("RECord OFF");
  const std::string chemin = inst_.root_file("/var/ftp/HD/FolderREC/Direct______0001.rec");
  rec::InfoRecord info;
  ASSERT_TRUE(record_lisible(chemin, &info)) << inst_.output() << dossier();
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
  pause_ms(2000);  // the pre-trigger stretch fills
  command("RECord TRIG");
  pause_ms(1000);
  command("RECord OFF");
  const std::string chemin = inst_.root_file("/var/ftp/HD/FolderREC/Trig________0001.rec");
  rec::InfoRecord info;
  // Sealed once closed.
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk && info.scelle; },
                         15000))
      << inst_.output() << dossier();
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
  pause_ms(1200);
  command("RECord OFF");
  const std::string chemin = inst_.root_file("/var/ftp/HD/FolderREC/Texte_______0001.txt");
  ASSERT_TRUE(wait_until([&] { return read_file(chemin).find("\r\n0") != std::string::npos; }, 15000))
      << inst_.output() << dossier() << read_file(chemin);
  pause_ms(500);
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
