// A memory acquisition of the emulated instrument saved automatically at its
// end, then read back as a record in READPAcq packets over TCP: the packets
// concatenated are the saved file's bytes, and the file passes the record
// tool's check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "screen.h"

using namespace xx57test;

namespace {

uint32_t u32(const std::string& s, size_t off) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + off;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class BlockSaveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.start());
    ASSERT_TRUE(inst_.wait_for_port(10000));
    ASSERT_TRUE(remote_.connect(inst_.port()));
  }
  void TearDown() override {
    remote_.close();
    inst_.stop();
  }
  // Sends a line of commands and checks that it left no error.
  void command(const std::string& line) { remote_.command(line); }
  std::string query(const std::string& q) { return remote_.query(q); }
  // One READPAcq packet (the reply's LF first, then the packet).
  std::string packet(int n, int len) {
    EXPECT_TRUE(client_.send("DEFPAcq " + std::to_string(n) + "," + std::to_string(len) + "\n"));
    EXPECT_TRUE(client_.send("READPAcq?\n"));
    EXPECT_EQ(client_.read_exact(1, 5000), "\n");
    const std::string head = client_.read_exact(4, 5000);
    if (head.size() != 4) return {};
    const uint32_t total = u32(head, 0);
    EXPECT_GE(total, 12u);
    EXPECT_LE(total, uint32_t(len));
    return head + client_.read_exact(total - 4, 5000);
  }
  Instrument inst_;
  Remote remote_;
  TcpClient& client_ = remote_.client();
};

}  // namespace

TEST_F(BlockSaveE2E, AutoSavedBlockEqualsTheReadPAcqPackets) {
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("MEMBloc 128");
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 0,ON");
  command("START:TRIG");
  command("MEM:CONT NOPlot,File");
  command("RECord ON");
  command("RECord TRIG");
  const std::string dossier = inst_.root_file("/var/ftp/HD/FolderREC/");
  const std::string fichier = dossier + "File_Record_0001.rec";
  // The file appears under its name only once complete.
  if (!wait_until([&] { return file_exists(fichier); }, 60000)) {
    std::string liste;
    run_shell("find '" + inst_.root() + "/var' | head -50", &liste);
    FAIL() << query("RECord ?") << "\n" << liste << inst_.output();
  }
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD OFF"; }, 10000));
  const std::string octets = read_file(fichier);
  ASSERT_GT(octets.size(), 100000u);  // header and thousands of frames

  std::string record;
  uint32_t taille = 0;
  for (int n = 0; n < 100000; ++n) {
    const std::string p = packet(n, 100000);
    ASSERT_GE(p.size(), 12u);
    ASSERT_EQ(u32(p, 4), uint32_t(n));
    const size_t pre = n == 0 ? 16 : 12;
    if (n == 0) taille = u32(p, 12);
    if (p.size() == pre) break;
    record += p.substr(pre);
    if (record.size() >= taille) break;
  }
  EXPECT_EQ(record.size(), taille);
  EXPECT_EQ(record.size(), octets.size());
  EXPECT_TRUE(record == octets) << "the packets differ from the saved file";

  // A second acquisition takes the next number, the first file stays.
  command("RECord ON");
  command("RECord TRIG");
  ASSERT_TRUE(wait_until([&] { return file_exists(dossier + "File_Record_0002.rec"); }, 60000));
  EXPECT_EQ(read_file(fichier), octets);

  std::string sortie;
  const std::string outil = std::string(XX57_BINARY).substr(0, std::string(XX57_BINARY).rfind('/')) + "/xx57rec";
  EXPECT_EQ(run_shell("'" + outil + "' check '" + fichier + "'", &sortie), 0) << sortie;
}
