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

#include "screen.h"

using namespace xx57test;

namespace {

constexpr int kMaxX = 800, kMaxY = 600;
constexpr int kDebTouches = 4 * kMaxX / 5;

int key_y(int r) { return SoftKeys{kMaxX, kMaxY}.y(r); }
// A soft key drawn in the "off" colours (bluish grey), not the empty grey.
bool key_drawn(const Capture& c, int r) { return SoftKeys{kMaxX, kMaxY}.drawn(c, r); }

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

  // The outputs key (F6) with no block yet: a message, and nothing else
  // changes (no empty view: the chart's keys stay, the channels too).
  auto etiquette = [](const Capture& k) {
    std::vector<uint32_t> v;
    for (int y = key_y(0) - 4; y < key_y(0) + 40; ++y)
      for (int x = kDebTouches + 4; x < kMaxX - 2; ++x) v.push_back(k.at(x, y));
    return v;
  };
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([](const Capture& k) { return key_drawn(k, 6); }, 10000, &c));
  const std::vector<uint32_t> chart_keys = etiquette(c);
  // The message box: light grey in the middle of the chart.
  auto boite = [](const Capture& k) {
    int n = 0;
    for (int y = kMaxY / 2 - 30; y < kMaxY / 2 + 30; ++y)
      for (int x = kMaxX / 4; x < 3 * kMaxX / 4; ++x) {
        const uint32_t p = k.at(x, y);
        n += red(p) == green(p) && green(p) == blue(p) && red(p) > 170 && red(p) < 235;
      }
    return n;
  };
  s.key("F6");
  EXPECT_TRUE(s.wait_screen([&](const Capture& k) { return boite(k) > 1000; }, 10000, &c)) << "no message";
  EXPECT_TRUE(etiquette(c) == chart_keys);
  EXPECT_TRUE(key_drawn(c, 6));
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
}
