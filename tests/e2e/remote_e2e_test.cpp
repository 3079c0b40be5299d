// The remote-control port of the real program: pipelining, successive and
// replacing clients, clients that vanish or read slowly, setup transfer,
// the test log and the network-to-GPIB adapter mode.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "harness.h"

using namespace xx57test;

namespace {

constexpr size_t kSetup = 6900;

class RemoteE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.start());
    ASSERT_TRUE(inst_.wait_for_port(15000)) << inst_.output();
  }
  void TearDown() override { EXPECT_EQ(inst_.stop(SIGTERM, 5000), 0) << inst_.output(); }

  bool connect(TcpClient& c) { return c.connect(inst_.port(), 3000); }
  // One query, one line.
  std::string ask(TcpClient& c, const std::string& q) {
    EXPECT_TRUE(c.send(q + "\n"));
    bool ok = false;
    std::string r = c.read_line(3000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  Instrument inst_;
};

// Checks one generic binary frame; returns its payload.
std::string check_frame(const std::string& f) {
  EXPECT_GE(f.size(), 6u);
  if (f.size() < 6) return "";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f.data());
  uint32_t len = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  EXPECT_EQ(len, f.size());
  uint16_t sum = 0;
  for (size_t i = 6; i < f.size(); ++i) sum = uint16_t(sum + p[i]);
  EXPECT_EQ(uint16_t(p[4] | p[5] << 8), sum);
  return f.substr(6);
}

// A binary reply: the LF that ends the reply's text, then the frame.
constexpr size_t kReplyOfSetup = 1 + 6900 + 6;
std::string check_reply(const std::string& r) {
  EXPECT_FALSE(r.empty());
  if (r.empty()) return "";
  EXPECT_EQ(r[0], '\n');
  return check_frame(r.substr(1));
}

std::string frame_of(const std::string& payload, int sum_delta = 0) {
  std::string f(6, '\0');
  uint32_t len = uint32_t(payload.size() + 6);
  uint16_t sum = 0;
  for (unsigned char b : payload) sum = uint16_t(sum + b);
  sum = uint16_t(sum + sum_delta);
  for (int i = 0; i < 4; ++i) f[i] = char(len >> (8 * i) & 0xFF);
  f[4] = char(sum & 0xFF);
  f[5] = char(sum >> 8);
  return f + payload;
}

TEST_F(RemoteE2E, IdentificationAndStatus) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  std::string idn = ask(c, "*IDN?");
  EXPECT_EQ(idn.rfind(" Chart title 3.3", 0), 0u) << idn;
  EXPECT_NE(idn.find(" (N:"), std::string::npos) << idn;
  EXPECT_EQ(ask(c, "*STB?"), "  16");
  std::string opt = ask(c, "*OPT?");
  EXPECT_EQ(opt.rfind(" InternalPrint:OFF;Board 1=", 0), 0u) << opt;
  EXPECT_EQ(ask(c, "*ESE 32;*SRE 32;BOGUS;*STB?"), " 112");
  EXPECT_EQ(ask(c, "*ESR?"), " 160");  // the power-on event too
  EXPECT_EQ(ask(c, "ERRor ?"), ":ERROR  0");
  EXPECT_EQ(ask(c, "BOGUS;ERRor ?"), ":ERROR  1");
}

TEST_F(RemoteE2E, ThousandPipelinedQueriesInOneWrite) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "*PRE " + std::to_string(i) + ";*PRE?\n";
  ASSERT_TRUE(c.send(burst));
  for (int i = 0; i < 1000; ++i) {
    bool ok = false;
    std::string line = c.read_line(5000, &ok);
    ASSERT_TRUE(ok) << "reply " << i;
    char expect[16];
    std::snprintf(expect, sizeof expect, " %5d", i);
    ASSERT_EQ(line, expect) << "reply " << i;
  }
}

TEST_F(RemoteE2E, TwoClientsOneAfterTheOther) {
  {
    TcpClient a;
    ASSERT_TRUE(connect(a));
    EXPECT_EQ(ask(a, "*SRE 4;*SRE?"), "   4");
    a.close();
  }
  TcpClient b;
  ASSERT_TRUE(connect(b));
  EXPECT_EQ(ask(b, "*SRE?"), "   4");
  EXPECT_EQ(ask(b, "*TST?"), " 0");
}

TEST_F(RemoteE2E, NewClientReplacesTheOld) {
  TcpClient a;
  ASSERT_TRUE(connect(a));
  EXPECT_EQ(ask(a, "*TST?"), " 0");
  TcpClient b;
  ASSERT_TRUE(connect(b));
  EXPECT_EQ(ask(b, "*TST?"), " 0");
  // The old connection was closed by the instrument.
  bool ok = true;
  a.send("*TST?\n");
  std::string r = a.read_line(1000, &ok);
  EXPECT_FALSE(ok) << r;
}

