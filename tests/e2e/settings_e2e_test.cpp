// Settings survive a kill: the program keeps its whole settings store in the
// program directory, written within a second of every change, so SIGKILL
// (the power cut of a PC) loses nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/fileio.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "harness.h"
#include "platform/root.h"

using namespace xx57test;

namespace {

constexpr size_t kStoreHeader = 16;
constexpr size_t kStoreSize = kStoreHeader + kImageSize + kSlotCount * kSlotSize;

// The store file of a program directory, or empty when absent or damaged.
std::vector<uint8_t> read_store(const std::string& dir) {
  std::string path = dir + "/" + kEmulStoreFile;
  std::vector<uint8_t> buf(kStoreSize);
  if (file_size_of(path) != static_cast<long long>(kStoreSize)) return {};
  if (read_whole_file(path, buf.data(), buf.size()) != static_cast<long long>(kStoreSize)) return {};
  if (std::memcmp(buf.data(), "XX57STO1", 8) != 0) return {};
  return buf;
}
uint8_t image_byte(const std::vector<uint8_t>& store, size_t off) { return store[kStoreHeader + off]; }
std::vector<uint8_t> slot_bytes(const std::vector<uint8_t>& store, int n) {
  auto b = store.begin() + static_cast<long>(kStoreHeader + kImageSize + static_cast<size_t>(n) * kSlotSize);
  return {b, b + static_cast<long>(kSlotSize)};
}

// Builds settings in this process, as a setup the operator made: the
// factory settings with changes all over the block.
class SettingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = make_temp_dir("xx57_settings_e2e");
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    set_root_dir(scratch_);
    Emulation.store(1);
    LEC_EEPROM(0);
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    INIT_PARAM_ITF();
  }
  void TearDown() override {
    (void)!chdir(old_cwd_.c_str());
    restore_root_dir();
    Emulation.store(0);
    remove_tree(scratch_);
  }
  static void change_setup(uint8_t period, const char* name) {
    cfg::ModeMemoire.set(1);
    cfg::PeriodeMemoire.set(period);
    cfg::PosTrigger.set(int8_t(-40));
    cfg::TypeDeclDepart.set(1);
    cfg::NomVoie.set_text(4, name, ' ');
    cfg::SeuilVoie.set(9, 2.75f);
    cfg::CalibreFloat.set(17, 250.0f);
    cfg::CouleurVoie.set(3, 0x1234);
    cfg::ImpulsionsExt.set(uint16_t(480));
    tOnOff on{};
    AJOUT_ONOFF(on, 0);
    AJOUT_ONOFF(on, 5);
    AJOUT_ONOFF(on, 17);
    cfg::OnOffEcran.set(on);
    Config.set_u8(5700, 0x5A);  // a reserved byte travels as it is
    COHERENCE();
  }
  static std::string config_file() {
    std::string s(kConfigSize, '\0');
    Config.read_bytes(0, s.data(), s.size());
    return s;
  }
  std::string scratch_, old_cwd_;
};

TEST_F(SettingsE2E, SetupLoadedAtStartSurvivesAKill) {
  change_setup(11, "Boiler inlet");
  const std::string setup = config_file();

  InstrumentOptions o;
  o.files.push_back({kEmulCnfFile, setup});
  Instrument first(o);
  first.keep_directories(true);
  ASSERT_TRUE(first.start());
  const std::string dir = first.program_dir();
  // The store appears within a second or so of the start-up's changes.
  ASSERT_TRUE(wait_until(
      [&] {
        auto s = read_store(dir);
        return !s.empty() && image_byte(s, cfg::PeriodeMemoire) == 11;
      },
      10000))
      << first.output();
  first.kill_hard();
  auto after_kill = read_store(dir);
  ASSERT_FALSE(after_kill.empty());

  // Without the setup file the store alone brings the settings back.
  ASSERT_EQ(unlink((dir + "/" + kEmulCnfFile).c_str()), 0);
  Instrument second(InstrumentOptions{}, first.root());
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(second.wait_for_file(second.root_file("/var/log/demarok"), 10000)) << second.output();
  ASSERT_TRUE(second.wait_serving(10000)) << second.output();
  ASSERT_EQ(second.stop(SIGTERM, 5000), 0) << second.output();
  // At the end the program writes its settings to 5093.cnf: every byte of
  // the setup is back.
  std::string at_exit = read_file(dir + "/" + kEmulCnfFile);
  ASSERT_EQ(at_exit.size(), kConfigSize);
  for (size_t i = 0; i < kConfigSize; ++i)
    ASSERT_EQ(static_cast<uint8_t>(at_exit[i]), static_cast<uint8_t>(setup[i])) << "Config byte " << i;
  remove_tree(first.root());
}

