// The screen and the operator, end to end: the real program on a private X
// server at depth 16 and 24, driven by xdotool keys and looked at through
// xwd captures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

using namespace xx57test;

namespace {

// A window picture read from an xwd dump.
struct Capture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, components scaled to 0..255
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
  uint32_t max = mask >> shift;
  return uint8_t(((v & mask) >> shift) * 255 / max);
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
        uint32_t byte = uint8_t(b[o + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (bpp / 8 - 1 - k));
      }
      c->rgb[size_t(y) * c->w + x] = uint32_t(scale(v, rm)) << 16 | uint32_t(scale(v, gm)) << 8 | scale(v, bm);
    }
  return true;
}

class Screen {
 public:
  // The window of the instrument with that process id.
  Screen(const std::string& display, pid_t pid) : display_(display), pid_(pid) {}
  std::string env() const { return "DISPLAY=" + display_ + " "; }
  // The instrument's window (named "5710"), or "" when it is not mapped yet.
  std::string window() {
    std::string out;
    run_shell(env() + "xdotool search --pid " + std::to_string(pid_) + " --name '^5710$' 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  bool wait_window(int timeout_ms) {
    return wait_until([&] { return !window().empty(); }, timeout_ms);
  }
  bool size(int* w, int* h) {
    std::string out;
    if (run_shell(env() + "xwininfo -id " + window(), &out) != 0) return false;
    auto grab = [&](const char* key) {
      auto p = out.find(key);
      return p == std::string::npos ? -1 : std::atoi(out.c_str() + p + std::strlen(key));
    };
    *w = grab("Width: ");
    *h = grab("Height: ");
    return *w > 0 && *h > 0;
  }
  bool capture(Capture* c) {
    std::string out;
    if (run_shell(env() + "xwd -silent -id " + window(), &out) != 0) return false;
    return parse_xwd(out, c);
  }
  void key(const std::string& k) {
    const std::string w = window();
    run_shell(env() + "xdotool mousemove --window " + w + " 5 5 key --delay 120 " + k + " >/dev/null 2>&1");
  }
  // Waits until pred holds for a fresh capture.
  bool wait_screen(const std::function<bool(const Capture&)>& pred, int timeout_ms, Capture* last = nullptr) {
    Capture c;
    bool ok = wait_until([&] { return capture(&c) && pred(c); }, timeout_ms);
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

// Soft-key row r of an 800 x 600 screen: a point inside its label-free area.
int key_x(int maxx) { return 4 * maxx / 5 + 4 + (maxx - (4 * maxx / 5 + 4)) * 3 / 4; }
int key_y(int maxy, int r) { return r * (maxy + 2) / 10 + 6; }

// The "off" soft-key colour: blue with 3/4 of green and red.
bool key_drawn(const Capture& c, int maxx, int maxy, int r) {
  uint32_t p = c.at(key_x(maxx), key_y(maxy, r));
  return blue(p) > 240 && red(p) > 150 && red(p) < 215 && green(p) > 150 && green(p) < 215;
}
// An empty key is grey.
bool key_empty(const Capture& c, int maxx, int maxy, int r) {
  uint32_t p = c.at(key_x(maxx), key_y(maxy, r));
  return std::abs(red(p) - blue(p)) < 20 && red(p) > 120 && red(p) < 200;
}

InstrumentOptions options(const Xvfb& x, const std::string& arg) {
  InstrumentOptions o;
  o.arg = arg;
  o.display = x.display();
  return o;
}

}  // namespace

TEST(ScreenE2E, WindowSizeFollowsTheCommandLine) {
  Xvfb x(16, "1600x1024");
  ASSERT_TRUE(x.start());
  struct Case {
    const char* arg;
    int w, h;
  };
  for (const Case& c : {Case{"V", 640, 480}, Case{"S", 800, 600}, Case{"X", 1024, 768}, Case{"W", 1280, 768},
                        Case{"E", 1024, 600}}) {
    Instrument inst(options(x, c.arg));
    ASSERT_TRUE(inst.start());
    Screen s(x.display(), inst.pid());
    ASSERT_TRUE(s.wait_window(20000)) << inst.output();
    int w = 0, h = 0;
    ASSERT_TRUE(s.size(&w, &h));
    EXPECT_EQ(w, c.w) << c.arg;
    EXPECT_EQ(h, c.h) << c.arg;
    EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
  }
}

class ScreenE2EDepth : public ::testing::TestWithParam<int> {};

TEST_P(ScreenE2EDepth, StartPageChartPageKeysCaptureAndQuit) {
  const int maxx = 800, maxy = 600;
  Xvfb x(GetParam(), "1280x1024");
  ASSERT_TRUE(x.start());
  Instrument inst(options(x, "S"));
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000)) << inst.output();

  // The start page: a frame with the version block written in dark text.
  Capture c;
  const int fx0 = maxx / 4 + 30, fx1 = 3 * maxx / 4 - 20, fy0 = 2 * maxy / 3 - 30;
  ASSERT_TRUE(s.wait_screen(
      [&](const Capture& k) {
        int dark = 0;
        for (int y = fy0; y < fy0 + 60; ++y)
          for (int xx = fx0; xx < fx1; ++xx) dark += red(k.at(xx, y)) < 60 && blue(k.at(xx, y)) < 60;
        return dark > 40;
      },
      20000, &c))
      << inst.output();
  EXPECT_FALSE(key_drawn(c, maxx, maxy, 0));

