// Remote control: parsing and answering in process; then the round trip and
// the pipelined rate over TCP against the real program (the xx57 binary in a
// private root, its remote thread and background loop as it runs them),
// without a screen (no DISPLAY) and with one (a private Xvfb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/varconf.h"
#include "core/depart.h"
#include "harness.h"
#include "remote/itf_pars.h"
#include "tools/remote_timing.h"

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

// The real program, started as the run command starts it, with or without
// a screen.
class RunningInstrument {
 public:
  explicit RunningInstrument(bool screen) {
    xx57test::InstrumentOptions o;
    if (screen) {
      xvfb_ = std::make_unique<xx57test::Xvfb>();
      if (!xvfb_->start()) return;
      o.display = xvfb_->display();
    }
    inst_ = std::make_unique<xx57test::Instrument>(o);
    if (!inst_->start() || !inst_->wait_for_port(20000)) return;
    // The first reply also waits for the remote state.
    ok_ = client_.connect(inst_->port()) && client_.exchange("*TST?\n", 1);
  }
  ~RunningInstrument() {
    client_.close();
    if (inst_) inst_->stop();
  }
  bool ok() const { return ok_; }
  remote_timing::Client& client() { return client_; }

 private:
  std::unique_ptr<xx57test::Xvfb> xvfb_;
  std::unique_ptr<xx57test::Instrument> inst_;
  remote_timing::Client client_;
  bool ok_ = false;
};

// One "*STB?" and its reply; reports the median and 99th percentile.
void BM_RoundTripSTB(benchmark::State& state) {
  RunningInstrument inst(state.range(0) != 0);
  if (!inst.ok()) {
    state.SkipWithError("the program did not start or answer");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const double t0 = remote_timing::now_us();
    if (!inst.client().exchange("*STB?\n", 1)) {
      state.SkipWithError("no reply");
      break;
    }
    us.push_back(remote_timing::now_us() - t0);
  }
  if (!us.empty()) {
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
  }
}
BENCHMARK(BM_RoundTripSTB)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// Bursts of 1000 "*IDN?" sent without waiting; each iteration is one burst
// and all of its replies.
void BM_PipelinedIDN(benchmark::State& state) {
  RunningInstrument inst(state.range(0) != 0);
  if (!inst.ok()) {
    state.SkipWithError("the program did not start or answer");
    return;
  }
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "*IDN?\n";
  for (auto _ : state) {
    if (!inst.client().exchange(burst, 1000)) {
      state.SkipWithError("replies missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["messages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelinedIDN)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
