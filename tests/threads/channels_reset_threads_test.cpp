// The counter and integral resets come from the main thread while the fast
// thread adds to the same values: a reset is never lost, however the two
// interleave (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "acquisition/acquis.h"
#include "config/derive.h"
#include "config/freq.h"
#include "unit/channels_fixture.h"

namespace {

constexpr int kResets = 50;
constexpr auto rlx = std::memory_order_relaxed;

class ResetThreads : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    DEMARRAGE_IT();
    for (int i = 0; i < 36; ++i) {
      CompteurImpuls[i] = 0;
      ValeurDerive[i] = 0;
      SavValeurDerive[i] = 0;
    }
    CptDerive = 0;
  }
  void TearDown() override {
    stop_.store(true, std::memory_order_release);
    if (fast_.joinable()) fast_.join();
    ChannelsTest::TearDown();
  }
  // Runs one sample per pass in a fast thread; passes_ counts finished ones.
  template <class F>
  void start(F per_sample) {
    fast_ = std::thread([this, per_sample] {
      while (!stop_.load(std::memory_order_acquire)) {
        per_sample();
        passes_.fetch_add(1, std::memory_order_release);
      }
    });
  }
  uint64_t passes() const { return passes_.load(std::memory_order_acquire); }
  void wait_passes(uint64_t n) {
    while (passes() < n) std::this_thread::yield();
  }
  // Resets while the fast thread adds `per_sample` to the value each sample:
  // the value read after a reset holds at most what the samples started
  // since the reset added. A lost reset leaves the whole earlier sum.
  template <class Reset, class Read>
  void check_resets(Reset reset, Read read, double per_sample) {
    for (int k = 0; k < kResets; ++k) {
      wait_passes(passes() + 1 + k % 7);  // a sum to lose, at varied phases
      const uint64_t before = passes();
      reset();
      const double after = read();
      const uint64_t done = passes();
      // Samples that may have added since the reset: those finished after
      // `before` and the one running while the value was read.
      EXPECT_LE(after, double(done - before + 1) * per_sample) << "reset " << k << " lost";
    }
  }

  std::thread fast_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> passes_{0};
};

TEST_F(ResetThreads, CounterResetIsNeverLost) {
  set_type(1, 6);
  set_range(1, 100000, 50000, 0);
  apply(1);
  ASSERT_EQ(DemandeCalculFreq[1], 2);
  start([] {
    static uint16_t word = 0;
    const uint16_t r = uint16_t((Mal_IT200->read_index.load(rlx) + 1) % kRingEntries);
    word = uint16_t(word + 3);
    Mal_IT200->counters[r][0] = uint32_t(word) << 16;  // input 1: high half of word 0
    Mal_IT200->read_index.store(r, std::memory_order_release);
    CAL_FREQUENCE();
  });
  wait_passes(1000);
  ASSERT_GT(std::atomic_ref<uint32_t>(CompteurImpuls[1]).load(rlx), 1000u);
  check_resets([] { RESET_COMPTEUR_IMPULS(); },
               [] { return double(std::atomic_ref<uint32_t>(CompteurImpuls[1]).load(rlx)); }, 3);
}

TEST_F(ResetThreads, IntegralResetIsNeverLost) {
  set_type(0, 0, 3);
  Config.set_u8(cfg::CalibreIntegre, 7);  // a step every sample
  set_range(0, 10, 0, 0);
  apply(0);
  const int zero = int(CoefDecalageRMS[0]);
  start([zero] {
    TabLecAvantCalcul[0].store(uint16_t(zero + 50), rlx);
    CALCUL_DERIVE();
  });
  wait_passes(1000);
  ASSERT_GT(std::atomic_ref<double>(ValeurDerive[0]).load(rlx), 1000.0 * 50 / 2);
  check_resets([] { RESET_INTEGRALE(); }, [] { return std::atomic_ref<double>(ValeurDerive[0]).load(rlx); }, 50);
}

}  // namespace
