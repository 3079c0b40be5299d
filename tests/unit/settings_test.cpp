// Settings: defaults, coherence rules, setup files, internal slots, the
// persistent image and the emulated store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "platform/card.h"
#include "platform/root.h"

namespace {

// Reads the whole Config block through read_bytes into a vector, so a test can compare complete
// settings images before and after an operation with a single equality.
std::vector<uint8_t> config_bytes() {
  std::vector<uint8_t> v(kConfigSize);
  Config.read_bytes(0, v.data(), v.size());
  return v;
}
// Does the same for ConfBase at kConfBaseSize; tests use it where they must show that a refused
// call left the second block untouched.
std::vector<uint8_t> confbase_bytes() {
  std::vector<uint8_t> v(kConfBaseSize);
  ConfBase.read_bytes(0, v.data(), v.size());
  return v;
}

// A private program directory and root, emulation on, three emulated boards,
// factory settings.
class Settings : public ::testing::Test {
 protected:
  // The order of steps matters. The working directory and root move into a fresh temporary folder
  // before anything touches files. Emulation is on before LEC_EEPROM, whose emulated boards the
  // first test checks. TZ is forced to UTC so date rules see the clock's time unshifted. Both
  // blocks and the mirror are zeroed before REINITIALISER_CONFIG and INIT_PARAM_ITF build factory
  // settings.
  void SetUp() override {
    char tmpl[] = "/tmp/xx57_settings_XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[4096];
    // The old directory is kept so TearDown can return to it before the temporary folder is
    // removed.
    old_cwd_ = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_ + "/root");
    Emulation.store(1);
    // Both whether TZ was set and its value are recorded, so TearDown restores exactly the earlier
    // state instead of leaving UTC behind.
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) old_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    // The clock takes microseconds (seconds times 1000000). Tests move it only by hand through
    // set_us and advance_us, so date rules and the store's write spacing see exactly the time a
    // test chooses.
    clock_ = new SteppedClock(1'700'000'000LL * 1000000);  // 2023-11-14 22:13:20 UTC
    set_clock(clock_);
    // Fills PresenceCarte, CoefEnt and the input error states that the first test checks.
    LEC_EEPROM(0);
    Config.fill(0);
    ConfBase.fill(0);
    // With the mirror empty, every mirror_byte a test reads comes from writes made in that test.
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    INIT_PARAM_ITF();
  }
  // Undoes SetUp. The clock is detached before it is deleted, and the directory is restored before
  // the folder is removed. tzset runs again so the C library rereads the restored TZ.
  void TearDown() override {
    set_clock(nullptr);
    delete clock_;
    (void)!chdir(old_cwd_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!system(cmd.c_str());
    restore_root_dir();
    Emulation.store(0);
    if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Writes raw bytes as a binary file in the current (temporary) directory. Tests use it to plant
  // setup files, old records and damaged images.
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_, old_cwd_, old_tz_;
  bool had_tz_ = false;
  // Owned by the fixture: created in SetUp and deleted in TearDown only after set_clock(nullptr).
  SteppedClock* clock_ = nullptr;
};

// --- Boards and calibration records ----------------------------------------

TEST_F(Settings, EmulatedBoardsGiveEighteenInputs) {
  // Board 0 reports kind 1 and boards 1 and 2 report kind 3. The gauge rule later depends on these
  // kinds.
  EXPECT_EQ(PresenceCarte[0], 1);
  EXPECT_EQ(PresenceCarte[1], 3);
  EXPECT_EQ(PresenceCarte[2], 3);
  // Three boards of six inputs give 18. This count bounds COHER_ONOFF, PLEIN_ONOFF and the zone
  // count later.
  EXPECT_EQ(Entree_Maximum.load(), 18);
  EXPECT_EQ(NombreDeCarte, 3);
  EXPECT_EQ(Validite_PT1000, 1);
  EXPECT_EQ(CoefEnt[0][1], 5500);
  EXPECT_EQ(CoefEnt[5][2], 52428);
  // c - 13108, c, c with c = 27 * input + k - 180.
  EXPECT_EQ(static_cast<int16_t>(CoefEnt[0][40]), -180 - 13108);
  EXPECT_EQ(static_cast<int16_t>(CoefEnt[10][47 + 3]), 27 * 10 + 3 - 180);
  EXPECT_EQ(static_cast<int16_t>(CoefEnt[35][54 + 2]), 27 * 35 + 2 - 180);
  // No input starts flagged, so the error bits in the next test come only from the words it
  // plants.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(EtatErreurEntree[i], 0) << i;
}

TEST_F(Settings, CoherenceEepromFlagsAndRepairsOutOfRangeWords) {
  CoefEnt[2][1] = 4000;                              // reference gain
  CoefEnt[2][3] = 100;                               // a range gain
  CoefEnt[2][0] = static_cast<uint16_t>(int16_t(-2000));  // zero
  // The three planted words fall outside their accepted ranges. Together they set bits 1, 2 and 8
  // (total 11) on input 2, and are replaced by 5701, 57671 and 1001.
  COHERENCE_EEPROM(1);
  EXPECT_EQ(EtatErreurEntree[2], 1 | 2 | 8);
  EXPECT_EQ(CoefEnt[2][1], 5701);
  EXPECT_EQ(CoefEnt[2][3], 57671);
  EXPECT_EQ(static_cast<int16_t>(CoefEnt[2][0]), 1001);
  COHERENCE_EEPROM(1);  // replaced values stay flagged
  EXPECT_EQ(EtatErreurEntree[2], 1 | 2 | 8);
}

TEST_F(Settings, InstrumentRecordIsReadWrittenAndClamped) {
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 5);  // emulation without a record
  ConfApp.NumeroAppareil = 1234;
  ConfApp.AjustMeca1 = 250;
  ConfApp.AjustMeca2 = -7;
  SAUVE_CONF_APPAREIL();
  // The new-format record is 12 bytes long and goes to "recappnew".
  EXPECT_EQ(file_size_of("recappnew"), 12);
  // Clearing the struct proves that the values seen after the next read came from the file.
  ConfApp = {};
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 1234);
  EXPECT_EQ(ConfApp.AjustMeca1, 250);
  EXPECT_EQ(ConfApp.AjustMeca2, -7);
  // Older 8-byte record, adjustments out of range.
  unlink("recappnew");
  // recappnew was removed, so this older name is the one read. Bytes 0x39, 0x30 read little-endian
  // give 0x3039 = 12345. The adjustment bytes 0x80 and 100 come back as -128 and 25, and the
  // missing mark is filled with kMarqueUsine.
  write_file("recapp", {0x39, 0x30, 0x80, 100, 0x78, 0x56, 0x34, 0x12});
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 12345);
  EXPECT_EQ(ConfApp.AjustMeca1, -128);
  EXPECT_EQ(ConfApp.AjustMeca2, 25);
  EXPECT_EQ(ConfApp.MarqueUsine, kMarqueUsine);
}

// --- Factory settings ------------------------------------------------------

