// The remote-control thread and the background loop running together in
// process (the ThreadSanitizer build runs these): the rings, the reply
// hand-over, the wake-ups and the status registers set from other threads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "config/varconf.h"
#include "core/bouclefond.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"
#include "remote/tcpip.h"

namespace {

class RemoteThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    remote_reset_all();
    FinProgramme.store(0);
    MaSocket.store(0);
    net_ = std::thread([] { BOUCLE_TCPIP(); });
    loop_ = std::thread([this] {
      while (!stop_.load()) BOUCLE();
    });
    for (int i = 0; i < 1000 && remote_listen_port() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(remote_listen_port(), 0);
  }
  void TearDown() override {
    stop_.store(true);
    FinProgramme.store(1);
    FIN_TCPIP();
    loop_.join();
    net_.join();
    FinProgramme.store(0);
    remote_reset_all();
  }

  static int connect_client() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(remote_listen_port());
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  static bool send_all(int fd, const std::string& s) {
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // Reads until `n` bytes came (or the time is up / the peer closed).
  static std::string read_n(int fd, size_t n, int timeout_ms = 5000) {
    std::string out;
    char buf[65536];
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < n) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) != 1) break;
      ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }

  std::thread net_, loop_;
  std::atomic<bool> stop_{false};
};

TEST_F(RemoteThreads, PipelinedQueriesAnsweredInOrder) {
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  std::string burst, expect;
  for (int i = 0; i < 1000; ++i) {
    int v = i % 256;
    burst += "*ESE " + std::to_string(v) + ";*ESE?\n";
    char e[8];
    std::snprintf(e, sizeof e, " %3d\n", v);
    expect += e;
  }
  ASSERT_TRUE(send_all(fd, burst));
  EXPECT_EQ(read_n(fd, expect.size()), expect);
  close(fd);
}

TEST_F(RemoteThreads, BinaryFramesBetweenTextReplies) {
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "*TST?\nREADSETup?\n*TST?\nREADSETup?\n*TST?\n"));
  // Each frame comes after the LF of its reply.
  constexpr size_t kBin = 1 + 6906;
  std::string got = read_n(fd, 3 * 3 + 2 * kBin);
  ASSERT_EQ(got.size(), 3 * 3 + 2 * kBin);
  EXPECT_EQ(got.substr(0, 3), " 0\n");
  EXPECT_EQ(got[3], '\n');
  EXPECT_EQ(static_cast<uint8_t>(got[4]) | static_cast<uint8_t>(got[5]) << 8, 6906);
  EXPECT_EQ(got.substr(3 + kBin, 3), " 0\n");
  EXPECT_EQ(got[6 + kBin], '\n');
  EXPECT_EQ(got.substr(6 + 2 * kBin, 3), " 0\n");
  close(fd);
}

// Block replies queued two deep while the remote thread sends the one
// before, with text replies between them, to a client that reads in small
// pieces: the parser fills one block buffer while the thread reads the
// other, and every reply arrives whole and in order.
TEST_F(RemoteThreads, QueuedBlocksAndTextRepliesInOrder) {
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  constexpr int kGroupes = 150;
  std::string burst, expect;
  for (int i = 0; i < kGroupes; ++i) {
    const int v = i % 256;
    burst += "READSETup?\n*ESE " + std::to_string(v) + ";*ESE?\nREADSETup?\n";
    char e[8];
    std::snprintf(e, sizeof e, " %3d\n", v);
    expect += e;
  }
  ASSERT_TRUE(send_all(fd, burst));
  constexpr size_t kBin = 1 + 6906;
  const size_t total = size_t(kGroupes) * (2 * kBin + 5);
  std::string got;
  for (size_t morceau = 1; got.size() < total; morceau = morceau * 7 % 9973 + 1) {
    const std::string r = read_n(fd, std::min(morceau, total - got.size()));
    if (r.empty()) break;
    got += r;
  }
  ASSERT_EQ(got.size(), total);
  std::string frame;
  for (int i = 0; i < kGroupes; ++i) {
    const size_t g = size_t(i) * (2 * kBin + 5);
    for (const size_t b : {g, g + kBin + 5}) {
      ASSERT_EQ(got[b], '\n') << "group " << i;
      const std::string f = got.substr(b + 1, kBin - 1);
      if (frame.empty()) frame = f;
      ASSERT_EQ(f, frame) << "group " << i;
    }
    ASSERT_EQ(got.substr(g + kBin, 5), expect.substr(size_t(i) * 5, 5)) << "group " << i;
  }
  EXPECT_EQ(static_cast<uint8_t>(frame[0]) | static_cast<uint8_t>(frame[1]) << 8, 6906);
  close(fd);
}

