// The front panel's pages, end to end: the real program on a private X
// server, driven by xdotool keys only, checked through the remote language
// and through xwd captures of the chart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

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
  // Keys by KeySym name, one after the other with time for the program to
  // take each on its own (the wheel keys would otherwise add up).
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
// A soft key drawn in the "off" colours (bluish grey), not the empty grey.
bool key_drawn(const Capture& c, int r) {
  const uint32_t p = c.at(key_x(), key_y(r));
  return blue(p) > 240 && red(p) > 150 && red(p) < 215 && green(p) > 150 && green(p) < 215;
}

// Mean height of channel 14's trace (coloured magenta by the test) over the
// newest part of the chart; -1 when it is not on the chart.
double trace_height(const Capture& c) {
  long sum = 0, n = 0;
  for (int x = kDebTouches - 120; x < kDebTouches - 10; ++x)
    for (int y = 2 * kMaxY / 15; y < kMaxY - 20; ++y) {
      const uint32_t p = c.at(x, y);
      if (red(p) > 200 && blue(p) > 200 && green(p) < 60) {
        sum += y;
        ++n;
      }
    }
  return n < 20 ? -1.0 : double(sum) / double(n);
}

// One remote session: the replies to the queries, in order.
std::vector<std::string> remote(int port, const std::vector<std::string>& lines) {
  std::vector<std::string> replies;
  TcpClient t;
  if (!t.connect(port)) return replies;
  for (const std::string& l : lines) {
    t.send(l + "\n");
    if (l.find('?') != std::string::npos) replies.push_back(t.read_line(3000));
  }
  // A last query: every command before it has run.
  t.send("*OPC?\n");
  t.read_line(3000);
  t.close();
  return replies;
}

}  // namespace

// Channel 14's range and type changed through the keys only: the remote
// language reads the new settings and the chart shows the new scale.
TEST(PagesE2E, InputsPageChangesRangeAndTypeOfChannel14ByKeys) {
  Xvfb x(24, "1280x1024");
  ASSERT_TRUE(x.start());
  InstrumentOptions o;
  o.arg = "S";
  o.display = x.display();
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000)) << inst.output();
  Capture c;
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 1); }, 30000, &c)) << inst.output();

  // Set-up through the remote language: channel 14 alone on the chart, in
  // magenta, 10 V span, voltage DC; the current channel is channel 1.
  const auto set_up = remote(inst.port(), {"CHANNEL 14", "COLOR 100,0,100", "RANGE 10,0,0", "TYPE:VOLTAGE DC",
                                           "VALID ALL,OFF", "VALID 14,ON", "CHANNEL 1", "CHANNEL ?"});
  ASSERT_EQ(set_up.size(), 1u);
  // Under remote control the soft keys are the single "Local" key.
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 0) && !key_drawn(k, 1); }, 10000, &c));
  // "Local" gives the keys back.
  s.key("F1");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 1) && key_drawn(k, 2); }, 10000, &c));

  double before = -1;
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return (before = trace_height(k)) > 0; }, 10000, &c));

  // Inputs page; the channel item is selected: thirteen steps up reach
  // channel 14. Down to the scale line, whose span is selected: two steps
  // down, 10 V -> 5 V -> 2 V.
  s.key("F3");
  for (int k = 0; k < 13; ++k) s.key("Prior");
  s.key("Down Down Next Next");
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 1) && key_drawn(k, 6); }, 10000, &c));
  double after_range = -1;
  EXPECT_TRUE(s.wait_screen(
      [&](const Capture& k) {
        after_range = trace_height(k);
        return after_range < 0 || std::abs(after_range - before) > 5;
      },
      10000, &c))
      << before << " " << after_range;

  auto r = remote(inst.port(), {"CHANNEL ?", "RANGE ?", "TYPE?"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].substr(0, 12), ":CHANNEL 14;") << r[0];
  EXPECT_EQ(r[1], ":RANGE +2.000E+00,+0.000E+00,  0");
  EXPECT_EQ(r[2], ":TYPE:VOLTAGE DC");
  s.key("F1");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 1); }, 10000, &c));
  before = trace_height(c);

  // The type line (one up from the scale line): one step down from voltage
  // goes to the last type the board takes.
  s.key("F3");
  s.key("Up Next");
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 6); }, 10000, &c));
  double after_type = -1;
  EXPECT_TRUE(s.wait_screen(
      [&](const Capture& k) {
        after_type = trace_height(k);
        return after_type < 0 || std::abs(after_type - before) > 5;
      },
      10000, &c))
      << before << " " << after_type;
  r = remote(inst.port(), {"CHANNEL ?", "TYPE?"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].substr(0, 12), ":CHANNEL 14;") << r[0];
  EXPECT_EQ(r[1].substr(0, 6), ":TYPE:");
  EXPECT_EQ(r[1].find("VOLTAGE"), std::string::npos) << r[1];
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
}

// Escape goes back one level, the help key leaves help mode, and a key whose
// page is not built shows a message box instead of doing nothing.
TEST(PagesE2E, EscapeHelpAndTheMemoryView) {
  Xvfb x(24, "1280x1024");
  ASSERT_TRUE(x.start());
  InstrumentOptions o;
  o.arg = "S";
  o.display = x.display();
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000)) << inst.output();
  Capture c;
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 6); }, 30000, &c)) << inst.output();

  // The general menu, and Escape back to the chart.
  s.key("F7");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return !key_drawn(k, 6); }, 10000, &c));
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 6); }, 10000, &c));

  // The inputs page, its key to the on/off page (third key of the channel
  // line), and Escape back to the chart.
  s.key("F3");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 2) && !key_drawn(k, 6); }, 10000, &c));
  s.key("F3");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 9); }, 10000, &c));
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 6); }, 10000, &c));

  // Help (the eighth key): a box in the centre; the help key again closes it.
  const uint32_t centre = c.at(kMaxX / 2 - 50, kMaxY / 2);
  s.key("F8");
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return k.at(kMaxX / 2 - 50, kMaxY / 2) != centre; }, 10000, &c));
  const uint32_t help = c.at(kMaxX / 2 - 50, kMaxY / 2);
  s.key("F8");
  EXPECT_TRUE(s.wait_screen([&](const Capture& k) { return k.at(kMaxX / 2 - 50, kMaxY / 2) != help; }, 10000, &c));

  // The outputs key (F6): the memory view (no block yet: an empty chart)
  // with its own keys, the ninth of which goes back to the chart.
  s.key("F6");
  EXPECT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 8) && key_drawn(k, 0); }, 10000, &c));
  // The first key's label of the view, to see the chart's keys come back.
  auto etiquette = [](const Capture& k) {
    std::vector<uint32_t> v;
    for (int y = key_y(0) - 4; y < key_y(0) + 40; ++y)
      for (int x = kDebTouches + 4; x < kMaxX - 2; ++x) v.push_back(k.at(x, y));
    return v;
  };
  const std::vector<uint32_t> vue = etiquette(c);
  s.key("F9");
  EXPECT_TRUE(
      s.wait_screen([&](const Capture& k) { return key_drawn(k, 6) && etiquette(k) != vue; }, 10000, &c));
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
}
