// Waveform measurements on the emulated instrument: the simulated sine of
// input 1 measured over the screen history and read over TCP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "harness.h"
#include "screen.h"

using namespace xx57test;

namespace {

class MathE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    InstrumentOptions o;
    o.arg = "A";
    o.display = xvfb_.display();
    inst_ = std::make_unique<Instrument>(o);
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_for_port(15000));
    ASSERT_TRUE(remote_.connect(inst_->port()));
  }
  void TearDown() override {
    remote_.close();
    if (inst_) inst_->stop();
  }
  void commande(const std::string& ligne) { remote_.command(ligne); }
  std::string requete(const std::string& q) { return remote_.query(q); }

  Xvfb xvfb_{16, "1280x1024"};
  std::unique_ptr<Instrument> inst_;
  Remote remote_;
};

// "M1= 2.000 Hz;" -> 2.0 (with the prefix applied); NaN when not found.
double frequence(const std::string& r) {
  const auto p = r.find("M1=");
  if (p == std::string::npos) return NAN;
  char* fin = nullptr;
  double v = std::strtod(r.c_str() + p + 3, &fin);
  if (fin == r.c_str() + p + 3) return NAN;
  if (*fin == 'K') v *= 1e3;
  if (*fin == 'm') v *= 1e-3;
  return v;
}

}  // namespace

TEST_F(MathE2E, FrequencyOfTheSimulatedSine) {
  commande("PAGe SCOpe");
  // The sine of input 1 follows the first threshold of channel 1: 2 Hz.
  commande("CHannel 1;THREshold S1,OFF,2");
  // 500 ms per division: the history spans 5 s, ten periods.
  commande("SCREen:TIMEBase 500,MILlisec");
  commande("MATHDEF 1,1,FREQ");
  // Wait (the instrument runs on its own clock) for the history to fill.
  wait_until([] { return false; }, 5500);
  const std::string r = requete("MATH ?");
  ASSERT_EQ(r.rfind("M1=", 0), 0u) << r;
  const double f = frequence(r);
  RecordProperty("reply", r);
  EXPECT_NEAR(f, 2.0, 0.02) << r;
  EXPECT_NE(r.find("Hz;"), std::string::npos) << r;
  // The count follows the definitions; a second pair with a level in the
  // channel's unit.
  commande("MATHDEF 2,1,PK_PK");
  const std::string r2 = requete("MATH ?");
  EXPECT_NE(r2.find(";M2="), std::string::npos) << r2;
  EXPECT_EQ(r2.find("M3="), std::string::npos) << r2;
  commande("MATH 0");
  EXPECT_EQ(requete("MATH ?").find("M1="), std::string::npos);
}
