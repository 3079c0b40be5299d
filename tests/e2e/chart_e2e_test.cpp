// The live chart on the emulated instrument under a private X server at depth
// 16: channels chosen over TCP, the chart frozen with SCREen:RUN OFF, and the
// window read back with xwd.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/coherenc.h"
#include "screen.h"

using namespace xx57test;

namespace {

// Screen 1024 x 768 (switch "A").
constexpr int kMaxX = 1024, kMaxY = 768;
constexpr int kDebMenu = 4 * kMaxX / 5 + 4;
constexpr uint32_t kBlanc = 0xFFFFFF;

// Display code of a raw reading as the emulated instrument computes it: the
// same start as the program's (emulated boards, default settings).
uint16_t code_affichage_emule(int entree, uint16_t brut) {
  static bool pret = false;
  if (!pret) {
    XILINX();
    REINITIALISER_CONFIG();
    RESET_ETALON();
    pret = true;
  }
  return CALC_CONS_DIRECT(uint8_t(entree), brut);
}

// The chart's zone, found from its graticule: the zone's first and last
// positions are dotted lines (about every other column in both scroll
// modes), unlike the panel frame above (solid) and the trace (not white).
struct Cadre {
  int haut = -1, bas = -1, droite = -1;
  bool ok() const { return haut >= 0 && bas > haut + 100 && droite > 300; }
};

Cadre trouver_cadre(const Capture& c) {
  Cadre k;
  constexpr int kLargeur = 600;
  // Above the status line, whose text rows can be as white as a dotted line.
  for (int y = 2 * kMaxY / 15 + 2; y < kMaxY - 18; ++y) {
    int n = 0;
    for (int x = 0; x < kLargeur; ++x) n += c.at(x, y) == kBlanc;
    if (n >= kLargeur / 5 && n <= kLargeur * 4 / 5) {
      if (k.haut < 0) k.haut = y;
      k.bas = y;
    }
  }
  if (k.haut < 0) return k;
  for (int x = kDebMenu - 1; x > 0; --x)
    if (c.at(x, k.haut) == kBlanc) {
      k.droite = x;
      break;
    }
  return k;
}

class ChartE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch_with_screen("A")); }
  bool capturer(Capture* c, const std::string& png = "") {
    return screen_->capture(c, png) && c->w >= kMaxX && c->h >= kMaxY;
  }
  // Waits (in real time: the instrument runs on its own clock) for the
  // history to cover the whole chart.
  void attendre_ms(int ms) { wait_until([] { return false; }, ms); }

};

}  // namespace

TEST_F(ChartE2E, ConstantChannelIsOneRowInEveryColumn) {
  command("PAGe SCOpe");
  command("VALid ALL,OFF");
  command("VALid 14,ON");
  // 100 ms per division: the history covers the chart in one second.
  attendre_ms(2500);
  command("SCREen:RUN OFF");
  attendre_ms(300);
  Capture c;
  ASSERT_TRUE(capturer(&c));
  const Cadre k = trouver_cadre(c);
  ASSERT_TRUE(k.ok()) << k.haut << " " << k.bas << " " << k.droite;
  // One zone from the chart's first position to its last.
  const int h = k.bas - k.haut + 1;
  uint16_t code = code_affichage_emule(13, 56596);
  if (code == 65535) code = 65534;
  const int ligne = k.haut + int((uint32_t(65535 - code) * uint32_t(h)) >> 16);
  // The trace's colour: the commonest colour of that row.
  std::map<uint32_t, int> nb;
  for (int x = 0; x <= k.droite; ++x) ++nb[c.at(x, ligne)];
  uint32_t couleur = 0;
  for (auto [coul, n] : nb)
    if (n > nb[couleur]) couleur = coul;
  EXPECT_FALSE(near_colour(couleur, 0)) << "trace at row " << ligne;
  EXPECT_NE(couleur, kBlanc);
  int colonnes = 0;
  for (int x = 0; x <= k.droite; ++x) {
    bool ailleurs = false;
    for (int y = k.haut; y <= k.bas; ++y)
      if (y != ligne && c.at(x, y) == couleur) ailleurs = true;
    EXPECT_FALSE(ailleurs) << "column " << x;
    if (c.at(x, ligne) == couleur) {
      ++colonnes;
    } else {
      EXPECT_EQ(c.at(x, ligne), kBlanc) << "only the graticule may cover the trace, column " << x;
    }
  }
  EXPECT_GE(colonnes, (k.droite + 1) * 95 / 100);
  // Frozen: nothing moves any more.
  attendre_ms(400);
  Capture d;
  ASSERT_TRUE(capturer(&d));
  for (int y = k.haut; y <= k.bas; y += 3)
    for (int x = 0; x <= k.droite; x += 3) ASSERT_EQ(c.at(x, y), d.at(x, y)) << x << "," << y;
  EXPECT_EQ(query("SCREen:RUN ?"), ":SCREEN:RUN OFF");
}

