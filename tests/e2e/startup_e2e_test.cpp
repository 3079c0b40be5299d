// The program as the launcher sees it: marker files, orderly end on SIGTERM
// and SIGINT, a second start in the same root.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace xx57test;

namespace {
// Strips only trailing newlines, carriage returns and spaces, so a marker file holding "1\n"
// compares equal to "1"; leading characters are kept.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}
}  // namespace

// Each signal gets its own Instrument in a fresh temporary root. The program writes "1" to demarok
// once started and "2" to ret on an orderly end, and stop returns 0 only when it exits with status
// 0.
TEST(StartupE2E, WritesMarkersAndEndsOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    Instrument inst;
    ASSERT_TRUE(inst.start());
    ASSERT_TRUE(inst.wait_for_file(inst.root_file("/var/log/demarok"), 10000)) << inst.output();
    EXPECT_EQ(trimmed(read_file(inst.root_file("/var/log/demarok"))), "1");
    // Started through: the loops run before the end is asked for.
    ASSERT_TRUE(inst.wait_serving(10000)) << inst.output();
    // running() also reaps a child that has already ended. If the program died during start-up,
    // this fails here rather than at stop.
    ASSERT_TRUE(inst.running()) << inst.output();
    EXPECT_EQ(inst.stop(sig, 2000), 0) << inst.output();
    EXPECT_EQ(trimmed(read_file(inst.root_file("/var/log/ret"))), "2");
  }
}

TEST(StartupE2E, RestartsInTheSameRootWithoutError) {
  Instrument first;
  first.keep_directories(true);
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.wait_for_file(first.root_file("/var/log/demarok"), 10000));
  ASSERT_TRUE(first.wait_serving(10000)) << first.output();
  ASSERT_EQ(first.stop(SIGTERM, 2000), 0) << first.output();
  const std::string root = first.root();

  // The markers of the first run are removed, so the waits below can only succeed on files the
  // second run writes itself.
  std::remove(first.root_file("/var/log/demarok").c_str());
  std::remove(first.root_file("/var/log/ret").c_str());
  {
    InstrumentOptions o;
    // Built on an existing root, this Instrument never deletes that root, so the test removes it
    // at the end.
    Instrument second(o, root);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.wait_for_file(second.root_file("/var/log/demarok"), 10000)) << second.output();
    ASSERT_TRUE(second.wait_serving(10000)) << second.output();
    EXPECT_TRUE(second.running());
    EXPECT_EQ(second.stop(SIGTERM, 2000), 0) << second.output();
    EXPECT_EQ(trimmed(read_file(second.root_file("/var/log/ret"))), "2");
  }
  remove_tree(root);
}

TEST(StartupE2E, RunsWithoutAnyDisplay) {
  InstrumentOptions o;
  // An empty display makes start() unset DISPLAY in the child before it runs the program.
  o.display = "";
  Instrument inst(o);
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_file(inst.root_file("/var/log/demarok"), 10000));
  ASSERT_TRUE(inst.wait_serving(10000)) << inst.output();
  EXPECT_TRUE(inst.running()) << inst.output();
  EXPECT_EQ(inst.stop(SIGTERM, 2000), 0);
}
