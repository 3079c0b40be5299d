// The real program with every thread busy while its settings change: a
// direct paper chart beside the live chart and a direct recording to a file,
// then memory captures of 128 blocks rearming in a loop, while zones,
// channel sets, ranges, thresholds, titles, notes, paper speed and pages
// change over the remote port. Every command is valid. In the
// ThreadSanitizer build a data race ends the program (test.sh sets
// halt_on_error) or makes it exit with status 66; either way the test fails
// and prints the report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

using namespace xx57test;

namespace {

// Length of each phase: long enough for the races the stress used to show
// within a run under ThreadSanitizer, short enough for the suite.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XX57_STRESS_TSAN 1
#endif
#endif
#if defined(XX57_STRESS_TSAN) || defined(__SANITIZE_THREAD__)
constexpr int kPhaseMs = 14000;
#else
constexpr int kPhaseMs = 4000;
#endif

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class StressThreadsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    InstrumentOptions o;
    o.arg = "E";  // the paper strip beside the screen
    o.display = xvfb_.display();
    // Another build of the program may be stressed the same way.
    if (const char* b = std::getenv("XX57_STRESS_BINARY")) o.binary = b;
    inst_ = std::make_unique<Instrument>(o);
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_serving(60000)) << inst_->output();
    ASSERT_TRUE(client_.connect(inst_->port()));
  }
  void TearDown() override {
    client_.close();
    if (inst_ && inst_->pid() > 0) inst_->stop(15, 30000);
  }
  // Sends a command and checks that it was accepted.
  void command(const std::string& line) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(client_.send(line + "\n")) << line;
    const std::string r = query("ERRor ?");
    ASSERT_TRUE(inst_->running()) << "the program ended at " << line << ":\n" << inst_->output();
    ASSERT_EQ(r, ":ERROR  0") << line;
  }
  std::string query(const std::string& q) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(30000, &ok);
    EXPECT_TRUE(ok || !inst_->running()) << q << "\n" << inst_->output();
    return r;
  }
  // One round of setting changes; k varies them from round to round. Notes
  // go to a file-mode recording (elsewhere a text prints on the paper).
  void change_settings(int k, bool notes) {
    const int zones = 1 + k % 3;
    command("GRID " + std::to_string(zones) + "," + (k % 2 ? "G5Fine" : "G10Coarse"));
    command("GRID:LENGth 1,0," + std::to_string(60 + 10 * (k % 4)));
    command("GRID:CHannel 2," + std::to_string(zones) + "," + std::to_string(1 + k % 3));
    command("VALid 3," + std::string(k % 2 ? "ON" : "OFF"));
    command("CHannel 2;:RANGE " + std::string(k % 2 ? "10" : "20") + ",0,0");
    command("CHannel 1;THREshold S1,ON," + std::to_string(k % 2 ? 1 : -1));
    command("CHART:TITle 'Stress " + std::to_string(k) + "'");
    if (notes) command("WRIte 'note " + std::to_string(k) + "'");
    command("SPEed " + std::to_string(k % 2 ? 5 : 10) + ",MM_S");
    static const char* const pages[] = {"CHart", "SETUP", "CHAN", "TRigger", "SCOpe"};
    command(std::string("PAGe ") + pages[k % 5]);
  }
  // Changes settings until ms passed; the chart is stopped and started
  // again every few rounds when restart is set.
  void stress_for(int ms, int* k, bool restart, bool notes = false) {
    const int64_t end = now_ms() + ms;
    while (now_ms() < end && !HasFatalFailure()) {
      change_settings((*k)++, notes);
      if (HasFatalFailure()) return;
      if (restart && *k % 4 == 0) {
        command("RECord OFF");
        command("RECord ON");
      }
    }
  }

  Xvfb xvfb_;
  std::unique_ptr<Instrument> inst_;
  TcpClient client_;
};

}  // namespace

TEST_F(StressThreadsE2E, SettingsChangeWhileChartRecordingAndCapturesRun) {
  int k = 0;
  // A direct chart on paper, recorded to a file at the same time; the chart
  // is stopped and started again now and then.
  command("MODe DIRect");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("VALid 2,ON");
  command("MEMSpeed 10,MILlisec");
  command("SAVE DISk");
  command("FILE:NAMe BINary,'Stress'");
  command("FILE:LENGth 0,KSample");
  command("CHART:DATe RELative");  // the relative clock in the title
  command("RECord ON");
  stress_for(kPhaseMs, &k, true);
  command("RECord OFF");
  // A file-mode recording that takes notes.
  command("SAVE NO");
  command("MODe FILE");
  command("FILE:NAMe BINary,'Notes'");
  command("START:AUTO");
  command("RECord ON");
  stress_for(kPhaseMs / 2, &k, false, true);
  command("RECord OFF");
  // Memory captures of 128 blocks, rearmed one after the other on a
  // threshold of the simulated square wave.
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("MEMBloc 128");
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 10,ON");
  command("CHannel 4;THREshold S1,ON,0");
  command("START:TRIG");
  command("TRIG:CHannel 4,S1,POS");
  command("REARm AUTo");
  command("RECord ON");
  stress_for(kPhaseMs, &k, false);
  command("RECord OFF");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(inst_->running()) << inst_->output();
  const int status = inst_->stop(15, 30000);
  const std::string out = inst_->output();
  EXPECT_EQ(out.find("ThreadSanitizer"), std::string::npos) << out;
  EXPECT_EQ(status, 0) << out;
}
