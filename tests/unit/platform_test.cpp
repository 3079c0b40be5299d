/*
 * Tests the root-directory path rewriting and the emulated card window. The Root test checks that
 * absolute paths gain the root prefix with their slashes collapsed, and that restore_root_dir
 * returns to the root named by XX57_ROOT. The PrivateRoot tests start this same program again
 * through a shell, with a chosen environment and a filter that selects only the Probe test. They
 * then check its exit code and the root it printed. The CardWindow tests check that bad accesses
 * are counted as faults, and that the bank register switches the memory that offset 0 reaches.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/card.h"
#include "platform/root.h"

using namespace xx57test;

TEST(Root, ResolvesUnderRoot) {
  set_root_dir("/tmp/r/");
  EXPECT_EQ(root_path("/var/log/ret"), "/tmp/r/var/log/ret");
  // Runs of slashes collapse to one, and a trailing slash is kept.
  EXPECT_EQ(root_path("//var//ftp//UsbKey//"), "/tmp/r/var/ftp/UsbKey/");
  // A relative path is returned unchanged, even with a root set.
  EXPECT_EQ(root_path("name.dat"), "name.dat");
  set_root_dir("");
  EXPECT_EQ(root_path("/var/log/ret"), "/var/log/ret");
  // Back to the private root the test program runs in, not to "/".
  restore_root_dir();
  ASSERT_FALSE(root_dir().empty());
  EXPECT_EQ(root_dir(), std::getenv("XX57_ROOT"));
  EXPECT_EQ(root_path("/var/log/ret"), root_dir() + "/var/log/ret");
}

// Each test program runs in a private root (tests/support/test_main.cpp). The
// probe below runs only inside a second run of this program, started by the
// tests after it with a chosen environment: it writes an instrument file and
// says where its root was.
TEST(PrivateRoot, Probe) {
  const char* mode = std::getenv("XX57_ROOT_PROBE");
  if (!mode) GTEST_SKIP() << "run by PrivateRoot tests only";
  const char* env = std::getenv("XX57_ROOT");
  std::printf("probe root=[%s] env=[%s]\n", root_dir().c_str(), env ? env : "");
  // Never into the machine's own folders, even when the private root is gone.
  ASSERT_FALSE(root_dir().empty());
  const std::string file = root_path("/var/ftp/HD/FolderREC/probe");
  ASSERT_TRUE(make_parent_dirs(file));
  write_file(file, "probe\n");
  EXPECT_TRUE(file_exists(file));
  if (std::string(mode) == "leave") set_root_dir("");  // the fault the keeper catches
}

namespace {
std::string this_program() {
  char buf[4096];
  // readlink does not NUL-terminate, so only the n bytes it reports are used; on failure the
  // result is an empty string.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string probed_root(const std::string& output) {
  const auto at = output.find("probe root=[");
  if (at == std::string::npos) return "?";
  // 12 is the length of "probe root=[", so start is the root's first character; with no closing
  // ']' the substring runs to the end.
  const auto start = at + 12;
  return output.substr(start, output.find(']', start) - start);
}

bool empty_dir(const std::string& dir) {
  std::string out;
  // -A also lists hidden entries, so any leftover file or folder makes the output non-empty.
  run_shell("ls -A '" + dir + "'", &out);
  return out.empty();
}
}  // namespace

TEST(PrivateRoot, MadeWhenNoneIsGivenAndRemovedAtExit) {
  struct Case {
    const char* name;
    const char* root_setting;  // before the command
  };
  // Each of these three settings gives no usable root, so the child must make a fresh root under
  // the TMPDIR passed to it.
  const Case cases[] = {
      {"unset", "env -u XX57_ROOT"},
      {"slash", "env XX57_ROOT=/"},
      {"slashes", "env XX57_ROOT=//"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tmp = make_temp_dir("xx57-tmpdir");
    std::string out;
    const int rc = run_shell(std::string(c.root_setting) + " TMPDIR='" + tmp + "' XX57_ROOT_PROBE=1 '" +
                                 this_program() + "' --gtest_filter=PrivateRoot.Probe 2>&1",
                             &out);
    EXPECT_EQ(rc, 0) << out;
    const std::string root = probed_root(out);
    // rfind with position 0 is a prefix test: the made root must start with tmp + "/xx57-tests-".
    EXPECT_EQ(root.rfind(tmp + "/xx57-tests-", 0), 0u) << out;
    // Children inherit it.
    EXPECT_NE(out.find("env=[" + root + "]"), std::string::npos) << out;
    // tmp held only the child's root, so an empty tmp means the child removed that root before
    // exiting.
    EXPECT_TRUE(empty_dir(tmp)) << "the private root was left behind";
    remove_tree(tmp);
  }
}

TEST(PrivateRoot, AGivenRootIsUsedAndKept) {
  const std::string given = make_temp_dir("xx57-given");
  std::string out;
  // The root is given with a trailing slash, and the probe must report it without one.
  const int rc = run_shell("env XX57_ROOT='" + given + "/' XX57_ROOT_PROBE=1 '" + this_program() +
                               "' --gtest_filter=PrivateRoot.Probe 2>&1",
                           &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(probed_root(out), given) << out;
  EXPECT_EQ(read_file(given + "/var/ftp/HD/FolderREC/probe"), "probe\n");
  remove_tree(given);
}

TEST(PrivateRoot, ATestLeavingTheMachineRootFails) {
  const std::string given = make_temp_dir("xx57-given");
  std::string out;
  const int rc = run_shell("env XX57_ROOT='" + given + "' XX57_ROOT_PROBE=leave '" + this_program() +
                               "' --gtest_filter=PrivateRoot.Probe 2>&1",
                           &out);
  EXPECT_NE(rc, 0) << out;
  EXPECT_NE(out.find("left the root at the machine's \"/\""), std::string::npos) << out;
  EXPECT_NE(out.find("[  FAILED  ] PrivateRoot.Probe"), std::string::npos) << out;
  remove_tree(given);
}

TEST(CardWindow, BoundsAreChecked) {
  CardWindow w;
  w.allocate(16);
  w.wr32(12, 0xDEADBEEF);
  EXPECT_EQ(w.rd32(12), 0xDEADBEEFu);
  EXPECT_EQ(w.rd8(12), 0xEF);
  // 13 is not a multiple of 4, and 16 is one past a 16-byte window; with the two reads below, that
  // makes the four faults counted.
  w.wr32(13, 1);  // misaligned
  w.wr32(16, 1);  // past the end
  EXPECT_EQ(w.rd8(16), 0);
  // At an offset this close to SIZE_MAX, offset plus width wraps around, yet the read still counts
  // as a fault and returns 0.
  EXPECT_EQ(w.rd32(SIZE_MAX - 1), 0u);
  EXPECT_EQ(w.faults(), 4u);
}

TEST(CardWindow, EmulatedBankRegisterSwitchesBanks) {
  card_open_emulation();
  for (size_t r = 0; r < 4; ++r) EXPECT_EQ(MemCPLD.rd8(kCpldKeyRows + r), 0xFF);
  MemCPLD.wr8(0, 18);
  MemCPLD.wr8(kCpldBank, 1);
  // Bank 1 has its own storage, so the 18 written in bank 0 is not seen here.
  EXPECT_EQ(MemCPLD.rd8(0), 0);
  MemCPLD.wr8(0, 52);
  MemCPLD.wr8(kCpldBank, 0);
  EXPECT_EQ(MemCPLD.rd8(0), 18);
  MemCPLD.wr8(kCpldBank, 1);
  EXPECT_EQ(MemCPLD.rd8(0), 52);
  MemCPLD.wr8(kCpldBank, 0);
  // Bank 1's backing bytes keep the 52 written while it was selected, even with bank 0 now active.
  EXPECT_EQ(card_bank_storage(1)[0], 52);
}