TEST_F(ChartE2E, SineReachesItsExtremesWithThePeriodOfTheTimeBase) {
  command("PAGe SCOpe");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("VALid 14,ON");
  // Channel 1 in green so that it stands out from the white graticule.
  command("CHannel 1;:COLOR 0,100,0");
  // 500 ms per division: 5 s across the chart; the sine has a 2 s period
  // (0.5 Hz, the first threshold of channel 1).
  command("SCREen:TIMEBase 500,MILlisec");
  attendre_ms(6500);
  command("SCREen:RUN OFF");
  attendre_ms(300);
  Capture c;
  const std::string png = std::string(XX57_SOURCE_DIR) + "/build/chart_e2e.png";
  ASSERT_TRUE(capturer(&c, png));
  const Cadre k = trouver_cadre(c);
  ASSERT_TRUE(k.ok());
  const int h = k.bas - k.haut + 1;
  auto ligne_de = [&](uint16_t brut) {
    uint16_t code = code_affichage_emule(0, brut);
    if (code == 65535) code = 65534;
    return k.haut + int((uint32_t(65535 - code) * uint32_t(h)) >> 16);
  };
  // Sine extremes: 32768 +/- 21845.
  const int haut = ligne_de(32768 + 21845), bas = ligne_de(32768 - 21845);
  const uint32_t vert = 0x00FF00;
  int ymin = 1 << 30, ymax = -1;
  std::vector<int> sommets;  // columns where the trace touches its top row
  for (int x = 0; x <= k.droite; ++x) {
    bool au_sommet = false;
    for (int y = k.haut; y <= k.bas; ++y)
      if (near_colour(c.at(x, y), vert)) {
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
        if (y <= haut + 1) au_sommet = true;
      }
    if (au_sommet && (sommets.empty() || x - sommets.back() > 20)) sommets.push_back(x);
    else if (au_sommet) sommets.back() = (sommets.back() + x) / 2;
  }
  EXPECT_NEAR(ymin, haut, 1);
  EXPECT_NEAR(ymax, bas, 1);
  // 2 s of 5 s across the chart.
  ASSERT_GE(sommets.size(), 2u);
  const double periode = double(sommets[1] - sommets[0]);
  EXPECT_NEAR(periode, (k.droite + 1) * 2.0 / 5.0, 4.0);
  // The value panel: one entry per channel shown, in its colour, in the
  // first two columns of the panel's first row.
  const int y0 = 2 * kMaxY / 15 + 2 + 2;
  auto couleurs_dans = [&](int x0, int x1, uint32_t coul) {
    int n = 0;
    for (int y = y0 + 2; y < y0 + 18; ++y)
      for (int x = x0 + 2; x < x1 - 2; ++x) n += near_colour(c.at(x, y), coul);
    return n;
  };
  EXPECT_GT(couleurs_dans(0, kDebMenu / 2, vert), 10);
  int texte_col2 = 0;
  for (int y = y0 + 2; y < y0 + 18; ++y)
    for (int x = kDebMenu / 2 + 2; x < kDebMenu - 4; ++x) texte_col2 += !near_colour(c.at(x, y), 0);
  EXPECT_GT(texte_col2, 10) << "second entry";
}