// A client that half-closes after its queries still gets every reply, then
// the instrument closes the connection; the last message may end with the
// stream instead of a terminator.
TEST_F(RemoteThreads, HalfClosedClientGetsItsRepliesThenTheClose) {
  struct Case {
    const char* name;
    std::string sent;
    std::string expect;
  } cases[] = {
      {"one query", "*TST?\n", " 0\n"},
      {"pipelined, last without terminator", "*ESE 4;*ESE?\n*TST?\n*ESE?", "   4\n 0\n   4\n"},
      {"binary reply", "READSETup?\n*TST?\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect_client();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, c.sent));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    std::string got = read_n(fd, 1 << 20, 5000);  // until the instrument closes
    if (c.expect.empty()) {
      ASSERT_EQ(got.size(), 1 + 6906 + 3u);
      EXPECT_EQ(got[0], '\n');
      EXPECT_EQ(got.substr(1 + 6906), " 0\n");
    } else {
      EXPECT_EQ(got, c.expect);
    }
    // The connection is closed: a read sees the end at once.
    char b;
    EXPECT_EQ(recv(fd, &b, 1, MSG_DONTWAIT), 0);
    close(fd);
  }
}

TEST_F(RemoteThreads, RegistersSetFromOtherThreads) {
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "SRQ_ENABLE 511;*SRE 1;*OPC?\n"));
  ASSERT_EQ(read_n(fd, 3), " 1\n");
  std::atomic<bool> go{true};
  std::thread a([&] {
    while (go.load()) SET_SRQ_ALARM(64);
  });
  std::thread b([&] {
    while (go.load()) SET_SRQ_STD(4);
  });
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "SRQ_TYPE ?\n";
  ASSERT_TRUE(send_all(fd, burst));
  std::string got = read_n(fd, 200 * 16);
  go.store(false);
  a.join();
  b.join();
  EXPECT_EQ(got.size(), 200 * 16u);
  // Whatever interleaving: bit 6 means exactly "an enabled bit is set".
  uint8_t stb = RegEtatSTB.load();
  EXPECT_EQ((stb & 64) != 0, (stb & RegValidSRQ.load() & ~64) != 0);
  close(fd);
}

TEST_F(RemoteThreads, ReconnectAfterClientVanishes) {
  for (int round = 0; round < 5; ++round) {
    int fd = connect_client();
    ASSERT_GE(fd, 0);
    std::string burst;
    for (int i = 0; i < 20; ++i) burst += "READSETup?\n";
    ASSERT_TRUE(send_all(fd, burst));
    read_n(fd, 500);
    close(fd);
  }
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "*TST?\n"));
  EXPECT_EQ(read_n(fd, 3), " 0\n");
  close(fd);
}

// An upload whose frame stalls: at the end of its window (stepped here: no
// tick runs) the partial frame is dropped with error 15, and what the client
// sends just after, while the background loop may not have seen the end yet,
// is parsed as messages on the same connection.
TEST_F(RemoteThreads, StalledUploadEndsWithItsWindow) {
  int fd = connect_client();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "*TST?\n"));
  ASSERT_EQ(read_n(fd, 3), " 0\n");
  std::string head(6, '\0');
  head[0] = char(6906 & 0xFF);
  head[1] = char(6906 >> 8);
  ASSERT_TRUE(send_all(fd, "SENDSETup\n" + head + std::string(100, 'x')));
  // The upload is pending and its first bytes are in the ring.
  bool pending = false;
  for (int i = 0; i < 5000 && !pending; ++i) {
    pending = TypeRecevoir.load() == 1 &&
              (pEcrBufRecep.load() + kTailleBufRecep - pLecBufRecep.load()) % kTailleBufRecep == 106;
    if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(pending);
  AttenteTCPIP.store(0);  // the 5 s are over
  ASSERT_TRUE(send_all(fd, "ERRor ?\n*TST?\n"));
  EXPECT_EQ(read_n(fd, 14), ":ERROR 15\n 0\n");
  EXPECT_EQ(TypeRecevoir.load(), 0);
  EXPECT_EQ(Remote.load(), 1);
  close(fd);
}

}  // namespace
