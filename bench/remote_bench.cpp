// Remote control: parsing and answering in process, and the round trip and
// pipelined throughput over loopback with the real transport thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/varconf.h"
#include "core/bouclefond.h"
#include "core/depart.h"
#include "remote/itf_pars.h"
#include "remote/tcpip.h"

namespace {

uint8_t g_out[1 << 17];

void BM_ParseMessage(benchmark::State& state) {
  remote_reset_all();
  cfb::TypeInterface.set(2);
  Remote.store(1);
  static const char* const kLines[] = {"*IDN?\n", "RANGE ?\n", "TRIG:COM OR;COM:DELTA 10,SEC\n"};
  int64_t messages = 0;
  for (auto _ : state) {
    for (const char* l : kLines) {
      remote_recep_push(reinterpret_cast<const uint8_t*>(l), std::strlen(l));
      while (NbMessageInterf.load(std::memory_order_relaxed) > 0) {
        TRAIT_MESSAGE_INTERF();
        ++messages;
      }
      benchmark::DoNotOptimize(remote_take_output(g_out, sizeof g_out));
    }
  }
  state.SetItemsProcessed(messages);
  state.counters["s_per_message"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  remote_reset_all();
}
BENCHMARK(BM_ParseMessage)->Unit(benchmark::kNanosecond);

// The transport thread and a background loop running in process, with a
// client on loopback.
class LoopbackInstrument {
 public:
  LoopbackInstrument() {
    remote_reset_all();
    FinProgramme.store(0);
    MaSocket.store(0);  // any free port
    net_ = std::thread([] { BOUCLE_TCPIP(); });
    loop_ = std::thread([this] {
      while (!stop_.load()) BOUCLE();
    });
    for (int i = 0; i < 500 && remote_listen_port() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(remote_listen_port());
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // Wait for the remote state.
    ok_ = ok_ && roundtrip("*TST?\n", 1);
  }
  ~LoopbackInstrument() {
    close(fd_);
    stop_.store(true);
    FinProgramme.store(1);
    FIN_TCPIP();
    loop_.join();
    net_.join();
    FinProgramme.store(0);
    remote_reset_all();
  }
  bool ok() const { return ok_; }
  // Sends `q` and waits for `lines` reply lines.
  bool roundtrip(const std::string& q, int lines) {
    if (send(fd_, q.data(), q.size(), 0) != static_cast<ssize_t>(q.size())) return false;
    int seen = 0;
    while (seen < lines) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) return false;
      ssize_t n = recv(fd_, buf_, sizeof buf_, 0);
      if (n <= 0) return false;
      seen += static_cast<int>(std::count(buf_, buf_ + n, '\n'));
    }
    return true;
  }

 private:
  std::thread net_, loop_;
  std::atomic<bool> stop_{false};
  int fd_ = -1;
  bool ok_ = false;
  char buf_[1 << 16];
};

void BM_RoundTripSTB(benchmark::State& state) {
  LoopbackInstrument inst;
  if (!inst.ok()) {
    state.SkipWithError("no loopback instrument");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!inst.roundtrip("*STB?\n", 1)) {
      state.SkipWithError("no reply");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (!us.empty()) {
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
  }
}
BENCHMARK(BM_RoundTripSTB)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PipelinedThroughput(benchmark::State& state) {
  LoopbackInstrument inst;
  if (!inst.ok()) {
    state.SkipWithError("no loopback instrument");
    return;
  }
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "*STB?\n";
  for (auto _ : state) {
    if (!inst.roundtrip(burst, 1000)) {
      state.SkipWithError("replies missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["messages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelinedThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
