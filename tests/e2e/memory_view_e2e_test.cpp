// The memory view of the emulated instrument under a private X server: a
// memory acquisition of the simulated inputs, then PAGe REPLay; the sine of
// input 1 is found on the chart and its period measured in columns, for the
// full page, a zoom key and OUTBloc 0-50 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen.h"

using namespace xx57test;

namespace {

constexpr int kMaxX = 1024, kMaxY = 768;  // switch "A"
constexpr int kDebMenu = 4 * kMaxX / 5 + 4;
constexpr uint32_t kBlanc = 0xFFFFFF;
constexpr uint32_t kVert = 0x00FF00;

// The chart's zone from its dotted graticule rows.
struct Cadre {
  int haut = -1, bas = -1, droite = -1;
  bool ok() const { return haut >= 0 && bas > haut + 100 && droite > 300; }
};

Cadre trouver_cadre(const Capture& c) {
  Cadre k;
  constexpr int kLargeur = 600;
  for (int y = 2 * kMaxY / 15 + 2; y < kMaxY; ++y) {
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

// Period of the green trace in columns: twice the mean spacing of its
// successive extremes (tops and bottoms alternate).
double periode_verte(const Capture& c, const Cadre& k) {
  int ymin = 1 << 30, ymax = -1;
  std::vector<int> haut(size_t(k.droite + 1), -1), bas(size_t(k.droite + 1), -1);
  for (int x = 0; x <= k.droite; ++x) {
    int n = 0;
    for (int y = k.haut; y <= k.bas; ++y)
      if (near_colour(c.at(x, y), kVert)) {
        ++n;
        if (haut[size_t(x)] < 0) haut[size_t(x)] = y;
        bas[size_t(x)] = y;
      }
    if (n > (k.bas - k.haut) / 2) haut[size_t(x)] = bas[size_t(x)] = -1;  // a vertical line, not the trace
    if (haut[size_t(x)] >= 0) {
      ymin = std::min(ymin, haut[size_t(x)]);
      ymax = std::max(ymax, bas[size_t(x)]);
    }
  }
  if (ymax < 0 || ymax - ymin < 20) return 0;
  struct Extreme {
    int x;
    bool sommet;
  };
  std::vector<Extreme> e;
  for (int x = 0; x <= k.droite; ++x) {
    if (haut[size_t(x)] < 0) continue;
    const bool s = haut[size_t(x)] <= ymin + 2, b = bas[size_t(x)] >= ymax - 2;
    for (bool sommet : {true, false}) {
      if (!(sommet ? s : b)) continue;
      if (!e.empty() && e.back().sommet == sommet && x - e.back().x < 30) {
        // The same extreme over several columns: keep its middle.
        continue;
      }
      e.push_back({x, sommet});
    }
  }
  // Successive alternating extremes.
  std::vector<int> pas;
  for (size_t i = 1; i < e.size(); ++i)
    if (e[i].sommet != e[i - 1].sommet) pas.push_back(e[i].x - e[i - 1].x);
  if (pas.size() < 2) return 0;
  double s = 0;
  for (size_t i = 1; i < pas.size(); ++i) s += pas[i];  // the first may start mid-extreme
  return 2.0 * s / double(pas.size() - 1);
}

class MemoryViewE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch_with_screen("A")); }
  void touche(const std::string& k) { screen_->key(k, 12); }
  bool capturer(Capture* c) {
    const std::string out = screen_->dump();
    if (const char* d = std::getenv("XX57_VIEW_CAPTURE")) write_file(std::string(d) + std::to_string(++captures_) + ".xwd", out);
    return parse_xwd(out, c) && c->w >= kMaxX && c->h >= kMaxY;
  }
  // Words per frame of the block just acquired, from its header.
  int mots_par_trame() {
    constexpr size_t kBloc = 840;
    EXPECT_TRUE(remote_.client().send("READCUrren?\n"));
    EXPECT_EQ(remote_.client().read_exact(1, 5000), "\n");
    const std::string f = remote_.client().read_exact(kBloc + 6, 5000);
    if (f.size() != kBloc + 6) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(f.data()) + 6;
    int n = p[830] ? 1 : 0;
    for (int c = 0; c < 36; ++c) n += (p[798 + c / 8] >> (c % 8)) & 1;
    return n;
  }
  double mesurer(int* largeur) {
    wait_until([] { return false; }, 700);
    Capture c;
    EXPECT_TRUE(capturer(&c));
    const Cadre k = trouver_cadre(c);
    EXPECT_TRUE(k.ok()) << k.haut << " " << k.bas << " " << k.droite;
    if (!k.ok()) return 0;
    *largeur = k.droite + 1;
    return periode_verte(c, k);
  }

  int captures_ = 0;
};

}  // namespace

TEST_F(MemoryViewE2E, TheSineOfInput1HasThePeriodOfTheWindow) {
  // Every input and 128 banks: some thousand frames per block, a few seconds
  // at 1 ms. The simulated sine of input 1 has a 2 s period.
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("MEMBloc 128");
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 0,ON");
  command("START:AUTO");
  for (int c = 2; c <= 36; ++c) command("CHannel " + std::to_string(c) + ";:COLOR 100,0,100");
  command("CHannel 1;:COLOR 0,100,0");
  query("SRQ_TYPE ?");  // clears the events
  command("RECord ON");
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD WAIT END"; }, 15000));
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD OFF"; }, 60000));
  // The end sequence has stored the block's header (end-of-block event).
  ASSERT_TRUE(wait_until([&] { return (std::atoi(query("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 10000));
  const int n = mots_par_trame();
  ASSERT_GT(n, 0);
  // Frames of one of 128 banks of the default memory.
  const double kTrames = double((33554432 / 128 / (2 * n)) * 2), kPeriode = 2000;
  command("PAGe REPLay");
  EXPECT_EQ(query("PAGe ?"), ":PAGE REPLay");

  int largeur = 0;
  const double pleine = mesurer(&largeur);
  ASSERT_GT(largeur, 0);
  EXPECT_NEAR(pleine, kPeriode / kTrames * largeur, 0.04 * kPeriode / kTrames * largeur + 3);

  // OUTBloc 0-50 %: half the frames across the chart, twice the period.
  command("OUTBloc 1,0,50");
  EXPECT_EQ(query("OUTBloc ?"), ":OUTBLOC     1,    0,   50");
  const double moitie = mesurer(&largeur);
  EXPECT_NEAR(moitie, 2 * pleine, 0.05 * 2 * pleine + 3);

  // Back to the full page, then the zoom key: the window steps down the
  // 1-2-5 series (a block of 13.1 s gives 10 s, of 7.1 s gives 5 s).
  command("OUTBloc 1,0,100");
  touche("F1");  // the first key takes the instrument back to local
  touche("F1");  // Zoom +
  const int serie[] = {1, 2, 5, 10, 20, 50, 100};
  const int v = int(kTrames * 1.0001 / 1000);  // whole seconds of the full page
  int i = 0;
  while (serie[i] < v) ++i;
  ASSERT_GT(i, 0);
  const double trames_zoom = serie[i - 1] * 1000.0;
  const double zoom = mesurer(&largeur);
  EXPECT_NEAR(zoom, kPeriode / trames_zoom * largeur, 0.04 * kPeriode / trames_zoom * largeur + 3);
}