TEST_F(Settings, FactorySettings) {
  // Format 18 is the image format. Images at 16 are upgraded, and 17 is refused by setup loading.
  EXPECT_EQ(cfg::NumFormat.get(), 18);
  EXPECT_EQ(cfg::ModeMemoire.get(), 0);
  EXPECT_EQ(cfg::TypeDeclDepart.get(), 3);
  EXPECT_EQ(cfg::PosTrigger.get(), 20);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 7);
  EXPECT_EQ(cfg::VitessePapier.get(), 12);
  EXPECT_EQ(cfg::VitBase.get(), 13);
  EXPECT_EQ(cfg::ImpulsionsExt.get(), 160);
  EXPECT_EQ(cfg::DeltaPente.get(), 12);
  EXPECT_EQ(cfg::HauteurLogique.get(), 50);
  EXPECT_EQ(cfg::CalibreDerive.get(17), 9);
  EXPECT_EQ(cfg::AffOptions.get(0), 0);
  EXPECT_EQ(cfg::AffOptions.get(3), 1);
  EXPECT_EQ(cfg::DateDepart.get(2), 7);
  EXPECT_EQ(cfg::DateArret.get(2), 5);
  EXPECT_EQ(cfg::LettreModele.get(), kLettreModele);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(41), 10.0f);
  EXPECT_FLOAT_EQ(cfg::SeuilVoie.get(2 * 7), 0.5f);
  EXPECT_FLOAT_EQ(cfg::SeuilVoie.get(2 * 7 + 1), -0.5f);
  EXPECT_FLOAT_EQ(cfg::CoefD.get(3), 1.0f);
  // A channel name is 27 bytes, space-padded: 9 characters plus 18 blanks. Index 17 reads "Voie C
  // 6", so letters step every six inputs, and index 36 is blank.
  EXPECT_EQ(cfg::NomVoie.text(0, false), "Voie A 1 " + std::string(18, ' '));
  EXPECT_EQ(cfg::NomVoie.text(17, false).substr(0, 9), "Voie C 6 ");
  EXPECT_EQ(cfg::NomVoie.text(36, false), std::string(27, ' '));
  EXPECT_EQ(cfg::UniteVoie.text(4, false), "A      ");
  EXPECT_EQ(cfg::NomLogique.text(0, false).substr(0, 8), "Vlog  1 ");
  EXPECT_EQ(cfg::NomLogique.text(15, true).substr(0, 7), "Vlog 16");
  // The record base field is 14 bytes: a 12-character name, a NUL, then byte 12. The base-name
  // rule later restores that last byte to 12.
  EXPECT_EQ(cfg::NomFichierEnreg.text(0, false), std::string("File_Record_\0\x0c", 14));
  EXPECT_EQ(cfg::RepertoireEnreg.text(0), "/FolderREC/");
  EXPECT_EQ(cfb::RepertoireEnregBase.text(0), "/FolderREC/");
  struct stat st;
  // Setup also creates the record folder under the root's var/ftp/HD.
  EXPECT_EQ(stat((dir_ + "/root/var/ftp/HD/FolderREC").c_str(), &st), 0);
  tOnOff e = cfg::OnOffEcran.get();
  // Word 0 bits pick inputs. The screen uses bit 0 (input 0); the stop, mixed and alarm-3 triggers
  // use bits 1, 2 and 3 (inputs 1, 2 and 3).
  EXPECT_EQ(e.Mot[0], 1);
  EXPECT_EQ(cfg::TrigArret.get().OnOffSeuil1.Mot[0], 2);
  EXPECT_EQ(cfg::TrigMixte.get().OnOffSeuil1.Mot[0], 4);
  EXPECT_EQ(cfg::TrigAlarme.get(3).OnOffSeuil1.Mot[0], 8);
  EXPECT_EQ(cfg::TrigAlarme.get(3).Niveau, 1);
  // The paper starts as a single zone from 0 to 250, and channel 41 is assigned to it.
  tReticEcran z = cfg::ZonesPapier.get();
  EXPECT_EQ(z.NbZones, 1);
  EXPECT_EQ(z.Bas[0], 0);
  EXPECT_EQ(z.Haut[0], 250);
  EXPECT_EQ(z.ZoneVoie[41], 1);
  EXPECT_EQ(cfb::NiveauEclairage.get(), 10);
  EXPECT_EQ(cfb::EclairageEcran.get(), 1);
  EXPECT_EQ(cfg::CouleurVoie.get(16), cfg::CouleurVoie.get(0));
  EXPECT_NE(cfg::CouleurAnnotation.get(), cfg::CouleurFond.get());
  // A second pass changes nothing: the defaults are coherent.
  auto before = config_bytes();
  COHERENCE();
  EXPECT_EQ(config_bytes(), before);
}

TEST_F(Settings, LanguageSurvivesReinitialisation) {
  cfb::LangueIHM.set(1);
  REINITIALISER_CONFIG();
  EXPECT_EQ(cfb::LangueIHM.get(), 1);
  // Language 1 switches default names to the English form, so index 6 reads "Channel B 1".
  EXPECT_EQ(cfg::NomVoie.text(6, false).substr(0, 13), "Channel B 1  ");
  // The out-of-range code 9 does not survive reinitialisation; the test expects 1 afterwards.
  cfb::LangueIHM.set(9);
  REINITIALISER_CONFIG();
  EXPECT_EQ(cfb::LangueIHM.get(), 1);
}

// --- Coherence cases -------------------------------------------------------

struct ByteCase {
  // Each row gives a label for SCOPED_TRACE, a Config byte offset, the byte planted there and the
  // byte expected after COHERENCE.
  const char* what;
  size_t offset;
  uint8_t value;
  uint8_t expected;
};

