// Alarm outputs: the output word, the hold-off after a change, the modes and
// the remote commands.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "display/vecteurlcd.h"
#include "paper/moteur.h"
#include "platform/card.h"
#include "remote_support.h"
#include "trigger/alarme.h"

namespace {

// The card is emulated. All four alarms start in mode 0 with empty conditions, and every flag the
// modes read is cleared. The output word (ComPCI word 1024) and CPLD byte 8201 are zeroed, so the
// first write of CALC_ALARME can be seen.
class Alarme : public ::testing::Test {
 protected:
  void SetUp() override {
    card_open_emulation();
    for (int a = 0; a < 4; ++a) {
      cfg::ModeAlarme.set(a, 0);
      cfg::TrigAlarme.set(a, tTrigger{});
    }
    cfg::ModeMemoire.set(0);
    cfg::ModeAnalyseReseau.set(0);
    cfg::ModeAnnotation.set(0);
    ConfBase.set_u8(cfb::TracerEnCours, 0);
    OnAEuLeTrigger.store(0);
    ErreurPapier.store(0);
    TabLecEntree[kLogicEntry].store(0);
    alarme_reset_for_test();
    ComPCI.set_word(1024, 0);
    MemCPLD.wr8(8201, 0);
  }
  void TearDown() override {
    for (int a = 0; a < 4; ++a) cfg::ModeAlarme.set(a, 0);
    ErreurPapier.store(0);
    OnAEuLeTrigger.store(0);
    alarme_reset_for_test();
  }
  // Level-sensitive condition: logic input 1 high.
  static tTrigger entree1_haute() {
    // Level-sensitive logic condition: the mask has every bit set except bit 0, so only logic
    // input 1 is compared with EtatLogique 1.
    tTrigger t{};
    t.Logique = 1;
    t.Niveau = 1;
    t.EtatLogique = 1;
    t.MasqueLogique = 0xFFFE;
    return t;
  }
  // The alarm output word, one bit per alarm, bit a for alarm a.
  static uint32_t mot() { return ComPCI.word(1024); }
};

// The first call writes at once: every alarm in mode 0 gives 1, so the word is 15. The CPLD byte
// gets 255 - 15 = 240. The countdown of 5 then makes the next five calls keep the word. The sixth
// call writes the paper-error alarm's bit as 0, which gives 14 and 255 - 14 = 241.
TEST_F(Alarme, FirstCallWritesTheWordThenHoldsFiveCalls) {
  CALC_ALARME();
  EXPECT_EQ(mot(), 15u);
  EXPECT_EQ(MemCPLD.rd8(8201), 240);
  EXPECT_EQ(DemandeAffichAlarme.load(), 1);
  EXPECT_EQ(DeCompteurAlarme, 5);
  // A change now waits for the five skipped calls.
  ErreurPapier.store(1);
  cfg::ModeAlarme.set(0, kAlarmeErreurPapier);
  for (int i = 0; i < 5; ++i) {
    CALC_ALARME();
    EXPECT_EQ(mot(), 15u) << i;
  }
  CALC_ALARME();
  EXPECT_EQ(mot(), 14u);
  EXPECT_EQ(MemCPLD.rd8(8201), 241);
}

// The input flips on every call, but the word changes only after at least 6 calls. Over 60 calls
// that still gives at least 5 changes.
TEST_F(Alarme, ToggleChangesTheOutputsAtMostOncePerSixCalls) {
  cfg::ModeAlarme.set(1, kAlarmeCondition);
  cfg::TrigAlarme.set(1, entree1_haute());
  // 255 is not a word the alarms give, so the first write counts as a change, and -100 makes that
  // first change pass the gap check.
  uint32_t avant = 255;
  int dernier = -100, changements = 0;
  for (int i = 0; i < 60; ++i) {
    TabLecEntree[kLogicEntry].store(uint16_t(i & 1));
    CALC_ALARME();
    if (mot() != avant) {
      EXPECT_GE(i - dernier, 6) << i;
      dernier = i;
      avant = mot();
      ++changements;
    }
  }
  EXPECT_GE(changements, 5);
}

// One case: an alarm mode, the paper error, trigger and logic input values it sees, and the bit it
// must give.
struct CasMode {
  uint8_t mode;
  uint8_t erreur_papier, trigger, entree;
  uint8_t bit;
};

// Each case sets alarm 2. The other three alarms stay in mode 0 and give 1, so the word is 0x0B
// (bits 0, 1 and 3) plus the tested bit at bit 2. Mode 9 gives 1, as kAlarmeSans does.
TEST_F(Alarme, EachModeGivesItsBit) {
  const CasMode cas[] = {
      {kAlarmeSans, 1, 0, 0, 1},         {kAlarmeErreurPapier, 0, 0, 0, 1}, {kAlarmeErreurPapier, 1, 0, 0, 0},
      {kAlarmeTrigger, 0, 0, 0, 0},      {kAlarmeTrigger, 0, 1, 0, 1},      {kAlarmeCondition, 0, 0, 1, 1},
      {kAlarmeCondition, 0, 0, 0, 0},    {9, 1, 0, 0, 1},
  };
  for (const auto& c : cas) {
    cfg::ModeAlarme.set(2, c.mode);
    cfg::TrigAlarme.set(2, entree1_haute());
    ErreurPapier.store(c.erreur_papier);
    OnAEuLeTrigger.store(c.trigger);
    TabLecEntree[kLogicEntry].store(c.entree);
    EXPECT_EQ(TEST_ALARME(2), c.bit) << int(c.mode);
    // Clears the countdown so CALC_ALARME writes this case's word at once.
    alarme_reset_for_test();
    CALC_ALARME();
    EXPECT_EQ(mot(), 0x0Bu | (unsigned(c.bit) << 2)) << int(c.mode);
  }
}

// Any nonzero paper status, here 2, makes the bit 0. Six calls cover the countdown after each
// change.
TEST_F(Alarme, PaperErrorModeFollowsThePaperStatus) {
  cfg::ModeAlarme.set(0, kAlarmeErreurPapier);
  CALC_ALARME();
  EXPECT_EQ(mot(), 15u);
  ErreurPapier.store(2);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(mot(), 14u);
  ErreurPapier.store(0);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(mot(), 15u);
}

// Without a trigger, alarm 1's bit is 0 (15 - 2 = 13). While the chart is running, TEST_ALARME
// also sets OnAEuLeTrigger itself.
TEST_F(Alarme, RecordTriggerModeFollowsTheTrigger) {
  cfg::ModeAlarme.set(1, kAlarmeTrigger);
  CALC_ALARME();
  EXPECT_EQ(mot(), 13u);
  OnAEuLeTrigger.store(1);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(mot(), 15u);
  // A paper chart running in direct mode counts as triggered.
  OnAEuLeTrigger.store(0);
  ConfBase.set_u8(cfb::TracerEnCours, 1);
  EXPECT_EQ(TEST_ALARME(1), 1);
  EXPECT_EQ(OnAEuLeTrigger.load(), 1);
}

TEST_F(Alarme, FallingConditionWithThresholdOutsideTheZoneStaysInactive) {
  tTrigger t{};
  t.Voie = 4;
  t.Front = 1;
  t.Niveau = 1;
  cfg::TrigAlarme.set(0, t);
  cfg::ModeAlarme.set(0, kAlarmeCondition);
  const uint16_t ancien = ValTriggerNormer[4][0];
  // With the threshold at 65535, no input value can fall below it. The saved threshold is put back
  // after the loop.
  ValTriggerNormer[4][0] = 65535;
  // Whatever the input, the condition never holds (a raw "not above" test
  // would hold for ever): the slot's bit stays that of a condition not met.
  for (uint16_t raw : {0, 20000, 65535}) {
    TabLecEntree[4].store(raw);
    EXPECT_EQ(TEST_ALARME(0), 0) << raw;
  }
  ValTriggerNormer[4][0] = ancien;
}

// In power analysis mode, CALC_ALARME leaves the word at the 0 written in SetUp.
TEST_F(Alarme, PowerAnalysisModeDoesNothing) {
  cfg::ModeAnalyseReseau.set(1);
  CALC_ALARME();
  EXPECT_EQ(mot(), 0u);
  cfg::ModeAnalyseReseau.set(0);
}

// Annotation mode 2 with parameter 1 and the motor running asks for a paper mark when alarm 0's
// bit drops to 0. exchange(0) reads the request and clears it at the same time, so the return to 1
// can be checked for a new request.
TEST_F(Alarme, PaperMarkWhenTheChosenAlarmBecomesActive) {
  cfg::ModeAnnotation.set(2);
  cfg::AnnotParam1.set(1);
  cfg::ModeAlarme.set(0, kAlarmeErreurPapier);
  const uint8_t moteur = AvanceMoteur.load();
  AvanceMoteur.store(1);
  CALC_ALARME();
  EXPECT_EQ(DemandeMarqueAlarme.load(), 0);
  ErreurPapier.store(1);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(DemandeMarqueAlarme.exchange(0), 1);
  ErreurPapier.store(0);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(DemandeMarqueAlarme.load(), 0);  // back to inactive: no mark
  AvanceMoteur.store(moteur);
}

// While LectureCarteTest is set, the word the read left (255) is kept and the computed word 14
// goes to BufferAlarme. Once the flag is cleared, the buffer still holds 14 after the next call.
TEST_F(Alarme, BoardReadHandsTheWordBack) {
  CALC_ALARME();
  LectureCarteTest.store(1);
  ComPCI.set_word(1024, 255);  // the read raises the test output
  ErreurPapier.store(1);
  cfg::ModeAlarme.set(0, kAlarmeErreurPapier);
  for (int i = 0; i < 6; ++i) CALC_ALARME();
  EXPECT_EQ(mot(), 255u);  // the read keeps the word
  EXPECT_EQ(BufferAlarme.load(), 14);
  LectureCarteTest.store(0);
  CALC_ALARME();
  EXPECT_EQ(BufferAlarme.load(), 14);
}

// "ALArm B" selects the alarm with index 1. The words NO, TRigger, RECtr and ERRor give modes 0 to
// 3 in that order, and "TRigger" stores kAlarmeCondition. An unknown word or alarm letter gives a
// nonzero error. The test ends by selecting A again and resetting the remote.
TEST_F(Alarme, RemoteSelectsAndSetsTheMode) {
  remote_reset_all();
  cfb::TypeInterface.set(2);
  Remote.store(1);
  remote_exchange("ALArm B\n");
  remote_exchange("ALArm:DEF TRigger\n");
  EXPECT_EQ(cfg::ModeAlarme.get(1), kAlarmeCondition);
  EXPECT_EQ(remote_exchange("ALArm:DEF ?\n"), ":ALARM:DEF TRigger\n");
  EXPECT_EQ(remote_exchange("ALArm ?\n"), ":ALARM:DEF TRigger\n");
  const char* mots[] = {"NO", "TRigger", "RECtr", "ERRor"};
  for (int m = 0; m < 4; ++m) {
    remote_exchange(std::string("ALArm:DEF ") + mots[m] + "\n");
    EXPECT_EQ(cfg::ModeAlarme.get(1), m);
    EXPECT_NE(remote_exchange("ALArm:DEF ?\n").find(mots[m]), std::string::npos);
  }
  EXPECT_EQ(cfg::ModeAlarme.get(0), 0);
  EXPECT_NE(remote_error_of("ALArm:DEF MAYBE"), 0);
  EXPECT_NE(remote_error_of("ALArm D"), 0);
  remote_exchange("ALArm:DEF ERRor\n");
  const std::string r = remote_exchange("ALArm ?\n");
  EXPECT_NE(r.find("ERR"), std::string::npos) << r;
  remote_exchange("ALArm A\n");
  remote_reset_all();
  Remote.store(0);
}

}  // namespace