TEST_F(RemoteE2E, ClientVanishesMidReply) {
  {
    TcpClient a;
    ASSERT_TRUE(connect(a));
    std::string burst;
    for (int i = 0; i < 30; ++i) burst += "READSETup?\n";
    ASSERT_TRUE(a.send(burst));
    std::string part = a.read_exact(1000, 3000);
    EXPECT_EQ(part.size(), 1000u);
    a.close();
  }
  TcpClient b;
  ASSERT_TRUE(connect(b));
  EXPECT_EQ(ask(b, "*TST?"), " 0");
  ASSERT_TRUE(b.send("READSETup?\n"));
  std::string f = b.read_exact(kReplyOfSetup, 3000);
  ASSERT_EQ(f.size(), kReplyOfSetup);
  check_reply(f);
  EXPECT_EQ(ask(b, "*TST?"), " 0");
}

TEST_F(RemoteE2E, SlowReaderOfLongBinaryReplies) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  const int frames = 40;
  std::string burst;
  for (int i = 0; i < frames; ++i) burst += "READSETup?\n";
  burst += "*TST?\n";
  ASSERT_TRUE(c.send(burst));
  std::string all;
  while (all.size() < frames * kReplyOfSetup) {
    std::string chunk = c.read_exact(4096, 3000);
    ASSERT_FALSE(chunk.empty()) << "after " << all.size() << " bytes";
    all += chunk;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string first;
  for (int i = 0; i < frames; ++i) {
    std::string payload = check_reply(all.substr(size_t(i) * kReplyOfSetup, kReplyOfSetup));
    if (i == 0) first = payload;
    else ASSERT_EQ(payload, first) << "frame " << i;
  }
  std::string rest = all.substr(frames * kReplyOfSetup);
  bool ok = false;
  std::string line = rest.empty() ? c.read_line(3000, &ok) : rest;
  if (!rest.empty()) {
    line = rest;
    if (line.find('\n') == std::string::npos) line += c.read_line(3000, &ok) + "\n";
    line = line.substr(0, line.find('\n'));
  }
  EXPECT_EQ(line, " 0");
}

// Block replies (the setup frame, the screen history of about 38 kB) and
// text replies pipelined in one write, with a client that reads nothing at
// first: the program fills the socket, sends in pieces, and every reply
// still comes back whole and in the order of the queries.
TEST_F(RemoteE2E, PipelinedBlockAndTextRepliesKeepTheirOrder) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  const std::string idn = ask(c, "*IDN?");
  ASSERT_FALSE(idn.empty());
  const int groups = 30;
  std::string burst;
  for (int i = 0; i < groups; ++i) burst += "READSETup?\n*TST?\nREADCyclique?\n*IDN?\n";
  ASSERT_TRUE(c.send(burst));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A reply as the stream carries it: LF, then a frame whose length is in
  // its head; or a line.
  auto frame = [&]() -> std::string {
    if (c.read_exact(1, 5000) != "\n") return "";
    const std::string h = c.read_exact(6, 5000);
    if (h.size() != 6) return "";
    const uint8_t* p = reinterpret_cast<const uint8_t*>(h.data());
    const uint32_t len = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    if (len < 6 || len > 100000) return "";
    return h + c.read_exact(len - 6, 5000);
  };
  auto line = [&] {
    bool ok = false;
    return c.read_line(5000, &ok);
  };
  std::string setup;
  for (int i = 0; i < groups; ++i) {
    const std::string s = frame();
    ASSERT_EQ(s.size(), kSetup + 6) << "group " << i;
    if (i == 0) setup = check_frame(s);
    else ASSERT_EQ(check_frame(s), setup) << "group " << i;
    ASSERT_EQ(line(), " 0") << "group " << i;
    const std::string h = frame();
    ASSERT_GE(h.size(), 12u + 2000) << "group " << i;
    check_frame(h);
    ASSERT_EQ(line(), idn) << "group " << i;
  }
  EXPECT_EQ(ask(c, "ERRor ?"), ":ERROR  0");
}

TEST_F(RemoteE2E, SetupRoundTrip) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  ASSERT_TRUE(c.send("READSETup?\n"));
  std::string setup = check_reply(c.read_exact(kReplyOfSetup, 3000));
  ASSERT_EQ(setup.size(), kSetup);
  // The decimation of records on output, a field the remote language sets.
  setup[3851] = 6;
  ASSERT_TRUE(c.send("SENDSETup\n" + frame_of(setup)));
  EXPECT_EQ(ask(c, "ERRor ?"), ":ERROR  0");
  EXPECT_EQ(ask(c, "OUTSample ?"), ":OUTSAMPLE   100");
  // A bad sum changes nothing.
  setup[3851] = 2;
  ASSERT_TRUE(c.send("SENDSETup\n" + frame_of(setup, 1)));
  EXPECT_EQ(ask(c, "ERRor ?"), ":ERROR 15");
  EXPECT_EQ(ask(c, "OUTSample ?"), ":OUTSAMPLE   100");
}

