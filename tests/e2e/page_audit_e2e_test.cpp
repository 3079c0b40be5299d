// The page audit: every page of the front panel, in each of the six
// languages, opened by its keys on the real program under Xvfb. The graphics
// layer's audit log (XX57_SCREEN_AUDIT) says what each page drew, so the test
// reads facts: the page cleared its own area; nothing of it was drawn outside
// that area; no label was cut to fit; every text reads at a contrast of at
// least 4.5 : 1 on what was under it; every soft key has a label and an
// action; Escape leaves the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

using namespace xx57test;

namespace {

// Switch "A": 1024 x 768.
constexpr int kMaxX = 1024, kMaxY = 768;
constexpr int kDebTouches = 4 * kMaxX / 5 + 4;

struct Event {
  std::vector<std::string> f;  // tab-separated fields
  int i(size_t k) const { return k < f.size() ? std::atoi(f[k].c_str()) : 0; }
  const std::string& s(size_t k) const {
    static const std::string empty;
    return k < f.size() ? f[k] : empty;
  }
};

std::vector<Event> parse(const std::string& text) {
  std::vector<Event> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Event e;
    size_t a = 0;
    while (true) {
      const size_t b = line.find('\t', a);
      e.f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    out.push_back(e);
  }
  return out;
}

double luminance(uint32_t rgb) {
  auto ch = [](uint32_t v) {
    const double c = double(v & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * ch(rgb >> 16) + 0.7152 * ch(rgb >> 8) + 0.0722 * ch(rgb);
}
double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool blank(const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; }

// One page: the keys that open it from the chart page, its page number, the
// keys that go back to the chart page, and a text the page shows after its
// menu (the chart's measurement panel), to read up to.
struct Page {
  const char* name;
  const char* open;
  int page;
  const char* back;
  const char* until;
};

const Page kPages[] = {
    {"chart", "F7 Escape", 11, "", "PERIOD"},
    {"general menu", "F7", 1, "Escape", nullptr},
    {"inputs", "F3", 2, "Escape", nullptr},
    {"channels on/off", "F3 F3", 3, "Escape", nullptr},
    {"mode", "F2", 5, "Escape", nullptr},
    {"trigger", "F4", 4, "Escape", nullptr},
    {"paper", "F5", 7, "Escape", nullptr},
    {"measurements", "F9", 21, "Escape", nullptr},
    {"alarm outputs", "F7 Up Up Up Up Up Down Down Down F1", 16, "Escape Escape", nullptr},
    {"template", "F7 Up Up Up Up Up Down Down Down F2", 17, "Escape Escape", nullptr},
    {"save page", "F7 Up Up Up Up Up Down Down Down Down Down F2", 21, "Escape Escape", nullptr},
    {"record chooser", "F7 Up Up Up Up Up Down Down Down Down Down F1", 20, "Escape Escape", nullptr},
};

class Audit {
 public:
  Audit(const std::string& display, pid_t pid, std::string log) : display_(display), pid_(pid), log_(std::move(log)) {}

  std::string window() {
    std::string out;
    run_shell("DISPLAY=" + display_ + " xdotool search --pid " + std::to_string(pid_) + " --name '^5710$' 2>/dev/null",
              &out);
    const auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
  }
  void keys(const std::string& k) {
    if (k.empty()) return;
    run_shell("DISPLAY=" + display_ + " xdotool mousemove --window " + window() + " 5 5 key --delay 250 " + k +
              " >/dev/null 2>&1");
  }
  size_t size() { return read_file(log_).size(); }
  // The events after `from`, once `done` holds for them.
  bool wait_events(size_t from, const std::function<bool(const std::vector<Event>&)>& done, std::vector<Event>* out,
                   int timeout_ms = 15000) {
    return wait_until(
        [&] {
          const std::string t = read_file(log_);
          *out = parse(from < t.size() ? t.substr(from) : std::string());
          return done(*out);
        },
        timeout_ms);
  }

 private:
  std::string display_;
  pid_t pid_;
  std::string log_;
};

// The keys of the page are back (under remote control only row 0 is drawn).
bool keys_back(const std::vector<Event>& ev) {
  for (const Event& e : ev)
    if (e.s(0) == "key" && e.i(1) == 1) return true;
  return false;
}

bool shown(const std::vector<Event>& ev, int page) {
  for (const Event& e : ev)
    if (e.s(0) == "shown" && e.i(1) == page) return true;
  return false;
}

// The faults of one page's events, one line each.
std::vector<std::string> audit_page(const Page& p, const std::vector<Event>& ev, bool must_clear = true) {
  std::vector<std::string> faults;
  bool cleared = false;
  std::set<std::string> seen;
  auto fault = [&](const std::string& f) {
    if (seen.insert(f).second) faults.push_back(f);
  };
  for (const Event& e : ev) {
    const std::string& kind = e.s(0);
    if (kind == "page" && e.i(1) == p.page) {
      cleared = e.i(2) <= 0 && e.i(3) <= 0 && e.i(4) >= kDebTouches - 1 && e.i(5) >= kMaxY - 1;
    } else if (kind == "draw") {
      const std::string& part = e.s(1);
      const int x1 = e.i(2), y1 = e.i(3), x2 = e.i(4), y2 = e.i(5);
      const bool on_screen = x1 >= 0 && y1 >= 0 && x2 < kMaxX && y2 < kMaxY;
      if (!on_screen || (part == "page" && x2 >= kDebTouches) || (part == "keys" && x1 < kDebTouches))
        fault(part + " drew outside its area: " + std::to_string(x1) + "," + std::to_string(y1) + " " +
              std::to_string(x2) + "," + std::to_string(y2));
    } else if (kind == "text") {
      const std::string& part = e.s(1);
      const int x = e.i(2), w = e.i(4);
      const std::string& t = e.s(8);
      if (blank(t)) continue;
      const int right = part == "page" ? kDebTouches : part == "keys" ? kMaxX - 2 : kMaxX;
      const int left = part == "keys" ? kDebTouches : 0;
      if (x < left || x + w > right) fault(part + " text cut at its area's edge: \"" + t + "\"");
      const uint32_t fg = uint32_t(std::strtoul(e.s(6).c_str(), nullptr, 16));
      const uint32_t bg = uint32_t(std::strtoul(e.s(7).c_str(), nullptr, 16));
      const double c = contrast(fg, bg);
      if (c < 4.5) {
        char b[64];
        std::snprintf(b, sizeof b, " (%06X on %06X, %.2f:1)", unsigned(fg), unsigned(bg), c);
        fault("low contrast: \"" + t + "\"" + b);
      }
    } else if (kind == "fit" && e.s(2) == "label") {
      fault("label cut to fit: \"" + e.s(3) + "\" shown as \"" + e.s(4) + "\"");
    } else if (kind == "key") {
      if (blank(e.s(2))) fault("soft key " + e.s(1) + " has no label");
      if (e.s(3) != "1") fault("soft key \"" + e.s(2) + "\" does nothing");
    }
  }
  if (must_clear && !cleared) faults.insert(faults.begin(), "the page did not clear its area");
  return faults;
}

}  // namespace

TEST(PageAuditE2E, EveryPageInEveryLanguage) {
  Xvfb x(24, "1280x1024");
  ASSERT_TRUE(x.start());
  const std::string dir = make_temp_dir("xx57-audit");
  const std::string log = dir + "/audit.log";
  InstrumentOptions o;
  o.arg = "A";
  o.display = x.display();
  o.env = {"XX57_SCREEN_AUDIT=" + log};
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  Audit a(x.display(), inst.pid(), log);
  std::vector<Event> ev;
  ASSERT_TRUE(a.wait_events(0, [](const std::vector<Event>& e) { return shown(e, 11); }, &ev, 30000))
      << inst.output();

  // The measurement panel with three measurements, the third a period of a
  // channel in a dark colour; then the keys back to the front panel.
  size_t from = a.size();
  {
    TcpClient t;
    ASSERT_TRUE(t.connect(inst.port()));
    t.send("MATHDEF 1,1,MIN;MATHDEF 2,2,MAX;MATHDEF 3,3,PERIOD;CHANNEL 3;COLOR 0,0,40;*OPC?\n");
    t.read_line(5000);
  }
  // Under remote control the column shows the single "Local" key.
  ASSERT_TRUE(a.wait_events(from, [](const std::vector<Event>& e) {
    for (const Event& k : e)
      if (k.s(0) == "key" && k.i(1) == 0) return true;
    return false;
  }, &ev));
  from = a.size();
  a.keys("F1");  // Local
  ASSERT_TRUE(a.wait_events(from, keys_back, &ev)) << inst.output();

  std::set<std::string> languages;
  for (int round = 0; round < 6; ++round) {
    if (round > 0) {
      // The general menu's language, the selected item of its first line:
      // its key steps to the next language.
      from = a.size();
      a.keys("F7 Up Up Up Up Up F1");
      ASSERT_TRUE(a.wait_events(from, [](const std::vector<Event>& e) { return shown(e, 1); }, &ev));
      from = a.size();
      a.keys("Escape");
      ASSERT_TRUE(a.wait_events(from, [](const std::vector<Event>& e) { return shown(e, 11); }, &ev));
    }
    std::string first_title;
    for (const Page& p : kPages) {
      SCOPED_TRACE(std::string(p.name) + ", language round " + std::to_string(round));
      from = a.size();
      a.keys(p.open);
      const bool ok = a.wait_events(from, [&](const std::vector<Event>& e) {
        if (!shown(e, p.page)) return false;
        if (!p.until) return true;
        for (const Event& k : e)
          if (k.s(0) == "text" && k.s(8).find(p.until) != std::string::npos) return true;
        return false;
      }, &ev);
      ASSERT_TRUE(ok) << p.name << " did not open with " << p.open << "\n" << inst.output();
      // The segment of this page: from its clearing on.
      size_t start = 0;
      for (size_t k = 0; k < ev.size(); ++k)
        if (ev[k].s(0) == "page" && ev[k].i(1) == p.page) start = k;
      const std::vector<Event> mine(ev.begin() + long(start), ev.end());
      if (p.page == 1)
        for (const Event& k : mine)
          if (k.s(0) == "text" && k.s(1) == "page" && k.i(3) < kMaxY / 10) first_title = k.s(8);
      for (const std::string& f : audit_page(p, mine)) ADD_FAILURE() << p.name << ": " << f;
      if (*p.back) {
        from = a.size();
        a.keys(p.back);
        EXPECT_TRUE(a.wait_events(from, [](const std::vector<Event>& e) { return shown(e, 11); }, &ev))
            << "Escape does not leave " << p.name;
      }
    }
    languages.insert(first_title);

    // Under remote control: the "Local" key and the box under it.
    {
      SCOPED_TRACE("remote control, language round " + std::to_string(round));
      from = a.size();
      TcpClient t;
      ASSERT_TRUE(t.connect(inst.port()));
      t.send("CHANNEL 1;*OPC?\n");
      t.read_line(5000);
      const Page remote{"remote control", "", 11, "", nullptr};
      // The key, then the box's lines under it.
      ASSERT_TRUE(a.wait_events(from, [](const std::vector<Event>& e) {
        int lines = -1;
        for (const Event& k : e) {
          if (k.s(0) == "key" && k.i(1) == 0) lines = 0;
          if (lines >= 0 && k.s(0) == "text" && k.s(1) == "keys" && k.i(3) > kMaxY / 10) ++lines;
        }
        return lines >= 2;
      }, &ev));
      for (const std::string& f : audit_page(remote, ev, false)) ADD_FAILURE() << "remote control: " << f;
      from = a.size();
      a.keys("F1");  // Local
      ASSERT_TRUE(a.wait_events(from, keys_back, &ev));
    }
  }
  // Six rounds, six languages (the general menu's title differs in each).
  EXPECT_EQ(languages.size(), 6u);
  EXPECT_EQ(inst.stop(15, 10000), 0) << inst.output();
  remove_tree(dir);
}