TEST_F(SettingsE2E, SlotsLanguageAndBaseBlockSurviveAKill) {
  // Settings as a previous life of the instrument left them: two slots, the
  // language, instrument-wide settings, and a current setup.
  change_setup(5, "Slot one");
  ASSERT_EQ(STORE_CONF(1, "alpha", 5), 0);
  change_setup(9, "Slot fifteen");
  ASSERT_EQ(STORE_CONF(15, "omega-setup", 11), 0);
  change_setup(13, "Current");
  cfb::LangueIHM.set(3);
  cfb::NiveauEclairage.set(25);
  cfb::PosBargraphe.set(1);
  // Every coherence pass clears AffPartiel: the program's own rewrite of
  // the store shows by its 0.
  cfg::AffPartiel.set(1);
  SAUVE_CONFIG_TOTAL();
  SAUVE_CONFIG(kConfBaseImageOffset, kConfBaseSize);
  persist_emulated_store_now();
  std::string seeded = read_file(scratch_ + "/" + kEmulStoreFile);
  ASSERT_EQ(seeded.size(), kStoreSize);
  auto seed = read_store(scratch_);
  ASSERT_FALSE(seed.empty());
  // A different setup file must not win over the store.
  std::string other = config_file();
  other[cfg::PeriodeMemoire] = 2;

  InstrumentOptions o;
  o.files.push_back({kEmulStoreFile, seeded});
  o.files.push_back({kEmulCnfFile, other});
  Instrument first(o);
  first.keep_directories(true);
  ASSERT_TRUE(first.start());
  const std::string dir = first.program_dir();
  // Wait until the program has written its start-up changes through to
  // its store, then cut the power.
  ASSERT_TRUE(wait_until(
      [&] {
        auto s = read_store(dir);
        return !s.empty() && image_byte(s, cfg::AffPartiel) == 0;
      },
      10000))
      << first.output();
  first.kill_hard();

  Instrument second(InstrumentOptions{}, first.root());
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(second.wait_for_file(second.root_file("/var/log/demarok"), 10000)) << second.output();
  ASSERT_TRUE(second.wait_serving(10000)) << second.output();
  ASSERT_EQ(second.stop(SIGTERM, 5000), 0) << second.output();
  auto last = read_store(dir);
  ASSERT_FALSE(last.empty());

  // Every slot, byte for byte, with its directory entry.
  for (int n : {0, 14}) EXPECT_EQ(slot_bytes(last, n), slot_bytes(seed, n)) << "slot " << n + 1;
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(image_byte(last, cfb::NomSetupInterne.image_at(0) + i), image_byte(seed, cfb::NomSetupInterne.image_at(0) + i));
    EXPECT_EQ(image_byte(last, cfb::NomSetupInterne.image_at(14) + i), image_byte(seed, cfb::NomSetupInterne.image_at(14) + i));
  }
  for (size_t n : {size_t(0), size_t(14)}) {
    EXPECT_EQ(image_byte(last, cfb::ValidSetupInterne.image_at(n)), kSlotValid & 0xFF);
    EXPECT_EQ(image_byte(last, cfb::ValidSetupInterne.image_at(n) + 1), kSlotValid >> 8);
  }
  // The language, the instrument-wide settings and the current setup.
  EXPECT_EQ(image_byte(last, cfb::LangueIHM.image_offset), 3);
  EXPECT_EQ(image_byte(last, cfb::NiveauEclairage.image_offset), 25);
  EXPECT_EQ(image_byte(last, cfb::PosBargraphe.image_offset), 1);
  seed[kStoreHeader + cfg::AffPartiel] = 0;
  for (size_t i = 0; i < kConfigSize; ++i)
    ASSERT_EQ(image_byte(last, i), image_byte(seed, i)) << "Config byte " << i;
  remove_tree(first.root());
}

TEST_F(SettingsE2E, FirstStartGivesFactorySettings) {
  Instrument inst;
  ASSERT_TRUE(inst.start());
  const std::string dir = inst.program_dir();
  ASSERT_TRUE(wait_until([&] { return !read_store(dir).empty(); }, 10000)) << inst.output();
  ASSERT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
  auto s = read_store(dir);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(image_byte(s, cfg::NumFormat), 18);
  EXPECT_EQ(image_byte(s, cfg::TypeDeclDepart), 3);
  EXPECT_EQ(image_byte(s, cfg::PeriodeMemoire), 7);
  EXPECT_EQ(image_byte(s, cfg::EpaisseurVoie.at(0)), 1);
  EXPECT_EQ(image_byte(s, cfb::NiveauEclairage.image_offset), 10);
  // 5093.cnf at the end holds the same Config.
  std::string cnf = read_file(dir + "/" + kEmulCnfFile);
  ASSERT_EQ(cnf.size(), kConfigSize);
  for (size_t i = 0; i < kConfigSize; ++i) ASSERT_EQ(static_cast<uint8_t>(cnf[i]), image_byte(s, i)) << i;
}

// The settings changed over the remote port while the program runs are all
// saved: at its end the program finds no setup byte that differs from what a
// restart loads (it would print "Erreur CNF" for each), and a restart shows
// the short title that a later zone change once left unsaved.
TEST_F(SettingsE2E, RemoteChangesAreSavedAtTheEnd) {
  Instrument first;
  first.keep_directories(true);
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.wait_serving(15000)) << first.output();
  TcpClient c;
  ASSERT_TRUE(c.connect(first.port(), 3000));
  for (const char* line :
       {"CHART:TITle 'Line 4'", "GRID 2,G5Fine", "NAMe 'Tank 1'", "SPEed 25,MM_S", "GRID 3,G10Coarse"}) {
    ASSERT_TRUE(c.send(std::string(line) + "\nERRor ?\n"));
    bool ok = false;
    EXPECT_EQ(c.read_line(5000, &ok), ":ERROR  0") << line;
    ASSERT_TRUE(ok) << line << first.output();
  }
  c.close();
  ASSERT_EQ(first.stop(SIGTERM, 5000), 0) << first.output();
  EXPECT_EQ(first.output().find("Erreur CNF"), std::string::npos) << first.output();

  Instrument second(InstrumentOptions{}, first.root());
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(second.wait_serving(15000)) << second.output();
  TcpClient d;
  ASSERT_TRUE(d.connect(second.port(), 3000));
  ASSERT_TRUE(d.send("CHART:TITle ?\n"));
  bool ok = false;
  EXPECT_EQ(d.read_line(5000, &ok), ":CHART:TITLE 'Line 4'");
  d.close();
  ASSERT_EQ(second.stop(SIGTERM, 5000), 0) << second.output();
  EXPECT_EQ(second.output().find("Erreur CNF"), std::string::npos) << second.output();
  remove_tree(first.root());
}

}  // namespace
