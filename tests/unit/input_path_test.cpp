// The input path: simulated words, card records, the two-stage filter, the
// envelope modes and the acquisition memory.
#include <cmath>

#include "acquisition/frame_consumers.h"
#include "timebase_fixture.h"

using InputPathTest = SamplePathTest;

namespace {
const uint16_t* entry(int k) { return Mal_IT200->raw[k]; }
int newest() { return Mal_IT200->write_index.load(); }
}  // namespace

TEST_F(InputPathTest, SimulatedWordsOfOneTick) {
  // n = 25 with f = 50 Hz puts the fast sine at its crest.
  for (int i = 0; i < 26; ++i) INC_ENTREE_200();
  const uint16_t* w = entry(newest());
  EXPECT_EQ(w[0], 54613);
  EXPECT_EQ(w[1], 0);  // old word 0 of a fresh ring
  EXPECT_EQ(w[2], 33768);
  EXPECT_EQ(w[3], 19661);
  EXPECT_EQ(w[4], 8000);
  EXPECT_EQ(w[5], 16383);
  EXPECT_EQ(w[6], 32000);
  EXPECT_EQ(w[9], 32000);
  EXPECT_NEAR(w[11], 32768, 16);
  EXPECT_EQ(w[12], 32768);
  EXPECT_EQ(w[13], 56596);
  EXPECT_EQ(w[14], 300);  // n = 0, 10, 20 stepped it
  EXPECT_EQ(w[15], 65535 - 200);
  EXPECT_EQ(w[16], (0 + 19661) / 2);
  EXPECT_EQ(w[17], w[16]);
  for (int i = 18; i < 36; ++i) EXPECT_EQ(w[i], 0) << i;
}

TEST_F(InputPathTest, SimulatedDelayedWordsUseTheEntryOfAQuarterSecondAgo) {
  for (int i = 0; i < 1250 + 26; ++i) INC_ENTREE_200();
  const uint16_t* w = entry(newest());
  EXPECT_EQ(w[1], 54613);  // word 0 of 1250 ticks earlier (n = 25)
  EXPECT_EQ(w[3], 45875);
  EXPECT_EQ(w[16], (54613 + 45875) / 2);
}

TEST_F(InputPathTest, SimulatedLogicAndCounterWords) {
  // The logic word steps every 512 ticks; the counter words count the
  // rising crossings of input 0 and 2 per tick.
  for (int i = 0; i < 1024; ++i) INC_ENTREE_200();
  EXPECT_EQ(Mal_IT200->logic[newest()], 2);  // n = 0 and n = 512
  const uint32_t c = Mal_IT200->counters[newest()][0];
  EXPECT_EQ(c >> 16, 2u * 1024u);
  // 50 Hz over 1024 ticks (204.8 ms): 10 whole periods, crossings at the
  // start of each. The first half-word is in the frequency format: count in
  // bits 1..7, valid flag in bit 0, no edge time (-57) in the high byte.
  EXPECT_NEAR(double((c & 0xFF) >> 1), 10.5, 1.0);
  EXPECT_EQ(c & 1u, 1u);
  EXPECT_EQ((c >> 8) & 0xFFu, 0xC7u);
}

TEST_F(InputPathTest, SweepAndRampsWrap) {
  for (int i = 0; i < 7000; ++i) INC_ENTREE_200();
  // 700 steps of +100 from 0 saturate at 65535, then restart at 0.
  int zeros = 0;
  uint16_t prev = 0;
  SetUp();
  for (int i = 0; i < 7000; ++i) {
    INC_ENTREE_200();
    const uint16_t v = entry(newest())[14];
    if (v < prev) {
      EXPECT_EQ(prev, 65535);
      EXPECT_EQ(v, 0);
      ++zeros;
    }
    prev = v;
  }
  EXPECT_EQ(zeros, 1);
}