TEST_F(Settings, ByteRulesClampOrReplace) {
  // Signed fields are planted as their two's-complement byte, so -50 is 206. Some rules clamp
  // (PosTrigger 120 becomes 100) and some replace (VitBase 19 becomes 128). EntreeX 20 names an
  // input above the 18 present and becomes 0, while 38 is kept. ResisLignePT100 220 clamps to 200,
  // but 241 resets to 0.
  const ByteCase cases[] = {
      {"PosTrigger -50 kept", cfg::PosTrigger, uint8_t(-50), uint8_t(-50)},
      {"PosTrigger 120 clamped", cfg::PosTrigger, 120, 100},
      {"PosTrigger -120 clamped", cfg::PosTrigger, uint8_t(-120), uint8_t(-100)},
      {"EpaisseurVoie 0 raised", cfg::EpaisseurVoie.at(3), 0, 1},
      {"EpaisseurVoie 9 lowered", cfg::EpaisseurVoie.at(3), 9, 8},
      {"BaseTempsEcran 2 raised", cfg::BaseTempsEcran, 2, 6},
      {"VitesseTexte 40 lowered", cfg::VitesseTexte, 40, 29},
      {"HeureDepart hour 30", cfg::HeureDepart.at(0), 30, 23},
      {"HeureDepart minute 70", cfg::HeureDepart.at(1), 70, 59},
      {"DateDepart month 0", cfg::DateDepart.at(0), 0, 1},
      {"SetupRearm 0", cfg::SetupRearm, 0, 1},
      {"EntreeX 50 (not a channel)", cfg::EntreeX, 50, 0},
      {"EntreeX 20 (missing input)", cfg::EntreeX, 20, 0},
      {"EntreeX 38 (function)", cfg::EntreeX, 38, 38},
      {"EntreeY 42 (logic word)", cfg::EntreeY, 42, 41},
      {"VoieTrigScope 30", cfg::VoieTrigScope, 30, 17},
      {"NiveauTrigScope -128", cfg::NiveauTrigScope, uint8_t(-128), uint8_t(-100)},
      {"ModeVoie 5", cfg::ModeVoie.at(2), 5, 0},
      {"ModeVoie 3", cfg::ModeVoie.at(2), 3, 3},
      {"VitessePapier 40", cfg::VitessePapier, 40, 10},
      {"VitBase 19", cfg::VitBase, 19, 128},
      {"TypeFichierTexte 3", cfg::TypeFichierTexte, 3, 0},
      {"ModeEnveloppe cleared", cfg::ModeEnveloppe, 1, 0},
      {"InitReticules cleared", cfg::InitReticules, 1, 0},
      {"AffPartiel cleared", cfg::AffPartiel, 1, 0},
      {"NumFormat forced", cfg::NumFormat, 18, 18},
      {"HauteurLogique 1", cfg::HauteurLogique, 1, 3},
      {"HauteurLogique 255", cfg::HauteurLogique, 255, 250},
      {"NbFonctionsMath 6", cfg::NbFonctionsMath, 6, 0},
      {"math channel 43", cfg::FonctionsMath.at(4), 43, 0},
      {"math measure 20", cfg::FonctionsMath.at(5), 20, 0},
      {"ResisLignePT100 220", cfg::ResisLignePT100.at(1), 220, 200},
      {"ResisLignePT100 241", cfg::ResisLignePT100.at(1), 241, 0},
      {"FoncVoieX 20 (missing input)", cfg::FoncVoieX.at(2), 20, 17},
      {"FoncVoieX 38 for function 2", cfg::FoncVoieX.at(2), 38, 37},
      {"FoncVoieY 36 for function 0", cfg::FoncVoieY.at(0), 36, 17},
      {"FoncVoieY 37 for function 2", cfg::FoncVoieY.at(2), 37, 37},
  };
  // Every row starts again from factory settings, so a value repaired in one row cannot mask
  // another.
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.what);
    REINITIALISER_CONFIG();
    Config.set_u8(c.offset, c.value);
    COHERENCE();
    EXPECT_EQ(Config.u8(c.offset), c.expected);
  }
}

// ImpulsionsExt values 100 and 50001 both fall back to the default 160, while 400 is kept.
// LimiteFichier values 0 and 1001 both become 1. PreTrigFichier 150 becomes 0.
TEST_F(Settings, SixteenBitRulesReplaceByDefault) {
  struct {
    size_t off;
    uint16_t value, expected;
  } cases[] = {
      {cfg::ImpulsionsExt, 100, 160}, {cfg::ImpulsionsExt, 50001, 160},
      {cfg::ImpulsionsExt, 400, 400}, {cfg::PreTrigFichier, 150, 0},
      {cfg::PostTrigFichier, 100, 100}, {cfg::LimiteFichier, 0, 1},
      {cfg::LimiteFichier, 1001, 1},
  };
  for (auto& c : cases) {
    REINITIALISER_CONFIG();
    Config.put<uint16_t>(c.off, c.value);
    COHERENCE();
    EXPECT_EQ(Config.get<uint16_t>(c.off), c.expected) << c.off << " " << c.value;
  }
  // A signed threshold of -1500 is clamped to -999 rather than replaced.
  cfg::SeuilComptage.set(4, int16_t(-1500));
  COHERENCE();
  EXPECT_EQ(cfg::SeuilComptage.get(4), -999);
}

TEST_F(Settings, FloatRule) {
  // Non-finite values become 1. Magnitudes above 1e15 saturate with their sign, tiny ones such as
  // 1e-20 flush to 0, and ordinary values pass unchanged.
  EXPECT_EQ(COHER_FLOAT(NAN), 1.0f);
  EXPECT_EQ(COHER_FLOAT(INFINITY), 1.0f);
  EXPECT_EQ(COHER_FLOAT(1e20f), 1e15f);
  EXPECT_EQ(COHER_FLOAT(-1e20f), -1e15f);
  EXPECT_EQ(COHER_FLOAT(1e-20f), 0.0f);
  EXPECT_EQ(COHER_FLOAT(-2.5f), -2.5f);
  // Index 2 * 40 + 1 = 81, the second threshold of channel 40, which is read back below.
  cfg::SeuilVoie.set(2 * 40 + 1, NAN);
  cfg::CoefB.set(9, 1e20f);
  cfg::CoefC.set(9, 1e-20f);
  COHERENCE();
  EXPECT_EQ(cfg::SeuilVoie.get(81), 1.0f);
  EXPECT_EQ(cfg::CoefB.get(9), 1e15f);
  EXPECT_EQ(cfg::CoefC.get(9), 0.0f);
}

TEST_F(Settings, EveryInputGetsTheInputRules) {
  // Inputs beyond the first six: a NaN or zero span from a file is mended.
  cfg::CalibreFloat.set(7, NAN);
  cfg::CalibreFloat.set(30, 0.0f);
  cfg::DecalFloat.set(12, INFINITY);
  // A gauge on a board of kind 1 becomes a voltage input; on kind 3 it stays.
  cfg::TypeVoie.set(2, 5);
  cfg::TypeVoie.set(8, 5);
  cfg::TypeVoie.set(9, 4);   // frequency on kind 3
  cfg::TypeVoie.set(10, 7);  // PT1000 on kind 3 with the option
  // Code 9 is not accepted on a kind-3 input and resets to 0.
  cfg::TypeVoie.set(11, 9);
  COHERENCE();
  EXPECT_EQ(cfg::CalibreFloat.get(7), 10.0f);
  EXPECT_EQ(cfg::CalibreFloat.get(30), 10.0f);
  EXPECT_EQ(cfg::DecalFloat.get(12), 0.0f);
  EXPECT_EQ(cfg::TypeVoie.get(2), 0);
  EXPECT_EQ(cfg::TypeVoie.get(8), 5);
  EXPECT_EQ(cfg::TypeVoie.get(9), 0);
  // Code 7 is kept here, with Validite_PT1000 reported as 1 by the emulated boards.
  EXPECT_EQ(cfg::TypeVoie.get(10), 7);
  EXPECT_EQ(cfg::TypeVoie.get(11), 0);
}

TEST_F(Settings, TextRules) {
  // A tab and the control byte 1 each become a space, while the high bytes 0xE9 and 0xB0 are
  // accepted.
  cfg::NomVoie.set_text(3, "Tab\there", ' ');
  cfb::TexteLibre.set_text(0, "ok\x01", ' ');
  cfg::TitreChart.set_text(0, "Caf\xe9 \xb0" "C", ' ');
  COHERENCE();
  EXPECT_EQ(cfg::NomVoie.text(3, false).substr(0, 8), "Tab here");
  EXPECT_EQ(cfb::TexteLibre.text(0, false).substr(0, 3), "ok ");
  EXPECT_EQ(cfg::TitreChart.text(0, false).substr(0, 7), "Caf\xe9 \xb0" "C");
  int allowed = 0;
  // COHER_TEXTE results are summed over all 256 byte values, and the test expects 108 allowed
  // values.
  for (int c = 0; c < 256; ++c) allowed += COHER_TEXTE(static_cast<uint8_t>(c));
  EXPECT_EQ(allowed, 108);
}

