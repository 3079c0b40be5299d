// The calibration store on its two-wire device model: reading and writing
// banks, the older scale, faults of the memories, coherence, the factory
// copy and the instrument record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "acquisition/ent_hard.h"
#include "acquisition/xilinx.h"
#include "config/eeprom.h"
#include "core/depart.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/card_models.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"

using namespace xx57test;

namespace {
// The non-volatile window with the bus model behind it, no emulation.
class CalibStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("xx57-calib");
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    old_root_ = root_dir();
    set_root_dir(dir_ + "/root");
    set_clock(&clock_);
    MemCPLD.allocate(kMemCPLDSize);
    MemCPLD.set_model(&eeprom_);
    Emulation.store(0);
    for (auto& e : ErreurEeprom) e = 0;
    Validite_PT1000 = 0;
  }
  void TearDown() override {
    set_clock(nullptr);
    set_root_dir(old_root_);
    // Back to the emulated instrument the other tests expect: its windows,
    // boards and synthetic coefficients, no input hardware.
    TestEmulation.store(1);
    XILINX();
    TestEmulation.store(0);
    INIT_ATTENUATEUR();
    EXPECT_EQ(chdir(old_cwd_), 0);
    remove_tree(dir_);
  }
  void board(int slot, uint8_t kind, int first_input, uint16_t address = 0, bool bad = false,
             uint16_t first_gain = 0) {
    eeprom_.dev[slot].present = true;
    const int n = kind == 2 ? 12 : 6;
    std::vector<uint16_t> coef;
    for (int k = 0; k < n; ++k) {
      auto w = model_coefficients(first_input + k);
      if (first_gain) {
        for (int j = 2; j <= 20; ++j) w[j] = first_gain;
        for (int j = 21; j <= 39; ++j) w[j] = uint16_t(int16_t(-1000));
      }
      coef.insert(coef.end(), w.begin(), w.end());
    }
    const uint16_t marker = kind == 1 ? 1941 : kind == 2 ? 22136 : 43981;
    eeprom_.put_bank(slot, address, marker, 0x07E80315u, coef, uint16_t(200 + slot), bad);
  }
  std::string dir_, old_root_;
  char old_cwd_[512];
  SteppedClock clock_;
  TwoWireEeprom eeprom_;
};
}  // namespace

TEST_F(CalibStoreTest, ReadsBoardsOfEveryKind) {
  board(0, 1, 0);
  board(1, 2, 6);
  board(2, 3, 18);
  LEC_EEPROM(0);
  EXPECT_EQ(PresenceCarte[0].load(), 1);
  EXPECT_EQ(PresenceCarte[1].load(), 2);
  EXPECT_EQ(PresenceCarte[2].load(), 3);
  EXPECT_EQ(Entree_Maximum.load(), 24);
  EXPECT_EQ(NombreDeCarte, 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(ErreurEeprom[s], 0) << s;
  EXPECT_EQ(NumSerieCarte[1], 201);
  EXPECT_EQ(DateEeprom[1], 0x07E80315u);
  // Records in input order: every input's words as stored.
  for (int i = 0; i < 24; ++i) {
    const auto w = model_coefficients(i);
    EXPECT_EQ(std::memcmp(CoefEnt[i], w.data(), 116), 0) << i;
    EXPECT_EQ(EtatErreurEntree[i], 0) << i;
  }
  EXPECT_EQ(Validite_PT1000, 1);  // word 54 = 564 on the gauge board
}

TEST_F(CalibStoreTest, KindTwoBoardIsReadAsSixHundredNinetySixWordsWithItsFactoryBankAt2048) {
  board(0, 2, 0);
  board(0, 2, 0, 2048);
  // Make the factory bank differ from the working bank.
  eeprom_.put_bank(0, 2048, 22136, 1, [] {
    std::vector<uint16_t> c;
    for (int k = 0; k < 12; ++k) {
      auto w = model_coefficients(k);
      w[0] = 7;
      c.insert(c.end(), w.begin(), w.end());
    }
    return c;
  }(), 300);
  LEC_EEPROM(0);
  EXPECT_EQ(Entree_Maximum.load(), 12);
  EXPECT_EQ(ErreurEeprom[0], 0);
  EXPECT_EQ(CoefEnt[11][57], model_coefficients(11)[57]);
  // Reading the factory bank first: the kind is found before its address.
  PresenceCarte[0].store(0);
  LEC_EEPROM(1);
  EXPECT_EQ(ErreurEeprom[0], 0);
  EXPECT_EQ(NumSerieCarte[0], 300);
  EXPECT_EQ(CoefEnt[11][0], 7);
  // Writing the factory bank puts it at 2048 too.
  for (auto& r : CoefEnt) r[0] = 9;
  ECRITURE_EEPROM(0, 1);
  EXPECT_EQ(eeprom_.word(0, 2048), 22136);
  EXPECT_EQ(eeprom_.word(0, 2048 + 2 * 3), 9);
  EXPECT_EQ(eeprom_.word(0, 2048 + 2 * (3 + 696)), 300);
  EXPECT_EQ(eeprom_.word(0, 6), 65526);  // the working bank is untouched (input 0, word 0 = -10)
}

TEST_F(CalibStoreTest, OlderScaleIsUpgradedWithSixteenBitWrap) {
  board(0, 1, 0, 0, false, 13107);
  LEC_EEPROM(0);
  EXPECT_EQ(ErreurEeprom[0], 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(CoefEnt[i][2], 52428) << i;
    EXPECT_EQ(CoefEnt[i][20], 52428) << i;
    // A negative offset (64536 as stored) times 4 wraps in 16 bits to -4000.
    EXPECT_EQ(int16_t(CoefEnt[i][21]), -4000) << i;
    EXPECT_EQ(EtatErreurEntree[i], 0) << i;
    EXPECT_EQ(CoefEnt[i][40], 52428) << i;  // words beyond 39 keep their scale
  }
}

TEST_F(CalibStoreTest, WriteThenReadBackGivesEqualSums) {
  board(0, 1, 0);
  board(1, 3, 6);
  LEC_EEPROM(0);
  for (int i = 0; i < 12; ++i) CoefEnt[i][0] = uint16_t(i + 1);
  const int64_t t0 = clock_monotonic_us();
  ECRIT_EEPROM_BANQUE(0);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(ErreurEeprom[s], 0) << s;
    EXPECT_EQ(ChecksumEcritureCarte[s], ChecksumLectureCarte[s]) << s;
  }
  EXPECT_EQ(CoefEnt[11][0], 12);
  // The write cycle was waited for by polling, and the one-second waits
  // went through the clock.
  EXPECT_GT(eeprom_.dev[0].busy_nacks, 0u);
  EXPECT_EQ(clock_monotonic_us() - t0, 3 * 1000000);
}

