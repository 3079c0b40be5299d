// Acquisition register words that two threads change: bits set with one
// atomic OR are never undone by a writer of other bits.
#include <gtest/gtest.h>

#include <thread>

#include "platform/card.h"

TEST(CardRegistersThreads, BitsSetFromTwoThreadsAreAllKept) {
  card_open_emulation();
  for (int round = 0; round < 2000; ++round) {
    ComAcq.set_word(11, 0);
    std::thread a([] {
      for (int b = 0; b < 16; ++b) ComAcq.or32(11 * 4, 1u << b);
    });
    std::thread c([] {
      for (int b = 16; b < 32; ++b) ComAcq.or32(11 * 4, 1u << b);
    });
    a.join();
    c.join();
    ASSERT_EQ(ComAcq.word(11), 0xFFFFFFFFu) << round;
  }
}
