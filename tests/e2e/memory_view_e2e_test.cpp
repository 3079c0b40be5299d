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

#include "harness.h"

using namespace xx57test;

namespace {

struct Capture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
};

uint32_t be32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) << 24 | uint32_t(uint8_t(b[o + 1])) << 16 | uint32_t(uint8_t(b[o + 2])) << 8 |
         uint32_t(uint8_t(b[o + 3]));
}

uint32_t composante(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return ((v & mask) >> shift) * 255 / (mask >> shift);
}

bool lire_xwd(const std::string& b, Capture* c) {
  if (b.size() < 100) return false;
  const uint32_t entete = be32(b, 0), ordre = be32(b, 28), bpp = be32(b, 44), bpl = be32(b, 48);
  const uint32_t rm = be32(b, 56), gm = be32(b, 60), bm = be32(b, 64), ncouleurs = be32(b, 76);
  c->w = int(be32(b, 16));
  c->h = int(be32(b, 20));
  const size_t data = entete + size_t(ncouleurs) * 12;
  if (b.size() < data + size_t(bpl) * size_t(c->h) || (bpp != 16 && bpp != 32)) return false;
  c->rgb.assign(size_t(c->w) * size_t(c->h), 0);
  for (int y = 0; y < c->h; ++y)
    for (int x = 0; x < c->w; ++x) {
      const size_t o = data + size_t(y) * bpl + size_t(x) * (bpp / 8);
      uint32_t v = 0;
      for (uint32_t k = 0; k < bpp / 8; ++k) {
        const uint32_t octet = uint8_t(b[o + k]);
        v |= ordre == 0 ? octet << (8 * k) : octet << (8 * (bpp / 8 - 1 - k));
      }
      c->rgb[size_t(y) * size_t(c->w) + size_t(x)] =
          composante(v, rm) << 16 | composante(v, gm) << 8 | composante(v, bm);
    }
  return true;
}

constexpr int kMaxX = 1024, kMaxY = 768;  // switch "A"
constexpr int kDebMenu = 4 * kMaxX / 5 + 4;
constexpr uint32_t kBlanc = 0xFFFFFF;
constexpr uint32_t kVert = 0x00FF00;

bool proche(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 12) return false;
  return true;
}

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
      if (proche(c.at(x, y), kVert)) {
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

class MemoryViewE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    InstrumentOptions o;
    o.arg = "A";
    o.display = xvfb_.display();
    inst_ = std::make_unique<Instrument>(o);
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_for_port(15000));
    ASSERT_TRUE(client_.connect(inst_->port()));
  }
  void TearDown() override {
    client_.close();
    if (inst_) inst_->stop();
  }
  void commande(const std::string& ligne) {
    ASSERT_TRUE(client_.send(ligne + "\n"));
    EXPECT_EQ(requete("ERRor ?"), ":ERROR  0") << ligne;
  }
  std::string requete(const std::string& q) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(5000, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  std::string fenetre() {
    std::string out;
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool search --name '^5710$' 2>/dev/null", &out);
    auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  void touche(const std::string& k) {
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool key --window " + fenetre() + " " + k);
  }
  bool capturer(Capture* c) {
    std::string out;
    if (run_shell("DISPLAY=" + xvfb_.display() + " xwd -silent -id " + fenetre(), &out) != 0) return false;
    if (const char* d = std::getenv("XX57_VIEW_CAPTURE")) write_file(std::string(d) + std::to_string(++captures_) + ".xwd", out);
    return lire_xwd(out, c) && c->w >= kMaxX && c->h >= kMaxY;
  }
  // Words per frame of the block just acquired, from its header.
  int mots_par_trame() {
    constexpr size_t kBloc = 840;
    EXPECT_TRUE(client_.send("READCUrren?\n"));
    EXPECT_EQ(client_.read_exact(1, 5000), "\n");
    const std::string f = client_.read_exact(kBloc + 6, 5000);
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

  Xvfb xvfb_{16, "1280x1024"};
  std::unique_ptr<Instrument> inst_;
  TcpClient client_;
  int captures_ = 0;
};

}  // namespace

TEST_F(MemoryViewE2E, TheSineOfInput1HasThePeriodOfTheWindow) {
  // Every input and 128 banks: some thousand frames per block, a few seconds
  // at 1 ms. The simulated sine of input 1 has a 2 s period.
  commande("MODe MEMory");
  commande("VALid ALL,ON");
  commande("MEMBloc 128");
  commande("MEMSpeed 1,MILlisec");
  commande("POSTrig 0,ON");
  commande("START:AUTO");
  for (int c = 2; c <= 36; ++c) commande("CHannel " + std::to_string(c) + ";:COLOR 100,0,100");
  commande("CHannel 1;:COLOR 0,100,0");
  requete("SRQ_TYPE ?");  // clears the events
  commande("RECord ON");
  ASSERT_TRUE(wait_until([&] { return requete("RECord ?") == ":RECORD WAIT END"; }, 15000));
  ASSERT_TRUE(wait_until([&] { return requete("RECord ?") == ":RECORD OFF"; }, 60000));
  // The end sequence has stored the block's header (end-of-block event).
  ASSERT_TRUE(wait_until([&] { return (std::atoi(requete("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 10000));
  const int n = mots_par_trame();
  ASSERT_GT(n, 0);
  // Frames of one of 128 banks of the default memory.
  const double kTrames = double((33554432 / 128 / (2 * n)) * 2), kPeriode = 2000;
  commande("PAGe REPLay");
  EXPECT_EQ(requete("PAGe ?"), ":PAGE REPLay");

  int largeur = 0;
  const double pleine = mesurer(&largeur);
  ASSERT_GT(largeur, 0);
  EXPECT_NEAR(pleine, kPeriode / kTrames * largeur, 0.04 * kPeriode / kTrames * largeur + 3);

  // OUTBloc 0-50 %: half the frames across the chart, twice the period.
  commande("OUTBloc 1,0,50");
  EXPECT_EQ(requete("OUTBloc ?"), ":OUTBLOC     1,    0,   50");
  const double moitie = mesurer(&largeur);
  EXPECT_NEAR(moitie, 2 * pleine, 0.05 * 2 * pleine + 3);

  // Back to the full page, then the zoom key: the window steps down the
  // 1-2-5 series (a block of 13.1 s gives 10 s, of 7.1 s gives 5 s).
  commande("OUTBloc 1,0,100");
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
