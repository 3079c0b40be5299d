// The program started on the card's device models: the full start-up path
// (bank test, FPGA loading, calibration read) on a PC, seen through the
// start page lines it also writes to its diagnostics output and through the
// remote port.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "harness.h"
#include "platform/card_models.h"

using namespace xx57test;

namespace {
std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

InstrumentOptions on_models(const std::string& extra_option) {
  InstrumentOptions o;
  o.arg = "";  // "A" would force emulation
  o.display = "";
  o.option_text = "CARD_MODELS " + extra_option + " ";
  o.files = {
      {"xc5710.bit", bytes(model_bitstream("2024/01/02", "10:00:00", 250000))},
      {"mesure.bit", bytes(model_bitstream("2024/03/15", "11:22:33", 250000))},
      {"mesuremux.bit", bytes(model_bitstream("2023/12/31", "23:59:59", 250000))},
      {"mesurejauge.bit", bytes(model_bitstream("2022/06/07", "08:09:10", 250000))},
      {"tete.bit", bytes(model_bitstream("2021/05/06", "07:08:09", 250000))},
      // An instrument record whose factory copy was made already.
      {"recappnew", std::string("\x2A\x00\x00\x00\x00\x00\x00\x00\x78\x56\x34\x12", 12)},
  };
  return o;
}

std::string ask(TcpClient& c, const std::string& q) {
  EXPECT_TRUE(c.send(q + "\n"));
  bool ok = false;
  std::string r = c.read_line(5000, &ok);
  EXPECT_TRUE(ok) << q;
  return r;
}

bool has_line(const std::string& out, const std::string& text) {
  return out.find("xx57: start page: " + text) != std::string::npos;
}
}  // namespace

TEST(BoardE2E, StartsOnTheDeviceModels) {
  Instrument inst(on_models(""));
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_port(20000)) << inst.output();
  ASSERT_TRUE(wait_until([&] { return inst.output().find("X1G : ") != std::string::npos; }, 10000))
      << inst.output();
  const std::string out = inst.output();
  EXPECT_TRUE(has_line(out, "X1  : 24/01/02")) << out;
  EXPECT_TRUE(has_line(out, "X2  : 24/03/15")) << out;
  EXPECT_TRUE(has_line(out, "X3  : 23/12/31")) << out;
  EXPECT_TRUE(has_line(out, "X30 : 21/05/06")) << out;
  EXPECT_TRUE(has_line(out, "X1G : 22/06/07")) << out;
  EXPECT_EQ(out.find("eeprom :"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error Xil"), std::string::npos) << out;
  TcpClient c;
  ASSERT_TRUE(c.connect(inst.port(), 3000));
  // Boards of kinds 1, 2 and 3 in the model; PT1000 available on the gauge board.
  EXPECT_EQ(ask(c, "*OPT?"), " InternalPrint:OFF;Board 1=6Chan ;Board 2=12Chan ;Board 3=6Chan Gauge_PT1000;");
  // Board numbers as the modelled memories hold them.
  EXPECT_EQ(ask(c, "SERIal ?"), ":SERIAL   42, 101, 102, 103");
  // A calibration save writes the boards' working banks and logs a line.
  ASSERT_TRUE(c.send("ADJust:VALid 0\n"));
  EXPECT_TRUE(wait_until([&] { return file_exists(inst.root_file("/root/ficcal")); }, 15000));
  EXPECT_EQ(ask(c, "SERIal ?"), ":SERIAL   42, 101, 102, 103");
  EXPECT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
}

TEST(BoardE2E, AnInjectedCalibrationMemoryFaultIsListed) {
  Instrument inst(on_models("CARD_MODELS_EEPROM_FAULT=2"));
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_port(20000)) << inst.output();
  ASSERT_TRUE(wait_until([&] { return inst.output().find("eeprom :") != std::string::npos; }, 10000))
      << inst.output();
  EXPECT_NE(inst.output().find("eeprom :2 "), std::string::npos) << inst.output();
  EXPECT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
}
