// The part of a record chosen on the record tool's command line: times and
// frames, channel lists, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_select.h"

namespace {

// Five channels, voies 0, 2, 3, 4 and 36 at indices 0 to 4, over 10000 frames with logic on; a
// period of 0 stands for the external clock, where seconds cannot be turned into frames.
rec::InfoRecord record(uint32_t periode_us) {
  rec::InfoRecord r;
  r.entete.periode_us = periode_us;
  r.entete.logique = 1;
  r.trames = 10000;
  for (int c : {0, 2, 3, 4, 36}) {
    rec::EnregVoie v;
    v.voie = c;
    r.voies.push_back(v);
  }
  return r;
}

}  // namespace

TEST(RecordSelect, StretchesAndChannels) {
  // Channel numbers are the voie plus one: "1,3-5" picks indices 0 to 3, "3" picks voie 2 at index
  // 1, "FA" picks voie 36, and "2" names voie 1, absent. Unsuffixed or "s" times are seconds, 2.5
  // s at 1000 us being frame 2500; "20000f" is cut to the 10000 frames; logic is selected with no
  // channel list or when "logic" is listed.
  struct Cas {
    uint32_t periode;
    const char *from, *to, *channels;
    bool ok;
    uint64_t first, end;
    std::vector<size_t> voies;
    bool logic;
  } cas[] = {
      {1000, "", "", "", true, 0, 10000, {0, 1, 2, 3, 4}, true},
      {1000, "2.5", "3s", "", true, 2500, 3000, {0, 1, 2, 3, 4}, true},
      {1000, "100f", "20000f", "1,3-5", true, 100, 10000, {0, 1, 2, 3}, false},
      {1000, "", "", "FA,logic,1", true, 0, 10000, {0, 4}, true},
      {0, "10f", "20f", "3", true, 10, 20, {1}, false},
      {0, "1", "", "", false, 0, 0, {}, false},          // seconds on the external clock
      {1000, "5", "4", "", false, 0, 0, {}, false},      // empty stretch
      {1000, "x", "", "", false, 0, 0, {}, false},
      {1000, "1.5f", "", "", false, 0, 0, {}, false},
      {1000, "", "", "2", false, 0, 0, {}, false},       // not in the record
      {1000, "", "", "FB", false, 0, 0, {}, false},
      {1000, "", "", "7-3", false, 0, 0, {}, false},
      {1000, "", "", "1,,3", false, 0, 0, {}, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.channels);
    rec_select::Selection s;
    std::string error;
    const bool ok = rec_select::select(record(c.periode), {c.from, c.to, c.channels}, &s, &error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.end, c.end);
    EXPECT_EQ(s.channels, c.voies);
    EXPECT_EQ(s.logic, c.logic);
  }
}

// Recognised options and their values are removed, leaving the other arguments in order; an option
// left without a value fails with an error that names it.
TEST(RecordSelect, OptionsAreTakenFromTheArguments) {
  std::vector<std::string> args = {"export", "--from", "1", "a.rec", "--channels", "1,2", "b.nc"};
  rec_select::Options o;
  std::string error;
  ASSERT_TRUE(rec_select::take_options(args, &o, &error));
  EXPECT_EQ(args, (std::vector<std::string>{"export", "a.rec", "b.nc"}));
  EXPECT_EQ(o.from, "1");
  EXPECT_EQ(o.channels, "1,2");
  std::vector<std::string> bad = {"plot", "a.rec", "--to"};
  EXPECT_FALSE(rec_select::take_options(bad, &o, &error));
  EXPECT_NE(error.find("--to"), std::string::npos);
}
