// The operator's journeys from the front panel, end to end: the real program
// on a private X server driven by keys and clicks only. The remote port only
// sets up preconditions and reads results back; each test checks what the
// operator sees (the status line, the view's trace, the paper strip) or gets
// (a record that the record tool checks, dated today).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "private_cups.h"
#include "screen.h"

using namespace xx57test;

namespace {

constexpr int kMaxX = 1024, kMaxY = 768;  // switch "A"
constexpr uint32_t kVert = 0x00FF00;

// The status line under the chart (the bottom text row left of the keys).
std::vector<uint32_t> status_line(const Capture& c, int maxx = kMaxX, int maxy = kMaxY) {
  std::vector<uint32_t> v;
  for (int y = maxy - 16; y < maxy; ++y)
    for (int x = 0; x < 7 * maxx / 10; ++x) v.push_back(c.at(x, y));
  return v;
}

// The centre of a page (its list of lines), right of the left quarter.
std::vector<uint32_t> page_centre(const Capture& c) {
  std::vector<uint32_t> v;
  for (int y = 2 * kMaxY / 15 + 4; y < kMaxY; y += 2)
    for (int x = kMaxX / 4; x < 4 * kMaxX / 5; x += 2) v.push_back(c.at(x, y));
  return v;
}

// Pixels of a colour in the chart area (left of the keys, under the header).
int pixels_of(const Capture& c, uint32_t colour) {
  int n = 0;
  for (int y = 2 * kMaxY / 15; y < kMaxY - 20; ++y)
    for (int x = 0; x < 4 * kMaxX / 5 - 40; ++x) n += near_colour(c.at(x, y), colour, 40);
  return n;
}

// "YYYY-MM-DD" of today, local time (the record's date is local).
std::string today() {
  const time_t t = time(nullptr);
  struct tm tmv {};
  localtime_r(&t, &tmv);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &tmv);
  return b;
}

