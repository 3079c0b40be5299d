// Acquisition control: banks, the card command block, the trigger position
// in a finished block, the start key in every state, and whole memory
// acquisitions driven sample by sample.
#include <filesystem>
#include <vector>

#include "acquisition/t_acquis.h"
#include "harness.h"
#include "platform/root.h"
#include "records/gesfile.h"
#include "remote/itf_ieee.h"
#include "timebase_fixture.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "display/vecteurlcd.h"
#include "trigger/declench.h"

namespace {

// SetUp shrinks memory to 4000 slots, selects memory mode with a 20 % pre-trigger on inputs 0 and
// 1, and clears the bank and control globals; the tests then play the sampling path one sample at
// a time through sample().
class AcquisitionTest : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    // With 4000 slots and two inputs a block is 2000 frames, so a whole acquisition ends within a
    // few thousand calls of sample().
    Total_Acquisition_IHM.store(4000);
    cfg::ModeMemoire.set(1);
    cfg::PeriodeMemoire.set(7);
    // A 20 % pre-trigger: the block test expects NombreApresTrigger and PositionTr at 800 slots,
    // 20 % of 4000.
    cfg::PosTrigger.set(20);
    // With inhibition on, the block test sees no trigger before the pre-trigger share is written;
    // tests that want an immediate trigger set it back to 0.
    cfg::InhibTrigger.set(1);
    cfg::TypeDeclDepart.set(0);
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    AJOUT_ONOFF(set, 1);
    cfg::OnOffEcran.set(set);
    for (int c = 0; c < 42; ++c) cfg::CalibreFloat.set(size_t(c), 10.0f);
    NbBanqueAcqui.store(0);
    // From 255 the first SAVCONFMEM lands on bank 0, as the bank rotation test expects.
    BanqueEnCours.store(255);
    TourCompletDesBanques.store(0);
    // -1 is no reference bank, the value SAVCONFMEM itself sets on a new bank count.
    Reference.store(-1);
    SuiteAcquisition.store(0);
    ForceDeclench.store(0);
    ForceAbortAvecDeclen.store(0);
    VALID_DOUBLETRIG.store(0);
    AcquisRapide.store(0);
    MixteEnCours.store(0);
    INIT_REGISTRES_ITF(false);
    RegValidAlarm.store(0);
  }
  void TearDown() override {
    // Puts back the 33554432-slot total that SetUp replaced with 4000, before the base fixture
    // tears down.
    Total_Acquisition_IHM.store(33554432);
    SamplePathTest::TearDown();
  }
  // One sample of the software sampling path; the 5 ms work every 25.
  void sample() {
    IT_ACQUIS_200();
    // n_ is never reset inside a test, so the 25-sample cadence and the square wave built on n_
    // run on across sample(), samples() and run_until() calls.
    if (++n_ % 25 == 0) DECLENCH_5msec();
  }
  void samples(int n) {
    for (int i = 0; i < n; ++i) sample();
  }
  // Runs until the state is reached (at most `limit` samples).
  bool run_until(uint8_t state, int limit = 100000) {
    // The state is checked before each sample, so a state already reached costs no sample; the
    // final check catches a state reached on the last one.
    for (int i = 0; i < limit; ++i) {
      if (etat_acquisition() == state) return true;
      sample();
    }
    return etat_acquisition() == state;
  }
  int n_ = 0;
};

}  // namespace

// The third argument is a power of two: 3 gives 8 banks of 33554432 / 8 = 4194304 slots, so bank 2
// starts at 8388608 and holds 1398100 frames of 3 slots, 4194300 slots, within the bank.
TEST(AcquisitionBanks, BankArithmetic) {
  // 32 M slots, 8 banks, 3 channels.
  const tBanque b = CALCUL_BANQUE(33554432, 2, 3, 3);
  EXPECT_EQ(b.longueur, 1398100);
  EXPECT_EQ(b.debut, 8388608);
  EXPECT_EQ(b.fin, 8388608 + 1398100 * 3);
  const tBanque b0 = CALCUL_BANQUE(33554432, 0, 3, 3);
  EXPECT_EQ(b0.debut, 0);
  // Beyond 128 banks the descriptors run out: clamped to 128.
  EXPECT_EQ(CALCUL_BANQUE(33554432, 1, 8, 1).debut, 33554432 / 128);
}