TEST_F(InputPathTest, CardRecordsArePackedInSlotOrder) {
  set_board_kinds(2, 0, 1);
  Simul_Voie.store(0);
  // Record 0: input words 0..8 hold (2k+1) << 16 | 2k, logic word 0xBEEF;
  // counter record: slot s status 100 + s, counters 10s + 1..3.
  for (uint32_t k = 0; k < 9; ++k) LecPCI.wr32(4 * k, ((2 * k + 1) << 16) | (2 * k));
  LecPCI.wr32(4 * 18, 0xBEEF);
  for (uint32_t s = 0; s < 3; ++s) {
    LecPCI.wr32(4096 + 16 * s, 100 + s);
    for (uint32_t c = 1; c <= 3; ++c) LecPCI.wr32(4096 + 16 * s + 4 * c, 10 * s + c);
  }
  LecPCI.wr32(8192, 1);  // newest complete record is 0
  PtrEntPCI = 0;
  LEC_ENT_PCI(100);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 0u);  // already at the target
  LecPCI.wr32(8192, 2);
  PtrEntPCI = 52;  // one record behind: reads record 52, then 0
  LEC_ENT_PCI(100);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 2u);
  const uint16_t* w = entry(newest());
  for (int i = 0; i < 18; ++i) EXPECT_EQ(w[i], i) << i;  // 12 inputs of slot 0, 6 of slot 2
  EXPECT_EQ(Mal_IT200->logic[newest()], 0xBEEF);
  const uint32_t* c = Mal_IT200->counters[newest()];
  const uint32_t expected[6] = {1, 2, 3, 21, 22, 23};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i], expected[i]);
  EXPECT_EQ(Mal_IT200->board_status[0], 100u);
  EXPECT_EQ(Mal_IT200->board_status[2], 102u);
}

TEST_F(InputPathTest, CardPositionZeroOrAbove52MeansRecord52IsNewest) {
  Simul_Voie.store(0);
  for (uint32_t pos : {0u, 60u}) {
    SCOPED_TRACE(pos);
    DEMARRAGE_IT();
    Mal_IT200->run_enable.store(1);
    LecPCI.wr32(8192, pos);
    PtrEntPCI = 50;
    LEC_ENT_PCI(100);
    EXPECT_EQ(PtrEntPCI, 52);
    EXPECT_EQ(Mal_IT200->sample_count.load(), 2u);
  }
}

TEST_F(InputPathTest, RecordsBeyondTheLimitAreSkipped) {
  Simul_Voie.store(0);
  LecPCI.wr32(8192, 41);
  PtrEntPCI = 0;
  LEC_ENT_PCI(30);
  EXPECT_EQ(Mal_IT200->sample_count.load(), 30u);
  EXPECT_EQ(PtrEntPCI, 40);
  EXPECT_EQ(Mal_IT200->burst_max.load(), 40);
}

// Filtering.

namespace {
// Steps input 0 through the filter of strength n (restart at `from`) and
// returns the first sample index after the step whose output exceeds 99 %.
int samples_to_99_percent(unsigned n, uint16_t from, uint16_t to) {
  FiltreEntree[0].store(uint8_t(0x80 | n));
  EXPECT_EQ(FILTRAGE_DE_BASE(0, from), from);
  EXPECT_EQ(FiltreEntree[0].load(), n);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FILTRAGE_DE_BASE(0, from), from);  // constant passes unchanged
  const int threshold = from + (to - from) * 99 / 100;
  for (int k = 1; k < 40000000; ++k)
    if (FILTRAGE_DE_BASE(0, to) > threshold) return k;
  return -1;
}
}  // namespace

TEST_F(InputPathTest, FilterSettlesForAllSevenLengths) {
  EXPECT_EQ(samples_to_99_percent(1, 32768, 42768), 30);
  // Two cascaded first-order stages reach 99 % after about 6.64 time constants.
  const double lengths[] = {5, 50, 500, 5000, 50000, 500000, 5000000};
  for (unsigned n = 2; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const int k = samples_to_99_percent(n, 32768, 42768);
    EXPECT_NEAR(k / lengths[n - 1], 6.64, 0.1);
  }
}

