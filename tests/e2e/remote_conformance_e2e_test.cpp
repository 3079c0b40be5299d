// The channel replies a client depends on, byte for byte over TCP from the
// real program: refused per-input queries still answer (with zeros), letter
// names follow the boards, function channels can be switched on, RDC? gives
// the displayed values.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "harness.h"

using namespace xx57test;

namespace {

class RemoteConformanceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.start());
    ASSERT_TRUE(inst_.wait_for_port(15000)) << inst_.output();
    ASSERT_TRUE(c_.connect(inst_.port(), 3000));
  }
  void TearDown() override {
    c_.close();
    EXPECT_EQ(inst_.stop(SIGTERM, 5000), 0) << inst_.output();
  }
  // Sends one line and returns exactly the bytes of one reply line (LF
  // included), checking that nothing else follows it.
  std::string exchange(const std::string& line) {
    EXPECT_TRUE(c_.send(line + "\n"));
    std::string out;
    for (int i = 0; i < 2000; ++i) {
      std::string b = c_.read_exact(1, 5000);
      if (b.empty()) break;
      out += b;
      if (b == "\n") break;
    }
    return out;
  }
  int error() {
    const std::string r = exchange("ERRor ?");
    EXPECT_EQ(r.rfind(":ERROR ", 0), 0u) << r;
    return std::atoi(r.c_str() + 7);
  }
  Instrument inst_;
  TcpClient c_;
};

struct Case {
  const char* setup;  // a command line sent first ("" for none)
  const char* query;
  const char* reply;  // every byte, LF included
  int error;
};

const Case kCases[] = {
    {"CHannel FA", "FILter ?", ":FILTER WOUT\n", 3},
    {"CHannel FA", "UNIT ?", ":UNIT CEL\n", 3},
    {"CHannel FA", "FUNCMATH ?", ":FUNCMATH NONe\n", 3},
    {"CHannel FA", "TYPe?", ":TYPE:VOLTAGE DC\n", 3},
    {"CHA A7", "CHannel ?", ":CHANNEL B1;B 1,", 0},  // the rest is the channel's name and unit
    {"FUNCtion ON", "FUNCtion ?", ":FUNCTION ON\n", 0},
};

TEST_F(RemoteConformanceE2E, RepliesAndErrorsOverTcp) {
  for (const Case& x : kCases) {
    if (*x.setup) {
      ASSERT_TRUE(c_.send(std::string(x.setup) + "\n"));
      EXPECT_EQ(error(), 0) << x.setup;
    }
    const std::string r = exchange(x.query);
    const std::string want = x.reply;
    if (want.back() == '\n') EXPECT_EQ(r, want) << x.setup << " / " << x.query;
    else EXPECT_EQ(r.rfind(want, 0), 0u) << r;
    EXPECT_EQ(error(), x.error) << x.setup << " / " << x.query;
  }
  // Nothing was left behind: the next query gets its own reply.
  EXPECT_EQ(exchange("FUNCtion ?"), ":FUNCTION ON\n");
}

TEST_F(RemoteConformanceE2E, FunctionChannelIsShownWithItsValue) {
  // FA = input 14 + input 14, defined while the functions are off.
  ASSERT_TRUE(c_.send("CHannel FA;FUNCXY 14,PLUS,14\n"));
  EXPECT_EQ(error(), 0);
  ASSERT_TRUE(c_.send("FUNCtion ON;VALid FA,ON\n"));
  EXPECT_EQ(error(), 0);
  const std::string valid = exchange("VALid ?");
  EXPECT_NE(valid.find("FA,"), std::string::npos) << valid;
  const std::string rdc = exchange("RDC?");
  const size_t p = rdc.find(",FA:");
  ASSERT_NE(p, std::string::npos) << rdc;
  // A value text: digits with a decimal point, then a unit.
  const std::string v = rdc.substr(p + 4, rdc.find(',', p + 4) - p - 4);
  EXPECT_NE(v.find('.'), std::string::npos) << v;
  EXPECT_NE(v.find(' '), std::string::npos) << v;
  EXPECT_NE(v[0], '=');
  EXPECT_NE(v[0], ' ');
}

// Strings in replies are IEEE 488.2 string data (an inner quote doubled) and
// read back as the same string; a record name with control bytes is refused
// and changes nothing; an entry without arguments refuses trailing text and
// does nothing (no reply for a query).
TEST_F(RemoteConformanceE2E, QuotedRepliesNamesAndTrailingText) {
  struct Chaine {
    const char* set;
    const char* query;
    const char* reply;
    const char* again;  // the reply's text sent back as the argument
  } chaines[] = {
      {"FILE:NAMe BINary,\"a_b'c\"", "FILE:NAMe ?", ":FILE:NAME BINary,'a_b''c_______'\n",
       "FILE:NAMe BINary,'a_b''c_______'"},
      {"CHA 1;NAMe \"It's 'hot'\"", "CHA 1;NAMe ?", ":NAME 'It''s ''hot'''\n", "CHA 1;NAMe 'It''s ''hot'''"},
  };
  for (const Chaine& x : chaines) {
    ASSERT_TRUE(c_.send(std::string(x.set) + "\n"));
    EXPECT_EQ(error(), 0) << x.set;
    EXPECT_EQ(exchange(x.query), x.reply);
    ASSERT_TRUE(c_.send(std::string(x.again) + "\n"));
    EXPECT_EQ(error(), 0) << x.again;
    EXPECT_EQ(exchange(x.query), x.reply);
  }

  ASSERT_TRUE(c_.send("FILE:NAMe TEXte,'x\x01\x1b[2J\x7f'\n"));
  EXPECT_EQ(error(), 3);
  EXPECT_EQ(exchange("FILE:NAMe ?"), ":FILE:NAME BINary,'a_b''c_______'\n");

  // Nothing has read the event register yet: it holds the power-on event
  // (128), which "*CLS 7" does not clear; its error adds a command error (32).
  for (const char* m : {"*CLS 7", "CAPtion 1,2,3", "RDC? junk", "*IDN? x"}) {
    ASSERT_TRUE(c_.send(std::string(m) + "\n"));
    EXPECT_EQ(error(), 6) << m;  // the first line back is the error's: no reply came
  }
  EXPECT_EQ(exchange("*ESR?"), " 160\n");
  ASSERT_TRUE(c_.send("BOGUS\n*CLS\n"));
  EXPECT_EQ(error(), 0);
  EXPECT_EQ(exchange("*ESR?"), "   0\n");
}

}  // namespace
