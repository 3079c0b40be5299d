// Memory acquisitions of the emulated instrument driven over TCP: a rising
// threshold on the simulated square wave with 20 % pre-trigger, a start on a
// delay, and an abort during the post-trigger part.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "screen.h"

using namespace xx57test;

namespace {

constexpr size_t kBloc = 840;
constexpr int64_t kBanque = 33554432 / 128;  // slots of one of 128 banks

class AcquisitionE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch()); }
  struct Entete {
    int64_t position, ecrit;
    uint64_t voies;
    int logique, repli;
    uint32_t periode;
    int nv() const {
      int n = logique;
      for (int c = 0; c < 36; ++c) n += int((voies >> c) & 1);
      return n;
    }
  };
  Entete bloc() {
    EXPECT_TRUE(remote_.client().send("READCUrren?\n"));
    // The reply's LF comes first, then the frame.
    EXPECT_EQ(remote_.client().read_exact(1, 5000), "\n");
    const std::string f = remote_.client().read_exact(kBloc + 6, 5000);
    EXPECT_EQ(f.size(), kBloc + 6);
    Entete e{};
    if (f.size() != kBloc + 6) return e;
    const auto* p = reinterpret_cast<const uint8_t*>(f.data());
    auto u = [&](size_t off, int n) {
      uint64_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[6 + off + size_t(i)];
      return v;
    };
    EXPECT_EQ(u(0, 0) + (uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16), kBloc + 6);
    e.position = int64_t(u(808, 8));
    e.ecrit = int64_t(u(816, 8));
    e.voies = u(798, 8);
    e.logique = p[6 + 830];
    e.periode = uint32_t(u(824, 4));
    e.repli = p[6 + 838];
    return e;
  }
  // Memory mode, 128 banks, every input recorded, channel 4's threshold 1 at
  // mid-scale; the simulated square wave (input 4) follows a 2 Hz sine.
  void prepare() {
    command("MODe MEMory");
    command("VALid ALL,ON");
    command("MEMBloc 128");
    command("CHannel 1;THREshold S1,OFF,2");
    command("CHannel 4;THREshold S1,ON,0");
    query("SRQ_TYPE ?");
  }
};

}  // namespace

TEST_F(AcquisitionE2E, RisingThresholdWithPreTrigger) {
  prepare();
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 20,ON");
  command("START:TRIG");
  command("TRIG:CHannel 4,S1,POS");
  command("RECord ON");
  EXPECT_EQ(query("RECord ?"), ":RECORD WAIT TRIGGER");
  ASSERT_TRUE(wait_record("WAIT END", 15000));
  ASSERT_TRUE(wait_record("OFF", 60000));
  const int alarme = std::atoi(query("SRQ_TYPE ?").c_str() + 10);
  EXPECT_EQ(alarme & 32, 32);
  EXPECT_EQ(alarme & 64, 64);
  const Entete e = bloc();
  EXPECT_EQ(e.periode, 1000u);
  const int nv = e.nv();
  ASSERT_GT(nv, 0);
  const int64_t l = (kBanque / (2 * nv)) * 2 * nv;  // slots of the block
  EXPECT_EQ(e.repli, 1);
  // 20 % of the block before the trigger, within one frame.
  EXPECT_NEAR(double(e.position), 0.2 * double(l), double(nv)) << "nv " << nv;
}

TEST_F(AcquisitionE2E, StartOnADelayAndAbortDuringThePostTrigger) {
  prepare();
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 0,ON");
  command("START:WAIt 0,0,2");
  const auto t0 = std::chrono::steady_clock::now();
  command("RECord ON");
  ASSERT_TRUE(wait_record("WAIT END", 10000));
  const double attente = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(attente, 1.9);
  // A part of the post-trigger block is written before the abort.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  command("RECord OFF");
  ASSERT_TRUE(wait_record("OFF", 5000));
  ASSERT_TRUE(wait_until([&] { return bloc().ecrit != 0; }, 5000));
  const Entete e = bloc();
  const int nv = e.nv();
  ASSERT_GT(nv, 0);
  // The block was not completed: it keeps what was written, trigger included.
  EXPECT_EQ(e.repli, 0);
  const int64_t debut = (e.ecrit / kBanque) * kBanque;
  EXPECT_GT(e.ecrit - debut, e.position);
  // 2 s at 1 ms = 2000 frames after the start, within 10 ms.
  EXPECT_NEAR(double(e.position / nv), 2000.0, 10.0);
}