// A client that announces an upload and stalls: once the 5 s window is over
// the partial frame is dropped with error 15 and the same connection is
// served again, whether or not more bytes came meanwhile, and what it sends
// after the window is parsed as messages (the late rest of a frame too).
TEST_F(RemoteE2E, StalledUploadIsAbandonedAfterItsWindow) {
  auto head = [](uint32_t len) {
    std::string h(6, '\0');
    for (int i = 0; i < 4; ++i) h[size_t(i)] = char(len >> (8 * i) & 0xFF);
    return h;
  };
  struct Case {
    const char* name;
    std::string sent;  // what follows "SENDSETup\n" within the window
  } cases[] = {
      {"setup frame head, then nothing", head(6906)},
      {"length that cannot be a frame", head(0xFFFFFFFFu) + "*IDN?\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TcpClient c;
    ASSERT_TRUE(connect(c));
    EXPECT_EQ(ask(c, "*TST?"), " 0");
    ASSERT_TRUE(c.send("SENDSETup\n" + k.sent));
    // Past the window (1000 ticks of 5 ms), with no byte sent meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    EXPECT_EQ(ask(c, "ERRor ?"), ":ERROR 15");
    EXPECT_EQ(ask(c, "*IDN?").substr(0, 12), " Chart title");
    // More bytes: empty messages and the late rest of a frame, then a query.
    ASSERT_TRUE(c.send(std::string(7000, '\n') + std::string(40, 'y') + "\n*IDN?\n"));
    EXPECT_EQ(c.read_line(3000).substr(0, 12), " Chart title");
    EXPECT_EQ(ask(c, "*TST?"), " 0");
  }
}

TEST_F(RemoteE2E, LocalStateStopsReading) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  // Sent together: *LOC, then a channel command (ignored while local), then
  // a query of a common command (still answered: it was already received).
  ASSERT_TRUE(c.send("*LOC;CHannel 3;*TST?\n"));
  EXPECT_EQ(c.read_line(3000), " 0");
  ASSERT_TRUE(c.send("*TST?\n"));
  bool ok = true;
  c.read_line(500, &ok);
  EXPECT_FALSE(ok);
}

std::string find_log(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.rfind("REMOTE", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".txt") found = dir + "/" + n;
  }
  closedir(d);
  return found;
}

TEST_F(RemoteE2E, TestLogRecordsTheTraffic) {
  TcpClient c;
  ASSERT_TRUE(connect(c));
  // The reply to *OPC? shows that the log is open before *TST? is sent.
  EXPECT_EQ(ask(c, "MODe TCPTEST;*OPC?"), " 1");
  EXPECT_EQ(ask(c, "*TST?"), " 0");
  ASSERT_TRUE(c.send("*LOC\n"));
  std::string path;
  ASSERT_TRUE(wait_until(
      [&] {
        path = find_log(inst_.root_file("/var/ftp/HD"));
        return !path.empty() && read_file(path).find("Process *LOC") != std::string::npos;
      },
      5000));
  std::string log = read_file(path);
  SCOPED_TRACE(log);
  EXPECT_NE(log.find("*TST?\n\r\n"), std::string::npos) << log;  // received chunk
  EXPECT_NE(log.find(" 0\n\r\n"), std::string::npos) << log;     // sent piece
  EXPECT_NE(log.find("Process *TST?"), std::string::npos) << log;
}

// A stand-in for the network-to-GPIB adapter: listens where the instrument
// connects to (port 1234 on the given address).
TEST(RemoteAdapterE2E, ClientOfTheAdapter) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1234);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    GTEST_SKIP() << "port 1234 is busy on this machine";
  }
  ASSERT_EQ(listen(s, 1), 0);
  InstrumentOptions o;
  o.option_text = "PROLOGIX=127.0.0.1\n";
  o.with_port = false;
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  pollfd p{s, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 15000), 1) << inst.output();
  int c = accept(s, nullptr, nullptr);
  ASSERT_GE(c, 0);
  const char q[] = "*IDN?\n*TST?\n";
  ASSERT_EQ(write(c, q, sizeof q - 1), ssize_t(sizeof q - 1));
  std::string got;
  char buf[512];
  for (int i = 0; i < 100 && std::count(got.begin(), got.end(), '\n') < 2; ++i) {
    pollfd pc{c, POLLIN, 0};
    if (poll(&pc, 1, 100) == 1) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
  }
  EXPECT_EQ(got.rfind(" Chart title 3.3", 0), 0u) << got;
  EXPECT_NE(got.find("PROLOGIX=127.0.0.1"), std::string::npos) << got;
  EXPECT_NE(got.find("\n 0\n"), std::string::npos) << got;
  close(c);
  close(s);
  EXPECT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
}

}  // namespace
