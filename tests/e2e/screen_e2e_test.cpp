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

#include "screen.h"

using namespace xx57test;

namespace {


// The "off" soft-key colour: blue with 3/4 of green and red.
bool key_drawn(const Capture& c, int maxx, int maxy, int r) { return SoftKeys{maxx, maxy}.drawn(c, r); }
// An empty key is grey.
bool key_empty(const Capture& c, int maxx, int maxy, int r) { return SoftKeys{maxx, maxy}.empty(c, r); }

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
  run_shell(s.env() + "xdotool mousemove --window " + w + " " + std::to_string(SoftKeys{maxx, maxy}.x()) + " " +
            std::to_string(SoftKeys{maxx, maxy}.y(6) + 20) + " click 1 >/dev/null 2>&1");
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
