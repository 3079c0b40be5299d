// Replay end to end: a record written by the test (known samples, three
// notes in a colour of their own) is found by the chooser of the general
// menu's file line, opened with the keys, and its notes are drawn on the
// screen as lines across the chart.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "replay_records.h"

using namespace xx57test;

namespace {

struct Capture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[size_t(y) * w + x]; }
};

uint32_t be32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) << 24 | uint32_t(uint8_t(b[o + 1])) << 16 | uint32_t(uint8_t(b[o + 2])) << 8 |
         uint32_t(uint8_t(b[o + 3]));
}

uint8_t scale(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return uint8_t(((v & mask) >> shift) * 255 / (mask >> shift));
}

bool parse_xwd(const std::string& b, Capture* c) {
  if (b.size() < 100) return false;
  const uint32_t header = be32(b, 0), byte_order = be32(b, 28), bpp = be32(b, 44), bpl = be32(b, 48);
  const uint32_t rm = be32(b, 56), gm = be32(b, 60), bm = be32(b, 64), ncolors = be32(b, 76);
  c->w = int(be32(b, 16));
  c->h = int(be32(b, 20));
  const size_t data = header + size_t(ncolors) * 12;
  if (b.size() < data + size_t(bpl) * c->h || (bpp != 16 && bpp != 32)) return false;
  c->rgb.assign(size_t(c->w) * c->h, 0);
  for (int y = 0; y < c->h; ++y)
    for (int x = 0; x < c->w; ++x) {
      const size_t o = data + size_t(y) * bpl + size_t(x) * (bpp / 8);
      uint32_t v = 0;
      for (uint32_t k = 0; k < bpp / 8; ++k) {
        const uint32_t byte = uint8_t(b[o + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (bpp / 8 - 1 - k));
      }
      c->rgb[size_t(y) * c->w + x] = uint32_t(scale(v, rm)) << 16 | uint32_t(scale(v, gm)) << 8 | scale(v, bm);
    }
  return true;
}

class Screen {
 public:
  Screen(const std::string& display, pid_t pid) : display_(display), pid_(pid) {}
  std::string env() const { return "DISPLAY=" + display_ + " "; }
  std::string window() {
    std::string out;
    run_shell(env() + "xdotool search --pid " + std::to_string(pid_) + " --name '^5710$' 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    const auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  bool wait_window(int timeout_ms) {
    return wait_until([&] { return !window().empty(); }, timeout_ms);
  }
  bool capture(Capture* c) {
    std::string out;
    if (run_shell(env() + "xwd -silent -id " + window(), &out) != 0) return false;
    return parse_xwd(out, c);
  }
  void key(const std::string& k) {
    run_shell(env() + "xdotool mousemove --window " + window() + " 5 5 key --delay 250 " + k + " >/dev/null 2>&1");
  }
  bool wait_screen(const std::function<bool(const Capture&)>& pred, int timeout_ms, Capture* last = nullptr) {
    Capture c;
    const bool ok = wait_until([&] { return capture(&c) && pred(c); }, timeout_ms);
    if (last) *last = c;
    return ok;
  }

 private:
  std::string display_;
  pid_t pid_;
};

int red(uint32_t c) { return int(c >> 16 & 0xFF); }
int green(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

constexpr int kMaxX = 800, kMaxY = 600;
constexpr int kDebTouches = 4 * kMaxX / 5;
int key_x() { return kDebTouches + 4 + (kMaxX - (kDebTouches + 4)) * 3 / 4; }
int key_y(int r) { return r * (kMaxY + 2) / 10 + 6; }
uint32_t u32(const std::string& s, size_t off) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + off;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
bool key_drawn(const Capture& c, int r) {
  const uint32_t p = c.at(key_x(), key_y(r));
  return blue(p) > 240 && red(p) > 150 && red(p) < 215 && green(p) > 150 && green(p) < 215;
}

// The notes' colour: pure magenta as a 16-bit pixel (the screen is at depth 16).
constexpr uint32_t kPixelNote = 0xF81F;
bool note_colour(uint32_t p) { return red(p) == 255 && green(p) == 0 && blue(p) == 255; }

// Columns left of the soft keys holding a long run of the notes' colour
// (a marker line across the chart), grouped when adjacent.
std::vector<int> note_lines(const Capture& c) {
  std::vector<int> xs;
  for (int x = 0; x < kDebTouches; ++x) {
    int run = 0, best = 0;
    for (int y = 0; y < c.h; ++y) {
      run = note_colour(c.at(x, y)) ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best >= 100 && (xs.empty() || x > xs.back() + 1)) xs.push_back(x);
  }
  return xs;
}

}  // namespace

TEST(ReplayE2E, RecordChosenByKeysOpensAndItsNotesAreDrawn) {
  Xvfb x(16, "1280x1024");
  ASSERT_TRUE(x.start());
  InstrumentOptions o;
  o.arg = "S";
  o.display = x.display();
  Instrument inst(o);
  // Three notes at a quarter, half and three quarters of a 2000-frame record
  // of two channels (positions in data words).
  RecordTest r;
  r.trames = 2000;
  r.notes = {note_test(1000, "first", kPixelNote), note_test(2000, "second", kPixelNote),
             note_test(3000, "third", kPixelNote)};
  std::filesystem::create_directories(inst.root() + "/var/ftp/HD");
  ASSERT_GT(ecrire_record_test(inst.root() + "/var/ftp/HD/notes.rec", r), 0u);
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000)) << inst.output();
  Capture c;
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 1); }, 30000, &c)) << inst.output();
  EXPECT_TRUE(note_lines(c).empty());

  // General menu, down to its file line, "Replay": the chooser.
  s.key("F7");
  s.key("Down Down Down Down Down");
  s.key("F1");
  // Escape goes back to the general menu; "Replay" again.
  s.key("Escape");
  s.key("F1");
  // The only record is selected: "Open" shows the summary, "Valid" loads it.
  s.key("F1");
  s.key("F2");
  std::vector<int> lines;
  EXPECT_TRUE(s.wait_screen([&](const Capture& k) { return (lines = note_lines(k)).size() == 3; }, 15000, &c))
      << lines.size() << "\n" << inst.output();
  if (lines.size() == 3) {
    // Evenly spaced: a quarter of the chart between neighbours.
    const int d1 = lines[1] - lines[0], d2 = lines[2] - lines[1];
    EXPECT_NEAR(d1, d2, 2);
    EXPECT_GT(d1, 50);
  }

  // The replayed block over TCP: READPAcq packets make a record whose frames
  // are the samples of the file on view.
  ASSERT_TRUE(inst.wait_for_port(10000));
  TcpClient client;
  ASSERT_TRUE(client.connect(inst.port()));
  std::string record;
  uint32_t taille = 0;
  for (int n = 0; n < 1000; ++n) {
    ASSERT_TRUE(client.send("DEFPAcq " + std::to_string(n) + ",100000\nREADPAcq?\n"));
    ASSERT_EQ(client.read_exact(1, 5000), "\n");
    const std::string head = client.read_exact(4, 5000);
    ASSERT_EQ(head.size(), 4u);
    const uint32_t total = u32(head, 0);
    ASSERT_GE(total, 12u);
    const std::string p = head + client.read_exact(total - 4, 5000);
    ASSERT_EQ(p.size(), total);
    ASSERT_EQ(u32(p, 4), uint32_t(n));
    const size_t pre = n == 0 ? 16 : 12;
    if (n == 0) taille = u32(p, 12);
    if (p.size() == pre) break;
    record += p.substr(pre);
    if (record.size() >= taille) break;
  }
  ASSERT_EQ(record.size(), taille);
  rec::SourceMemoire src(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(src, true, false, &info), 0);
  ASSERT_EQ(info.mots_par_trame, 2u);
  ASSERT_EQ(info.trames, r.trames);
  uint16_t mots[2];
  for (uint64_t f = 0; f < info.trames; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, mots)) << f;
    ASSERT_EQ(mots[0], mot_connu(f, 0)) << f;
    ASSERT_EQ(mots[1], mot_connu(f, 1)) << f;
  }
  client.close();
  EXPECT_EQ(inst.stop(), 0);
}
