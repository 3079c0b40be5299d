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

#include "screen.h"
#include "replay_records.h"

using namespace xx57test;

namespace {

constexpr int kMaxX = 800, kMaxY = 600;
constexpr int kDebTouches = 4 * kMaxX / 5;
uint32_t u32(const std::string& s, size_t off) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + off;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
bool key_drawn(const Capture& c, int r) { return SoftKeys{kMaxX, kMaxY}.drawn(c, r); }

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
  // The drive's folders come first ("FolderREC/", "Recycled/"), then its
  // only record: "Open" shows the summary, "Valid" loads it.
  s.key("Down Down");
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
