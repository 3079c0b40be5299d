// Acquisition register words that two threads change: bits set with one
// atomic OR are never undone by a writer of other bits. In every round each
// writer's run of ORs brackets writes of the other one (a handshake in the
// middle of each run makes it so, whatever the scheduler does), and each
// writer sees the other's bits arrive while it is inside its own run.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "platform/card.h"

namespace {
void attendre(const std::atomic<int>& phase, int valeur) {
  while (phase.load(std::memory_order_acquire) < valeur) std::this_thread::yield();
}
}  // namespace

TEST(CardRegistersThreads, BitsSetFromTwoThreadsAreAllKept) {
  card_open_emulation();
  constexpr int kTours = 2000;
  std::atomic<int> phase[2] = {0, 0};
  std::atomic<int> vus[2] = {0, 0};  // rounds where a writer saw the other's bits mid-run
  int tours = 0, pertes = 0;
  ComAcq.set_word(11, 0);
  // Between rounds (both writers out): the round's word is checked, then cleared.
  std::barrier synchro(2, [&]() noexcept {
    if (tours > 0 && ComAcq.word(11) != 0xFFFFFFFFu) ++pertes;
    ComAcq.set_word(11, 0);
    phase[0].store(0);
    phase[1].store(0);
    ++tours;
  });
  auto ors = [](int premier, int n) {
    for (int b = premier; b < premier + n; ++b) ComAcq.or32(11 * 4, 1u << b);
  };
  // Writer 0: its first half, then (once writer 1 wrote its first half) its
  // second half. Writer 1: its first half once writer 0 is inside its run,
  // its second half once writer 0 wrote its second half.
  std::thread a([&] {
    for (int t = 0; t < kTours; ++t) {
      synchro.arrive_and_wait();
      ors(0, 8);
      phase[0].store(1, std::memory_order_release);
      attendre(phase[1], 1);
      if ((ComAcq.word(11) & 0x00FF0000u) == 0x00FF0000u) vus[0].fetch_add(1);
      ors(8, 8);
      phase[0].store(2, std::memory_order_release);
    }
    synchro.arrive_and_wait();
  });
  std::thread c([&] {
    for (int t = 0; t < kTours; ++t) {
      synchro.arrive_and_wait();
      attendre(phase[0], 1);
      ors(16, 8);
      phase[1].store(1, std::memory_order_release);
      attendre(phase[0], 2);
      if ((ComAcq.word(11) & 0x0000FF00u) == 0x0000FF00u) vus[1].fetch_add(1);
      ors(24, 8);
    }
    synchro.arrive_and_wait();
  });
  a.join();
  c.join();
  EXPECT_EQ(tours, kTours + 1);
  EXPECT_EQ(pertes, 0) << "bits lost in " << pertes << " of " << kTours << " rounds";
  // Each writer saw the other's bits land inside its own run in every round.
  EXPECT_EQ(vus[0].load(), kTours);
  EXPECT_EQ(vus[1].load(), kTours);
}