TEST_F(Settings, RecordBaseNameRule) {
  // '/', ':', ' ', '*' and '?' each become '_'. Byte 12, set to 'x', comes back as NUL, and byte
  // 13 keeps 12.
  cfg::NomFichierEnreg.set_text(0, std::string("a/b:c d*e?Re", 12));
  Config.set_u8(cfg::NomFichierEnreg + 12, 'x');
  Config.set_u8(cfg::NomFichierEnreg + 13, 12);
  COHERENCE();
  EXPECT_EQ(cfg::NomFichierEnreg.text(0, false), std::string("a_b_c_d_e_Re\0\x0c", 14));
  // For this name, whose "Recycled" begins at byte 1, the 'R' is changed to 't'.
  cfg::NomFichierEnreg.set_text(0, "xRecycledabc");
  Config.set_u8(cfg::NomFichierEnreg + 13, 12);
  COHERENCE();
  EXPECT_EQ(cfg::NomFichierEnreg.text(0, true), "xtecycledabc");
  // Byte 13 at 11 instead of 12 makes the whole base name twelve 'X' characters and restores byte
  // 13 to 12.
  Config.set_u8(cfg::NomFichierEnreg + 13, 11);
  COHERENCE();
  EXPECT_EQ(cfg::NomFichierEnreg.text(0, false), std::string("XXXXXXXXXXXX\0\x0c", 14));
  EXPECT_EQ(mirror_byte(cfg::NomFichierEnreg + 13), 12);  // written back
}

TEST_F(Settings, PathFieldsStayInsideTheDrive) {
  std::string long_path(300, 'a');
  // After COHERENCE byte 255 is NUL, so the 300-character text is cut to 255 'a' characters.
  cfg::RepertoireEnreg.set_text(0, long_path);  // no NUL inside the field
  // Paths with "..", like "/x/../../etc/" and "../secret", are reset to "/FolderREC/" or emptied.
  // "/pics/" and "grid" pass.
  cfb::RepertoireEnregBase.set_text(0, "/x/../../etc/");
  cfg::RepertoireBMP.set_text(0, "/pics/");
  cfg::NomFichierBMP.set_text(0, "../secret");
  cfb::NomReticuleXY.set_text(0, "grid");
  COHERENCE();
  EXPECT_EQ(Config.u8(cfg::RepertoireEnreg + 255), 0);
  EXPECT_EQ(cfg::RepertoireEnreg.text(0), std::string(255, 'a'));
  EXPECT_EQ(cfb::RepertoireEnregBase.text(0), "/FolderREC/");
  EXPECT_EQ(cfg::RepertoireBMP.text(0), "/pics/");
  EXPECT_EQ(cfg::NomFichierBMP.text(0), "");
  EXPECT_EQ(cfb::NomReticuleXY.text(0), "grid");
}

TEST_F(Settings, ZoneRules) {
  tReticEcran z = cfg::ZonesPapier.get();
  z.NbZones = 1;
  z.Bas[0] = 100;
  z.Haut[0] = 102;
  cfg::ZonesPapier.set(z);
  // Worked: the zone 100..102 is widened to 100..105. Its bottom stays and its top moves up to a
  // height of 5.
  COHERENCE();
  z = cfg::ZonesPapier.get();
  EXPECT_EQ(z.Bas[0], 100);
  EXPECT_EQ(z.Haut[0], 105);

  z.NbZones = 2;
  z.Bas[0] = 0;
  z.Haut[0] = 150;
  z.Bas[1] = 100;
  z.Haut[1] = 250;
  z.ZoneVoie[5] = 9;
  z.ZoneVoie[6] = 0;
  cfg::ZonesPapier.set(z);
  // Zone 1 (100..250) overlaps zone 0's top and is moved to start at 150. ZoneVoie 9, past the two
  // zones, becomes 2, and 0 becomes 1.
  COHERENCE();
  z = cfg::ZonesPapier.get();
  EXPECT_EQ(z.Bas[0], 0);
  EXPECT_EQ(z.Haut[0], 150);
  EXPECT_EQ(z.Bas[1], 150);
  EXPECT_EQ(z.Haut[1], 250);
  EXPECT_EQ(z.ZoneVoie[5], 2);
  EXPECT_EQ(z.ZoneVoie[6], 1);

  z.NbZones = 0;
  cfg::ZonesPapier.set(z);
  // A count of 0 is raised to 1, and 40 is lowered to 18, the number of inputs present.
  COHERENCE();
  EXPECT_EQ(cfg::ZonesPapier.get().NbZones, 1);
  z.NbZones = 40;  // more zones than channels in use
  cfg::ZonesPapier.set(z);
  COHERENCE();
  EXPECT_EQ(cfg::ZonesPapier.get().NbZones, 18);
  z = cfg::ZonesPapier.get();
  z.NbZones = 2;
  z.Bas[0] = 248;  // edges at the top of the paper
  z.Haut[0] = 255;
  z.Bas[1] = 250;
  z.Haut[1] = 250;
  cfg::ZonesPapier.set(z);
  // At the top edge, zone 1 keeps Haut 250 and its bottom is pushed to 245. Zone 0 then ends at
  // 245 and starts at 240, so the 5-unit height propagates downward.
  COHERENCE();
  z = cfg::ZonesPapier.get();
  EXPECT_EQ(z.Haut[1], 250);
  EXPECT_EQ(z.Bas[1], 245);
  EXPECT_EQ(z.Haut[0], 245);
  EXPECT_EQ(z.Bas[0], 240);
}

TEST_F(Settings, PastStartDateMovesToTheNextHour) {
  // Now: 2023-11-14 22:13:20 UTC. Start one day earlier.
  cfg::DepartSurDate.set(1);
  cfg::HeureDepart.set(0, 22);
  cfg::HeureDepart.set(1, 13);
  cfg::HeureDepart.set(2, 20);
  cfg::DateDepart.set(0, 11);
  cfg::DateDepart.set(1, 13);
  cfg::DateDepart.set(2, 23);
  // A stop date in the future stays.
  cfg::ArretSurDate.set(1);
  cfg::HeureArret.set(0, 8);
  cfg::DateArret.set(0, 1);
  cfg::DateArret.set(1, 2);
  cfg::DateArret.set(2, 30);
  // The date fields are month, day and year. Start 13 Nov at 22:13:20 lies a day before now (14
  // Nov 22:13:20), so it moves to 14 Nov 23:00:00, the next full hour. The stop date, 1 Feb year
  // 30, is in the future and stays.
  COHERENCE();
  EXPECT_EQ(cfg::HeureDepart.get(0), 23);
  EXPECT_EQ(cfg::HeureDepart.get(1), 0);
  EXPECT_EQ(cfg::HeureDepart.get(2), 0);
  EXPECT_EQ(cfg::DateDepart.get(0), 11);
  EXPECT_EQ(cfg::DateDepart.get(1), 14);
  EXPECT_EQ(cfg::DateDepart.get(2), 23);
  EXPECT_EQ(cfg::HeureArret.get(0), 8);
  EXPECT_EQ(cfg::DateArret.get(2), 30);
  // Across midnight and the year end.
  clock_->set_us(1703977200LL * 1000000 + 1800LL * 1000000);  // 2023-12-30 23:30 UTC
  // Start 1 Jan year 7 is in the past. The next full hour after 23:30 on 30 Dec is 00:00 on 31
  // Dec, which gives month 12, day 31.
  cfg::DateDepart.set(0, 1);
  cfg::DateDepart.set(1, 1);
  cfg::DateDepart.set(2, 7);
  COHERENCE();
  EXPECT_EQ(cfg::HeureDepart.get(0), 0);
  EXPECT_EQ(cfg::DateDepart.get(0), 12);
  EXPECT_EQ(cfg::DateDepart.get(1), 31);
}