  // After the countdown: the chart page with its soft keys.
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_drawn(k, maxx, maxy, 0); }, 20000, &c));
  for (int r = 0; r < 8; ++r) EXPECT_TRUE(key_drawn(c, maxx, maxy, r)) << r;
  EXPECT_TRUE(key_empty(c, maxx, maxy, 9));
  const uint32_t centre_before = c.at(maxx / 2, maxy / 2);

  // F7: the general menu, with its centre list and two keys.
  s.key("F7");
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_empty(k, maxx, maxy, 2); }, 10000, &c));
  EXPECT_TRUE(key_drawn(c, maxx, maxy, 1));
  EXPECT_NE(c.at(maxx / 2, maxy / 2), centre_before);
  EXPECT_GT(blue(c.at(maxx / 2, maxy / 2)), 200);  // the centre list's light blue

  // Print: a BMP of the screen that matches the server's own picture.
  Capture before;
  ASSERT_TRUE(s.capture(&before));
  s.key("Print");
  const std::string bmp = inst.root_file("/var/ftp/HD/FolderBMP/BMP0000.bmp");
  ASSERT_TRUE(inst.wait_for_file(bmp, 10000)) << inst.output();
  std::string b;
  ASSERT_TRUE(wait_until([&] { return (b = read_file(bmp)).size() == 54u + maxx * maxy * 3u; }, 10000));
  struct stat st {};
  ASSERT_EQ(stat(bmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);  // the capture is writable by its owner only
  int mismatches = 0;
  for (int y = 0; y < maxy; ++y)
    for (int xx = 0; xx < maxx; ++xx) {
      const size_t o = 54 + size_t(maxy - 1 - y) * maxx * 3 + size_t(xx) * 3;
      uint32_t p = uint32_t(uint8_t(b[o + 2])) << 16 | uint32_t(uint8_t(b[o + 1])) << 8 | uint8_t(b[o]);
      mismatches += p != before.at(xx, y);
    }
  EXPECT_EQ(mismatches, 0);

  // Escape goes back one level: to the chart.
  s.key("Escape");
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_drawn(k, maxx, maxy, 5); }, 10000));

  // Pause ends the program with status 0.
  s.key("Pause");
  ASSERT_TRUE(wait_until([&] { return s.window().empty(); }, 10000));
  EXPECT_EQ(inst.stop(0, 10000), 0) << inst.output();
  EXPECT_EQ(read_file(inst.root_file("/var/log/ret")), "2\n");
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenE2EDepth, ::testing::Values(16, 24));

TEST(ScreenE2E, F10ThenF9BeforePauseKeepsTheLauncherMarker) {
  Xvfb x(16, "1280x1024");
  ASSERT_TRUE(x.start());
  Instrument inst(options(x, "S"));
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000));
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_drawn(k, 800, 600, 0); }, 20000));
  write_file(inst.root_file("/var/log/ret"), "7\n");
  s.key("F10 F9 Pause");
  ASSERT_TRUE(wait_until([&] { return s.window().empty(); }, 10000));
  EXPECT_EQ(inst.stop(0, 10000), 0) << inst.output();
  EXPECT_EQ(read_file(inst.root_file("/var/log/ret")), "7\n");
}

TEST(ScreenE2E, WithoutDisplayItSaysSoOnceAndRuns) {
  InstrumentOptions o;
  o.display = ":598";
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_file(inst.root_file("/var/log/demarok"), 10000));
  ASSERT_TRUE(inst.wait_serving(10000)) << inst.output();
  EXPECT_TRUE(inst.running());
  EXPECT_EQ(inst.stop(15, 10000), 0);
  const std::string out = inst.output();
  size_t first = out.find("running without a screen");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("running without a screen", first + 1), std::string::npos);
}

TEST(ScreenE2E, MouseClickOnASoftKeyActsLikeTheKey) {
  const int maxx = 800, maxy = 600;
  Xvfb x(16, "1280x1024");
  ASSERT_TRUE(x.start());
  Instrument inst(options(x, "S"));
  ASSERT_TRUE(inst.start());
  Screen s(x.display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000));
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_drawn(k, maxx, maxy, 6); }, 20000));
  // Row 6 of the chart page is the general menu.
  const std::string w = s.window();
  run_shell(s.env() + "xdotool mousemove --window " + w + " " + std::to_string(key_x(maxx)) + " " +
            std::to_string(key_y(maxy, 6) + 20) + " click 1 >/dev/null 2>&1");
  Capture c;
  EXPECT_TRUE(s.wait_screen([&](const Capture& k) { return key_empty(k, maxx, maxy, 6); }, 10000, &c));
  EXPECT_GT(blue(c.at(maxx / 2, maxy / 2)), 200);
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
}

TEST(ScreenE2E, LosingTheXServerLeavesTheInstrumentRunning) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  // On this path Xlib releases its display lock twice (a library quirk that
  // ThreadSanitizer reports in the program); the other builds run it.
  GTEST_SKIP() << "not under ThreadSanitizer";
#endif
#endif
  auto x = std::make_unique<Xvfb>(16, "1280x1024");
  ASSERT_TRUE(x->start());
  Instrument inst(options(*x, "S"));
  ASSERT_TRUE(inst.start());
  Screen s(x->display(), inst.pid());
  ASSERT_TRUE(s.wait_window(20000));
  ASSERT_TRUE(s.wait_screen([&](const Capture& k) { return key_drawn(k, 800, 600, 0); }, 20000));
  x.reset();  // the server goes away
  ASSERT_TRUE(wait_until([&] { return inst.output().find("the X display was lost") != std::string::npos; }, 10000))
      << inst.output();
  ASSERT_TRUE(inst.wait_serving(10000)) << inst.output();
  EXPECT_TRUE(inst.running()) << inst.output();
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
  EXPECT_NE(inst.output().find("the X display was lost"), std::string::npos) << inst.output();
}
