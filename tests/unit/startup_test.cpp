// Command line, "name.dat" and "option.dat", the version text, the command
// runner's handling of the instrument's shell lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/depart.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "remote/tcpip.h"

namespace {
// The three globals are reset before every parse, so each case sees only the effect of its own
// argument. A null argument gives argc 1 with no second entry.
void parse(const char* arg) {
  TypeEcr.store(1);
  TestEmulation.store(0);
  EmulPapier.store(0);
  char prog[] = "xx57";
  std::string a = arg ? arg : "";
  char* argv[] = {prog, a.data(), nullptr};
  ANALYSE_LIGNE_COMMANDE(arg ? 2 : 1, argv);
}

// MaSocket is set to 23 before each call, and the port cases expect 23 back whenever the text
// holds no usable port.
void options(const std::string& name, const std::string& opt) {
  MaSocket.store(23);
  ANALYSE_OPTION(name.data(), name.size(), opt.data(), opt.size());
}

std::string version() {
  char text[5 + 4 + 512];
  CALCUL_VERSION(text);
  return text;
}
}  // namespace

TEST(CommandLine, FirstCharacterSelectsScreenAndEmulation) {
  struct Case {
    const char* arg;
    int type_ecr, test_emulation, emul_papier;
  };
  // Only the first letter selects, so AT and VA behave like A and V. After E, which sets the paper
  // strip, the second letter picks the screen as a first letter would. Lowercase letters fall back
  // to the defaults.
  const Case cases[] = {
      {nullptr, 1, 0, 0}, {"", 1, 0, 0},  {"A", 2, 1, 0},  {"AT", 2, 1, 0}, {"E", 1, 0, 1},
      {"S", 1, 0, 0},     {"V", 0, 0, 0}, {"W", 3, 0, 0},  {"X", 2, 0, 0},  {"Z", 1, 0, 0},
      {"a", 1, 0, 0},     {"VA", 0, 0, 0},
      // The paper strip with a screen size of its own.
      {"EV", 0, 0, 1},    {"ES", 1, 0, 1}, {"EX", 2, 0, 1}, {"EW", 3, 0, 1}, {"EA", 2, 1, 1}, {"ET", 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg ? c.arg : "(none)");
    parse(c.arg);
    EXPECT_EQ(TypeEcr.load(), c.type_ecr);
    EXPECT_EQ(TestEmulation.load(), c.test_emulation);
    EXPECT_EQ(EmulPapier.load(), c.emul_papier);
  }
}

TEST(OptionFile, KeywordsAreFoundAsSubstringsAfterUpperCasing) {
  struct Case {
    const char* name;
    const char* option;
    uint8_t* flag;
    bool expected;
  };
  // Option text matches after upper-casing, even inside longer words. The name text is searched as
  // written, so only a capital DEBUG there counts, and a split DEBU G never does.
  const Case cases[] = {
      {"o\n5710\n", "rise_15_85", &Rise1585, true},
      {"o\n5710\n", "XXCALIBRATEXX", &Valid_Cal, true},  // inside a longer word
      {"o\n5710\n", "annot", &AnnotReglable, true},
      {"o\n5710\n", "math_file", &File_Math, true},
      {"o\n5710\n", "multi_valid", &Valid_LCD, true},
      {"o\n5710\n", "chk_color_over", &Chg_Couleur_Depassement, true},
      {"o\n5710\n", "ptp", &Valid_NTP_PTP, true},
      {"o\n5710\n", "test_ntp", &Test_NTP, true},
      {"o\n5710\n", "test_freq", &Test_Freq, true},
      {"o\n5710\n", "xy_mod", &SansResetXY, true},
      {"o\n5710\n", "debug", &Debug_5710, true},
      {"DEBUG\n5710\n", "", &Debug_5710, true},  // the name text is searched as written
      {"debug\n5710\n", "", &Debug_5710, false},
      {"o\n5710\n", "DEBU G", &Debug_5710, false},
  };
  // The helper resets only MaSocket, yet a case expecting a flag clear follows cases that set it,
  // so the test relies on each call deriving the flag afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.option);
    options(c.name, c.option);
    EXPECT_EQ(*c.flag != 0, c.expected);
  }
}