TEST_F(Settings, TriggerRules) {
  tTrigger t{};
  t.Logique = 3;
  t.Combine = 7;
  t.Operation = 3;
  t.Voie = 25;  // missing input
  t.Seuil = 5;
  t.Front = 2;
  t.Niveau = 3;
  t.OnOffSeuil1.Mot[1] = 0xFFFF;  // inputs 16..31: only 16, 17 exist
  t.OnOffSeuil2.Mot[3] = 0xFFFF;  // bits 48..63
  t.SensSeuil1.Mot[3] = 0xFFFF;   // directions are not touched
  cfg::TrigDepart.set(t);
  t.Voie = 43;
  t.Operation = 2;
  cfg::TrigAlarme.set(1, t);
  cfg::DeltaPente.set(40);
  // Each out-of-range field is reset: Logique 3 to 1, Combine 7 to 1, Operation 3 to 0, Seuil 5 to
  // 1, Front 2 to 0, Niveau 3 to 1, and the missing channel 25 to 0.
  COHERENCE();
  tTrigger d = cfg::TrigDepart.get();
  EXPECT_EQ(d.Logique, 1);
  EXPECT_EQ(d.Combine, 1);
  EXPECT_EQ(d.Operation, 0);
  EXPECT_EQ(d.Voie, 0);
  EXPECT_EQ(d.Seuil, 1);
  EXPECT_EQ(d.Front, 0);
  EXPECT_EQ(d.Niveau, 1);
  // Word 1 covers inputs 16..31. Only 16 and 17 exist, so 0xFFFF is reduced to 0x0003, and word 3
  // is cleared entirely.
  EXPECT_EQ(d.OnOffSeuil1.Mot[1], 0x0003);
  EXPECT_EQ(d.OnOffSeuil2.Mot[3], 0);
  EXPECT_EQ(d.SensSeuil1.Mot[3], 0xFFFF);
  tTrigger a = cfg::TrigAlarme.get(1);
  EXPECT_EQ(a.Voie, 0);
  EXPECT_EQ(a.Operation, 0);  // alarms keep only the low bit
  EXPECT_EQ(a.Niveau, 1);
  // A slope value of 40 is lowered to 29.
  EXPECT_EQ(cfg::DeltaPente.get(), 29);
}

TEST_F(Settings, ChannelSets) {
  tOnOff s{};
  EXPECT_FALSE(TST_ONOFF(s));
  // Input n sets bit n % 16 of word n / 16. So 17 is bit 1 of word 1 and 30 is bit 14, as the mask
  // check below shows.
  AJOUT_ONOFF(s, 0);
  AJOUT_ONOFF(s, 17);
  AJOUT_ONOFF(s, 30);
  AJOUT_ONOFF(s, 37);
  AJOUT_ONOFF(s, 50);
  EXPECT_TRUE(TST_ONOFF(s));
  EXPECT_TRUE(TST_B_ONOFF(s, 17));
  EXPECT_EQ(s.Mot[1], (1u << 1) | (1u << 14));
  EXPECT_EQ(NB_ONOFF_ENTREE(s), 3u);
  EXPECT_EQ(NB_ONOFF_TOTAL(s), 4u);
  // With ValidFonctions at 0, the VRAI_ variants ignore bit 37, which drops the total from 4 to 3.
  // The plain macros still count it.
  cfg::ValidFonctions.set(0);
  EXPECT_FALSE(VRAI_TST_B_ONOFF(s, 37));
  EXPECT_EQ(VRAI_NB_ONOFF_TOTAL(s), 3u);
  cfg::ValidFonctions.set(1);
  EXPECT_TRUE(VRAI_TST_B_ONOFF(s, 37));
  EXPECT_EQ(VRAI_NB_ONOFF_TOTAL(s), 4u);
  COHER_ONOFF(s);  // 18 inputs: 30 and 50 go
  EXPECT_FALSE(TST_B_ONOFF(s, 30));
  EXPECT_FALSE(TST_B_ONOFF(s, 50));
  EXPECT_TRUE(TST_B_ONOFF(s, 37));
  // Function bits go, so 37 is cleared. Removing input 0 then leaves only 17.
  ENLEVE_FONC_ONOFF(s);
  EXPECT_FALSE(TST_B_ONOFF(s, 37));
  ENLEVE_ONOFF(s, 0);
  EXPECT_EQ(NB_ONOFF_TOTAL(s), 1u);
  tOnOff full{};
  // Fills exactly the 18 present inputs. The AND with {2, 17} leaves 2, and the OR with s, which
  // holds only 17, adds nothing.
  PLEIN_ONOFF(full);
  EXPECT_EQ(NB_ONOFF_TOTAL(full), 18u);
  tOnOff m{};
  AJOUT_ONOFF(m, 17);
  AJOUT_ONOFF(m, 2);
  AND_ONOFF(full, m);
  EXPECT_EQ(NB_ONOFF_TOTAL(full), 2u);
  OR_ONOFF(m, s);
  EXPECT_EQ(NB_ONOFF_TOTAL(m), 2u);
  VIDE_ONOFF(m);
  EXPECT_FALSE(TST_ONOFF(m));
  // PapierEgalEcran copies the screen set to paper.
  tOnOff e{};
  AJOUT_ONOFF(e, 5);
  cfg::OnOffEcran.set(e);
  cfg::PapierEgalEcran.set(1);
  COHERENCE();
  EXPECT_EQ(cfg::OnOffPapierConf.get().Mot[0], 1u << 5);
}

TEST_F(Settings, ModeConsistency) {
  cfg::ModeMemoire.set(0);
  cfg::ModeFichier.set(1);
  cfg::ModeGabarit.set(1);
  // With ModeMemoire 0, file and template modes are cleared. ModeMemoire 3 is then reduced to 1,
  // and template mode is still cleared.
  COHERENCE();
  EXPECT_EQ(cfg::ModeFichier.get(), 0);
  EXPECT_EQ(cfg::ModeGabarit.get(), 0);
  cfg::ModeMemoire.set(3);
  cfg::ModeFichier.set(1);
  cfg::ModeGabarit.set(1);
  COHERENCE();
  EXPECT_EQ(cfg::ModeMemoire.get(), 1);
  EXPECT_EQ(cfg::ModeGabarit.get(), 0);
  cfg::ModeAnalyseReseau.set(1);
  // An annotation colour equal to the background is replaced by the cursor colour, and network
  // analysis mode 1 is cleared.
  cfg::CouleurAnnotation.set(cfg::CouleurFond.get());
  COHERENCE();
  EXPECT_EQ(cfg::ModeAnalyseReseau.get(), 0);
  EXPECT_EQ(cfg::CouleurAnnotation.get(), cfg::CouleurCurseur.get());
}

// --- The persistent image ----------------------------------------------------