TEST_F(AcquisitionTest, BankRotationAndItsResetOnANewBankCount) {
  // Four banks; six calls visit 0, 1, 2, 3 and wrap to 0, 1, which counts one full round in
  // TourCompletDesBanques.
  cfg::NbBlocsLog.set(2);  // 4 banks
  std::vector<int> vus;
  for (int i = 0; i < 6; ++i) {
    SAVCONFMEM();
    vus.push_back(BanqueEnCours.load());
  }
  EXPECT_EQ(vus, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(TourCompletDesBanques.load(), 1);
  EXPECT_EQ(NbBanqueSortie.load(), 3);
  EXPECT_EQ(BanqueSort.load(), 1);
  EXPECT_EQ(ValidMem.load(), 1234);
  // The reference block is skipped once per round.
  Reference.store(2);
  // From bank 1 the next bank, 2, is the reference, so the call moves on to 3.
  SAVCONFMEM();
  EXPECT_EQ(BanqueEnCours.load(), 3);
  // A new bank count restarts at bank 0.
  cfg::NbBlocsLog.set(1);
  // A changed NbBlocsLog drops the rotation, whatever the old count left.
  SAVCONFMEM();
  EXPECT_EQ(BanqueEnCours.load(), 0);
  EXPECT_EQ(TourCompletDesBanques.load(), 0);
  EXPECT_EQ(Reference.load(), -1);
  // One bank with a reference: no endless skip.
  cfg::NbBlocsLog.set(0);
  // This call applies the one-bank count and clears Reference, so the reference is stored only
  // afterwards; the next call must still stay on bank 0, the only bank.
  SAVCONFMEM();
  Reference.store(0);
  SAVCONFMEM();
  EXPECT_EQ(BanqueEnCours.load(), 0);
  // A bank count beyond what the descriptors hold is clamped.
  cfg::NbBlocsLog.set(9);
  // 9 asks for 512 banks; each of 200 calls checks the index stays under kNbDescripteurs.
  for (int i = 0; i < 200; ++i) {
    SAVCONFMEM();
    ASSERT_LT(BanqueEnCours.load(), kNbDescripteurs);
  }
}

TEST_F(AcquisitionTest, TriggerPositionInTheFinishedBlock) {
  // Each case gives the range, mode, wrap, abort and stored-trigger flags, the software trigger
  // and write positions in slots, card words 34 and 35 for fast mode, and the position
  // RECUP_POSTRIG must publish.
  struct Cas {
    const char* nom;
    bool rapide, repli, abort, stocke;
    int pretrig, gabarit;
    int64_t ecr, trig;
    uint32_t w34, w35;
    int64_t attendu;
  };
  // Software: 1000 slots from 0. Fast: 2 channels, 1000 frames (2000 slots).
  const Cas cas[] = {
      {"soft, not wrapped", false, false, false, true, 20, 0, 700, 300, 0, 0, 300},
      {"soft, wrapped, write before trigger", false, true, false, true, 20, 0, 500, 700, 0, 0, 200},
      {"soft, wrapped, write past trigger", false, true, false, true, 20, 0, 700, 300, 0, 0, 600},
      {"soft, wrapped, abort before trigger", false, true, true, true, 20, 0, 700, 700, 0, 0, 1000},
      {"soft, wrapped, negative pre-trigger", false, true, false, true, -50, 0, 700, 300, 0, 0, -400},
      {"soft, not wrapped, abort before trigger", false, false, true, true, 20, 0, 450, 450, 0, 0, 450},
      {"soft, template with pre-trigger 0", false, false, false, true, 0, 1, 700, 300, 0, 0, 0},
      {"fast, not wrapped", true, false, false, true, 20, 0, 0, 0, 300, 0, 600},
      {"fast, near the start: snapped", true, false, false, true, 20, 0, 0, 0, 20, 0, 0},
      {"fast, near the end: snapped", true, false, false, true, 20, 0, 0, 0, 980, 0, 0},
      {"fast, past the end: kept, counted", true, false, false, true, 20, 0, 0, 0, 1100, 0, 2200},
      {"fast, wrapped", true, true, false, true, 20, 0, 0, 0, 700, 800, 600},
      {"fast, wrapped, negative", true, true, false, true, 20, 0, 0, 0, 100, 800, 1400},
      {"fast, abort, not wrapped", true, false, true, true, 20, 0, 0, 0, 0, 1000, 1000},
  };
  // Expected values count slots from the oldest sample: wrapped software writing at 700 with the
  // trigger at 300 gives 300 − 700 + 1000 = 600, a negative pre-trigger keeps 300 − 700 = −400, an
  // abort before the trigger gives 1000 when wrapped and the 450 written otherwise. In fast mode
  // word 34 counts frames of 2 slots, frame 300 giving 600; wrapped, word 35 of 800 slots comes
  // off: 700 − 400 = 300 frames, 600 slots.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(c.rapide ? 2000 : 1000);
    Nb_Voie_Enreg.store(c.rapide ? 2 : 1);
    AcquisRapide.store(c.rapide ? 1 : 0);
    BlocCourantAcq.repli.store(c.repli);
    ForceAbortAvecDeclen.store(c.abort);
    BlocCourantAcq.trigger_enregistre.store(c.stocke);
    BlocCourantAcq.position_trigger.store(c.trig);
    Ptr_Acquisition.store(c.ecr);
    cfg::PosTrigger.set(int8_t(c.pretrig));
    GabaritATester.store(uint8_t(c.gabarit));
    ComAcq.set_word(34, c.w34);
    ComAcq.set_word(35, c.w35);
    // The snap and error counters accumulate over the cases, so each case compares with copies
    // taken just before its call.
    const uint32_t bas = TabPositionBas, haut = TabPositionHaut, err = ErreurPositionTR;
    RECUP_POSTRIG();
    EXPECT_EQ(PositionTr.load(), c.attendu);
    EXPECT_EQ(int64_t(BlocCourant.get<uint64_t>(bloc::PosTrig)), c.attendu);
    // Every case expects RECUP_POSTRIG to clear the abort flag, whether it was set or not.
    EXPECT_EQ(ForceAbortAvecDeclen.load(), 0);
    if (c.rapide && c.w34 == 20) {
      EXPECT_EQ(TabPositionBas, bas + 1);
    }
    if (c.rapide && c.w34 == 980) {
      EXPECT_EQ(TabPositionHaut, haut + 1);
    }
    if (c.rapide && c.w34 == 1100) {
      EXPECT_EQ(ErreurPositionTR, err + 1);
    }
  }
  AcquisRapide.store(0);
  GabaritATester.store(0);
}

