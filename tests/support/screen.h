// Scaffolding shared by the end-to-end tests that look at the screen or talk
// to the remote port: xwd captures read into RGB pictures, the instrument's
// window driven by xdotool (keys, clicks), the soft-key column's geometry,
// and a fixture holding a started instrument with a remote client.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace xx57test {

// A window picture read from an xwd dump.
struct Capture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
};

inline uint32_t xwd_be32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) << 24 | uint32_t(uint8_t(b[o + 1])) << 16 | uint32_t(uint8_t(b[o + 2])) << 8 |
         uint32_t(uint8_t(b[o + 3]));
}

// One colour component scaled to 0..255 from the visual's mask.
inline uint32_t xwd_component(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return ((v & mask) >> shift) * 255 / (mask >> shift);
}

// An xwd dump at 16 or 32 bits per pixel, either byte order.
inline bool parse_xwd(const std::string& b, Capture* c) {
  if (b.size() < 100) return false;
  const uint32_t header = xwd_be32(b, 0), byte_order = xwd_be32(b, 28), bpp = xwd_be32(b, 44), bpl = xwd_be32(b, 48);
  const uint32_t rm = xwd_be32(b, 56), gm = xwd_be32(b, 60), bm = xwd_be32(b, 64), ncolors = xwd_be32(b, 76);
  c->w = int(xwd_be32(b, 16));
  c->h = int(xwd_be32(b, 20));
  const size_t data = header + size_t(ncolors) * 12;
  if (b.size() < data + size_t(bpl) * size_t(c->h) || (bpp != 16 && bpp != 32)) return false;
  c->rgb.assign(size_t(c->w) * size_t(c->h), 0);
  for (int y = 0; y < c->h; ++y)
    for (int x = 0; x < c->w; ++x) {
      const size_t o = data + size_t(y) * bpl + size_t(x) * (bpp / 8);
      uint32_t v = 0;
      for (uint32_t k = 0; k < bpp / 8; ++k) {
        const uint32_t byte = uint8_t(b[o + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (bpp / 8 - 1 - k));
      }
      c->rgb[size_t(y) * size_t(c->w) + size_t(x)] =
          xwd_component(v, rm) << 16 | xwd_component(v, gm) << 8 | xwd_component(v, bm);
    }
  return true;
}

inline int red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int blue(uint32_t c) { return int(c & 0xFF); }

// Same colour within tol on each component.
inline bool near_colour(uint32_t a, uint32_t b, int tol = 12) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tol) return false;
  return true;
}