TEST_F(Settings, SauveConfigWritesThroughAndTracksTheSetupState) {
  cfb::EtatSetup.set(kEtatSetupCharge);
  SAUVE_CONFIG(0, kImageSize);  // clears it first
  EXPECT_EQ(cfb::EtatSetup.get(), 0);
  cfb::EtatSetup.set(kEtatSetupCharge);
  // Saving only EtatSetup's own bytes leaves the loaded state set.
  SAUVE_CONFIG(cfb::EtatSetup);
  // set changes only the block; the mirror keeps 7 until a save. SAUVE_CONFIG_SANS_RESET then
  // writes without clearing EtatSetup.
  cfg::PeriodeMemoire.set(12);
  EXPECT_EQ(mirror_byte(cfg::PeriodeMemoire), 7);  // not yet saved
  SAUVE_CONFIG_SANS_RESET(cfg::PeriodeMemoire, 1);
  EXPECT_EQ(mirror_byte(cfg::PeriodeMemoire), 12);
  EXPECT_EQ(cfb::EtatSetup.get(), kEtatSetupCharge);
  // ConfBase beyond the slot area does not clear it either.
  cfb::NiveauEclairage.store(20);
  EXPECT_EQ(mirror_byte(kConfBaseImageOffset + 958), 20);
  EXPECT_EQ(cfb::EtatSetup.get(), kEtatSetupCharge);
  // A store to a Config field clears EtatSetup in both the block and the mirror.
  cfg::PosTrigger.store(int8_t(-3));
  EXPECT_EQ(mirror_byte(cfg::PosTrigger), uint8_t(-3));
  EXPECT_EQ(cfb::EtatSetup.get(), 0);
  EXPECT_EQ(mirror_byte(cfb::EtatSetup.image_offset), 0);
  // Bytes past the image are not kept; the last persisted ConfBase byte is 1263.
  ConfBase.set_u8(1264, 77);
  ConfBase.set_u8(1263, 66);
  // Of the 5 bytes asked for from 1263, only byte 1263 is kept, as the image's last byte. The byte
  // at kImageSize stays 0.
  SAUVE_CONFIG(kConfBaseImageOffset + 1263, 5);
  EXPECT_EQ(mirror_byte(kImageSize - 1), 66);
  EXPECT_EQ(mirror_byte(kImageSize), 0);
  // RECUP_CONFIG copies back.
  cfg::PeriodeMemoire.set(3);
  // RECUP_CONFIG copies a range back from the mirror, so the saved 12 replaces the unsaved 3.
  RECUP_CONFIG(cfg::PeriodeMemoire, 1);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 12);
}

TEST_F(Settings, ImageOfFormat16IsUpgraded) {
  // An image as an earlier version left it: format 16, ConfBase at 5504,
  // ImpulsionsExt without its factor ten.
  std::vector<uint8_t> image(kImageSize, 0);
  Config.read_bytes(0, image.data(), kConfigSize);
  image[0] = 16;
  image[cfg::ImpulsionsExt] = 40;  // 40 -> 400
  image[cfg::ImpulsionsExt + 1] = 0;
  std::vector<uint8_t> base(kConfBaseSize, 0);
  base[0] = 2;       // language
  base[958] = 25;    // light delay
  base[21] = 'S';    // a slot name
  // Copies as much of the old ConfBase as fits between offset 5504 and the image end.
  std::memcpy(image.data() + 5504, base.data(), kImageSize - 5504 < kConfBaseSize ? kImageSize - 5504 : kConfBaseSize);
  for (size_t i = 0; i < kImageSize; ++i) {
    if (i < kConfigSize) Config.set_u8(i, image[i]);
  }
  // Put the old image in the mirror through the normal write path.
  ConfBase.fill(0);
  // Writes the Config part of the old image into the mirror.
  SAUVE_CONFIG_SANS_RESET(0, kConfigSize);
  // ConfBase's old place overlaps Config bytes 5504..6899 and the area behind.
  for (size_t i = kConfigSize; i < kImageSize; ++i) {
    // Bytes past the Config part are placed through ConfBase at their image offsets, so the mirror
    // holds the old layout whole.
    if (i >= kConfBaseImageOffset) ConfBase.set_u8(i - kConfBaseImageOffset, image[i]);
  }
  SAUVE_CONFIG_SANS_RESET(kConfigSize, kImageSize - kConfigSize);
  Config.fill(0);
  ConfBase.fill(0);
  // From the format-16 image, RECUP_CONF reads ConfBase at the old 5504 place (language 2, delay
  // 25, slot name 'S') and writes the moved block back to the mirror.
  RECUP_CONF();
  EXPECT_EQ(cfb::LangueIHM.get(), 2);
  EXPECT_EQ(cfb::NiveauEclairage.get(), 25);
  EXPECT_EQ(ConfBase.u8(21), 'S');
  EXPECT_EQ(mirror_byte(kConfBaseImageOffset + 958), 25);  // written back
  // After COHERENCE the format is 18, and ImpulsionsExt reads 400 from the stored 40.
  COHERENCE();
  EXPECT_EQ(cfg::NumFormat.get(), 18);
  EXPECT_EQ(cfg::ImpulsionsExt.get(), 400);
}

// --- Setup files ----------------------------------------------------------------

TEST_F(Settings, SetupFileRoundTripByteForByte) {
  cfg::PeriodeMemoire.set(11);
  cfg::NomVoie.set_text(2, "Pressure", ' ');
  cfg::SeuilVoie.set(5, 3.25f);
  Config.set_u8(5600, 0xA5);  // reserved bytes travel too
  COHERENCE();
  auto saved = config_bytes();
  // Returns 0 and writes "<name>.cnf" of 6900 bytes.
  ASSERT_EQ(SAUVE_FIC_CNF(dir_, "mysetup"), 0);
  EXPECT_EQ(file_size_of(dir_ + "/mysetup.cnf"), 6900);
  // Reinitialising has to change the bytes, so the equality after loading proves the load took
  // effect.
  REINITIALISER_CONFIG();
  EXPECT_NE(config_bytes(), saved);
  ASSERT_EQ(RECUP_CONF_EXTERNE((dir_ + "/mysetup.cnf").c_str()), 0);
  EXPECT_EQ(config_bytes(), saved);
  // Loading records the bare name, marks the setup as loaded and sets SupportCourant to 1. It also
  // writes every Config byte to the mirror.
  EXPECT_EQ(cfb::NomSetupCourant.text(0), "mysetup");
  EXPECT_EQ(cfb::EtatSetup.get(), kEtatSetupCharge);
  EXPECT_EQ(cfb::SupportCourant.get(), 1);
  for (size_t i = 0; i < kConfigSize; ++i) ASSERT_EQ(mirror_byte(i), saved[i]) << i;
  // Any later store clears the loaded state.
  cfg::PeriodeMemoire.store(12);
  EXPECT_EQ(cfb::EtatSetup.get(), 0);
}