// In every case the card samples 4000 slots over inputs 0 and 1; only the mode, the start and stop
// types and the trigger change words 11 and 31 and which triggers go to the card.
TEST_F(AcquisitionTest, CardCommandWordsPerModeAndTrigger) {
  // File mode starts only with its record: a drive for it.
  const std::string racine = xx57test::make_temp_dir("card_words");
  std::filesystem::create_directories(racine + "/var/ftp/HD");
  set_root_dir(racine);
  cfg::PeriodeMemoire.set(3);  // 10 us: the card samples
  cfg::InhibTrigger.set(0);
  cfg::TypeVoie.set(2, 0);
  cfg::TypeVoie.set(3, 0);
  cfg::SeuilVoie.set(4, 1.0f);
  struct Cas {
    const char* nom;
    uint8_t memoire, fichier, depart, arret;
    tTrigger trig;
    uint32_t w11, w31;
    bool hard0, hard1;
  };
  tTrigger simple{};
  simple.Voie = 2;
  simple.Niveau = 1;
  tTrigger logique{};
  logique.Logique = 1;
  logique.LogiqueUnSeul = 1;
  logique.Niveau = 1;
  logique.EtatLogique = 0x5;
  logique.MasqueLogique = 0xFFF0;
  tTrigger et{};
  et.Combine = 1;
  et.Operation = 1;
  AJOUT_ONOFF(et.OnOffSeuil1, 2);
  AJOUT_ONOFF(et.OnOffSeuil1, 3);
  AJOUT_ONOFF(et.SensSeuil1, 3);
  // The AND trigger plus channel 36 in its threshold set; the table expects this to keep the start
  // trigger off the card.
  tTrigger fonction = et;
  AJOUT_ONOFF(fonction.OnOffSeuil1, 36);
  const Cas cas[] = {
      {"memory, simple level start", 1, 0, 1, 0, simple, 10 | 1, 4, true, false},
      {"memory, manual start", 1, 0, 0, 0, simple, 2 | 1, 4, true, false},
      {"memory, start on time: inhibited, not armed", 1, 0, 2, 0, simple, 2, 4, false, false},
      {"memory, logic any, level", 1, 0, 1, 0, logique, 6 + 8 + 1, 4, true, false},
      {"memory, AND edge", 1, 0, 1, 0, et, 0 | 1, 4, true, false},
      {"memory, a function channel: software", 1, 0, 1, 0, fonction, 2 | 1, 4, false, false},
      {"file, automatic start, stop on condition", 1, 1, 3, 1, simple, 2 | 1, 6, false, true},
      {"file, start on condition, stop on condition", 1, 1, 1, 1, simple, 10 | 1, 6, true, true},
      {"direct", 0, 0, 1, 0, simple, 2 | 1, 4, false, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    cfg::ModeMemoire.set(c.memoire);
    cfg::ModeFichier.set(c.fichier);
    cfg::TypeDeclDepart.set(c.depart);
    cfg::TypeDeclArret.set(c.arret);
    cfg::TrigDepart.set(c.trig);
    // The stop trigger is always the simple one, so TriggerHard[1] is set only in the two file
    // cases that stop on a condition.
    cfg::TrigArret.set(simple);
    // State 0 before each start, with the abort, file close and reset after the checks, keeps one
    // case's acquisition out of the next.
    ConfBase.set_u8(cfb::EtatAcquisition, 0);
    LANCEMENT_ACQUISITION();
    ASSERT_EQ(AcquisRapide.load(), 1);
    const uint32_t l = Longueur_Acquisition.load();
    EXPECT_EQ(ComAcq.word(0), 3u);
    EXPECT_EQ(ComAcq.word(2), l);
    EXPECT_EQ(l, 2000u);  // 4000 slots, 2 channels
    // Words 3 and 4 split the 2000 frames 400 / 1600, 20 % and 80 %; they are checked only in
    // memory mode with a start other than automatic.
    if (c.memoire && c.depart != 3) {
      EXPECT_EQ(ComAcq.word(3), 400u);
      EXPECT_EQ(ComAcq.word(4), 1600u);
    }
    // 4000 % 1024 is 928.
    EXPECT_EQ(ComAcq.word(5), 4000u % 1024);
    EXPECT_EQ(ComAcq.word(6), 3u);
    EXPECT_EQ(ComAcq.word(7), 3u);  // inputs 0 and 1
    EXPECT_EQ(ComAcq.word(11), c.w11);
    EXPECT_EQ(ComAcq.word(31), c.w31);
    EXPECT_EQ(ComAcq.word(32) & 1u, 1u);  // started
    EXPECT_EQ(TriggerHard[0].load() == 1, c.hard0);
    EXPECT_EQ(TriggerHard[1].load() == 1, c.hard1);
    EXPECT_EQ(DebugComAcq[31].load(), c.w31);
    // Word 13 packs MasqueLogique 0xFFF0 in its high half and EtatLogique 5 in its low half.
    if (c.trig.Logique) {
      EXPECT_EQ(ComAcq.word(13), (0xFFF0u << 16) | 5u);
    }
    if (c.trig.Combine && !c.hard0) {
      EXPECT_EQ(ComAcq.word(24), 16u << 16);  // idle unit
    }
    if (c.trig.Combine && c.hard0) {
      EXPECT_EQ(ComAcq.word(23), (1u << 2) | (1u << 3));  // channels of threshold 1
      EXPECT_EQ(ComAcq.word(15), 1u << 3);                // channel 3 falls
    }
    ABORT_ACQUIS();
    // A file-mode acquisition records the card memory: its record closes.
    if (AcquFichierEnCours.load()) FERMETURE_FICHIER_DIRECT();
    ConfBase.set_u8(cfb::EtatAcquisition, 0);
  }
  restore_root_dir();
  std::filesystem::remove_all(racine);
}

TEST_F(AcquisitionTest, StartKeyInEveryState) {
  struct Cas {
    uint8_t avant, apres;
    bool force;
  };
  // The key starts an idle acquisition (0 to 1), moves 2 to 3 unforced, and sends 1, 3, 4 and 5 to
  // 5 with a forced trigger; only state 1 also sets ForceAbortAvecDeclen.
  const Cas cas[] = {{0, 1, false}, {1, 5, true}, {2, 3, false}, {3, 5, true}, {4, 5, true}, {5, 5, true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(int(c.avant));
    SuiteAcquisition.store(0);
    ForceDeclench.store(0);
    ForceAbortAvecDeclen.store(0);
    ConfBase.set_u8(cfb::EtatAcquisition, 0);
    // The start builds a real acquisition; its state is then overwritten and the trigger flag
    // cleared, so the flag checked below can only come from T_ACQUISITION.
    LANCEMENT_ACQUISITION();
    ConfBase.set_u8(cfb::EtatAcquisition, c.avant);
    BlocCourantAcq.trigger_enregistre.store(0);
    T_ACQUISITION();
    EXPECT_EQ(etat_acquisition(), c.apres);
    EXPECT_EQ(ForceDeclench.load() == 1, c.force);
    // From 1 and 2 a trigger is recorded first (forced or by the key).
    if (c.avant == 1 || c.avant == 2) {
      EXPECT_EQ(BlocCourantAcq.trigger_enregistre.load(), 1);
    }
    EXPECT_EQ(ForceAbortAvecDeclen.load() == 1, c.avant == 1);
  }
}

TEST_F(AcquisitionTest, MemoryBlockWithPreTriggerAndEndSequence) {
  // With RegValidAlarm at 511 the test expects bit 32 of RegEtatAlarm after the start and bit 64
  // after the first end step.
  RegValidAlarm.store(511);
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(etat_acquisition(), 1);
  EXPECT_EQ(Nb_Voie_Enreg.load(), 2u);
  EXPECT_EQ(Longueur_Acquisition.load(), 2000u);
  EXPECT_EQ(NombreApresTrigger.load(), 800);  // write index at which 20 % is written
  EXPECT_EQ(RegEtatAlarm.load() & 32u, 32u);
  EXPECT_EQ(int64_t(BlocCourant.get<uint64_t>(bloc::PosTrig)), kMarqueDepartRepos);
  // No trigger is accepted before 20 % of the block is written.
  samples(300);
  EXPECT_EQ(etat_acquisition(), 1);
  ASSERT_TRUE(run_until(2, 200));
  EXPECT_GE(Ptr_Acquisition.load(), 800);
  samples(300);
  T_ACQUISITION();  // forces the trigger while waiting
  EXPECT_EQ(etat_acquisition(), 3);
  const int64_t trig = BlocCourantAcq.position_trigger.load();
  // 1600 frames of two slots are the 3200 slots, 80 % of 4000, written after the trigger, hence
  // the write index at trig + 3200 below.
  EXPECT_EQ(NombreApresTrigger.load(), 1600);
  ASSERT_TRUE(run_until(0, 5000));
  EXPECT_EQ(SuiteAcquisition.load(), 1);
  // The first end step closes the block: it wrapped, the trigger sits 800 slots from the oldest,
  // and descriptor 0 of SauveDefbloc keeps that position.
  SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(BlocCourant.u8(bloc::Etat), 1);  // went around the bank
  EXPECT_EQ(PositionTr.load(), 800);         // 20 % of 4000 slots
  EXPECT_EQ(Ptr_Acquisition.load(), (trig + 3200) % 4000);
  EXPECT_EQ(RegEtatAlarm.load() & 64u, 64u);
  EXPECT_EQ(int64_t(SauveDefbloc[0].get<uint64_t>(bloc::PosTrig)), 800);
  // Steps 2 to 5 follow one per call, then the sequence is back at 0.
  for (uint8_t step : {2, 3, 4, 5}) {
    EXPECT_EQ(SuiteAcquisition.load(), step);
    SUITE_ACQUISITION_AUXIL();
  }
  EXPECT_EQ(SuiteAcquisition.load(), 0);
}

TEST_F(AcquisitionTest, AbortAfterTheTriggerKeepsThePartialBlock) {
  cfg::TypeDeclDepart.set(3);  // automatic: no pre-trigger
  cfg::InhibTrigger.set(0);
  LANCEMENT_ACQUISITION();
  samples(50);
  EXPECT_EQ(etat_acquisition(), 3);
  samples(100);
  const int64_t ecrit = Ptr_Acquisition.load();
  // In state 3 the key aborts to state 5, as in the start key test.
  T_ACQUISITION();
  EXPECT_EQ(etat_acquisition(), 5);
  samples(50);  // nothing more is stored
  EXPECT_EQ(Ptr_Acquisition.load(), ecrit);
  ASSERT_TRUE(run_until(0, 100));
  SUITE_ACQUISITION_AUXIL();
  // 150 samples wrote 300 slots, far under 4000: the block did not wrap, and its length is exactly
  // what was written before the abort.
  EXPECT_EQ(BlocCourant.u8(bloc::Etat), 0);
  EXPECT_EQ(int64_t(BlocCourant.get<uint64_t>(bloc::Longueur)), ecrit);
  EXPECT_EQ(SuiteAcquisition.load(), 5);  // forced: straight to closing
}

TEST_F(AcquisitionTest, AutomaticRearmStartsTheNextBank) {
  cfg::TypeDeclDepart.set(3);
  cfg::InhibTrigger.set(0);
  // NbBlocsLog 1 gives 2 banks of 2000 slots, so the rearm starts bank 1 at slot 2000.
  cfg::NbBlocsLog.set(1);
  cfg::ModeRearm.set(1);
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(BanqueEnCours.load(), 0);
  ASSERT_TRUE(run_until(0, 5000));
  for (int i = 0; i < 4; ++i) SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(etat_acquisition(), 1);
  EXPECT_EQ(BanqueEnCours.load(), 1);
  EXPECT_EQ(Adr_Debut_Acquisition.load(), 2000);
}

// The first value must exceed the smaller of 1 % of the second and 64 MiB: of 100000 MiB, 1 % is
// 1000, so 64 rules and 50 fails, 65 passes; of 1000 MiB, 1 % is 10, so 9 fails, 11 passes; zero
// of zero fails.
TEST(AcquisitionDisk, RearmMarginIsOnePercentOr64MiB) {
  const uint64_t mib = 1 << 20;
  EXPECT_FALSE(ESPACE_SUFFISANT_REARM({50 * mib, 100000 * mib}));  // below 64 MiB
  EXPECT_TRUE(ESPACE_SUFFISANT_REARM({65 * mib, 100000 * mib}));
  EXPECT_FALSE(ESPACE_SUFFISANT_REARM({9 * mib, 1000 * mib}));  // below 1 %
  EXPECT_TRUE(ESPACE_SUFFISANT_REARM({11 * mib, 1000 * mib}));
  EXPECT_FALSE(ESPACE_SUFFISANT_REARM({0, 0}));
}

TEST_F(AcquisitionTest, RisingThresholdOnASquareWaveIsFoundAtThePreTriggerShare) {
  // Input 3 carries a square wave of 100 samples; the start condition is its
  // rising edge through mid-scale, tested at every sample.
  for (int c = 0; c < 42; ++c) {
    cfg::CoefA.set(size_t(c), 1.0f);
    cfg::CoefD.set(size_t(c), 1.0f);
  }
  INIT_ENTREE();
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 3);
  cfg::OnOffEcran.set(set);
  std::atomic_ref<uint16_t>(ValTriggerNormer[3][0]).store(CALC_CONS_DIRECT(3, 32768));
  tTrigger t{};
  t.Voie = 3;
  cfg::TrigDepart.set(t);
  cfg::TypeDeclDepart.set(1);
  // carre() runs before each sample() so the sample reads the level for the current n_: low for n_
  // 0 to 49, high for 50 to 99, rising every 100 samples.
  auto carre = [this] { TabLecEntree[3].store((n_ / 50) % 2 ? 45875 : 19661); };
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(Valid_Decl_200_micro.load(), 1);
  for (int i = 0; i < 20000 && etat_acquisition() != 0; ++i) {
    carre();
    sample();
  }
  ASSERT_EQ(etat_acquisition(), 0);
  SUITE_ACQUISITION_AUXIL();
  const int64_t pos = PositionTr.load();
  EXPECT_EQ(pos, 800);  // 20 % of 4000 slots
  // The oldest frame is at the write index: the trigger frame is 400 frames on.
  const int64_t slot = (Ptr_Acquisition.load() + pos) % 4000;
  EXPECT_EQ(LEC_MEM(slot + 1), 45875);       // input 3 high at the trigger
  EXPECT_EQ(LEC_MEM((slot + 4000 - 1) % 4000), 19661);  // and low one frame before
}

TEST_F(AcquisitionTest, RearmWithAnEmptyInternalSetupStartsTheCurrentOneAgain) {
  cfg::TypeDeclDepart.set(3);
  cfg::InhibTrigger.set(0);
  cfg::ModeRearm.set(2);
  // SetupRearm 3 is the empty internal setup; ModeMemoire still at 1 below shows the current
  // configuration was kept.
  cfg::SetupRearm.set(3);
  LANCEMENT_ACQUISITION();
  ASSERT_TRUE(run_until(0, 5000));
  for (int i = 0; i < 4; ++i) SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(RearmementPossible.load(), 2);
  EXPECT_EQ(etat_acquisition(), 1);
  EXPECT_EQ(cfg::ModeMemoire.get(), 1);
  // This fixture's SetUp does not clear RearmementPossible, so it goes back to 0 here.
  RearmementPossible.store(0);
}

TEST_F(AcquisitionTest, ARearmNeverAbortsAnAcquisitionStartedMeanwhile) {
  cfg::TypeDeclDepart.set(3);
  cfg::InhibTrigger.set(0);
  cfg::ModeRearm.set(1);
  LANCEMENT_ACQUISITION();
  ASSERT_TRUE(run_until(0, 5000));
  SUITE_ACQUISITION_AUXIL();  // step 1
  // A second start after the first end step; the remaining steps must finish the old sequence
  // without touching the new acquisition: same state, no forced trigger, sequence back at 0.
  LANCEMENT_ACQUISITION();    // a new start before the sequence reaches the rearm
  const uint8_t etat = etat_acquisition();
  EXPECT_NE(etat, 0);
  for (int i = 0; i < 4; ++i) SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(etat_acquisition(), etat);
  EXPECT_EQ(ForceDeclench.load(), 0);
  EXPECT_EQ(SuiteAcquisition.load(), 0);
}