class Journeys : public InstrumentFixture {
 protected:
  Screen& s() { return *screen_; }
  SoftKeys keys() const { return SoftKeys{maxx_, maxy_}; }
  // The remote screen: the "Local" key alone, the other keys empty.
  bool remote_screen(const Capture& c) const { return keys().drawn(c, 0) && !keys().drawn(c, 1) && keys().empty(c, 3); }
  // A remote message puts the instrument in the remote state; the operator
  // takes it back with the "Local" key (the first key pressed does only
  // that). The connection it was in is then no longer read: the next
  // read-back opens a new one.
  void go_local() {
    Capture c;
    if (!s().wait_screen([&](const Capture& k) { return remote_screen(k); }, 5000, &c)) return;
    s().key("F1");
    ASSERT_TRUE(s().wait_screen([&](const Capture& k) { return !remote_screen(k); }, 10000, &c));
    remote_.close();
  }
  // A new connection (it puts the instrument in the remote state at once).
  void reconnect() {
    if (remote_.client().fd() < 0) {
      ASSERT_TRUE(remote_.connect(inst_->port()));
    }
  }
  // A read-back over the remote port, then the front panel again.
  std::string ask(const std::string& q) {
    reconnect();
    const std::string r = query(q);
    go_local();
    return r;
  }
  bool wait_ask(const std::string& q, const std::string& want, int timeout_ms) {
    reconnect();
    std::string r;
    const bool ok = wait_until([&] { return (r = query(q)) == want; }, timeout_ms);
    go_local();
    if (!ok) ADD_FAILURE() << q << " -> " << r << ", not " << want;
    return ok;
  }
  int maxx_ = kMaxX, maxy_ = kMaxY;
  // The four lines of STAtus?.
  std::vector<std::string> status() {
    reconnect();
    std::vector<std::string> l;
    EXPECT_TRUE(remote_.client().send("STAtus?\n"));
    for (int i = 0; i < 4; ++i) l.push_back(remote_.client().read_line(5000));
    return l;
  }
  std::string acquisition_state() { return status()[2]; }
  // Starts on the chart page, the setup sent, back to the front panel.
  void start_with(const std::string& sw, const std::vector<std::string>& setup) {
    if (sw == "E") maxx_ = 800, maxy_ = 600;
    ASSERT_NO_FATAL_FAILURE(launch_with_screen(sw));
    for (const std::string& l : setup) command(l);
    Capture c;
    ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return keys().drawn(p, 0); }, 30000, &c));
    go_local();
  }
  // A capture whose status line stayed the same over two captures.
  bool steady_status(Capture* c) {
    std::vector<uint32_t> last;
    return s().wait_screen(
        [&](const Capture& k) {
          auto v = status_line(k);
          const bool same = v == last;
          last = std::move(v);
          return same;
        },
        15000, c);
  }
  // The record tool's report of a file, which it checks first.
  std::string record_info(const std::string& path) {
    std::string out;
    EXPECT_EQ(run_record_tool("check '" + path + "'", &out), 0) << out;
    EXPECT_EQ(run_record_tool("info '" + path + "'", &out), 0) << out;
    return out;
  }
  // Save page: the name line's editor, the name, the save key.
  void save_as(const std::string& name) {
    s().key("Down Down");
    s().key("F1");
    std::string spelled;
    for (char ch : name) spelled += std::string(spelled.empty() ? "" : " ") + ch;
    s().key(spelled);
    s().key("Return");
    s().key("F2");
  }
  // After "Start": the capture runs (WAIT END) then ends (OFF), and the end
  // sequence stores its block (end-of-block event); then local again.
  bool wait_capture_done() {
    reconnect();
    bool running = false;
    bool ok = wait_until(
        [&] {
          const std::string r = query("RECord ?");
          if (r != ":RECORD OFF") running = true;
          return running && r == ":RECORD OFF";
        },
        90000);
    ok = ok && wait_until([&] { return (std::atoi(query("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 20000);
    go_local();
    return ok;
  }
};

// ---- Start and stop by the start key, in each mode ---------------------------

struct ModeCase {
  const char* name;
  std::vector<std::string> setup;
  bool by_status;            // read back by STAtus? (the acquisition line), else by RECord ?
  bool status_line_follows;  // the recording modes show their state on the screen
};

class StartKey : public Journeys, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartKey, StartsAndStopsAndTheStatusLineFollows) {
  const ModeCase& k = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_with("A", k.setup));
  auto state = [&] {
    reconnect();
    const std::string r = k.by_status ? acquisition_state() : query("RECord ?");
    go_local();
    return r;
  };
  const std::string idle_state = state();
  Capture c;
  ASSERT_TRUE(steady_status(&c));
  const std::vector<uint32_t> idle = status_line(c);

  s().key("F1");  // "Start"
  if (k.status_line_follows) {
    EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return status_line(p) != idle; }, 10000))
        << "the status line still reads idle";
  }
  std::string r;
  EXPECT_TRUE(wait_until([&] { return (r = state()) != idle_state; }, 15000)) << r;

  s().key("F1");  // the same key stops it
  if (k.status_line_follows) {
    EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return status_line(p) == idle; }, 15000))
        << "the status line does not read idle again";
  }
  EXPECT_TRUE(wait_until([&] { return (r = state()) == idle_state; }, 15000)) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartKey,
    ::testing::Values(
        ModeCase{"memory",
                 {"MODe MEMory", "VALid ALL,ON", "MEMBloc 128", "MEMSpeed 1,MILlisec", "POSTrig 0,ON", "START:MANual",
                  "MEM:CONT NOPlot,NOFile"},
                 false,
                 true},
        ModeCase{"file",
                 {"MODe FILE", "VALid ALL,OFF", "VALid 1,ON", "MEMSpeed 1,MILlisec", "FILE:NAMe BINary,'Keys'",
                  "FILE:LENGth 0,KSample", "FILE:PRETrig 0", "START:MANual"},
                 true,
                 true},
        ModeCase{"direct", {"MODe DIRect", "VALid 1,ON"}, false, false}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// The pre-trigger fill shows its progress on the status line: with the
// trigger inhibited during a half-block fill, the line changes several times
// before the acquisition waits for its trigger.
TEST_F(Journeys, TheFillShowsItsProgressOnTheStatusLine) {
  ASSERT_NO_FATAL_FAILURE(start_with("A", {"MODe MEMory", "VALid ALL,ON", "MEMBloc 64", "MEMSpeed 1,MILlisec",
                                           "POSTrig 50,ON", "START:MANual", "MEM:CONT NOPlot,NOFile"}));
  Capture c;
  ASSERT_TRUE(steady_status(&c));
  std::vector<std::vector<uint32_t>> seen{status_line(c)};
  s().key("F1");  // "Start"
  // Watched on the screen alone until the line stops changing (waiting for
  // the trigger): idle, several fill figures, then the wait.
  int steady = 0;
  wait_until(
      [&] {
        if (!s().capture(&c)) return false;
        if (status_line(c) != seen.back()) {
          seen.push_back(status_line(c));
          steady = 0;
        } else {
          ++steady;
        }
        return seen.size() >= 5 && steady > 30;
      },
      60000);
  EXPECT_GE(seen.size(), 5u);
  EXPECT_TRUE(wait_ask("RECord ?", ":RECORD WAIT TRIGGER", 30000));
  s().key("F1");
  EXPECT_TRUE(wait_ask("RECord ?", ":RECORD OFF", 15000));
}

// The mode key opens the mode page at the first press, the same page as at
// the second (it used to open the inputs page first).
TEST_F(Journeys, ModeKeyOpensTheModePageAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start_with("A", {"MODe MEMory"}));
  s().key("F2");  // "Mode"
  Capture premier;
  ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return !keys().drawn(p, 2); }, 10000, &premier));
  s().key("Escape");
  ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return keys().drawn(p, 2); }, 10000));
  s().key("F2");
  Capture second;
  ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return !keys().drawn(p, 2); }, 10000, &second));
  // Both show the same page, and it stays (no live value box comes over it).
  EXPECT_TRUE(page_centre(premier) == page_centre(second));
  EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return page_centre(p) == page_centre(second); }, 5000));
}