// The instrument's window (named "5710") on a display, driven by xdotool.
class Screen {
 public:
  // pid 0: the first window of that name on the display.
  Screen(const std::string& display, pid_t pid = 0) : display_(display), pid_(pid) {}
  std::string env() const { return "DISPLAY=" + display_ + " "; }
  // The window's id, or "" when it is not mapped yet.
  std::string window() {
    std::string out;
    const std::string by_pid = pid_ > 0 ? "--pid " + std::to_string(pid_) + " " : "";
    run_shell(env() + "xdotool search " + by_pid + "--name '^5710$' 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    const auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  bool wait_window(int timeout_ms) {
    return wait_until([&] { return !window().empty(); }, timeout_ms);
  }
  bool size(int* w, int* h) {
    std::string out;
    if (run_shell(env() + "xwininfo -id " + window(), &out) != 0) return false;
    auto grab = [&](const char* key) {
      const auto p = out.find(key);
      return p == std::string::npos ? -1 : std::atoi(out.c_str() + p + std::strlen(key));
    };
    *w = grab("Width: ");
    *h = grab("Height: ");
    return *w > 0 && *h > 0;
  }
  // The raw xwd dump of the window ("" when it failed).
  std::string dump() {
    const std::string w = window();
    std::string out;
    if (w.empty() || run_shell(env() + "xwd -silent -id " + w, &out) != 0) return "";
    return out;
  }
  // A capture; with png, also saved as a PNG picture (for looking at it).
  bool capture(Capture* c, const std::string& png = "") {
    const std::string out = dump();
    if (out.empty()) return false;
    if (!png.empty()) {
      write_file(png + ".xwd", out);
      run_shell("convert xwd:" + png + ".xwd " + png + " >/dev/null 2>&1; rm -f " + png + ".xwd");
    }
    return parse_xwd(out, c);
  }
  // Keys by KeySym name, one after the other with time for the program to
  // take each on its own (the wheel keys would otherwise add up).
  void key(const std::string& k, int delay_ms = 250) {
    run_shell(env() + "xdotool mousemove --window " + window() + " 5 5 key --delay " + std::to_string(delay_ms) +
              " " + k + " >/dev/null 2>&1");
  }
  // A left click at (x, y) of the window.
  void click(int x, int y) {
    run_shell(env() + "xdotool mousemove --window " + window() + " " + std::to_string(x) + " " + std::to_string(y) +
              " click 1 >/dev/null 2>&1");
  }
  // Waits until pred holds for a fresh capture.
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

// The soft-key column of a maxx x maxy screen: ten rows right of the chart.
struct SoftKeys {
  int maxx = 800, maxy = 600;
  int left() const { return 4 * maxx / 5; }
  // A point inside row r's label-free area.
  int x() const { return left() + 4 + (maxx - (left() + 4)) * 3 / 4; }
  int y(int r) const { return r * (maxy + 2) / 10 + 6; }
  // The middle of row r (where a click lands on the key).
  int centre_x() const { return left() + (maxx - left()) / 2; }
  int centre_y(int r) const { return r * (maxy + 2) / 10 + (maxy + 2) / 20; }
  // Drawn in the "off" colours (blue with 3/4 of green and red).
  bool drawn(const Capture& c, int r) const {
    const uint32_t p = c.at(x(), y(r));
    return blue(p) > 240 && red(p) > 150 && red(p) < 215 && green(p) > 150 && green(p) < 215;
  }
  // An empty key is grey.
  bool empty(const Capture& c, int r) const {
    const uint32_t p = c.at(x(), y(r));
    return std::abs(red(p) - blue(p)) < 20 && red(p) > 120 && red(p) < 200;
  }
};

// A remote session on the instrument's port.
class Remote {
 public:
  bool connect(int port) { return client_.connect(port); }
  void close() { client_.close(); }
  TcpClient& client() { return client_; }
  std::string query(const std::string& q, int timeout_ms = 5000) {
    EXPECT_TRUE(client_.send(q + "\n"));
    bool ok = false;
    std::string r = client_.read_line(timeout_ms, &ok);
    EXPECT_TRUE(ok) << q;
    return r;
  }
  // Sends a command and checks that it left no error.
  void command(const std::string& line) {
    ASSERT_TRUE(client_.send(line + "\n"));
    ASSERT_EQ(query("ERRor ?"), ":ERROR  0") << line;
  }
  // Polls RECord ? until it answers `want`.
  bool wait_record(const std::string& want, int timeout_ms) {
    return wait_until([&] { return query("RECord ?") == ":RECORD " + want; }, timeout_ms);
  }
  // Polls a query until its reply holds `part`.
  bool wait_reply(const std::string& q, const std::string& part, int timeout_ms) {
    return wait_until([&] { return query(q).find(part) != std::string::npos; }, timeout_ms);
  }

 private:
  TcpClient client_;
};

// A fixture with a started instrument (on a private X server when options
// name one) and a remote session on its port.
class InstrumentFixture : public ::testing::Test {
 protected:
  // Starts the instrument; call from SetUp (or a test) with ASSERT_NO_FATAL_FAILURE.
  void launch(InstrumentOptions o = {}) {
    // XX57_TEST_BINARY runs the tests against another build of the program.
    if (const char* b = std::getenv("XX57_TEST_BINARY"); b && o.binary.empty()) o.binary = b;
    inst_ = std::make_unique<Instrument>(std::move(o));
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_for_port(15000)) << inst_->output();
    ASSERT_TRUE(remote_.connect(inst_->port()));
  }
  // As launch, with a screen on a private Xvfb and the switch `arg`.
  void launch_with_screen(const std::string& arg = "A", InstrumentOptions o = {}) {
    ASSERT_TRUE(xvfb_.start());
    o.arg = arg;
    o.display = xvfb_.display();
    ASSERT_NO_FATAL_FAILURE(launch(std::move(o)));
    screen_ = std::make_unique<Screen>(xvfb_.display(), inst_->pid());
    ASSERT_TRUE(screen_->wait_window(20000)) << inst_->output();
  }
  void TearDown() override {
    if (HasFailure() && inst_) std::fprintf(stderr, "%s\n", inst_->output().c_str());
    remote_.close();
    if (inst_) inst_->stop();
  }
  void command(const std::string& line) { remote_.command(line); }
  std::string query(const std::string& q, int timeout_ms = 5000) { return remote_.query(q, timeout_ms); }
  bool wait_record(const std::string& want, int timeout_ms) { return remote_.wait_record(want, timeout_ms); }
  // What the program's drive holds (for failure messages).
  std::string drive_listing() {
    std::string out;
    run_shell("ls -laR " + inst_->root_file("/var/ftp/HD"), &out);
    return out;
  }

  Xvfb xvfb_{16, "1280x1024"};
  std::unique_ptr<Instrument> inst_;
  std::unique_ptr<Screen> screen_;
  Remote remote_;
};

}  // namespace xx57test
