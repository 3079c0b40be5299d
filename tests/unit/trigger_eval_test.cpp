// Trigger conditions: one condition over given display codes, the slope
// window, delays, dates and the chart length, driven by tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "paper/t_trace.h"
#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "acquisition/unbuilt.h"
#include "records/unbuilt.h"
#include "core/it_5ms.h"
#include "platform/clock.h"
#include "trigger/declench.h"
#include "trigger/pentrig.h"
#include "display/vecteurlcd.h"

namespace {

struct Vue {
  uint16_t code[42];
  uint16_t seuil[42][2];
  uint16_t logique = 0;
  Vue() {
    for (int c = 0; c < 42; ++c) {
      code[c] = 20000;
      seuil[c][0] = seuil[c][1] = 32768;
    }
  }
  tEntreesTrig e() const { return {code, seuil, logique}; }
};

tTrigger simple(uint8_t voie, uint8_t seuil, uint8_t front, uint8_t niveau) {
  tTrigger t{};
  t.Voie = voie;
  t.Seuil = seuil;
  t.Front = front;
  t.Niveau = niveau;
  return t;
}

tTrigger combine(uint8_t op, uint8_t niveau, std::vector<int> s1, std::vector<int> s2 = {},
                 std::vector<int> descend1 = {}) {
  tTrigger t{};
  t.Combine = 1;
  t.Operation = op;
  t.Niveau = niveau;
  for (int c : s1) AJOUT_ONOFF(t.OnOffSeuil1, unsigned(c));
  for (int c : s2) AJOUT_ONOFF(t.OnOffSeuil2, unsigned(c));
  for (int c : descend1) AJOUT_ONOFF(t.SensSeuil1, unsigned(c));
  return t;
}

constexpr uint16_t B = 20000;  // below the threshold 32768
constexpr uint16_t H = 40000;  // above

// One test per step: the codes of channels 2 and 3, and whether it fires.
struct Etape {
  uint16_t c2, c3;
  bool feu;
};
struct CasSequence {
  const char* nom;
  tTrigger t;
  bool avec_armement;
  std::vector<Etape> etapes;
  uint16_t seuil2 = 32768;  // threshold 1 of channel 2
};

}  // namespace

TEST(TriggerEval, ConditionSequences) {
  const CasSequence cas[] = {
      {"rising edge already true at arm time waits for a false test", simple(2, 0, 0, 0), true,
       {{H, B, false}, {H, B, false}, {B, B, false}, {H, B, true}}},
      {"rising level fires at once", simple(2, 0, 0, 1), true, {{H, B, true}, {B, B, false}, {H, B, true}}},
      {"falling edge", simple(2, 0, 1, 0), true, {{B, B, false}, {H, B, false}, {B, B, true}}},
      {"on the threshold counts as not above", simple(2, 0, 0, 0), true,
       {{32768, B, false}, {32769, B, true}}},
      {"edge without an arming record never fires", simple(2, 0, 0, 0), false, {{B, B, false}, {H, B, false}}},
      {"threshold above the zone: rising never", simple(2, 0, 0, 1), true, {{H, B, false}, {65535, B, false}}, 65535},
      {"threshold outside the zone: falling never (level)", simple(2, 0, 1, 1), true,
       {{B, B, false}, {0, B, false}}, 65535},
      {"threshold outside the zone: falling never (edge)", simple(2, 0, 1, 0), true,
       {{H, B, false}, {B, B, false}, {H, B, false}, {0, B, false}}, 65535},
      {"OR edge: channel 2 crossing fires while 3 stays below", combine(0, 0, {2, 3}), true,
       {{B, B, false}, {H, B, true}}},
      {"OR edge: already above at arm time", combine(0, 0, {2, 3}), true, {{H, B, false}, {H, B, false}}},
      {"OR level", combine(0, 1, {2, 3}), true, {{H, B, true}}},
      {"AND level: one channel on the wrong side prevents it", combine(1, 1, {2, 3}), true,
       {{H, B, false}, {B, H, false}, {H, H, true}}},
      {"AND edge: both crossed, one crossed back", combine(1, 0, {2, 3}), true,
       {{B, B, false}, {H, B, false}, {B, H, false}, {B, B, true}}},
      {"AND edge: a channel never below never counts as crossed", combine(1, 0, {2, 3}), true,
       {{B, H, false}, {H, H, false}, {H, H, false}}},
      {"AND with a falling channel", combine(1, 1, {2, 3}, {}, {3}), true, {{H, H, false}, {H, B, true}}},
      {"AND with no channel: level never fires", combine(1, 1, {}), true, {{H, H, false}, {B, B, false}}},
      {"AND with no channel: edge never fires", combine(1, 0, {}), true, {{B, B, false}, {H, H, false}}},
      {"AND whose only channel is outside the zone never fires", combine(1, 1, {2}), true, {{H, H, false}},
       65535},
      {"threshold 2 set", combine(0, 1, {}, {2}), true, {{H, B, true}}},
  };
  for (const CasSequence& c : cas) {
    SCOPED_TRACE(c.nom);
    Vue v;
    v.seuil[2][0] = c.seuil2;
    if (c.seuil2 == 65535) v.seuil[2][1] = 65535;
    tArmDecl arm{};
    int n = 0;
    for (const Etape& e : c.etapes) {
      v.code[2] = e.c2;
      v.code[3] = e.c3;
      EXPECT_EQ(TEST_TRIG(c.t, c.avec_armement ? &arm : nullptr, v.e()), e.feu) << "step " << n;
      ++n;
    }
  }
}

