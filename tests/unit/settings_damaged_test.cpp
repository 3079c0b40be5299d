// Where the settings come from at start: the store, else the setup file
// 5093.cnf, else the factory settings. A file that is there but cannot be
// used is renamed aside (never deleted) and named in the start report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/fileio.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/clock.h"
#include "platform/root.h"

namespace {

// How a case writes a file: not at all, intact, with one byte flipped, cut short (the store to
// half its size, the cnf to 1000 bytes) or with its first byte changed.
enum class Kind { Absent, Valid, BadCrc, Short, OldFormat };

// One start scenario: the state of both files and what the start must produce.
struct Case {
  const char* name;
  Kind store;
  Kind cnf;
  SettingsOrigin origin;
  uint8_t period;             // PeriodeMemoire after the start
  bool store_kept_aside;      // xx57_settings.sto.damaged holds the old bytes
  bool cnf_kept_aside;        // 5093.cnf.damaged holds the old bytes
  const char* origin_text;
};

// Each source carries its own PeriodeMemoire value, so the value after the start shows which
// source was loaded.
constexpr uint8_t kStorePeriod = 19, kCnfPeriod = 21, kFactoryPeriod = 7;

// A valid store wins over the cnf; a damaged store is set aside and a valid cnf is used; with no
// usable source the factory settings load, and each damaged file is set aside.
const Case kCases[] = {
    {"StoreWins", Kind::Valid, Kind::Valid, SettingsOrigin::Store, kStorePeriod, false, false,
     "Settings: xx57_settings.sto"},
    {"CnfWhenNoStore", Kind::Absent, Kind::Valid, SettingsOrigin::CnfFile, kCnfPeriod, false, false,
     "Settings: 5093.cnf"},
    {"FactoryWhenNothing", Kind::Absent, Kind::Absent, SettingsOrigin::Factory, kFactoryPeriod, false, false,
     "Settings: factory settings"},
    {"BadCrcStoreKeptCnfUsed", Kind::BadCrc, Kind::Valid, SettingsOrigin::CnfFile, kCnfPeriod, true, false,
     "Settings: 5093.cnf"},
    {"ShortStoreKeptCnfUsed", Kind::Short, Kind::Valid, SettingsOrigin::CnfFile, kCnfPeriod, true, false,
     "Settings: 5093.cnf"},
    {"ShortCnfKept", Kind::Absent, Kind::Short, SettingsOrigin::Factory, kFactoryPeriod, false, true,
     "Settings: factory settings"},
    {"OldFormatCnfKept", Kind::Absent, Kind::OldFormat, SettingsOrigin::Factory, kFactoryPeriod, false, true,
     "Settings: factory settings"},
    {"BothDamagedBothKept", Kind::BadCrc, Kind::Short, SettingsOrigin::Factory, kFactoryPeriod, true, true,
     "Settings: factory settings"},
};

// Reads a whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void put_file(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each test runs with a new temporary directory as its working directory, with the root below it;
// emulation is switched on before the settings are reset to a known starting point.
class SettingsOriginTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xx57_settings_origin_XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_ + "/root");
    Emulation.store(1);
    set_clock(&clock_);
    LEC_EEPROM(0);
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    INIT_PARAM_ITF();
  }
  void TearDown() override {
    set_clock(nullptr);
    (void)!chdir(old_cwd_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    restore_root_dir();
    Emulation.store(0);
  }
  // Writes the files of a case and empties the process's settings, as a new
  // start finds them.
  void prepare(const Case& c) {
    // The store is saved holding kStorePeriod, then a copy of Config with kCnfPeriod becomes the
    // cnf image, so the two sources differ in that byte.
    cfg::PeriodeMemoire.store(kStorePeriod);
    persist_emulated_store_now();
    std::vector<uint8_t> store = file_bytes(kEmulStoreFile);
    ASSERT_FALSE(store.empty());
    std::vector<uint8_t> cnf(kConfigSize);
    Config.read_bytes(0, cnf.data(), cnf.size());
    cnf[cfg::PeriodeMemoire] = kCnfPeriod;
    // The store file is removed so that only the switch below decides whether one exists.
    unlink(kEmulStoreFile);
    switch (c.store) {
      case Kind::Absent: break;
      case Kind::Valid: put_file(kEmulStoreFile, store); break;
      // Flipping byte 100 breaks the check of the store while keeping its size.
      case Kind::BadCrc: store[100] ^= 0x55; put_file(kEmulStoreFile, store); break;
      case Kind::Short: store.resize(store.size() / 2); put_file(kEmulStoreFile, store); break;
      case Kind::OldFormat: store[0] = 'Y'; put_file(kEmulStoreFile, store); break;
    }
    switch (c.cnf) {
      case Kind::Absent: break;
      case Kind::Valid: put_file(kEmulCnfFile, cnf); break;
      case Kind::BadCrc: cnf[1] ^= 1; put_file(kEmulCnfFile, cnf); break;
      // 1000 bytes is far below kConfigSize, which the layout test puts beyond offset 6662.
      case Kind::Short: cnf.resize(1000); put_file(kEmulCnfFile, cnf); break;
      case Kind::OldFormat: cnf[0] = 17; put_file(kEmulCnfFile, cnf); break;
    }
    // The exact bytes before the start, compared later with the copies set aside; an absent file
    // gives an empty vector.
    store_before_ = file_bytes(kEmulStoreFile);
    cnf_before_ = file_bytes(kEmulCnfFile);
    // Clearing Config, ConfBase and the mirror makes RECUP_CONF_TOTAL start as after power-up,
    // with nothing left from prepare.
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
  }
  std::string dir_, old_cwd_;
  std::vector<uint8_t> store_before_, cnf_before_;
  SteppedClock clock_{1'700'000'000LL * 1000000};
};

TEST_P(SettingsOriginTest, LoadsTheRightSettingsAndKeepsDamagedFiles) {
  const Case& c = GetParam();
  prepare(c);
  ::testing::internal::CaptureStderr();
  RECUP_CONF_TOTAL();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(settings_origin(), c.origin);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), c.period);
  EXPECT_EQ(settings_origin_text(), c.origin_text);
  // Skipping 10 characters drops "Settings: ", so the log must say "settings: loaded " followed by
  // the source name.
  EXPECT_NE(err.find(std::string("settings: loaded ") + (c.origin_text + 10)), std::string::npos) << err;

  const std::string store_aside = std::string(kEmulStoreFile) + ".damaged";
  const std::string cnf_aside = std::string(kEmulCnfFile) + ".damaged";
  if (c.store_kept_aside) {
    EXPECT_EQ(file_bytes(store_aside), store_before_);
    EXPECT_NE(err.find("xx57_settings.sto is damaged, kept as xx57_settings.sto.damaged"), std::string::npos) << err;
    EXPECT_NE(settings_damaged_text().find("xx57_settings.sto damaged, kept as xx57_settings.sto.damaged"),
              std::string::npos);
  } else {
    // file_size_of gives -1 when the file is absent, so nothing was set aside.
    EXPECT_EQ(file_size_of(store_aside), -1);
  }
  if (c.cnf_kept_aside) {
    EXPECT_EQ(file_bytes(cnf_aside), cnf_before_);
    // A damaged cnf is moved, not copied: no file is left under its own name.
    EXPECT_EQ(file_size_of(kEmulCnfFile), -1);
    EXPECT_NE(err.find("5093.cnf is damaged, kept as"), std::string::npos) << err;
    EXPECT_NE(settings_damaged_text().find("5093.cnf damaged, kept as 5093.cnf.damaged"), std::string::npos);
  } else {
    EXPECT_EQ(file_size_of(cnf_aside), -1);
  }
  if (!c.store_kept_aside && !c.cnf_kept_aside) {
    // With nothing damaged, the text listing damaged files is empty.
    EXPECT_EQ(settings_damaged_text(), "");
  }
  // Nothing of the valid files is touched.
  if (c.cnf == Kind::Valid) {
    EXPECT_EQ(file_bytes(kEmulCnfFile), cnf_before_);
  }
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsOriginTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A second damaged store does not replace the first one kept aside.
TEST_F(SettingsOriginTest, EarlierDamagedCopiesAreNeverOverwritten) {
  const std::vector<uint8_t> first = {'o', 'n', 'e'}, second = {'t', 'w', 'o'}, third = {'3'};
  // Each start finds a new damaged store and renames it to the first free name: ".damaged", then
  // ".damaged.1", then ".damaged.2".
  for (const auto& bytes : {first, second, third}) {
    put_file(kEmulStoreFile, bytes);
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
    ::testing::internal::CaptureStderr();
    RECUP_CONF_TOTAL();
    ::testing::internal::GetCapturedStderr();
    // The factory settings the program writes later must not reach the
    // earlier copies.
    unlink(kEmulStoreFile);
  }
  EXPECT_EQ(file_bytes(std::string(kEmulStoreFile) + ".damaged"), first);
  EXPECT_EQ(file_bytes(std::string(kEmulStoreFile) + ".damaged.1"), second);
  EXPECT_EQ(file_bytes(std::string(kEmulStoreFile) + ".damaged.2"), third);
  // With no usable store and no cnf, the last start falls back to the factory settings.
  EXPECT_EQ(settings_origin(), SettingsOrigin::Factory);
}

}  // namespace