TEST_F(InputPathTest, FilterStrengthAboveSevenIsSeven) {
  FiltreEntree[3].store(0x80 | 0x7F);
  FILTRAGE_DE_BASE(3, 1000);
  EXPECT_EQ(FiltreEntree[3].load(), 7);
  EXPECT_EQ(TabFiltrage[3], 5000000u);
}

TEST_F(InputPathTest, FilterNeverRestartedDoesNotDivideByZero) {
  FiltreEntree[5].store(3);  // strength set without the restart bit
  EXPECT_EQ(FILTRAGE_DE_BASE(5, 1234), 1234);
  EXPECT_EQ(FILTRAGE_DE_BASE(5, 1234), 1234);
}

TEST_F(InputPathTest, FiltragePublishesGroundedAndForeignInputs) {
  Ground[1].store(1);
  CentreGround[1].store(31000);
  TypeEntIT[2].store(2);
  TabLecEntree[2].store(777);
  for (int i = 0; i < 26; ++i) INC_ENTREE_200();
  IT_625();
  EXPECT_EQ(TabLecEntree[0].load(), 54613);
  EXPECT_EQ(TabLecEntree[1].load(), 31000);
  EXPECT_EQ(TabLecEntree[2].load(), 777);  // published elsewhere
  EXPECT_EQ(TabLecAvantCalcul[2].load(), 33768);
  EXPECT_EQ(TabLecEntree[kLogicEntry].load(), 1);
}

// Envelope and acquisition memory.

class SlowAcquisitionTest : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    ConfBase.set_u8(cfb::EtatAcquisition, 2);  // waiting for the trigger: frames are stored
    OnAutoriseAcquisition.store(1);
    AcquisRapide.store(0);
    BlocCourantAcq.voies.store(1);  // input 0 only
    BlocCourantAcq.logique.store(1);
    BlocCourantAcq.repli.store(0);
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(1 << 20);
    Ptr_Acquisition.store(0);
    CompteurMem.store(0);
    CompteurMemMax.store(1);
    SavModeEnveloppe.store(0);  // one sample a frame, as the envelope tests leave it otherwise
    // As a memory acquisition's start registers it.
    ASSERT_TRUE(add_frame_consumer(&memory_bank(), true));
  }
  void TearDown() override {
    remove_frame_consumer(&memory_bank());
    SamplePathTest::TearDown();
  }
  // One tick of the per-sample chain with input 0 = v and logic = l.
  void tick(uint16_t v, uint16_t l = 0) {
    TabLecEntree[0].store(v);
    TabLecEntree[kLogicEntry].store(l);
    IT_ACQUIS_200();
  }
};

TEST_F(SlowAcquisitionTest, AlternatingGapsForA500usPeriod) {
  // As an acquisition start leaves them: the counter loaded with its reload.
  CompteurMemMax.store(2);
  CompteurMem.store(2);
  std::vector<int> stored_at;
  for (int t = 1; t <= 20; ++t) {
    const int64_t before = Ptr_Acquisition.load();
    tick(uint16_t(t));
    if (Ptr_Acquisition.load() != before) stored_at.push_back(t);
  }
  // Frames after 2, 3, 2, 3 ... ticks.
  const std::vector<int> expected = {2, 5, 7, 10, 12, 15, 17, 20};
  EXPECT_EQ(stored_at, expected);
}

