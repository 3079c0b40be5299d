// Every path that changes a setting saves it: after each command of the
// remote keyword table, sent with a representative argument, the persistent
// mirror holds exactly the setup bytes of Config (the check the program runs
// at its end, which prints "Erreur CNF" for each byte a restart would lose).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "remote_support.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/trigger_hooks.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "config/settings_events.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/notices.h"
#include "platform/root.h"
#include "remote/itf_mess.h"
#include "remote/itf_pars.h"
#include "trigger/declench.h"

namespace {

// Entries left out, and why: none of them changes a setting through the
// keyword path under test.
struct Skipped {
  const char* header;
  const char* why;
};
const Skipped kSkipped[] = {
    {"SENDSETup", "the bytes after it are a binary setup block (load_config_image saves it whole)"},
    {"UPGrade", "asks the host for a software update or a restart"},
};

// Arguments chosen for one entry where the generic choice would stop the
// rest of the table from reaching the settings (a started recording refuses
// most changes).
struct Override {
  const char* header;
  const char* arguments;
};
const Override kOverrides[] = {
    {"RECord", "OFF"},
};

std::string header_of(const tMessageItf& e) {
  std::string h;
  for (int k = 0; k < e.NbMot; ++k) {
    if (k) h += ':';
    h += e.Mot[k];
  }
  return h;
}

// A value inside the argument's range that is not its usual default: the
// second choice, the middle of a range, a text with upper and lower case,
// digits and a space, cut to the longest text allowed.
std::string argument_text(const tArgItf& a, int index) {
  char buf[64];
  switch (a.Type) {
    case ARG_ENTIER: {
      long v = a.Min <= a.Max ? static_cast<long>(a.Min + (a.Max - a.Min) / 2) : 1;
      std::snprintf(buf, sizeof buf, "%ld", v);
      return buf;
    }
    case ARG_REEL: {
      double v = a.Min + (a.Max - a.Min) / 3;
      std::snprintf(buf, sizeof buf, "%.4g", v);
      return buf;
    }
    case ARG_CHOIX: return a.Choix[a.NbChoix > 1 ? 1 : 0];
    case ARG_CHAINE: {
      std::string t = "Rig " + std::to_string(index) + " Ab";
      if (t.size() > static_cast<size_t>(a.Max)) t.resize(static_cast<size_t>(a.Max));
      return "'" + t + "'";
    }
    default: return {};
  }
}

class SettingsPersist : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xx57_persist_XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_ + "/root");
    set_clock(&clock_);
    Emulation.store(1);
    card_open_emulation();
    LEC_EEPROM(0);
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
    INIT_PARAM_ITF();
    REINITIALISER_CONFIG();
    remote_reset_all();
    cfb::TypeInterface.set(2);
    SAUVE_CONFIG(cfb::TypeInterface);
    Remote.store(1);
  }
  void TearDown() override {
    remote_reset_all();
    set_clock(nullptr);
    (void)!chdir(old_cwd_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!system(cmd.c_str());
    restore_root_dir();
    Emulation.store(0);
  }
  std::string dir_, old_cwd_;
  SteppedClock clock_{1'700'000'000LL * 1000000};
};

bool skipped(const std::string& header) {
  for (const Skipped& s : kSkipped)
    if (header == s.header) return true;
  return false;
}

const char* override_for(const std::string& header) {
  for (const Override& o : kOverrides)
    if (header == o.header) return o.arguments;
  return nullptr;
}

// The unsaved bytes as "offset (field)" for the failure message.
std::string describe(const std::vector<size_t>& bytes) {
  std::string s;
  for (size_t k = 0; k < bytes.size() && k < 8; ++k) {
    const size_t b = bytes[k];
    std::string field = "?";
    for (const FieldRow& r : config_field_rows())
      if (b >= r.offset && b < r.offset + r.size()) field = r.name;
    s += std::to_string(b) + " (" + field + ") ";
  }
  if (bytes.size() > 8) s += "... " + std::to_string(bytes.size()) + " bytes";
  return s;
}

TEST_F(SettingsPersist, EveryRemoteCommandSavesWhatItChanges) {
  ASSERT_TRUE(unsaved_config_bytes().empty()) << describe(unsaved_config_bytes());
  int sent = 0;
  // Twice through the table: the second pass starts from what the first one
  // left, so a command meets settings other commands changed.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kNbMessageItf; ++n) {
      const tMessageItf& e = Liste_Message_Itf[n];
      const uint8_t kind = e.Flags & ITF_KIND_MASK;
      if (e.Recep == nullptr || e.NbMot == 0 || (e.Flags & ITF_RESERVED) || kind == ITF_QUERY) continue;
      const std::string header = header_of(e);
      if (skipped(header)) continue;
      std::string line = header;
      if (const char* o = override_for(header)) {
        line += std::string(" ") + o;
      } else {
        bool binary = false;
        for (int k = 0; k < e.NbArg; ++k) {
          binary |= e.Arg[k].Type == ARG_BINAIRE;
          line += (k ? "," : " ") + argument_text(e.Arg[k], n);
        }
        if (binary) continue;
      }
      remote_exchange(line + "\n");
      ++sent;
      const std::vector<size_t> lost = unsaved_config_bytes();
      EXPECT_TRUE(lost.empty()) << "entry " << n << " \"" << line << "\" (pass " << pass + 1
                                << ") changed without saving: " << describe(lost);
      // Later entries are judged on their own changes.
      if (!lost.empty()) SAUVE_CONFIG_TOTAL();
    }
  }
  EXPECT_GT(sent, 2 * 120);
}

