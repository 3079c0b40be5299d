// Remote behaviours that used to fail silently, over the real program's
// port: a port another program holds, *OPC and *OPC?, PAGe ?, MEM:CONT ?,
// *TRG and OFFAUto, and strings with ";" and quotes inside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "harness.h"

using namespace xx57test;

namespace {

class RemoteFaultsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.start());
    ASSERT_TRUE(inst_.wait_serving(20000)) << inst_.output();
    ASSERT_TRUE(c_.connect(inst_.port(), 3000));
  }
  void TearDown() override {
    c_.close();
    EXPECT_EQ(inst_.stop(SIGTERM, 5000), 0) << inst_.output();
  }
  std::string ask(const std::string& q) {
    EXPECT_TRUE(c_.send(q + "\n"));
    bool ok = false;
    std::string r = c_.read_line(5000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  // Runs a command, then answers the error it left (on a line of its own:
  // after "MEM:CONT ...;" a header is read below MEM).
  std::string error_of(const std::string& command) {
    EXPECT_TRUE(c_.send(command + "\n"));
    return ask("ERRor ?");
  }
  Instrument inst_;
  TcpClient c_;
};

TEST_F(RemoteFaultsE2E, OperationComplete) {
  EXPECT_EQ(ask("*OPC?"), " 1");
  EXPECT_EQ(ask("*ESR?"), " 128");  // the power-on event only
  // Message available (16), the standard summary (32) and the request (64).
  EXPECT_EQ(ask("*ESE 1;*SRE 32;*OPC;*STB?"), " 112");
  EXPECT_EQ(ask("*ESR?"), "   1");
  EXPECT_EQ(ask("*STB?"), "  16");
}

TEST_F(RemoteFaultsE2E, PageQueryNamesThePageShown) {
  const char* const pages[][2] = {
      {"CHAN", ":PAGE CHAN"},      {"TRigger", ":PAGE TRigger"}, {"CHart", ":PAGE CHart"},
      {"SETUP", ":PAGE SETUP"},    {"SCOpe", ":PAGE SCOpe"},     {"CHAN", ":PAGE CHAN"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p[0]);
    EXPECT_EQ(error_of(std::string("PAGe ") + p[0]), ":ERROR  0");
    EXPECT_EQ(ask("PAGe ?"), p[1]);
  }
}

TEST_F(RemoteFaultsE2E, MemoryEndActionsReadBack) {
  const char* const choix[] = {"PLot,File", "NOPlot,File", "PLot,NOFile", "NOPlot,NOFile"};
  for (const char* c : choix) {
    SCOPED_TRACE(c);
    EXPECT_EQ(error_of(std::string("MEM:CONT ") + c), ":ERROR  0");
    EXPECT_EQ(ask("MEM:CONT ?"), std::string(":MEM:CONT ") + c);
  }
}

// *TRG triggers an acquisition that waits for its trigger, and is refused
// when nothing waits.
TEST_F(RemoteFaultsE2E, TriggerCommand) {
  EXPECT_EQ(error_of("*TRG"), ":ERROR  3");
  ASSERT_EQ(error_of("MODe MEMory"), ":ERROR  0");
  ASSERT_EQ(error_of("POSTrig 20,OFF"), ":ERROR  0");
  // Started by hand: it waits for its trigger until *TRG comes (the default
  // start may go on by itself before the command is read).
  ASSERT_EQ(error_of("START:MANual"), ":ERROR  0");
  ASSERT_EQ(error_of("RECord ON"), ":ERROR  0");
  ASSERT_TRUE(wait_until([&] { return ask("RECord ?") == ":RECORD WAIT TRIGGER"; }, 10000));
  EXPECT_EQ(error_of("*TRG"), ":ERROR  0");
  EXPECT_TRUE(wait_until([&] { return ask("RECord ?") != ":RECORD WAIT TRIGGER"; }, 10000));
  EXPECT_EQ(ask("RECord ?"), ":RECORD WAIT END");
  EXPECT_EQ(error_of("RECord OFF"), ":ERROR  0");
  ASSERT_TRUE(wait_until([&] { return ask("RECord ?") == ":RECORD OFF"; }, 10000));
  EXPECT_EQ(error_of("*TRG"), ":ERROR  3");
}

// The input path has no automatic offset: ON is refused, OFF stands.
TEST_F(RemoteFaultsE2E, AutomaticOffset) {
  EXPECT_EQ(error_of("CHannel 1;OFFAUto ON"), ":ERROR  3");
  EXPECT_EQ(ask("OFFAUto ?"), ":OFFAUTO OFF");
  EXPECT_EQ(error_of("OFFAUto OFF"), ":ERROR  0");
  EXPECT_EQ(ask("OFFAUto ?"), ":OFFAUTO OFF");
}

// Strings with ";" and quotes inside, sent in one write and split across
// writes, and read back as string data.
TEST_F(RemoteFaultsE2E, SeparatorsAndQuotesInsideNames) {
  const char* const cas[][2] = {
      {"'a;b'", "'a;b'"},
      {"\"a;b\"", "'a;b'"},
      {"'it''s'", "'it''s'"},
      {"\"it's\"", "'it''s'"},
      {"'it''s;ok'", "'it''s;ok'"},
      {"'x\";y'", "'x\";y'"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(error_of(std::string("CHannel 1;NAMe ") + c[0]), ":ERROR  0");
    EXPECT_EQ(ask("CHannel 1;NAMe ?"), std::string(":NAME ") + c[1]);
    // The reply's string, sent back, names the channel the same.
    EXPECT_EQ(error_of(std::string("CHannel 2;NAMe ") + c[1]), ":ERROR  0");
    EXPECT_EQ(ask("CHannel 2;NAMe ?"), std::string(":NAME ") + c[1]);
  }
  // A message cut inside its string by the network.
  ASSERT_TRUE(c_.send("CHannel 3;NAMe 'left;"));
  usleep(100000);  // two segments (the result is the same if they merge)
  ASSERT_TRUE(c_.send("right';NAMe ?\n"));
  EXPECT_EQ(c_.read_line(5000), ":NAME 'left;right'");
}

// A second instance whose port is held by another program says so on its
// error output and on its start page, and runs on.
TEST(RemotePortE2E, PortInUseIsSaid) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = 0;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 1), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int port = ntohs(a.sin_port);

  InstrumentOptions o;
  o.with_port = false;
  o.option_text = "PORT=" + std::to_string(port) + "\n";
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  const std::string p = std::to_string(port);
  EXPECT_TRUE(wait_until(
      [&] { return inst.output().find("TCPIP port " + p + " in use") != std::string::npos; }, 20000))
      << inst.output();
  const std::string out = inst.output();
  EXPECT_NE(out.find("xx57: remote port " + p + ": "), std::string::npos) << out;
  EXPECT_NE(out.find("xx57: start page: "), std::string::npos) << out;
  EXPECT_TRUE(inst.running());
  EXPECT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
  close(s);
}

}  // namespace