TEST_F(SlowAcquisitionTest, EnvelopeStoresTheFarExtremeOfEachPeriod) {
  struct Case {
    const char* name;
    int direction;
    uint8_t mode;
  };
  for (Case c : {Case{"rising", +1, 1}, Case{"falling", -1, 1}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    SavModeEnveloppe.store(c.mode);
    CompteurMemMax.store(4);
    TabLecEntree[0].store(30000);
    RAZ_MINMAX_ACQUIS();
    uint16_t v = 30000;
    std::vector<uint16_t> period;
    std::vector<uint16_t> stored, expected;
    for (int t = 0; t < 41; ++t) {
      v = uint16_t(v + c.direction * 10);
      period.push_back(v);
      const int64_t before = Ptr_Acquisition.load();
      tick(v);
      if (Ptr_Acquisition.load() != before) {
        stored.push_back(LEC_MEM(before));
        // A rising ramp's last new extreme is a maximum: the minimum is stored.
        expected.push_back(c.direction > 0 ? *std::min_element(period.begin(), period.end())
                                           : *std::max_element(period.begin(), period.end()));
        period.assign(1, v);
      }
    }
    ASSERT_GT(stored.size(), 5u);
    // The first frame spans the reset value; compare the steady ones.
    for (size_t i = 1; i < stored.size(); ++i) EXPECT_NEAR(stored[i], expected[i], 10) << i;
  }
}

TEST_F(SlowAcquisitionTest, ShortLogicPulseIsKeptOnlyInEnvelopeModes) {
  for (uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    SetUp();
    SavModeEnveloppe.store(mode);
    CompteurMemMax.store(5);
    tick(100, 0);  // first frame
    RAZ_MINMAX_ACQUIS();
    tick(100, 0);
    tick(100, 1);  // the bit goes high ...
    tick(100, 0);  // ... and back within the period
    tick(100, 0);
    const int64_t before = Ptr_Acquisition.load();
    tick(100, 0);  // frame: input 0, then the logic word
    ASSERT_EQ(Ptr_Acquisition.load(), before + 2);
    EXPECT_EQ(LEC_MEM(before + 1), mode == 0 ? 0 : 1);
  }
}

TEST_F(SlowAcquisitionTest, OddIndexWritesTheHighHalfOnly) {
  TabMemoireRAM.wr32(40, 0x11112222);
  Ptr_Acquisition.store(21);
  TRANSFER_MEM(0xABCD);
  EXPECT_EQ(TabMemoireRAM.rd32(40), 0xABCD2222u);
  TRANSFER_MEM(0x5555);
  EXPECT_EQ(TabMemoireRAM.rd32(44), 0x00005555u);
  EXPECT_EQ(LEC_MEM(21), 0xABCD);
  EXPECT_EQ(LEC_MEM(20), 0x2222);
}

TEST_F(SlowAcquisitionTest, WritePointerWrapsInsideTheBank) {
  Adr_Debut_Acquisition.store(100);
  Adr_Fin_Acquisition.store(104);
  Ptr_Acquisition.store(102);
  TRANSFER_MEM(1);
  TRANSFER_MEM(2);
  EXPECT_EQ(Ptr_Acquisition.load(), 100);
  EXPECT_EQ(BlocCourantAcq.repli.load(), 1);
}

TEST_F(SlowAcquisitionTest, PostTriggerCountEndsTheAcquisitionThroughTheMainThread) {
  ConfBase.set_u8(cfb::EtatAcquisition, 3);
  NombreApresTrigger.store(3);
  for (int i = 0; i < 3; ++i) tick(1);
  EXPECT_EQ(etat_acquisition(), 5);
  EXPECT_EQ(DemandeSauveEtatAcquisition.load(), 1);  // persisted later by the main thread
  APPLIQUE_DEMANDE_SAUVE_ETAT();
  EXPECT_EQ(DemandeSauveEtatAcquisition.load(), 0);
}

// A frame reaches each of its consumers once, the acquisition memory first:
// a consumer registered before it still finds the frame already stored.
TEST_F(SlowAcquisitionTest, TheMemoryTakesEachFrameOnceAndFirst) {
  struct Sonde : FrameConsumer {
    uint16_t valeur[4] = {};
    int64_t ecriture[4] = {};
    int n = 0;
    void frame(const uint16_t* e) override {
      if (n < 4) {
        valeur[n] = e[0];
        ecriture[n] = Ptr_Acquisition.load();
      }
      ++n;
    }
  } sonde;
  remove_frame_consumer(&memory_bank());
  ASSERT_TRUE(add_frame_consumer(&sonde));
  ASSERT_TRUE(add_frame_consumer(&memory_bank(), true));
  ASSERT_TRUE(add_frame_consumer(&memory_bank(), true));  // once only
  EXPECT_EQ(frame_consumer_count(), 2);
  for (uint16_t v : {100, 200, 300}) tick(v, 1);
  remove_frame_consumer(&sonde);
  ASSERT_EQ(sonde.n, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sonde.valeur[i], 100 * (i + 1));
    EXPECT_EQ(sonde.ecriture[i], 2 * (i + 1)) << i;  // input 0 and the logic word, stored once
    EXPECT_EQ(LEC_MEM(2 * i), sonde.valeur[i]);
  }
  EXPECT_EQ(Ptr_Acquisition.load(), 6);
}