// The check itself: a setting changed behind SAUVE_CONFIG's back is found,
// at its offset, and saving it clears the finding.
TEST_F(SettingsPersist, UnsavedByteIsFound) {
  ASSERT_TRUE(unsaved_config_bytes().empty());
  const size_t b = cfg::TitreChart + 20;
  Config.set_u8(b, static_cast<uint8_t>(Config.u8(b) ^ 0x20));
  EXPECT_EQ(unsaved_config_bytes(), std::vector<size_t>{b});
  SAUVE_CONFIG(b, 1);
  EXPECT_TRUE(unsaved_config_bytes().empty());
}

// The title case of the stress: a short title, then a pass of coherence (as
// a zone change runs it) that turns the padding into spaces.
TEST_F(SettingsPersist, ShortTitleThenCoherence) {
  ASSERT_EQ(remote_error_of("CHART:TITle 'Line 4'"), 0);
  ASSERT_EQ(remote_error_of("GRID 2,G5Fine"), 0);
  EXPECT_TRUE(unsaved_config_bytes().empty()) << describe(unsaved_config_bytes());
  EXPECT_EQ(remote_exchange("CHART:TITle ?\n"), ":CHART:TITLE 'Line 4'\n");
}

// The notices by which the lower layers tell the higher ones: each reaches
// the subsystems that follow it (a subscription whose module is not linked
// would silently never run).
TEST(LayerNotices, EachNoticeHasItsSubscribers) {
  const struct {
    SettingsEvent event;
    int subscribers;
    const char* who;
  } settings[] = {
      {SettingsEvent::bulk_change, 1, "records"},        {SettingsEvent::chart_zones, 1, "paper"},
      {SettingsEvent::replay_window, 1, "display"},      {SettingsEvent::sample_period, 1, "trigger"},
      {SettingsEvent::picture_file, 1, "display"},       {SettingsEvent::ranges_mended, 2, "paper, trigger"},
      {SettingsEvent::all_saved, 1, "records"},          {SettingsEvent::setup_file_loaded, 1, "records"},
      {SettingsEvent::setup_slot_loaded, 2, "paper, acquisition"},
      {SettingsEvent::input_set_up, 1, "acquisition"},   {SettingsEvent::input_zero, 1, "acquisition"},
  };
  for (const auto& c : settings)
    EXPECT_EQ(settings_notices::subscribers(c.event), c.subscribers) << static_cast<int>(c.event) << " " << c.who;
  const struct {
    AcquisitionEvent event;
    int subscribers;
    const char* who;
  } acquisition[] = {
      {AcquisitionEvent::starting, 2, "display, trigger"}, {AcquisitionEvent::started, 1, "remote"},
      {AcquisitionEvent::block_done, 1, "remote"},         {AcquisitionEvent::refused_running, 1, "ui"},
      {AcquisitionEvent::rearm_disk_full, 1, "ui"},        {AcquisitionEvent::chart_block, 1, "paper"},
      {AcquisitionEvent::chart_direct, 1, "paper"},        {AcquisitionEvent::memory_taken, 1, "records"},
      {AcquisitionEvent::record_opening, 1, "records"},    {AcquisitionEvent::template_end, 1, "trigger"},
      {AcquisitionEvent::file_block_ended, 1, "records"},  {AcquisitionEvent::block_save, 1, "records"},
      {AcquisitionEvent::record_to_show, 1, "records"},
  };
  for (const auto& c : acquisition)
    EXPECT_EQ(acquisition_notices::subscribers(c.event), c.subscribers) << static_cast<int>(c.event) << " " << c.who;
  // The trigger work that acquisition runs is the trigger layer's own.
  const TriggerHooks& h = trigger_hooks();
  EXPECT_EQ(h.sample, &TEST_DECL_200_micro);
  EXPECT_EQ(h.arm, &INIT_VAR_DECLENCHEMENT);
  EXPECT_EQ(h.wait, &INIT_ATTENTE_TRIGGER);
  EXPECT_EQ(h.arm_mixed, &INIT_VAR_DECL_MIXTE);
}

enum class TestNotice : uint8_t { a, b, count };
std::string notice_log;
const notices<TestNotice>::subscription first_a{TestNotice::a, [] { notice_log += "1"; }};
const notices<TestNotice>::subscription second_a{TestNotice::a, [] { notice_log += "2"; }};
const notices<TestNotice>::subscription only_b{TestNotice::b, [] { notice_log += "b"; }};

// A notice runs its handlers at once, in the order they subscribed, and no
// other notice's.
TEST(LayerNotices, PostRunsTheHandlersInOrder) {
  notice_log.clear();
  notices<TestNotice>::post(TestNotice::a);
  EXPECT_EQ(notice_log, "12");
  notices<TestNotice>::post(TestNotice::b);
  EXPECT_EQ(notice_log, "12b");
}

}  // namespace