// ---- A memory block: captured, viewed, measured, saved, replayed --------------

namespace {
const std::vector<std::string> kMemoryCapture = {
    // Every input, some thousand frames at 1 ms: a few seconds; input 1 (a
    // 0.5 Hz sine) green, the others magenta.
    "MODe MEMory", "VALid ALL,ON", "MEMBloc 128", "MEMSpeed 1,MILlisec", "POSTrig 0,ON", "START:AUTO",
    "MEM:CONT NOPlot,NOFile", "MATHDEF 1,1,FREQ",
    "CHannel 2;:COLOR 100,0,100", "CHannel 3;:COLOR 100,0,100", "CHannel 4;:COLOR 100,0,100",
    "CHannel 5;:COLOR 100,0,100", "CHannel 6;:COLOR 100,0,100", "CHannel 7;:COLOR 100,0,100",
    "CHannel 8;:COLOR 100,0,100", "CHannel 9;:COLOR 100,0,100", "CHannel 10;:COLOR 100,0,100",
    "CHannel 11;:COLOR 100,0,100", "CHannel 12;:COLOR 100,0,100", "CHannel 13;:COLOR 100,0,100",
    "CHannel 14;:COLOR 100,0,100", "CHannel 15;:COLOR 100,0,100", "CHannel 16;:COLOR 100,0,100",
    "CHannel 17;:COLOR 100,0,100", "CHannel 18;:COLOR 100,0,100", "CHannel 1;:COLOR 0,100,0"};

double hertz(const std::string& r) {
  const size_t p = r.find("M1=");
  if (p == std::string::npos) return -1.0;
  double v = std::atof(r.c_str() + p + 3);
  const size_t fin = r.find(';', p);
  const size_t m = r.find("mHz", p);
  if (m != std::string::npos && (fin == std::string::npos || m < fin)) v /= 1000;
  return v;
}
}  // namespace

