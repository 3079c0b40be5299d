// The export's overview levels (min/max pyramid) and CF flag words, against
// a plain computation over the full-resolution values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tools/export/overview.h"
#include "tools/export/record_export.h"

namespace {

using rec_export::Overview;

// The expected lists hold the ceiling of the previous count divided by 16, with levels added until
// one has at most 2000 points: 32001 frames give 2001, one over the limit, so a second level of
// 126 follows, while 1 to 16 frames still yield one level of a single point.
TEST(RecordExportOverview, LevelsStopAtTwoThousandPoints) {
  const struct {
    uint64_t frames;
    std::vector<uint64_t> points;
  } cases[] = {
      {1, {1}},
      {16, {1}},
      {17, {2}},
      {32000, {2000}},
      {32001, {2001, 126}},
      {1000003, {62501, 3907, 245}},
      {uint64_t(1) << 40, {uint64_t(1) << 36, uint64_t(1) << 32, uint64_t(1) << 28, uint64_t(1) << 24,
                           uint64_t(1) << 20, uint64_t(1) << 16, uint64_t(1) << 12, uint64_t(1) << 8}},
  };
  for (const auto& c : cases) EXPECT_EQ(rec_export::overview_levels(c.frames), c.points) << c.frames;
}

// Every level's bins are the min/max (AND/OR for bits) of the frames they
// cover, whatever the pieces the frames come in, and flushes keep order.
TEST(RecordExportOverview, BinsAreTheExtremesOfTheirFrames) {
  // 600001 frames give ceil(600001 / 16) = 37501, then 2344 and 147 points, so the three levels
  // asserted below, each ending with a partly filled bin.
  const uint64_t frames = 600001;
  std::mt19937 rng(7);
  std::vector<uint16_t> codes(frames), bits(frames);
  std::vector<float> reals(frames);
  for (uint64_t i = 0; i < frames; ++i) {
    codes[i] = uint16_t(rng());
    bits[i] = uint16_t(rng() & rng());
    reals[i] = (i / 16) % 5 == 0 ? NAN : float(int(rng() % 2001) - 1000);  // whole bins of NaN, and some mixed
    // Scattered NaNs fall inside otherwise numeric bins; the reference below uses fmin and fmax,
    // which skip a NaN operand, so such a bin expects the extremes of its numbers and only an
    // all-NaN bin expects NaN.
    if (i % 7 == 3) reals[i] = NAN;
  }
  // One fixed code at the top of the range makes total_hi of channel 0 known whatever the
  // generator yields.
  codes[40000] = 65535;
  std::map<std::pair<size_t, size_t>, std::vector<std::pair<double, double>>> got;
  uint64_t expected_start[3][3] = {};
  Overview o({Overview::Kind::codes, Overview::Kind::reals, Overview::Kind::bits}, frames,
             [&](size_t l, size_t c, uint64_t s, const double* lo, const double* hi, size_t n) {
               // Flushes of each level and channel must arrive in order and without gaps: each
               // start has to equal the count of bins already received.
               ASSERT_EQ(s, expected_start[l][c]);
               expected_start[l][c] += n;
               for (size_t i = 0; i < n; ++i) got[{l, c}].push_back({lo[i], hi[i]});
             },
             100);
  // Pieces of 1, 4, 13, 40, 121, 364, 93, 280, 841, 524 frames and so on, sizes that do not follow
  // the 16-frame bins, so bins are filled across several calls.
  for (uint64_t at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 1000 + 1) {
    const size_t n = size_t(std::min(piece, frames - at));
    o.add_codes(0, codes.data() + at, n);
    o.add_reals(1, reals.data() + at, n);
    o.add_bits(2, bits.data() + at, n);
  }
  o.finish();
  ASSERT_EQ(o.levels(), 3u);
  for (size_t l = 0; l < o.levels(); ++l) {
    const uint64_t per = o.frames_per_point(l);
    for (size_t c = 0; c < 3; ++c) {
      const auto& bins = got[{l, c}];
      ASSERT_EQ(bins.size(), o.points(l));
      for (uint64_t b = 0; b < o.points(l); ++b) {
        double lo = NAN, hi = NAN;
        unsigned all = 0xFFFF, any = 0;
        for (uint64_t i = b * per; i < std::min(frames, (b + 1) * per); ++i) {
          const double v = c == 0 ? codes[i] : reals[i];
          lo = std::fmin(lo, v);
          hi = std::fmax(hi, v);
          all &= bits[i];
          any |= bits[i];
        }
        SCOPED_TRACE(testing::Message() << "level " << l << " channel " << c << " bin " << b);
        if (c == 2) {
          ASSERT_EQ(bins[b].first, all);
          ASSERT_EQ(bins[b].second, any);
        } else if (std::isnan(lo)) {
          ASSERT_TRUE(std::isnan(bins[b].first) && std::isnan(bins[b].second));
        } else {
          ASSERT_EQ(bins[b].first, lo);
          ASSERT_EQ(bins[b].second, hi);
        }
      }
    }
  }
  EXPECT_EQ(o.total_hi(0), 65535);
  EXPECT_EQ(o.total_lo(1), -1000);
}

// The expected words show names trimmed with spaces turned to underscores, repeats given _2 and
// _3, and a name that is empty, starts with a digit or keeps nothing usable prefixed by L and its
// position from 1.
TEST(RecordExportFlags, LogicNamesBecomeCfWords) {
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> words;
  } cases[] = {
      {{"Door", "Pump"}, {"Door", "Pump"}},
      {{"Pompe \xE0 eau", "  x  "}, {"Pompe_a_eau", "x"}},
      {{"", "\x1b[2J", "Door", "Door", "Door"}, {"L1", "L2_2J", "Door", "Door_2", "Door_3"}},
      {{"2nd stage", "a.b+c-d@e", "\xD7\xF7"}, {"L1_2nd_stage", "a.b+c-d@e", "L3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rec_export::flag_meanings(c.names), c.words);
}

}  // namespace