TEST_F(CalibStoreTest, DeviceThatStopsAcknowledgingIsRetriedOnceThenFlagged) {
  board(0, 1, 0);
  board(1, 1, 6);
  LEC_EEPROM(0);
  // Slot 1 stops acknowledging data part way through the first attempt.
  eeprom_.dev[1].nack_after_bytes = 100;
  ECRITURE_EEPROM(1, 0);
  EXPECT_EQ(ErreurEeprom[1], 1);
  EXPECT_EQ(eeprom_.dev[1].bytes_written, 100u);
  // Both attempts were made: the bus saw the second one start.
  const uint64_t before = eeprom_.transactions();
  ECRITURE_EEPROM(1, 0);
  EXPECT_GT(eeprom_.transactions() - before, 2u * (5 + 348) - 1);
  // A device that acknowledges again is written without a flag.
  eeprom_.dev[0].nack_after_bytes = -1;
  ErreurEeprom[0] = 0;
  ECRITURE_EEPROM(0, 0);
  EXPECT_EQ(ErreurEeprom[0], 0);
}

TEST_F(CalibStoreTest, FaultsOfTheMemories) {
  struct Case {
    const char* name;
    bool slot0, bad_checksum1;
    uint8_t err0, err1, kind0;
  };
  const Case cases[] = {
      {"missing slot 0", false, false, 1, 0, 1},
      {"corrupted checksum on board 2", true, true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eeprom_ = TwoWireEeprom{};
    for (auto& e : ErreurEeprom) e = 0;
    if (c.slot0) board(0, 1, 0);
    board(1, 1, 6, 0, c.bad_checksum1);
    LEC_EEPROM(0);
    EXPECT_EQ(ErreurEeprom[0], c.err0);
    EXPECT_EQ(ErreurEeprom[1], c.err1);
    EXPECT_EQ(PresenceCarte[0].load(), c.kind0);
    EXPECT_EQ(Entree_Maximum.load(), 12);
  }
}

TEST_F(CalibStoreTest, OutOfRangeWordIsReplacedAndFlagged) {
  eeprom_.dev[0].present = true;
  std::vector<uint16_t> coef;
  for (int k = 0; k < 6; ++k) {
    auto w = model_coefficients(k);
    coef.insert(coef.end(), w.begin(), w.end());
  }
  coef[1] = 6000;                                 // input 0 reference gain above 5700
  coef[58 + 21] = uint16_t(int16_t(-7000));      // input 1 offset of range 0
  coef[2 * 58 + 0] = uint16_t(int16_t(2000));    // input 2 zero
  eeprom_.put_bank(0, 0, 1941, 0, coef, 1);
  LEC_EEPROM(0);
  EXPECT_EQ(EtatErreurEntree[0], 1);
  EXPECT_EQ(CoefEnt[0][1], 5701);
  EXPECT_EQ(EtatErreurEntree[1], 4);
  EXPECT_EQ(CoefEnt[1][21], 6601);
  EXPECT_EQ(EtatErreurEntree[2], 8);
  EXPECT_EQ(CoefEnt[2][0], 1001);
  EXPECT_EQ(EtatErreurEntree[3], 0);
}

TEST_F(CalibStoreTest, FlaggedRecordsNeverBecomeTheFactoryCopy) {
  board(0, 1, 0);
  board(0, 1, 0, 1024);
  board(1, 1, 6);
  board(1, 1, 6, 1024);
  LEC_EEPROM(0);
  // A replacement made at start-up on board 1, and a lost instrument record.
  CoefEnt[0][1] = 5701;
  COHERENCE_EEPROM(1);
  ASSERT_NE(EtatErreurEntree[0], 0);
  for (int i = 6; i < 12; ++i) CoefEnt[i][0] = 3;
  ConfApp = tConfApp{};
  REINIT_RECAPPP();
  EXPECT_EQ(ConfApp.MarqueUsine, kMarqueUsine);
  EXPECT_EQ(eeprom_.word(0, 1024 + 2 * 4), 5000);  // the factory copy of board 1 kept
  EXPECT_EQ(eeprom_.word(1, 1024 + 2 * 3), 3);     // board 2 copied
  // The record was written atomically and reads back.
  tConfApp saved = ConfApp;
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(std::memcmp(&saved, &ConfApp, sizeof saved), 0);
}

TEST_F(CalibStoreTest, CalibrationSaveLogsALineWithoutAShell) {
  board(0, 1, 0);
  board(0, 1, 0, 1024);
  LEC_EEPROM(0);
  SauvegardeUsine = 1;
  ECRIT_EEPROM_AJUST_ELEC();
  EXPECT_EQ(SauvegardeUsine, 0);
  ECRIT_EEPROM_AJUST_ELEC();
  const std::string log = read_file(dir_ + "/root/root/ficcal");
  EXPECT_NE(log.find(" usine\n"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_EQ(ErreurEeprom[0], 0);
}

TEST(InstrumentRecord, FilesAndDefaults) {
  const std::string dir = make_temp_dir("xx57-recapp");
  char old[512];
  ASSERT_EQ(getcwd(old, sizeof old), old);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // No record: 65535 on the instrument, 5 in emulation.
  Emulation.store(0);
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 65535);
  Emulation.store(1);
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 5);
  // The older 8-byte record.
  const unsigned char old_rec[8] = {0x39, 0x30, 0xF6, 30, 0x78, 0x56, 0x34, 0x12};
  write_file(dir + "/recapp", std::string(reinterpret_cast<const char*>(old_rec), 8));
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 12345);
  EXPECT_EQ(ConfApp.AjustMeca1, -10);
  EXPECT_EQ(ConfApp.AjustMeca2, 25);  // 30 clamped
  EXPECT_EQ(ConfApp.MarqueUsine, kMarqueUsine);
  // The current record wins over the older one.
  ConfApp.NumeroAppareil = 77;
  ConfApp.AjustMeca1 = 400;
  SAUVE_CONF_APPAREIL();
  RECUP_CONF_APPAREIL();
  EXPECT_EQ(ConfApp.NumeroAppareil, 77);
  EXPECT_EQ(ConfApp.AjustMeca1, 300);
  EXPECT_EQ(chdir(old), 0);
  remove_tree(dir);
}

TEST_F(CalibStoreTest, RemoteCalibrationSaveRaisesTheCalibrationEventAndUnspecifiedOnesAreRefused) {
  board(0, 1, 0);
  board(0, 1, 0, 1024);
  LEC_EEPROM(0);
  RegEtatAlarm.store(0);
  Erreur_Itf = 0;
  Argument_Itf[0] = 1;
  RECEP_ADJUST_VALID();
  EXPECT_EQ(RegEtatAlarm.load() & 256u, 256u);
  EXPECT_EQ(Erreur_Itf, 0);
  EXPECT_EQ(SauvegardeUsine, 0);
  EXPECT_NE(read_file(dir_ + "/root/root/ficcal").find(" usine"), std::string::npos);
  // The calibration procedures are refused (error 3) and raise no event.
  for (void (*f)() : {RECEP_ADJUST_GAIN, RECEP_ADJUST_PWM, RECEP_ADJUST_PT100, RECEP_ADJUST_GAUGE,
                      RECEP_ADJUST_PT1000}) {
    RegEtatAlarm.store(0);
    Erreur_Itf = 0;
    f();
    EXPECT_EQ(Erreur_Itf, 3);
    EXPECT_EQ(RegEtatAlarm.load(), 0u);
  }
}