TEST_F(SlowAcquisitionTest, IdleOrFinishedStoresNothing) {
  for (uint8_t state : {0, 5}) {
    ConfBase.set_u8(cfb::EtatAcquisition, state);
    const int64_t before = Ptr_Acquisition.load();
    for (int i = 0; i < 10; ++i) tick(1);
    EXPECT_EQ(Ptr_Acquisition.load(), before);
  }
}

// Following a fast acquisition from the card's status word.
TEST_F(InputPathTest, FastAcquisitionFollowsTheCardStatus) {
  struct Case {
    const char* name;
    uint8_t double_trig, state_before;
    uint32_t status;
    uint8_t state_after;
    bool wrapped;
  };
  const Case cases[] = {
      {"running, waiting", 0, 2, 0x1, 2, false},
      {"stopped ends it", 0, 2, 0x0, 5, false},
      {"wrapped flag", 0, 3, 0x5, 3, true},
      {"double trigger: triggered card", 2, 2, 0x3, 3, false},
      {"double trigger: stopped after trigger", 2, 3, 0x2, 5, false},
      {"double trigger: stopped before trigger", 2, 2, 0x0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcquisRapide.store(1);
    VALID_DOUBLETRIG.store(c.double_trig);
    ConfBase.set_u8(cfb::EtatAcquisition, c.state_before);
    BlocCourantAcq.repli.store(0);
    DemandeSauveEtatAcquisition.store(0);
    ComAcq.set_word(33, c.status);
    ComAcq.set_word(35, 1000);
    TEST_ACQUIS_RAPIDE();
    EXPECT_EQ(etat_acquisition(), c.state_after);
    EXPECT_EQ(BlocCourantAcq.repli.load() == 1, c.wrapped);
    EXPECT_EQ(Ptr_Acquisition.load(), 1000);
    EXPECT_EQ(DemandeSauveEtatAcquisition.load() == 1, c.state_after != c.state_before);
  }
  AcquisRapide.store(0);
}

TEST_F(InputPathTest, FastAcquisitionPostTriggerCount) {
  AcquisRapide.store(1);
  VALID_DOUBLETRIG.store(0);
  ConfBase.set_u8(cfb::EtatAcquisition, 3);
  Longueur_Acquisition.store(1000);
  VraiDeclench.store(20);
  Nb_Voie_Enreg.store(2);
  BlocCourantAcq.position_trigger.store(400);
  ComAcq.set_word(33, 1);
  ComAcq.set_word(35, 1000);  // 300 frames of 2 samples since the trigger
  TEST_ACQUIS_RAPIDE();
  EXPECT_EQ(NombreApresTrigger.load(), 800 - 300);
  ComAcq.set_word(35, 100);  // the pointer went around: (100 - 400) / 2 + 1000
  TEST_ACQUIS_RAPIDE();
  EXPECT_EQ(NombreApresTrigger.load(), 800 - 850 < 0 ? 0 : 800 - 850);
  AcquisRapide.store(0);
}
