// The pictures of the tour (docs/tour.md) that scripts/screenshots.sh makes:
// one PNG for each page, there and not empty, and each shown by the tour.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

using namespace xx57test;

// Each page must pass three checks: a PNG file at docs/tour/<page>.png, a PNG signature at its
// start, and a link to it from the tour.
TEST(DocsPictures, EveryPageOfTheTourHasItsPicture) {
  const std::string docs = std::string(XX57_SOURCE_DIR) + "/docs/";
  const std::string tour = read_file(docs + "tour.md");
  // read_file's empty result is taken as a missing file, and the assertion stops the test before
  // any page is checked.
  ASSERT_FALSE(tour.empty()) << "docs/tour.md is missing";
  EXPECT_NE(read_file(std::string(XX57_SOURCE_DIR) + "/README.md").find("docs/tour.md"), std::string::npos)
      << "the README does not link to the tour";
  const char* const pages[] = {"chart",         "general_menu",  "inputs",         "channels_on_off", "mode",
                               "trigger",       "paper",         "measurements",   "alarm_outputs",   "template",
                               "replay_chooser", "save_page",    "memory_view",    "help",            "remote_control",
                               "paper_strip"};
  for (const char* p : pages) {
    SCOPED_TRACE(p);
    const std::string name = std::string("tour/") + p + ".png";
    const std::string png = read_file(docs + name);
    // More than 8 bytes are required so the signature comparison on the next line always has 8
    // bytes to compare.
    ASSERT_GT(png.size(), 8u) << "docs/" << name << " is missing or empty (scripts/screenshots.sh makes it)";
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Only the link form "(tour/<page>.png)" counts, so a bare mention of the file name in the
    // tour does not pass.
    EXPECT_NE(tour.find("(" + name + ")"), std::string::npos) << "docs/tour.md does not show " << name;
  }
}
