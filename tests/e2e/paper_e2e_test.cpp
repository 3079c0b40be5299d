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

constexpr int kMaxX = 800, kMaxY = 600, kBande = 224;
constexpr uint32_t kBlanc = 0xFFFFFF;

class PaperE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.start());
    InstrumentOptions o;
    o.arg = "E";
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
  bool capturer(Capture* c, const std::string& png = "") {
    std::string id;
    run_shell("DISPLAY=" + xvfb_.display() + " xdotool search --name '^5710$' 2>/dev/null", &id);
    auto nl = id.find('\n');
    if (nl != std::string::npos) id = id.substr(0, nl);
    if (id.empty()) return false;
    std::string out;
    if (run_shell("DISPLAY=" + xvfb_.display() + " xwd -silent -id " + id, &out) != 0) return false;
    if (!png.empty()) {
      write_file(png + ".xwd", out);
      run_shell("convert xwd:" + png + ".xwd " + png + " >/dev/null 2>&1; rm -f " + png + ".xwd");
    }
    return lire_xwd(out, c);
  }

  Xvfb xvfb_;
  std::unique_ptr<Instrument> inst_;
  TcpClient client_;
};

TEST_F(PaperE2E, DirectChartDrawsGraticuleAndSineInTheStrip) {
  // Channel 1 alone, its zone in the top 70 mm of the paper that the strip
  // shows, the default
  // graticule, 5 mm/s.
  commande("CHANnel 1");
  commande("VALid 1,ON");
  commande("GRID:LENGth 1,0,70");  // mirrored (the default): the top 70 mm
  commande("SPEed 5,MM_S");
  commande("CHART:TITle 'Strip'");
  commande("RECord ON");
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
  EXPECT_EQ(requete("RECord ?").substr(0, 7), ":RECORD");
  commande("RECord OFF");
}

TEST_F(PaperE2E, CaptionPrintsTheTitleBlockInTheStripThenRaisesEvent4) {
  commande("CHART:TITle 'Block'");
  requete("SRQ_TYPE ?");  // clears the alarm register
  commande("CAPtion");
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
        const std::string r = requete("SRQ_TYPE ?");
        const size_t sp = r.find_last_of(' ');
        evenements |= sp == std::string::npos ? 0 : std::atoi(r.c_str() + sp + 1);
        return (evenements & 4) != 0;
      },
      30000);
  EXPECT_NE(evenements & 4, 0) << "title block ended without event 4";
}

}  // namespace