TEST_F(Journeys, MemoryBlockCapturedViewedMeasuredSavedAndReplayedByKeys) {
  ASSERT_NO_FATAL_FAILURE(start_with("A", kMemoryCapture));
  const std::string valid = ask("VALid ?");
  Capture c;
  ASSERT_TRUE(s().capture(&c));
  std::vector<uint32_t> keys_of_chart;
  for (int y = 0; y < kMaxY; ++y) keys_of_chart.push_back(c.at(keys().x(), y));

  // "Outputs" with no block yet: says so and changes nothing.
  s().key("F6");
  EXPECT_EQ(ask("VALid ?"), valid);

  // "Start": the capture runs to its end and its block is stored.
  s().key("F1");
  ASSERT_TRUE(wait_capture_done());

  // "Outputs": the block in the memory view, its input 1 in green.
  s().key("F6");
  ASSERT_TRUE(s().wait_screen([](const Capture& p) { return pixels_of(p, kVert) > 500; }, 15000, &c));
  // Measured over the whole block, then zoomed in: the 0.5 Hz of the sine.
  double f = 0;
  reconnect();
  EXPECT_TRUE(wait_until([&] { return std::abs((f = hertz(query("MATH ?"))) - 0.5) < 0.05; }, 10000)) << f;
  go_local();
  s().key("F1");  // "Zoom +"
  reconnect();
  EXPECT_TRUE(wait_until([&] { return std::abs((f = hertz(query("MATH ?"))) - 0.5) < 0.05; }, 10000)) << f;
  go_local();
  // The cursor readout changes when the active cursor moves.
  ASSERT_TRUE(s().capture(&c));
  auto entete = [](const Capture& p) {
    std::vector<uint32_t> e;
    for (int y = 0; y < 2 * kMaxY / 15; ++y)
      for (int x = 0; x < 4 * kMaxX / 5; ++x) e.push_back(p.at(x, y));
    return e;
  };
  const std::vector<uint32_t> avant = entete(c);
  s().key("Prior Prior Prior Prior Prior");
  EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return entete(p) != avant; }, 10000))
      << "the cursor readout did not change";

  // "Save" of the view: the save page; the record is checked and dated today.
  s().key("F10");
  save_as("journey");
  const std::string fichier = inst_->root_file("/var/ftp/HD/FolderREC/journey.rec");
  ASSERT_TRUE(wait_until([&] { return file_exists(fichier); }, 30000)) << drive_listing();
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(fichier, true, false, &info) == rec::kOk; }, 15000));
  const std::string rapport = record_info(fichier);
  EXPECT_NE(rapport.find("date:        " + today()), std::string::npos) << rapport;

  // Escape leaves the save page, then the view: the chart's keys again.
  s().key("Escape");
  s().key("Escape");
  EXPECT_TRUE(s().wait_screen(
      [&](const Capture& p) {
        for (int y = 0; y < kMaxY; ++y)
          if (p.at(keys().x(), y) != keys_of_chart[size_t(y)]) return false;
        return true;
      },
      10000))
      << "Escape did not leave the memory view";
  EXPECT_EQ(ask("VALid ?"), valid);

  // General menu, its file line, "Replay": the chooser lists the drive's
  // folders; "Open" enters the recording folder, the record is the entry
  // after "..", "Open" shows its summary and "Valid" loads it.
  s().key("F7");
  s().key("Down Down Down Down Down");
  s().key("F1");
  s().key("F1");    // "FolderREC/"
  s().key("Down");  // journey.rec
  s().key("F1");
  s().key("F2");
  EXPECT_TRUE(s().wait_screen([](const Capture& p) { return pixels_of(p, kVert) > 500; }, 20000, &c))
      << "the replayed record's trace is not on view";
}

// ---- A file-mode recording: started and stopped by keys, then replayed ----------

TEST_F(Journeys, FileModeRecordingByKeysIsCheckedAndReplayed) {
  ASSERT_NO_FATAL_FAILURE(start_with(
      "A", {"MODe FILE", "VALid ALL,OFF", "VALid 1,ON", "CHannel 1;:COLOR 0,100,0", "MEMSpeed 1,MILlisec",
            "FILE:NAMe SECURE,'Keys'", "FILE:LENGth 0,KSample", "FILE:PRETrig 0", "START:AUTO"}));
  s().key("F1");  // "Start"
  const std::string fichier = inst_->root_file("/var/ftp/HD/FolderREC/Keys________0001.rec");
  // Some two thousand frames written before the stop.
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(fichier) && std::filesystem::file_size(fichier) > 8000; },
                         15000))
      << drive_listing();
  s().key("F1");  // stop
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(fichier, true, false, &info) == rec::kOk && info.scelle; },
                         15000))
      << drive_listing();
  const std::string rapport = record_info(fichier);
  EXPECT_NE(rapport.find("date:        " + today()), std::string::npos) << rapport;

  // The general menu by its front-panel key (Ctrl+Z, whatever page the end
  // of the recording left), its file line, "Replay": "FolderREC/", then the
  // record after "..".
  Capture c;
  s().key("ctrl+z");
  s().key("Down Down Down Down Down");
  s().key("F1");
  s().key("F1");
  s().key("Down");
  s().key("F1");
  s().key("F2");
  EXPECT_TRUE(s().wait_screen([](const Capture& p) { return pixels_of(p, kVert) > 300; }, 20000, &c))
      << "the replayed record's trace is not on view";
}

// ---- Printing: the memory chart and the direct chart on the paper strip ---------

