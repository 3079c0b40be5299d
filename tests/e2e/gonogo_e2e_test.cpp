// Go/no-go series and alarm outputs on the emulated instrument, driven over
// TCP: a template file around the constant input 13 passes block after
// block, a template that the sine of input 1 leaves ends the series; an
// alarm on the square wave follows it on screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "screen.h"

using namespace xx57test;

namespace {

// Offset and size of the template channel set in a setup image.
constexpr size_t kOnOffGabarit = 4976;
constexpr size_t kSetup = 6900;

std::string trame(const std::string& payload) {
  std::string f(6, '\0');
  const uint32_t len = uint32_t(payload.size() + 6);
  uint16_t sum = 0;
  for (unsigned char b : payload) sum = uint16_t(sum + b);
  for (int i = 0; i < 4; ++i) f[size_t(i)] = char(len >> (8 * i) & 0xFF);
  f[4] = char(sum & 0xFF);
  f[5] = char(sum >> 8);
  return f + payload;
}

// One template line per column, every column active between lo and hi.
std::string gabarit(int lo, int hi) {
  std::string s;
  for (int i = 0; i < 1000; ++i) s += std::to_string(lo) + ";" + std::to_string(hi) + "\n";
  return s;
}

class GonogoE2E : public ::testing::Test {
 protected:
  void demarrer(const std::string& display = "") {
    InstrumentOptions o;
    if (!display.empty()) {
      o.arg = "A";
      o.display = display;
    }
    inst_ = std::make_unique<Instrument>(o);
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_for_port(15000));
    ASSERT_TRUE(client_.connect(inst_->port()));
  }
  void TearDown() override {
    if (HasFailure() && inst_) std::fprintf(stderr, "%s\n", inst_->output().c_str());
    client_.close();
    if (inst_) inst_->stop();
  }
  void commande(const std::string& ligne) {
    ASSERT_TRUE(client_.send(ligne + "\n"));
    ASSERT_EQ(requete("ERRor ?"), ":ERROR  0") << ligne;
  }
  std::string requete(const std::string& q) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(5000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  int evenements() { return std::atoi(requete("SRQ_TYPE ?").c_str() + 10); }
  // Only input `entree` (1-based) in the template channel set.
  void voie_gabarit(int entree) {
    ASSERT_TRUE(client_.send("READSETup?\n"));
    std::string r = client_.read_exact(1 + kSetup + 6, 5000);
    ASSERT_EQ(r.size(), 1 + kSetup + 6);
    std::string setup = r.substr(7);
    for (size_t i = 0; i < 8; ++i) setup[kOnOffGabarit + i] = 0;
    const int c = entree - 1;
    setup[kOnOffGabarit + size_t(c / 16) * 2 + size_t((c % 16) / 8)] = char(1 << (c % 8));
    ASSERT_TRUE(client_.send("SENDSETup\n" + trame(setup)));
    ASSERT_EQ(requete("ERRor ?"), ":ERROR  0");
  }
  // Go/no-go with every input recorded, 200 us sampling (short blocks),
  // automatic start, the sine of input 1 at 2 Hz.
  void preparer(int entree_gabarit, const std::string& fichier) {
    write_file(inst_->program_dir() + "/GONOGO.csv", fichier);
    commande("VALid ALL,ON");
    commande("MEMBloc 128");
    commande("CHannel 1;THREshold S1,OFF,2");
    commande("MEMSpeed 200,MICro");
    commande("POSTrig 0,ON");
    commande("START:AUTO");
    voie_gabarit(entree_gabarit);
    commande("MODe GONOgo");
    EXPECT_EQ(requete("MODe ?"), ":MODE GONOgo");
    evenements();  // reading clears them
  }
  std::unique_ptr<Instrument> inst_;
  TcpClient client_;
};

TEST_F(GonogoE2E, NarrowBandAroundAConstantInputPassesBlockAfterBlock) {
  demarrer();
  preparer(13, gabarit(24000, 42000));
  commande("RECord ON");
  // Blocks of about 1.5 s: several are captured and dropped in 8 s.
  wait_until([] { return false; }, 8000);
  EXPECT_NE(requete("RECord ?"), ":RECORD OFF");
  EXPECT_EQ(evenements() & 64, 0);
  commande("RECord OFF");
}

TEST_F(GonogoE2E, BandThatTheSineLeavesEndsTheSeries) {
  demarrer();
  preparer(1, gabarit(24000, 42000));
  commande("RECord ON");
  // Between two blocks of a passing series the state is idle for a moment:
  // wait for the end event, then for the end of the series.
  int ev = 0;
  ASSERT_TRUE(wait_until([&] { return ((ev |= evenements()) & 64) != 0; }, 30000));
  ASSERT_TRUE(wait_until([&] { return requete("RECord ?") == ":RECORD OFF"; }, 5000));
  wait_until([] { return false; }, 500);
  EXPECT_EQ(requete("RECord ?"), ":RECORD OFF");  // no rearm
  // The failing block is kept: a complete block (it went around its bank)
  // with its sampling period.
  ASSERT_TRUE(client_.send("READCUrren?\n"));
  EXPECT_EQ(client_.read_exact(1, 5000), "\n");
  const std::string f = client_.read_exact(840 + 6, 5000);
  ASSERT_EQ(f.size(), 846u);
  EXPECT_EQ(int(uint8_t(f[6 + 838])), 1);
  EXPECT_EQ(int(uint8_t(f[6 + 824]) | uint8_t(f[6 + 825]) << 8), 200);
}

// A pipe where the template file is expected: the program does not wait for
// a writer; the mode is set, the command reports the file error and the
// remote port keeps answering.
TEST_F(GonogoE2E, PipeInPlaceOfTheTemplateNeitherStallsNorLoads) {
  demarrer();
  const std::string fifo = inst_->program_dir() + "/GONOGO.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(client_.send("MODe GONOgo\n"));
  EXPECT_EQ(requete("ERRor ?"), ":ERROR  3");
  EXPECT_NE(requete("*IDN?"), "");
  EXPECT_EQ(requete("MODe ?"), ":MODE GONOgo");
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Once the pipe is replaced by a file the mode reads it without error.
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  write_file(fifo, gabarit(100, 200));
  commande("MODe GONOgo");
}

// The shared disk's import as a link to a private file outside the root: the
// file is not copied into the program directory, the link stays, and the
// command reports the error.
TEST_F(GonogoE2E, ImportLinkLeadingOutOfTheRootIsNotFollowed) {
  demarrer();
  const std::string dehors = make_temp_dir("xx57-outside");
  const std::string secret = dehors + "/private.csv";
  write_file(secret, "4242;4343\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string lien = inst_->root_file("/var/ftp/HD/GONOGO.csv");
  ASSERT_EQ(symlink(secret.c_str(), lien.c_str()), 0);
  ASSERT_TRUE(client_.send("MODe GONOgo\n"));
  EXPECT_EQ(requete("ERRor ?"), ":ERROR  3");
  EXPECT_EQ(requete("MODe ?"), ":MODE GONOgo");
  struct stat st {};
  ASSERT_EQ(lstat(lien.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(file_exists(inst_->program_dir() + "/GONOGO.csv"));
  EXPECT_FALSE(file_exists(inst_->program_dir() + "/GONOGO.csv.tmp"));
  EXPECT_EQ(read_file(secret), "4242;4343\n");
  remove_tree(dehors);
}

class AlarmeE2E : public GonogoE2E {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    demarrer(xvfb_.display());
  }
  // Red pixels of the lit relay icon in the status strip at the top.
  int pixels_rouges() {
    std::string out;
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool search --name '^5710$' 2>/dev/null", &out);
    const std::string id = out.substr(0, out.find('\n'));
    if (run_shell("DISPLAY=" + xvfb_.display() + " xwd -silent -id " + id, &out) != 0) return -1;
    Capture c;
    if (!parse_xwd(out, &c)) return -1;
    int n = 0;
    for (int y = 0; y < 40 && y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint32_t p = c.rgb[size_t(y) * size_t(c.w) + size_t(x)];
        if ((p >> 16) > 200 && ((p >> 8) & 0xFF) < 50 && (p & 0xFF) < 50) ++n;
      }
    return n;
  }
  Xvfb xvfb_{16, "1280x1024"};
};

TEST_F(AlarmeE2E, TriggerModeAlarmFollowsTheSquareWave) {
  // The square wave (input 4) follows the sine of input 1, here at 0.25 Hz.
  commande("CHannel 1;THREshold S1,OFF,0.25");
  commande("CHannel 4;THREshold S1,ON,0");
  commande("ALArm A");
  commande("ALArm:DEF TRigger");
  EXPECT_EQ(requete("ALArm:DEF ?"), ":ALARM:DEF TRigger");
  commande("TRIG:CHannel 4,S1,POS");
  int allume = 0, eteint = 0;
  for (int i = 0; i < 20 && !(allume && eteint); ++i) {
    wait_until([] { return false; }, 500);
    const int n = pixels_rouges();
    ASSERT_GE(n, 0);
    if (n > 40) ++allume;
    else ++eteint;
  }
  EXPECT_GT(allume, 0);
  EXPECT_GT(eteint, 0);
}

}  // namespace
