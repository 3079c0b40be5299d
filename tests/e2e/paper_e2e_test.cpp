// The paper chart end to end: the emulated instrument with its paper strip
// ("E", 800 x 600 screen in a window 224 pixels wider) under a private X
// server; a direct chart is set up and started over TCP, and the strip right
// of the screen must show the graticule and the simulated sine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screen.h"

using namespace xx57test;

namespace {

constexpr int kMaxX = 800, kMaxY = 600, kBande = 224;
constexpr uint32_t kBlanc = 0xFFFFFF;

class PaperE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch_with_screen("E")); }
  bool capturer(Capture* c, const std::string& png = "") { return screen_->capture(c, png); }

};

TEST_F(PaperE2E, DirectChartDrawsGraticuleAndSineInTheStrip) {
  // Channel 1 alone, its zone in the top 70 mm of the paper that the strip
  // shows, the default
  // graticule, 5 mm/s.
  command("CHANnel 1");
  command("VALid 1,ON");
  command("GRID:LENGth 1,0,70");  // mirrored (the default): the top 70 mm
  command("SPEed 5,MM_S");
  command("CHART:TITle 'Strip'");
  command("RECord ON");
  Capture c;
  bool vu = wait_until(
      [&] {
        if (!capturer(&c) || c.w != kMaxX + kBande || c.h < kMaxY) return false;
        // Rows white in many columns are the graticule's lengthwise lines
        // (zone edges, centre); the sine crosses a hundred other rows.
        std::vector<int> par_rang(size_t(kMaxY), 0);
        for (int x = kMaxX; x < kMaxX + kBande; ++x)
          for (int y = 0; y < kMaxY; ++y)
            if (c.at(x, y) == kBlanc) ++par_rang[size_t(y)];
        int lignes_graticule = 0;
        for (int n : par_rang) lignes_graticule += n >= kBande / 3;
        std::set<int> rangs_trace;
        for (int x = kMaxX; x < kMaxX + kBande; ++x)
          for (int y = 0; y < kMaxY; ++y)
            if (c.at(x, y) == kBlanc && par_rang[size_t(y)] < kBande / 3) rangs_trace.insert(y);
        return lignes_graticule >= 2 && rangs_trace.size() >= 100;
      },
      30000);
  if (!vu) capturer(&c, ::testing::TempDir() + "paper_e2e.png");
  EXPECT_TRUE(vu) << "no graticule and moving trace in the strip; see " << ::testing::TempDir() << "paper_e2e.png";
  EXPECT_EQ(query("RECord ?").substr(0, 7), ":RECORD");
  command("RECord OFF");
}

TEST_F(PaperE2E, CaptionPrintsTheTitleBlockInTheStripThenRaisesEvent4) {
  command("CHART:TITle 'Block'");
  query("SRQ_TYPE ?");  // clears the alarm register
  command("CAPtion");
  // The block's rules run across the whole head: they reach the strip.
  Capture c;
  bool vu = wait_until(
      [&] {
        if (!capturer(&c) || c.w != kMaxX + kBande || c.h < kMaxY) return false;
        int blancs = 0;
        for (int x = kMaxX; x < kMaxX + kBande; ++x)
          for (int y = 0; y < kMaxY; ++y) blancs += c.at(x, y) == kBlanc;
        return blancs > 1000;
      },
      30000);
  EXPECT_TRUE(vu);
  int evenements = 0;
  wait_until(
      [&] {
        const std::string r = query("SRQ_TYPE ?");
        const size_t sp = r.find_last_of(' ');
        evenements |= sp == std::string::npos ? 0 : std::atoi(r.c_str() + sp + 1);
        return (evenements & 4) != 0;
      },
      30000);
  EXPECT_NE(evenements & 4, 0) << "title block ended without event 4";
}

}  // namespace
