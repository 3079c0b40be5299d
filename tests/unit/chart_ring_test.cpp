// History ring: extremes kept per period, logic change mask, entries per
// sample at short periods, wrapping and the reader's snapshot.
#include <vector>

#include "chart_support.h"

using namespace chart_test;

namespace {
std::vector<uint16_t> lire(int max = 1000) {
  std::vector<uint16_t> buf(size_t(kLongueurCycMax) * kMotsCyc);
  int n = cyc_lire_nouvelles(buf.data(), max);
  buf.resize(size_t(n) * kMotsCyc);
  return buf;
}
}  // namespace

TEST(ChartRing, OneEntryPerPeriodAlternatesExtremes) {
  regler_config({});
  cyc_reset_for_test(1000.0f);  // 5 samples per entry
  // Period 1: 100 100 9000 100 100 -> last new extreme was the maximum.
  const uint16_t s1[] = {100, 100, 9000, 100, 100, 100, 100, 100, 100, 100};
  for (uint16_t v : s1) echantillon(v);
  auto e = lire();
  ASSERT_EQ(e.size(), 2u * kMotsCyc);
  // The first entry keeps the minimum (the slope was up), the second the
  // maximum carried over: the spike is kept.
  EXPECT_EQ(e[0], 100);
  EXPECT_EQ(e[kMotsCyc], 9000);
  EXPECT_EQ(PointeurCyclique.load(), 2u);
}

TEST(ChartRing, FlatSignalGivesFlatEntries) {
  regler_config({});
  cyc_reset_for_test(200.0f);
  for (int i = 0; i < 50; ++i) echantillon(1234);
  auto e = lire();
  ASSERT_EQ(e.size(), 50u * kMotsCyc);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(e[size_t(i) * kMotsCyc], 1234);
}

TEST(ChartRing, EntriesPerSampleAtShortPeriods) {
  struct Cas {
    float periode;
    int par_echantillon;  // entries written by one sample
  };
  const Cas cas[] = {{200, 1}, {100, 2}, {50, 3}, {1, 9}, {400, 0}};
  for (const Cas& k : cas) {
    regler_config({});
    cyc_reset_for_test(k.periode);
    echantillon(1);
    EXPECT_EQ(int(cyc_total_ecrit()), k.par_echantillon) << k.periode;
    echantillon(1);
    if (k.periode > 200) {
      EXPECT_EQ(int(cyc_total_ecrit()), 1) << "one entry every two samples";
    }
  }
}

TEST(ChartRing, LogicBitsThatChangedDuringThePeriodAreInverted) {
  regler_config({});
  cyc_reset_for_test(1000.0f);
  // Bit 0 pulses inside the period, bit 1 rises and stays.
  const uint16_t w[] = {0, 1, 0, 2, 2, 2, 2, 2, 2, 2};
  for (uint16_t v : w) echantillon(0, v);
  auto e = lire();
  ASSERT_EQ(e.size(), 2u * kMotsCyc);
  EXPECT_EQ(e[kMotLogique], 3);             // both bits changed in period 1
  EXPECT_EQ(e[kMotsCyc + kMotLogique], 2);  // bit 0 back to 0
}

TEST(ChartRing, WrapsAndReaderKeepsOnlyValidEntries) {
  regler_config({});
  cyc_reset_for_test(200.0f);
  for (int i = 0; i < 2500; ++i) echantillon(uint16_t(i));
  EXPECT_EQ(DepassementCyclique.load(), 1);
  EXPECT_EQ(PointeurCyclique.load(), 500u);
  auto e = lire();
  // At most the ring length less one, the newest ones, in order (a rising
  // signal keeps each period's minimum: the previous sample).
  ASSERT_EQ(e.size(), 999u * kMotsCyc);
  EXPECT_EQ(e[0], 2500 - 999 - 1);
  EXPECT_EQ(e[998 * kMotsCyc], 2498);
  EXPECT_TRUE(lire().empty());
}

TEST(ChartRing, FreezeStopsNewEntries) {
  regler_config({});
  cyc_reset_for_test(200.0f);
  echantillon(5);
  FreezeEcran.store(1);
  for (int i = 0; i < 10; ++i) echantillon(6);
  EXPECT_EQ(cyc_total_ecrit(), 1u);
  FreezeEcran.store(0);
}

TEST(ChartRing, RestartIsAppliedByTheWriterAndTheReaderWaitsForIt) {
  regler_config({});
  cyc_reset_for_test(200.0f);
  for (int i = 0; i < 10; ++i) echantillon(7);
  cfg::BaseTempsEcran.set(7);  // 200 us per division: 2 us per entry
  INIT_SCROLL();
  EXPECT_TRUE(lire().empty()) << "nothing read before the writer restarts";
  echantillon(8);
  auto e = lire();
  // 2 us: 2, 4, ... 128 -> 7 doublings, then one more.
  ASSERT_EQ(e.size(), 8u * kMotsCyc);
  EXPECT_EQ(e[0], 8);
  EXPECT_EQ(PointeurCyclique.load(), 8u);
}

TEST(ChartRing, ExternalTimeBaseWritesOnePaperLineAtATime) {
  regler_config({});
  cyc_reset_for_test(200.0f);
  BaseDeTempsExterne.store(1);
  for (int i = 0; i < 5; ++i) echantillon(3);
  EXPECT_EQ(cyc_total_ecrit(), 0u);
  NouveauVecteurLCD.store(1);
  echantillon(3);
  EXPECT_EQ(cyc_total_ecrit(), 1u);
  BaseDeTempsExterne.store(0);
}
