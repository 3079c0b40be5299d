// The ring between the sampling side and the background loop: values in
// order across the end of the slots, room, a drain stopped by a failed
// write, the door shut to the producer, and the stop handshake with a
// producer held inside its pass.
#include "acquisition/frame_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<uint16_t> vider(FrameRing<uint16_t>& r, uint64_t upto = UINT64_MAX) {
  std::vector<uint16_t> out;
  r.drain(upto, [&](const uint16_t* v, uint64_t n) {
    out.insert(out.end(), v, v + n);
    return true;
  });
  return out;
}

TEST(FrameRing, ValuesComeOutInOrderAcrossTheEnd) {
  FrameRing<uint16_t> r;
  ASSERT_TRUE(r.allocate(10));
  r.open();
  uint16_t next = 0, expected = 0;
  // Pieces of 3 into 10 slots: the index passes the end every few rounds.
  int wraps = 0;
  for (int round = 0; round < 40; ++round) {
    {
      FrameRing<uint16_t>::Pass p(r);
      ASSERT_TRUE(p);
      ASSERT_GE(r.room(), 3u);
      const uint16_t v[3] = {next, uint16_t(next + 1), uint16_t(next + 2)};
      wraps += r.put(v, 3) ? 1 : 0;
      next = uint16_t(next + 3);
    }
    if (round % 2) {
      for (uint16_t x : vider(r)) ASSERT_EQ(x, expected++);
    }
  }
  for (uint16_t x : vider(r)) ASSERT_EQ(x, expected++);
  EXPECT_EQ(expected, next);
  EXPECT_EQ(wraps, 120 / 10);
  EXPECT_EQ(r.room(), 10u);
}

TEST(FrameRing, RoomAndBoundedDrain) {
  FrameRing<uint16_t> r;
  ASSERT_TRUE(r.allocate(8));
  r.open();
  const uint16_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    FrameRing<uint16_t>::Pass p(r);
    r.put(v, 6);
  }
  EXPECT_EQ(r.room(), 2u);
  EXPECT_EQ(vider(r, 4), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(r.room(), 6u);
  // A write that fails: the index still moves past what was handed over.
  int calls = 0;
  EXPECT_EQ(r.drain(UINT64_MAX,
                    [&](const uint16_t*, uint64_t) {
                      ++calls;
                      return false;
                    }),
            6u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.room(), 8u);
}

TEST(FrameRing, ClosedRingLetsNoPassIn) {
  FrameRing<uint16_t> r;
  {
    FrameRing<uint16_t>::Pass p(r);
    EXPECT_FALSE(p) << "no slots yet";
  }
  ASSERT_TRUE(r.allocate(4));
  {
    FrameRing<uint16_t>::Pass p(r);
    EXPECT_FALSE(p) << "allocated but not open";
  }
  r.open();
  {
    FrameRing<uint16_t>::Pass p(r);
    EXPECT_TRUE(p);
  }
  r.close();
  {
    FrameRing<uint16_t>::Pass p(r);
    EXPECT_FALSE(p);
  }
  EXPECT_EQ(r.close_waits(), 0u);
  r.release();
  EXPECT_FALSE(r.allocated());
  EXPECT_EQ(r.releases(), 1u);
  r.open();  // nothing to open
  EXPECT_FALSE(r.is_open());
}

// A producer held inside its pass: release() returns only after it has
// left, and its late write lands in memory still owned by the ring (the
// AddressSanitizer build runs this test).
TEST(FrameRing, ReleaseWaitsForAPassInProgress) {
  FrameRing<uint16_t> r;
  ASSERT_TRUE(r.allocate(16));
  r.open();
  std::atomic<uint32_t> inside{0}, go{0};
  std::atomic<uint64_t> releases_seen_by_producer{99};
  std::thread producer([&] {
    FrameRing<uint16_t>::Pass p(r);
    ASSERT_TRUE(p);
    inside.store(1);
    inside.notify_all();
    go.wait(0);
    releases_seen_by_producer.store(r.releases());
    const uint16_t v[4] = {7, 7, 7, 7};
    r.put(v, 4);
  });
  inside.wait(0);
  std::atomic<bool> released{false};
  std::thread stopper([&] {
    r.release();
    released.store(true);
  });
  while (r.close_waits() == 0) std::this_thread::yield();
  EXPECT_FALSE(released.load());
  go.store(1);
  go.notify_all();
  producer.join();
  stopper.join();
  EXPECT_EQ(releases_seen_by_producer.load(), 0u);
  EXPECT_TRUE(released.load());
  EXPECT_EQ(r.releases(), 1u);
  EXPECT_FALSE(r.allocated());
}

// The guarded side consuming: the owner computes ahead, the guarded side
// takes one value per pass in order; a consumer held inside its pass holds
// close() back, and after close() no pass takes anything.
TEST(FrameRing, GuardedConsumerTakesInOrderAndCloseWaitsForIt) {
  using Ring = FrameRing<uint32_t, RingGuard::consumer>;
  Ring r;
  ASSERT_TRUE(r.allocate(5));
  uint32_t v = 0, got = 0;
  {
    Ring::Pass p(r);
    EXPECT_FALSE(p) << "not open yet";
  }
  // Owner fills the ring ahead (no pass), then lets the consumer in.
  for (; r.room() > 0; ++v) r.put(&v, 1);
  EXPECT_EQ(v, 5u);
  r.open();
  uint32_t x = 0;
  for (int round = 0; round < 12; ++round) {
    {
      Ring::Pass p(r);
      ASSERT_TRUE(p);
      ASSERT_TRUE(r.take(x));
      ASSERT_EQ(x, got++);
    }
    r.put(&v, 1);
    ++v;
    EXPECT_EQ(r.at(v - 1), v - 1);
  }
  std::atomic<uint32_t> inside{0}, go{0};
  std::atomic<uint32_t> late{99};
  std::thread consumer([&] {
    Ring::Pass p(r);
    ASSERT_TRUE(p);
    inside.store(1);
    inside.notify_all();
    go.wait(0);
    uint32_t y = 0;
    if (r.take(y)) late.store(y);
  });
  inside.wait(0);
  std::atomic<bool> closed{false};
  std::thread stopper([&] {
    r.close();
    closed.store(true);
  });
  while (r.close_waits() == 0) std::this_thread::yield();
  EXPECT_FALSE(closed.load());
  go.store(1);
  go.notify_all();
  consumer.join();
  stopper.join();
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(late.load(), got++);
  Ring::Pass after(r);
  EXPECT_FALSE(after);
  // The owner may now start again from zero.
  r.reset_counters();
  EXPECT_EQ(r.room(), 5u);
}

}  // namespace