TEST(OptionFile, PortAndVersionText) {
  options("o\n5710\n", "port=5025\n");
  EXPECT_EQ(MaSocket.load(), 5025);
  EXPECT_EQ(version(), " 3.3_PORT=5025");

  struct Case {
    const char* option;
    int port;
  };
  // Only values from 1 to 65535 are taken as ports. An empty, zero, too large or non-numeric value
  // leaves the default 23.
  const Case cases[] = {{"PORT=", 23}, {"PORT=0", 23}, {"PORT=65536", 23}, {"PORT=abc", 23},
                        {"PORT=1", 1}, {"PORT=65535", 65535}, {"PORT=999999999", 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    options("o\n5710\n", c.option);
    EXPECT_EQ(MaSocket.load(), c.port);
  }
  // Each option present adds a suffix to the version text in a fixed order, TEST_FREQ before DEBUG
  // whatever order the text gives. A nonzero ReleaseSecondaire inserts its number after the
  // release.
  options("o\n5710\n", "");
  EXPECT_EQ(version(), " 3.3");
  options("o\n5710\n", "debug test_freq");
  EXPECT_EQ(version(), " 3.3-TEST_FREQ-DEBUG");
  ReleaseSecondaire = 2;
  EXPECT_EQ(version(), " 3.3.2-TEST_FREQ-DEBUG");
  // ReleaseSecondaire is a plain global, so it is put back for the tests that follow.
  ReleaseSecondaire = 0;
}

TEST(OptionFile, AdapterAddressAndTestMode) {
  // The adapter address ends at the space, its use sets port 1234, and the keyword on the next
  // line is still found.
  options("o\n5710\n", "prologix=192.168.1.9 x\ntest_remote");
  EXPECT_EQ(Prologix.load(), 1);
  EXPECT_EQ(MaSocket.load(), 1234);
  EXPECT_STREQ(AdressePrologix, "192.168.1.9");
  EXPECT_EQ(ModeTestTCPIP.load(), 1);
}

TEST(OptionFile, NameLinesGoToTheirBoundedFields) {
  // Name lines fill their fields in order, and the first is cut to its field. With four lines
  // Firme is 0 and the external printer is on. A single line leaves the device name 5710, Firme 1
  // and no printer, while the device name M6216 turns the printer on.
  options("Owner CORV text that is far too long\nKVR9\ntitle\nmail@x\n", "");
  EXPECT_STREQ(M_PageGarde, "Owner CORV text");  // 15 characters and the NUL
  EXPECT_STREQ(M_NomAppareil, "KVR9");
  EXPECT_STREQ(M_TitreCartouch, "title");
  EXPECT_STREQ(M_Email, "mail@x");
  EXPECT_EQ(Firme, 0);
  EXPECT_EQ(ImprimanteExterne, 1);

  options("someone\n", "");
  EXPECT_STREQ(M_NomAppareil, "5710");
  EXPECT_EQ(Firme, 1);
  EXPECT_EQ(ImprimanteExterne, 0);
  options("x\nM6216\n", "");
  EXPECT_EQ(ImprimanteExterne, 1);
}

TEST(OptionFile, OversizedOptionTextIsCutNotOverrun) {
  std::string big(5000, 'Q');
  big += "DEBUG";  // beyond the 512-byte buffer: not seen
  // Text past the buffer is dropped, not read: DEBUG after 5000 letters goes unseen, and
  // MessOption stays terminated. In the 840-character repeat, the DEBUG at its start is still
  // found.
  options("o\n5710\n", big);
  EXPECT_EQ(Debug_5710, 0);
  EXPECT_LT(std::strlen(MessOption), sizeof MessOption);
  std::string many;
  for (int i = 0; i < 60; ++i) many += "DEBUG PTP CAL ";
  options("o\n5710\n", many);
  EXPECT_EQ(Debug_5710, 1);
}

TEST(CommandRunner, InstrumentLinesBecomeFileOperationsUnderTheRoot) {
  char tmpl[] = "/tmp/xx57-runner-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  set_root_dir(tmpl);
  clear_command_log();
  // Instrument shell lines become file operations below the temporary root: the echo creates the
  // log file there holding "1\n", and rm -f removes it.
  EXPECT_EQ(run_command("echo 1 >/var/log/demarok"), 0);
  EXPECT_EQ(last_command_outcome(), CommandOutcome::file_op);
  FILE* f = fopen((std::string(tmpl) + "/var/log/demarok").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_STREQ(buf, "1\n");
  EXPECT_EQ(run_command("rm -f /var/log/demarok"), 0);
  EXPECT_EQ(fopen((std::string(tmpl) + "/var/log/demarok").c_str(), "r"), nullptr);

  // Lines that would change the host are logged and skipped.
  for (const char* line : {"/sbin/rmmod ehci_hcd", "chmod 111 /var/empty/sshd", "xset -dpms", "reboot",
                           "echo 1 >/var/log/x; reboot", "echo $(id) >/tmp/x", "rm -rf /var/../etc"}) {
    // Each of these, including a chained reboot, a command substitution and a path climbing out
    // with .., returns 0 without running and is logged with a skipped prefix.
    SCOPED_TRACE(line);
    EXPECT_EQ(run_command(line), 0);
    EXPECT_EQ(last_command_outcome(), CommandOutcome::skipped);
  }
  EXPECT_EQ(command_log().back(), "skipped: rm -rf /var/../etc");
  restore_root_dir();
}