TEST(TriggerEval, LogicPatterns) {
  // Input 1 high, input 3 low; inputs 2 and 4..16 masked.
  tTrigger t{};
  t.Logique = 1;
  t.Niveau = 1;
  t.EtatLogique = 0b001;
  t.MasqueLogique = 0xFFFFu & ~0b101u;
  struct Cas {
    uint16_t l;
    bool tous, un;
  };
  const Cas cas[] = {
      {0b001, true, true},   // both match
      {0b101, false, true},  // input 3 high: only input 1 matches
      {0b000, false, true},  // input 1 low: only input 3 matches
      {0b100, false, false}, // neither
      {0b011, true, true},   // input 2 is masked
      {0xFFFA | 0b001, true, true},
  };
  for (const Cas& c : cas) {
    Vue v;
    v.logique = c.l;
    t.LogiqueUnSeul = 0;
    EXPECT_EQ(TEST_TRIG(t, nullptr, v.e()), c.tous) << c.l;
    t.LogiqueUnSeul = 1;
    EXPECT_EQ(TEST_TRIG(t, nullptr, v.e()), c.un) << c.l;
  }
  // As an edge: a pattern already present at arm time waits for a miss.
  tArmDecl arm{};
  t.LogiqueUnSeul = 0;
  t.Niveau = 0;
  Vue v;
  v.logique = 0b001;
  EXPECT_FALSE(TEST_TRIG(t, &arm, v.e()));
  v.logique = 0b100;
  EXPECT_FALSE(TEST_TRIG(t, &arm, v.e()));
  v.logique = 0b001;
  EXPECT_TRUE(TEST_TRIG(t, &arm, v.e()));
}

class TriggerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config.fill(0);
    ConfBase.fill(0);
    for (int c = 0; c < 42; ++c) Config.put<float>(cfg::CalibreFloat.at(size_t(c)), 10.0f);
    for (auto& a : TabEntTempsReel) a.store(0);
    CompteurTemps_5ms64.store(0);
    DecalageHoraire.store(0);
    RearmementPossible.store(0);
    Compteur_Point.store(0);
    set_clock(&clock_);
  }
  void TearDown() override { set_clock(nullptr); }
  SteppedClock clock_{int64_t(1'800'000'000) * 1000000};
};

TEST_F(TriggerStateTest, SlopeWindowSlots) {
  const std::pair<uint8_t, int> cas[] = {{11, 1}, {12, 2}, {13, 4}, {14, 10}, {15, 20}, {16, 40}, {17, 50}, {29, 50}};
  for (auto [delta, slots] : cas) EXPECT_EQ(NOMBRE_SLOTS_PENTE(delta), slots) << int(delta);
  cfg::DeltaPente.set(13);
  RESET_PENTE_IMMEDIAT();
  EXPECT_EQ(NombrePtrPente, 4);
  EXPECT_EQ(MaxNbPtrPente, 1);  // 20 ms over 4 slots of 5 ms
  cfg::DeltaPente.set(18);        // 1 s over 50 slots: 4 ticks each
  RESET_PENTE_IMMEDIAT();
  EXPECT_EQ(MaxNbPtrPente, 4);
}

TEST_F(TriggerStateTest, SlopeFiresOnAChangeOverTheWindow) {
  // Threshold 1 V on a 10 V span: 25/256 of the span within 4 slots.
  cfg::SeuilVoie.set(4, 1.0f);
  cfg::DeltaPente.set(13);
  TabEntTempsReel[2].store(0x1000);
  RESET_PENTE_IMMEDIAT();
  EXPECT_EQ(SeuilPente[2], 25);
  tTrigger t = combine(2, 1, {2});
  Vue v;
  EXPECT_FALSE(TEST_TRIG(t, nullptr, v.e()));
  TabEntTempsReel[2].store(0x1000 + 20 * 256);  // +20: not enough
  CAL_PENTE();
  EXPECT_FALSE(TEST_TRIG(t, nullptr, v.e()));
  TabEntTempsReel[2].store(0x1000 + 30 * 256);
  CAL_PENTE();
  EXPECT_TRUE(TEST_TRIG(t, nullptr, v.e()));
  // Four slots later the old value has left the window.
  for (int i = 0; i < 4; ++i) CAL_PENTE();
  EXPECT_FALSE(TEST_TRIG(t, nullptr, v.e()));
  // A falling slope with a negative threshold.
  cfg::SeuilVoie.set(4, -1.0f);
  RESET_PENTE_IMMEDIAT();
  TabEntTempsReel[2].store(0x1000);
  CAL_PENTE();
  EXPECT_TRUE(TEST_TRIG(t, nullptr, v.e()));
}

TEST_F(TriggerStateTest, DelayOfOneMinuteIs12000Ticks) {
  for (uint64_t depart : {uint64_t(1000), uint64_t(0xFFFFFFFFu) - 5}) {  // also across the 32-bit wrap
    SCOPED_TRACE(depart);
    cfg::TypeDeclDepart.set(2);
    Config.set_u8(cfg::HeureDepart.at(0), 0);
    Config.set_u8(cfg::HeureDepart.at(1), 1);
    Config.set_u8(cfg::HeureDepart.at(2), 0);
    CompteurTemps_5ms64.store(depart);
    INIT_VAR_DECLENCHEMENT();
    CompteurTemps_5ms64.store(depart + 12000);
    EXPECT_FALSE(TEST_DECLENCHEMENT_DEPART());
    CompteurTemps_5ms64.store(depart + 12001);
    EXPECT_TRUE(TEST_DECLENCHEMENT_DEPART());
  }
}

TEST_F(TriggerStateTest, StartAtADate) {
  cfg::TypeDeclDepart.set(2);
  cfg::DepartSurDate.set(1);
  // 2027-01-15 12:00:00 (counted as UTC: no offset).
  auto regle = [] {
    Config.set_u8(cfg::DateDepart.at(0), 1);
    Config.set_u8(cfg::DateDepart.at(1), 15);
    Config.set_u8(cfg::DateDepart.at(2), 27);
    Config.set_u8(cfg::HeureDepart.at(0), 12);
    Config.set_u8(cfg::HeureDepart.at(1), 0);
    Config.set_u8(cfg::HeureDepart.at(2), 0);
  };
  const int64_t cible = SECONDES_DATE(27, 1, 15, 12, 0, 0);
  EXPECT_EQ(cible, 1800014400);  // 2027-01-15T12:00:00Z
  struct Cas {
    const char* nom;
    int64_t arme, premier, second;  // clock at arm time and at two tests
    bool feu1, feu2;
  };
  const Cas cas[] = {
      {"fires in that second, once", cible - 10, cible - 1, cible, false, true},
      {"a clock step across the second still fires", cible - 10, cible - 1, cible + 3, false, true},
      {"a date already past when the wait begins never fires", cible + 1, cible + 2, cible + 3, false, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    regle();
    clock_.set_us(c.arme * 1000000);
    INIT_VAR_DECLENCHEMENT();
    clock_.set_us(c.premier * 1000000);
    EXPECT_EQ(TEST_DECLENCHEMENT_DEPART(), c.feu1);
    clock_.set_us(c.second * 1000000 + 500000);
    EXPECT_EQ(TEST_DECLENCHEMENT_DEPART(), c.feu2);
    EXPECT_FALSE(TEST_DECLENCHEMENT_DEPART());  // once
  }
}

TEST_F(TriggerStateTest, StartAndStopKinds) {
  // Direct mode: manual holds unless a rearm is pending; automatic counts as manual.
  cfg::TypeDeclDepart.set(0);
  EXPECT_TRUE(TEST_DECLENCHEMENT_DEPART());
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
  RearmementPossible.store(2);
  EXPECT_FALSE(TEST_DECLENCHEMENT_DEPART());
  cfg::TypeDeclDepart.set(3);
  EXPECT_FALSE(TEST_DECLENCHEMENT_DEPART());
  RearmementPossible.store(0);
  // Memory mode: manual never by itself, automatic at once.
  cfg::ModeMemoire.set(1);
  cfg::TypeDeclDepart.set(0);
  EXPECT_FALSE(TEST_DECLENCHEMENT_DEPART());
  cfg::TypeDeclDepart.set(3);
  EXPECT_TRUE(TEST_DECLENCHEMENT_DEPART());
  cfg::ModeMemoire.set(0);
  // Stop on length 5: the 400th dot line.
  cfg::TypeDeclArret.set(3);
  cfg::LongueurArret.set(5);
  Compteur_Point.store(399);
  EXPECT_FALSE(TEST_DECLENCHEMENT_ARRET());
  Compteur_Point.store(400);
  Arret_Tracer_Chg_Tache.store(0);
  EXPECT_TRUE(TEST_DECLENCHEMENT_ARRET());
  EXPECT_EQ(Arret_Tracer_Chg_Tache.load(), 1);
  // Manual stop never holds.
  cfg::TypeDeclArret.set(0);
  EXPECT_FALSE(TEST_DECLENCHEMENT_ARRET());
}

// The direct chart's own start and stop tests (on function channels, whose
// live codes are the 5 ms ones): the start condition on the live readings with its own arming (an edge already true when a chart is
// armed must come again), then the stop condition, armed afresh.
TEST_F(TriggerStateTest, TheChartsOwnStartAndStopConditions) {
  Config.put<tTrigger>(cfg::TrigDepart, simple(37, 0, 0, 0));  // rising edge
  Config.put<tTrigger>(cfg::TrigArret, simple(38, 0, 1, 1));  // falling level
  for (int c : {37, 38}) ValTriggerNormer[c][0] = ValTriggerNormer[c][1] = 32768;
  struct Pas {
    uint16_t c2, c3;
    int depart, arret;  // -1: not tested in this step
  } pas[] = {
      {H, H, 0, -1},   // already above when armed: waits for a fall
      {H, H, 0, -1},
      {B, H, 0, -1},
      {H, H, 1, -1},   // the edge: the chart starts
      {H, H, -1, 0},   // stop test, channel 3 above
      {H, B, -1, 1},   // level below: it stops
  };
  NombreDepartsTracer.fetch_add(1);  // a new chart
  for (const auto& p : pas) {
    TabEntTempsReel[37].store(p.c2);
    TabEntTempsReel[38].store(p.c3);
    if (p.depart >= 0) {
      EXPECT_EQ(TEST_DECL_DEPART_TRACER(), p.depart) << p.c2;
    }
    if (p.arret >= 0) {
      EXPECT_EQ(TEST_DECL_ARRET_TRACER(), p.arret) << p.c3;
    }
  }
  // The next chart starts from a fresh arming: above at once does not count.
  NombreDepartsTracer.fetch_add(1);
  TabEntTempsReel[37].store(H);
  EXPECT_EQ(TEST_DECL_DEPART_TRACER(), 0);
  TabEntTempsReel[37].store(B);
  EXPECT_EQ(TEST_DECL_DEPART_TRACER(), 0);
  TabEntTempsReel[37].store(H);
  EXPECT_EQ(TEST_DECL_DEPART_TRACER(), 1);

  // Through the chart's 5 ms test: armed, the condition starts it.
  ConfBase.set_u8(cfb::TracerEnCours, 2);
  cfg::TypeDeclDepart.set(1);
  DemandeLanceTracer.store(0);
  NombreDepartsTracer.fetch_add(1);
  TabEntTempsReel[37].store(B);
  TEST_DECL_TRACER_5msec();
  EXPECT_EQ(DemandeLanceTracer.load(), 0);
  TabEntTempsReel[37].store(H);
  TEST_DECL_TRACER_5msec();
  EXPECT_EQ(DemandeLanceTracer.load(), 1);
  DemandeLanceTracer.store(0);
  ConfBase.set_u8(cfb::TracerEnCours, 0);
}