// A setup file on a drive that is a pipe, a link or a folder is a file that
// cannot be read: refused at once (never waiting for a writer), settings
// untouched, and whatever stood there left in place.
TEST_F(Settings, SetupFileThatIsNotARegularFileIsRefused) {
  auto before = config_bytes();
  auto good = config_bytes();
  // Only this byte differs from the current settings, so a successful load would show as a change.
  good[cfg::PeriodeMemoire] = 3;
  write_file("good.cnf", good);
  ASSERT_EQ(mkfifo("pipe.cnf", 0600), 0);
  ASSERT_EQ(symlink((dir_ + "/good.cnf").c_str(), "link.cnf"), 0);
  ASSERT_EQ(mkdir("folder.cnf", 0700), 0);
  // Each one returns 1 and leaves the settings as before, and lstat shows the entry still there.
  for (const char* name : {"pipe.cnf", "link.cnf", "folder.cnf"}) {
    EXPECT_EQ(RECUP_CONF_EXTERNE(name), 1) << name;
    EXPECT_EQ(config_bytes(), before) << name;
    struct stat st {};
    EXPECT_EQ(lstat(name, &st), 0) << name;
  }
  // The file helpers refuse these too: file_size_of gives -1 for the link, and read_whole_file
  // gives -1 for the pipe and the link.
  EXPECT_EQ(file_size_of("link.cnf"), -1);
  uint8_t buf[8];
  EXPECT_EQ(read_whole_file("pipe.cnf", buf, sizeof buf), -1);
  EXPECT_EQ(read_whole_file("link.cnf", buf, sizeof buf), -1);
  // The file itself loads.
  EXPECT_EQ(RECUP_CONF_EXTERNE("good.cnf"), 0);
}

TEST_F(Settings, SetupFileRefusals) {
  auto before = config_bytes();
  auto good = config_bytes();
  good[cfg::PeriodeMemoire] = 3;
  // A file one byte short, one byte long, and one at format 17 are all refused, as are a missing
  // name and ".".
  std::vector<uint8_t> short_file(good.begin(), good.end() - 1);
  std::vector<uint8_t> long_file = good;
  long_file.push_back(0);
  std::vector<uint8_t> old_format = good;
  old_format[0] = 17;
  write_file("short.cnf", short_file);
  write_file("long.cnf", long_file);
  write_file("old.cnf", old_format);
  EXPECT_EQ(RECUP_CONF_EXTERNE("short.cnf"), 1);
  EXPECT_EQ(RECUP_CONF_EXTERNE("long.cnf"), 1);
  EXPECT_EQ(RECUP_CONF_EXTERNE("old.cnf"), 1);
  EXPECT_EQ(RECUP_CONF_EXTERNE("missing.cnf"), 1);
  EXPECT_EQ(RECUP_CONF_EXTERNE("."), 1);
  EXPECT_EQ(config_bytes(), before);
  // Saving is refused while an acquisition or a chart runs, or for a bad name.
  cfb::EtatAcquisition.set(2);
  EXPECT_EQ(SAUVE_FIC_CNF(dir_, "x"), 1);
  cfb::EtatAcquisition.set(0);
  cfb::TracerEnCours.set(1);
  EXPECT_EQ(SAUVE_FIC_CNF(dir_, "x"), 1);
  cfb::TracerEnCours.set(0);
  EXPECT_EQ(SAUVE_FIC_CNF(dir_, "../x"), 2);
  EXPECT_EQ(SAUVE_FIC_CNF(dir_, ""), 2);
  EXPECT_EQ(SAUVE_FIC_CNF(dir_ + "/no/such/folder", "x"), 3);
  // A name without a folder gives an empty setup name.
  write_file("plain.cnf", good);
  EXPECT_EQ(RECUP_CONF_EXTERNE("plain.cnf"), 0);
  EXPECT_EQ(cfb::NomSetupCourant.text(0), "");
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 3);
}

TEST_F(Settings, UploadedImageIsSavedAndMadeCoherent) {
  auto image = config_bytes();
  image[cfg::PeriodeMemoire] = 12;
  image[cfg::PosTrigger] = 120;
  image[0] = 16;
  // An image one byte short of 6900 returns 1 and leaves the settings unchanged.
  EXPECT_EQ(load_config_image(image.data(), 6899), 1);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 7);
  // The full image is loaded and made coherent: PosTrigger 120 becomes 100 and format 16 becomes
  // 18. The mirror receives the coherent values.
  ASSERT_EQ(load_config_image(image.data(), image.size()), 0);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 12);
  EXPECT_EQ(cfg::PosTrigger.get(), 100);
  EXPECT_EQ(cfg::NumFormat.get(), 18);
  EXPECT_EQ(mirror_byte(cfg::PeriodeMemoire), 12);
  EXPECT_EQ(mirror_byte(cfg::PosTrigger), 100);
}

TEST_F(Settings, ErrorDumpHoldsThePersistedImage) {
  cfg::PeriodeMemoire.store(9);
  cfg::PeriodeMemoire.set(2);  // not persisted
  // The dump is written from the mirror, so it holds 9 and format 18. The block is also reloaded
  // from the mirror, so the unsaved 2 is lost.
  SAUVE_CONFIG_ERREUR();
  std::string path = dir_ + "/root/var/ftp/HD/SETUP_ERROR.cnf";
  ASSERT_EQ(file_size_of(path), 6900);
  std::vector<uint8_t> buf(6900);
  read_whole_file(path, buf.data(), buf.size());
  EXPECT_EQ(buf[0], 18);
  EXPECT_EQ(buf[cfg::PeriodeMemoire], 9);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 9);  // reloaded from the mirror
}

// --- Internal slots -------------------------------------------------------------

TEST_F(Settings, SlotsStoreRecallAndDelete) {
  cfg::PeriodeMemoire.set(14);
  cfg::NomVoie.set_text(0, "First", ' ');
  COHERENCE();
  auto in_slot1 = config_bytes();
  // Arguments are slot, name and name length; success returns 0. Names are cut to 16 characters,
  // and the valid flag for slot n sits at index n - 1.
  ASSERT_EQ(STORE_CONF(1, "one", 3), 0);
  cfg::PeriodeMemoire.set(20);
  COHERENCE();
  auto in_slot15 = config_bytes();
  ASSERT_EQ(STORE_CONF(15, "fifteen-chars-xx-cut", 20), 0);
  EXPECT_EQ(nom_setup_interne(1), "one");
  EXPECT_EQ(nom_setup_interne(15), "fifteen-chars-xx");
  EXPECT_EQ(cfb::ValidSetupInterne.get(0), kSlotValid);
  EXPECT_EQ(cfb::ValidSetupInterne.get(14), kSlotValid);

  REINITIALISER_CONFIG();
  ASSERT_EQ(RECALL_CONF(15), 0);
  auto now = config_bytes();
  // Only the first kSlotSize bytes are compared, the part a slot holds.
  for (size_t i = 0; i < kSlotSize; ++i) ASSERT_EQ(now[i], in_slot15[i]) << i;
  EXPECT_EQ(cfb::NomSetupCourant.text(0), "fifteen-chars-xx");
  EXPECT_EQ(cfb::EtatSetup.get(), kEtatSetupCharge);
  ASSERT_EQ(RECALL_CONF(1), 0);
  now = config_bytes();
  for (size_t i = 0; i < kSlotSize; ++i) ASSERT_EQ(now[i], in_slot1[i]) << i;
  EXPECT_EQ(cfb::NomSetupCourant.text(0), "one");

  // An empty slot changes nothing.
  auto before = config_bytes();
  auto base_before = confbase_bytes();
  // An empty slot returns 1 and changes neither block.
  EXPECT_EQ(RECALL_CONF(7), 1);
  EXPECT_EQ(config_bytes(), before);
  EXPECT_EQ(confbase_bytes(), base_before);
  // Out of range: refused, nothing written.
  EXPECT_EQ(STORE_CONF(0, "zero", 4), -1);
  EXPECT_EQ(STORE_CONF(16, "x", 1), -1);
  EXPECT_EQ(RECALL_CONF(16), -1);
  EXPECT_EQ(RECALL_CONF(-1), -1);
  EXPECT_EQ(SAV_FILE_INTERNE(15), -1);
  EXPECT_EQ(confbase_bytes(), base_before);
  // Delete.
  EFFACE_FICHIER_INTERNE(1);
  EXPECT_EQ(RECALL_CONF(1), 1);
  EXPECT_NE(cfb::ValidSetupInterne.get(0), kSlotValid);
  // Recall 0 restores the factory settings.
  cfg::PeriodeMemoire.set(20);
  // Slot 0 means factory settings, so 20 goes back to 7.
  EXPECT_EQ(RECALL_CONF(0), 0);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 7);
}

