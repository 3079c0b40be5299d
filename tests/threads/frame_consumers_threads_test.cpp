// The consumers list published to the sampling side: a delivering thread
// hands frames over without pause while the main thread adds and removes a
// consumer; once removal returns, the removed consumer never receives
// another frame, and each list is seen whole (never half edited).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "acquisition/frame_consumers.h"

namespace {

struct Compteur final : FrameConsumer {
  std::atomic<uint64_t> trames{0};
  std::atomic<bool> retire{false};
  std::atomic<uint64_t> apres_retrait{0};
  void frame(const uint16_t*) override {
    if (retire.load(std::memory_order_acquire)) apres_retrait.fetch_add(1);
    trames.fetch_add(1);
  }
};

// The acquisition memory stays registered after a memory acquisition (an
// earlier test may have run one): these tests start from an empty list.
void sans_banque() { remove_frame_consumer(&memory_bank()); }

TEST(FrameConsumersThreads, RemovedConsumerGetsNoFrameAfterRemoval) {
  sans_banque();
  Compteur fixe, mobile;
  ASSERT_TRUE(add_frame_consumer(&fixe));
  std::atomic<bool> fin{false};
  std::atomic<uint64_t> livraisons{0};
  std::thread livreur([&] {
    const uint16_t trame[1] = {0};
    while (!fin.load(std::memory_order_acquire)) {
      deliver_frame(trame);
      livraisons.fetch_add(1, std::memory_order_release);
    }
  });
  // Each cycle: the moving consumer joins, is seen receiving frames (so the
  // deliveries really ran beside the publications), then leaves.
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) {
    mobile.retire.store(false, std::memory_order_release);
    ASSERT_TRUE(add_frame_consumer(&mobile));
    const uint64_t avant = mobile.trames.load();
    while (mobile.trames.load() == avant) std::this_thread::yield();
    remove_frame_consumer(&mobile);
    mobile.retire.store(true, std::memory_order_release);
    // A delivery that started after the removal sees the list without it.
    const uint64_t l = livraisons.load(std::memory_order_acquire);
    while (livraisons.load(std::memory_order_acquire) < l + 2) std::this_thread::yield();
  }
  fin.store(true, std::memory_order_release);
  livreur.join();
  remove_frame_consumer(&fixe);
  EXPECT_EQ(mobile.apres_retrait.load(), 0u);
  EXPECT_GE(mobile.trames.load(), uint64_t(kCycles));
  EXPECT_GE(fixe.trames.load(), mobile.trames.load());
  EXPECT_EQ(frame_consumer_count(), 0);
}

TEST(FrameConsumersThreads, ListIsSetAndOrdered) {
  struct Trace final : FrameConsumer {
    int id;
    std::vector<int>* log;
    Trace(int i, std::vector<int>* l) : id(i), log(l) {}
    void frame(const uint16_t* e) override { log->push_back(id * 1000 + e[0]); }
    void trigger() override { log->push_back(-id); }
  };
  sans_banque();
  std::vector<int> log;
  Trace a(1, &log), b(2, &log);
  ASSERT_TRUE(add_frame_consumer(&a));
  ASSERT_TRUE(add_frame_consumer(&b));
  ASSERT_TRUE(add_frame_consumer(&a));  // once only
  EXPECT_EQ(frame_consumer_count(), 2);
  const uint16_t t[1] = {7};
  deliver_frame(t);
  deliver_trigger();
  remove_frame_consumer(&a);
  deliver_frame(t);
  remove_frame_consumer(&b);
  deliver_frame(t);
  EXPECT_EQ(log, (std::vector<int>{1007, 2007, -1, -2, 2007}));
  EXPECT_EQ(frame_consumer_count(), 0);
  // A full list refuses one more.
  std::vector<Trace> beaucoup;
  beaucoup.reserve(kMaxFrameConsumers + 1);
  for (int i = 0; i <= kMaxFrameConsumers; ++i) beaucoup.emplace_back(10 + i, &log);
  for (int i = 0; i < kMaxFrameConsumers; ++i) EXPECT_TRUE(add_frame_consumer(&beaucoup[size_t(i)]));
  EXPECT_FALSE(add_frame_consumer(&beaucoup.back()));
  for (auto& c : beaucoup) remove_frame_consumer(&c);
  EXPECT_EQ(frame_consumer_count(), 0);
}

}  // namespace
