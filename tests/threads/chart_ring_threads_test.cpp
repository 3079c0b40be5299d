// The history ring written by one thread and read by another: the reader
// never sees a torn entry, entries arrive in order, restarts requested by the
// reader are applied by the writer, and XY points cross over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/varconf.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"

namespace {
uint16_t identite(int, uint16_t raw) { return raw; }
}

TEST(ChartRingThreads, ReaderNeverSeesATornEntry) {
  cyc_reset_for_test(200.0f);
  // Restarts switch to 2 us per entry: several entries per sample.
  Config.set_u8(cfg::BaseTempsEcran, 7);
  std::atomic<bool> fin{false};
  std::atomic<uint32_t> ecrits{0};
  std::thread ecrivain([&] {
    uint16_t in[36];
    for (uint32_t k = 0; !fin.load(std::memory_order_relaxed); ++k) {
      // Every input carries the same value: a consistent entry has 36 equal
      // words, and the logic word matches them.
      for (auto& v : in) v = uint16_t(k);
      cyc_sample(in, uint16_t(k));
      ecrits.store(k, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  std::vector<uint16_t> buf(size_t(kLongueurCycMax) * kMotsCyc);
  uint64_t lues = 0;
  int restarts = 0;
  bool ok = true;
  for (int tour = 0; ok && ecrits.load(std::memory_order_relaxed) < 40000; ++tour) {
    const int n = cyc_lire_nouvelles(buf.data(), kLongueurCycMax);
    for (int i = 0; ok && i < n; ++i) {
      const uint16_t* e = &buf[size_t(i) * kMotsCyc];
      for (int c = 1; c < 36; ++c) ok = ok && e[c] == e[0];
      EXPECT_TRUE(ok) << "torn entry";
      // Entries never go back (a rising signal).
      if (ok && i > 0) {
        const uint16_t p = buf[size_t(i - 1) * kMotsCyc];
        ok = uint16_t(e[0] - p) < 1000;
        EXPECT_TRUE(ok) << "entries in order: " << p << " then " << e[0];
      }
    }
    lues += uint64_t(n);
    if (tour % 2000 == 1999) {
      INIT_SCROLL();
      ++restarts;
    }
  }
  fin.store(true);
  ecrivain.join();
  EXPECT_GT(lues, 0u);
  EXPECT_GT(restarts, 0);
}

TEST(ChartRingThreads, XYPointsCrossToTheMainThread) {
  // Every input carries the same code in a point, so X and Y of a point
  // drawn whole lie on the diagonal of the chart.
  ConversionChart = identite;
  const int sx = ScrollX, sy = ScrollY;
  ScrollX = 1000;
  ScrollY = 500;
  cfg::EntreeX.set(0);
  cfg::EntreeY.set(1);
  cfg::XYOption.set(0);
  XYActif.store(1);
  INIT_XY();
  std::atomic<bool> fin{false};
  std::thread tick([&] {
    uint16_t in[36];
    for (uint32_t k = 0; !fin.load(std::memory_order_relaxed); ++k) {
      for (auto& v : in) v = uint16_t(k * 7);
      xy_point(in);
    }
  });
  // Wait for 200 new points, however slowly the tick runs.
  int nouveaux = 0, x_avant = -1;
  while (nouveaux < 200) {
    AFFICH_GRAPH_XY_DIRECT();
    int x, y;
    if (!xy_dernier_point(1, x, y) || x == x_avant) {
      std::this_thread::yield();
      continue;
    }
    ++nouveaux;
    x_avant = x;
    // y = (65536 - code) * 500 / 65536 and x = code * 1000 / 65536.
    ASSERT_NEAR(y, 500 - x / 2.0, 1.5) << "point " << nouveaux << ": x " << x << " y " << y;
  }
  fin.store(true);
  tick.join();
  XYActif.store(0);
  ScrollX = sx;
  ScrollY = sy;
}
