// The counts of a lossy ring: which copied entries a reader keeps, across
// the writer coming round to their slots again.
#include "platform/lossy_ring.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  uint64_t written;  // entries the writer finished
  bool writing;      // the writer has started the next one
  uint64_t from;     // first entry the reader copied
  uint64_t whole;    // first entry it keeps
};

// A ring of 8 slots.
TEST(LossyRing, EntriesWhoseSlotTheWriterStartedAgainAreDropped) {
  const Case cases[] = {
      {5, false, 0, 0},    // not round yet
      {8, false, 0, 0},    // full, nothing started again
      {8, true, 0, 1},     // entry 8 started: slot of entry 0 torn
      {12, true, 2, 5},    // entries 2..4 overwritten or being written
      {12, true, 6, 6},    // copied only recent ones
      {100, false, 0, 92}, // far behind: only the last ring is whole
  };
  for (const Case& c : cases) {
    LossyRing r;
    for (uint64_t t = 0; t < c.written; ++t) {
      r.begin(t);
      r.publish(t + 1);
    }
    if (c.writing) r.begin(c.written);
    EXPECT_EQ(r.published(), c.written);
    EXPECT_EQ(r.first_whole(c.from, 8), c.whole) << c.written << " " << c.writing << " " << c.from;
  }
}

TEST(LossyRing, ResetStartsTheCountsAgain) {
  LossyRing r;
  for (uint64_t t = 0; t < 20; ++t) {
    r.begin(t);
    r.publish(t + 1);
  }
  r.reset();
  EXPECT_EQ(r.published(), 0u);
  EXPECT_EQ(r.first_whole(0, 8), 0u);
  EXPECT_EQ(r.published_count().load(), 0u);
}

}  // namespace
