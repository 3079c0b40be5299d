// Channel commands over TCP on the emulated instrument: ranges, temperature,
// frequency and counter inputs read back with RDC?.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "harness.h"
#include "screen.h"

using namespace xx57test;

namespace {

class ChannelsE2E : public ::testing::Test {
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
  // RDC? as a map from channel name to its value text.
  std::map<std::string, std::string> rdc() {
    std::map<std::string, std::string> values;
    std::string r = query("RDC?");
    // A header-less text reply.
    size_t start = 0;
    while (start < r.size()) {
      size_t comma = r.find(',', start);
      std::string item = r.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      size_t colon = item.find(':');
      if (colon != std::string::npos) values[item.substr(0, colon)] = item.substr(colon + 1);
      else if (item.rfind("Log=", 0) == 0) values["Log"] = item.substr(4);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return values;
  }
  // The value of a channel once it settled within tol of want (the 5 ms
  // display values follow a change within a few passes).
  double value_near(const std::string& name, double want, double tol) {
    double v = NAN;
    for (int i = 0; i < 100; ++i) {
      auto values = rdc();
      v = std::strtod(values[name].c_str(), nullptr);
      if (std::fabs(v - want) <= tol) return v;
      wait_until([] { return false; }, 50);
    }
    return v;
  }

  Instrument inst_;
  Remote remote_;
  TcpClient& client_ = remote_.client();
};

TEST_F(ChannelsE2E, RangeOfTheConstantInputAndEveryChannelInRdc) {
  command("CHannel 14;:RANGE 10,0,0");
  EXPECT_EQ(query("CHannel ?").rfind(":CHANNEL 14;", 0), 0u);
  EXPECT_EQ(query("RANGE ?"), ":RANGE +1.000E+01,+0.000E+00,  0");
  // The simulated code 56596 on the 10 V range of the emulated calibration
  // (gain 52428 codes per range, no offset).
  const double volts = (56596 - 32768) * 10.0 / 52428.0;
  EXPECT_NEAR(value_near("14", volts, 0.002), volts, 0.002);
  auto values = rdc();
  EXPECT_NE(values["14"].find(" V"), std::string::npos) << values["14"];
  // Every existing input (boards 1, 3, 3: 18 of them) and the logic word.
  for (int c = 1; c <= 18; ++c) EXPECT_EQ(values.count(std::to_string(c)), 1u) << c;
  EXPECT_EQ(values.count("19"), 0u);
  EXPECT_EQ(values["Log"].size(), 16u);
}

TEST_F(ChannelsE2E, ThermocoupleOnAZeroInputWithAndWithoutColdJunction) {
  // Input 12 (channel 13) is the constant mid-scale code.
  command("CHannel 13;TYPe:THErmo K,NOCOMP;:RANGE 100,0,0");
  EXPECT_EQ(query("TYPe?"), ":TYPE:THERMO K,NOCOMP");
  EXPECT_NEAR(value_near("13", 0.0, 0.05), 0.0, 0.05);
  command("TYPe:THErmo K,COMP");
  EXPECT_NEAR(value_near("13", 23.0, 0.05), 23.0, 0.05);
  EXPECT_NE(rdc()["13"].find("\xB0" "C"), std::string::npos);
  command("UNIT FAR;RANGE 200,0,0");
  EXPECT_EQ(query("UNIT ?"), ":UNIT FAR");
  EXPECT_NEAR(value_near("13", 73.4, 0.1), 73.4, 0.1);
  command("UNIT KEL;RANGE 100,300,0");
  EXPECT_NEAR(value_near("13", 296.15, 0.1), 296.15, 0.1);
  EXPECT_NE(rdc()["13"].find("\xB0K"), std::string::npos);
}

TEST_F(ChannelsE2E, FrequencyAndCounterInputs) {
  // The simulated sine of input 0 follows the first threshold of channel 1.
  command("CHannel 1;THREshold S1,ON,50;TYPe:FREQ;:RANGE 200,100,0");
  EXPECT_EQ(query("THREshold ?"), ":THRESHOLD S1,ON,+5.000E+01,S2,OFF,-5.000E-01,");
  const double f = value_near("1", 50.0, 0.5);
  EXPECT_NEAR(f, 50.0, 0.5);
  EXPECT_NE(rdc()["1"].find("Hz"), std::string::npos);
  // Input 1 counts 2 per sample tick.
  command("CHannel 2;TYPe:COUnter;:RANGE 100000,50000,0");
  EXPECT_EQ(query("TYPe?"), ":TYPE:COUNTER ");
  const long first = std::atol(rdc()["2"].c_str());
  long later = first;
  wait_until([&] { return (later = std::atol(rdc()["2"].c_str())) > first + 1000; }, 10000);
  EXPECT_GT(later, first + 1000);
  EXPECT_EQ(later % 2, 0);
  command("INITCOUNT");
  EXPECT_LT(std::atol(rdc()["2"].c_str()), later);
}

TEST_F(ChannelsE2E, PerInputCommandsRefuseFunctionChannels) {
  command("CHannel FA");
  EXPECT_EQ(query("CHannel ?").rfind(":CHANNEL FA;", 0), 0u);
  ASSERT_TRUE(client_.send("TYPe:VOLtage RMS\n"));
  EXPECT_EQ(query("ERRor ?"), ":ERROR  3");
  command("FUNCXY 1,MINus,B1;COEFf A,2");
  EXPECT_EQ(query("FUNCXY ?"), ":FUNCXY A1,MINus,B1");
  command("CHannel B1;NAMe 'Pressure'");
  EXPECT_EQ(query("NAMe ?"), ":NAME 'Pressure'");
  command("FUNCMATH AX;COEFf A,2.5;COEFf B,-1;UNITFunction 'bar'");
  EXPECT_EQ(query("COEFf ?"), ":COEFF A,+2.500E+00,B,-1.000E+00,C,+0.000E+00,");
  EXPECT_EQ(query("UNITFunction ?"), ":UNITFUNCTION 'bar'");
}

}  // namespace