// Rows of the strip (right of the 800-pixel screen) holding white ink.
int strip_rows(const Capture& c) {
  int n = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 800; x < c.w; ++x)
      if (c.at(x, y) == 0xFFFFFF) {
        ++n;
        break;
      }
  return n;
}

TEST_F(Journeys, MemoryChartIsPrintedOnTheStripFromThePaperPage) {
  ASSERT_NO_FATAL_FAILURE(start_with("E", {"MODe MEMory", "VALid ALL,ON", "MEMBloc 128", "MEMSpeed 1,MILlisec",
                                           "POSTrig 0,ON", "START:AUTO", "MEM:CONT NOPlot,NOFile"}));
  Capture c;
  ASSERT_TRUE(s().capture(&c));
  const int vierge = strip_rows(c);
  s().key("F1");  // "Start"
  ASSERT_TRUE(wait_capture_done());
  // Paper page, "Plot memory": the block's chart runs out on the strip.
  s().key("F5");
  s().key("F8");
  EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return strip_rows(p) > vierge + 100; }, 60000, &c))
      << strip_rows(c) << " rows of ink";

}

// Direct mode: "Start" charts the inputs on the strip, the same key stops.
TEST_F(Journeys, DirectChartIsPrintedOnTheStripByTheStartKey) {
  ASSERT_NO_FATAL_FAILURE(start_with("E", {"MODe DIRect", "VALid 1,ON"}));
  auto strip = [](const Capture& p) {
    std::vector<uint32_t> v;
    for (int y = 0; y < p.h; ++y)
      for (int x = 800; x < p.w; ++x) v.push_back(p.at(x, y));
    return v;
  };
  Capture c;
  ASSERT_TRUE(s().capture(&c));
  const std::vector<uint32_t> vierge = strip(c);
  s().key("F1");  // "Start"
  // The chart runs out on the strip: its picture changes, and again.
  std::vector<uint32_t> vu;
  EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return (vu = strip(p)) != vierge && strip_rows(p) > 50; }, 30000))
      << "nothing on the strip";
  EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return strip(p) != vu; }, 30000)) << "the strip does not move";
  EXPECT_TRUE(wait_ask("RECord ?", ":RECORD WAIT END", 15000));
  s().key("F1");
  EXPECT_TRUE(wait_ask("RECord ?", ":RECORD OFF", 15000));
}

}  // namespace

// An instrument built for an office printer: the chart page's print key
// writes the page in PostScript and the spooler (a private one) gets it as
// a job titled "Impression_KVR"; the keys come back when it is done.
TEST_F(Journeys, ChartPageIsPrintedOnTheOfficePrinterByItsKey) {
  const std::string dir = make_temp_dir("xx57-office");
  {
    PrivateCups cups(dir);
    const std::string out = dir + "/out/office.ps";
    ASSERT_TRUE(cups.start(PrivateCups::queue("office", out, true, false))) << cups.log();
    InstrumentOptions o;
    o.name_text = "Test owner\nK6204\nChart title\ncontact@example.org\n";
    o.env = {"CUPS_SERVER=" + cups.server(), "HOME=" + dir};
    ASSERT_NO_FATAL_FAILURE(launch_with_screen("A", o));
    Capture c;
    ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return keys().drawn(p, 0); }, 30000, &c));
    go_local();
    // The eighth key is the print key on such an instrument.
    ASSERT_TRUE(s().wait_screen([&](const Capture& p) { return keys().drawn(p, 7); }, 10000, &c));
    s().key("F8");
    EXPECT_TRUE(wait_until([&] { return PrivateCups::read(out + ".title") == "Impression_KVR\n"; }, 60000))
        << cups.log() << inst_->output();
    std::string page;
    EXPECT_TRUE(wait_until([&] { return (page = PrivateCups::read(out)).find("showpage") != std::string::npos; },
                           20000));
    EXPECT_EQ(page.rfind("%!PS", 0), 0u);
    EXPECT_EQ(page, PrivateCups::read(inst_->root_file("/var/ftp/Postscriptfile.ps")));
    // While printing only the cancel key is offered; the chart's keys come
    // back once the job is in the spooler's hands.
    EXPECT_TRUE(s().wait_screen([&](const Capture& p) { return keys().drawn(p, 1) && keys().drawn(p, 7); }, 30000,
                                &c));
    remote_.close();
    inst_->stop();
  }
  remove_tree(dir);
}