TEST_F(Settings, SlotsOnTheCardWindowUseTheBanks) {
  // With emulation off, slots go through the emulated card window.
  Emulation.store(0);
  card_open_emulation();
  cfg::PeriodeMemoire.set(13);
  // Index 14 is written to bank 15 and to mirror slot 14, and the bank register is left at 0.
  ASSERT_EQ(SAV_FILE_INTERNE(14), 0);
  EXPECT_EQ(card_bank_storage(15)[cfg::PeriodeMemoire], 13);
  EXPECT_EQ(MemCPLD.rd8(kCpldBank), 0);
  EXPECT_EQ(mirror_slot_byte(14, cfg::PeriodeMemoire), 13);
  // SAUVE_CONFIG_TOTAL writes the current image to bank 0.
  SAUVE_CONFIG_TOTAL();
  EXPECT_EQ(card_bank_storage(0)[cfg::PeriodeMemoire], 13);
}

// --- The emulated store -----------------------------------------------------------

TEST_F(Settings, SauveConfigNeverWritesAFile) {
  // Persisting first leaves nothing dirty and gives the base write count.
  persist_emulated_store_now();
  uint64_t writes = emulated_store_writes();
  unlink(kEmulStoreFile);
  // store only marks the store dirty. Even after 0.6 s nothing is written until
  // persist_emulated_store_if_due runs.
  cfg::PeriodeMemoire.store(15);
  clock_->advance_us(600'000);
  EXPECT_EQ(file_size_of(kEmulStoreFile), -1);
  EXPECT_EQ(emulated_store_writes(), writes);
  persist_emulated_store_if_due();
  EXPECT_GT(file_size_of(kEmulStoreFile), 0);
  EXPECT_EQ(emulated_store_writes(), writes + 1);
  // A second change soon after waits for the spacing; the clock moves it on.
  cfg::PeriodeMemoire.store(16);
  persist_emulated_store_if_due();
  EXPECT_EQ(emulated_store_writes(), writes + 1);
  clock_->advance_us(600'000);
  persist_emulated_store_if_due();
  EXPECT_EQ(emulated_store_writes(), writes + 2);
  // Nothing dirty: nothing written.
  clock_->advance_us(600'000);
  persist_emulated_store_if_due();
  EXPECT_EQ(emulated_store_writes(), writes + 2);
}

TEST_F(Settings, StoreBringsBackImageSlotsAndLanguage) {
  cfb::LangueIHM.store(4);
  cfg::PeriodeMemoire.store(17);
  // Language, a Config value and the lock are stored. Both slots capture PeriodeMemoire at 17
  // before 18 overwrites it.
  cfb::VerrouClavier.store(1941);
  ASSERT_EQ(STORE_CONF(15, "last", 4), 0);
  ASSERT_EQ(STORE_CONF(1, "first", 5), 0);
  cfg::PeriodeMemoire.store(18);
  persist_emulated_store_now();
  auto config_saved = config_bytes();
  auto base_saved = confbase_bytes();

  // A new process: blocks and mirror empty.
  Config.fill(0);
  ConfBase.fill(0);
  reset_settings_mirror();
  // Config is compared in full, but ConfBase only over bytes 0..1255.
  RECUP_CONF_TOTAL();
  EXPECT_EQ(config_bytes(), config_saved);
  auto base = confbase_bytes();
  for (size_t i = 0; i < 1256; ++i) ASSERT_EQ(base[i], base_saved[i]) << i;
  EXPECT_EQ(cfb::LangueIHM.get(), 4);
  EXPECT_EQ(cfb::VerrouClavier.get(), 1941);
  ASSERT_EQ(RECALL_CONF(15), 0);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 17);
  ASSERT_EQ(RECALL_CONF(1), 0);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 17);
}

TEST_F(Settings, StartFallsBackToTheCnfFileThenToFactorySettings) {
  // A damaged store is not used; 5093.cnf is.
  cfg::PeriodeMemoire.store(19);
  persist_emulated_store_now();
  {
    // Overwriting a byte makes the saved store unusable at start-up.
    std::fstream f(kEmulStoreFile, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x55');
  }
  auto cnf = config_bytes();
  cnf[cfg::PeriodeMemoire] = 21;
  // The .cnf copy carries 21, so the value read proves which source was used.
  write_file(kEmulCnfFile, cnf);
  Config.fill(0);
  ConfBase.fill(0);
  reset_settings_mirror();
  RECUP_CONF_TOTAL();
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 21);

  // Neither: factory settings, not a zeroed block.
  unlink(kEmulStoreFile);
  unlink(kEmulCnfFile);
  Config.fill(0);
  ConfBase.fill(0);
  reset_settings_mirror();
  RECUP_CONF_TOTAL();
  EXPECT_EQ(cfg::NumFormat.get(), 18);
  EXPECT_EQ(cfg::PeriodeMemoire.get(), 7);
  EXPECT_EQ(cfg::TypeDeclDepart.get(), 3);
  EXPECT_EQ(cfb::NiveauEclairage.get(), 10);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(0), 10.0f);
}

TEST_F(Settings, ExitWritesTheCnfFileFromTheMirror) {
  cfg::PeriodeMemoire.store(22);
  // Writes 6900 bytes equal to the Config block, and sets DisqueCourant to 1 and SupportCourant to
  // 0.
  SAUV_CONF_EMUL();
  ASSERT_EQ(file_size_of(kEmulCnfFile), 6900);
  std::vector<uint8_t> buf(6900);
  read_whole_file(kEmulCnfFile, buf.data(), buf.size());
  EXPECT_EQ(buf, config_bytes());
  EXPECT_EQ(cfb::DisqueCourant.get(), 1);
  EXPECT_EQ(cfb::SupportCourant.get(), 0);
}

TEST_F(Settings, RunStateRequestIsAppliedByTheMainThread) {
  persist_emulated_store_now();
  cfb::EtatAcquisition.set(3);  // written by the tick
  // This only records a request: mirror ConfBase byte 2 stays 0 until
  // persist_emulated_store_if_due runs after the clock moves.
  request_persist_run_state();
  EXPECT_EQ(mirror_byte(kConfBaseImageOffset + 2), 0);
  clock_->advance_us(1'000'000);
  persist_emulated_store_if_due();
  EXPECT_EQ(mirror_byte(kConfBaseImageOffset + 2), 3);
}

}  // namespace
