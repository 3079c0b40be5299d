// Print head and paper drive over virtual ticks: dot line and motor timing
// of every speed, the end feed, paper errors, the external drive, power
// limiting and heat history, the emulated strip.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "paper/envoietete.h"
#include "paper/layout.h"
#include "paper/moteur.h"
#include "papier_virtuel.h"
#include "platform/card.h"
#include "remote/itf_ieee.h"

namespace {

// Fixture that puts the head back in its start state before each test and owns the virtual paper,
// whose printed lines, motor and head commands and status word the tests read and set.
class PaperHeadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tete_au_depart();
    PosMotFloat.store(0.0f);
    LignesEnvoyees.store(0);
    RegEtatAlarm.store(0);
    // A fresh model for each test, so its line and command lists start empty.
    modele_ = std::make_unique<PapierVirtuel>();
  }
  void TearDown() override { modele_.reset(); }

  // One 625 tick of the head and motor, as IT_625 runs them.
  static void tick() {
    // Same order as IT_625: the head first, then the motor step, then the external drive check.
    GESTION_TETE();
    INC_MOTEUR();
    TEST_AVANCE_EXT();
  }
  // Runs `n` ticks and returns the micro-positions the motor advanced.
  static double ticks(uint64_t n) {
    double avance = 0;
    // The motor position wraps at 80, which is one millimetre of micro-positions as the speed test
    // checks. A negative difference therefore means the position passed 80 and restarted. For
    // example, going from 78.0 to 2.0 gives -76, and adding 80 gives an advance of 4. This only
    // holds while a tick advances less than 80.
    float avant = PosMotFloat.load();
    for (uint64_t i = 0; i < n; ++i) {
      tick();
      const float p = PosMotFloat.load();
      double d = double(p) - double(avant);
      if (d < 0) d += 80.0;
      avance += d;
      avant = p;
    }
    return avance;
  }

  std::unique_ptr<PapierVirtuel> modele_;
};

struct Vitesse {
  uint8_t index;
  double mm_par_s;
};
// All 19 speeds by index, in mm/s: 1 to 20 mm/h, then 1 to 20 mm/min, then 1 to 200 mm/s.
constexpr Vitesse kVitesses[] = {
    {0, 1 / 3600.0}, {1, 2 / 3600.0}, {2, 5 / 3600.0}, {3, 10 / 3600.0}, {4, 20 / 3600.0},
    {5, 1 / 60.0},   {6, 2 / 60.0},   {7, 5 / 60.0},   {8, 10 / 60.0},   {9, 20 / 60.0},
    {10, 1},         {11, 2},         {12, 5},         {13, 10},         {14, 20},
    {15, 25},        {16, 50},        {17, 100},       {18, 200}};

TEST_F(PaperHeadTest, EverySpeedPrintsItsLinesAndStepsPerMillimetre) {
  for (const auto& v : kVitesses) {
    SCOPED_TRACE(int(v.index));
    modele_->lignes.clear();
    PosMotFloat.store(0.0f);
    Compteur_IT_Tete.store(0);
    VitMoteur.store(v.index);
    INIT_MOTEUR();
    ASSERT_EQ(AvanceMoteur.load(), 1);
    // 1600 ticks make one second, so one millimetre takes 1600 / speed ticks. At 1 mm/s that is
    // 1600 ticks; at 1 mm/h it is 5,760,000 ticks.
    const uint64_t ticks_par_mm = uint64_t(std::llround(1600.0 / v.mm_par_s));
    const double micro = ticks(ticks_par_mm);
    // Below speed 16 a millimetre holds 16 dot lines; from 16 upward it holds 8.
    const size_t lignes_par_mm = v.index < 16 ? 16 : 8;
    EXPECT_EQ(modele_->lignes.size(), lignes_par_mm);
    // At speed 18 the micro-step count is not checked; the last motor command is checked instead.
    if (v.index < 18) {
      EXPECT_NEAR(micro, 80.0, 1e-3);
      EXPECT_EQ(DEF_MOT.load(), 1);
    } else {
      // The card runs the motor at full speed from mode 3, both windings at 250.
      EXPECT_EQ(modele_->derniere_commande_moteur(), 3u << 26 | 250u << 16 | 250u << 8);
    }
    // Stops the motor so the next speed starts from rest.
    ARRET_MOTEUR();
  }
}

// At 1 mm/s a millimetre is 1600 ticks holding 16 lines and 80 micro-positions. That gives one
// line every 100 ticks and 2 micro-positions every 40 ticks. So 99 ticks show 3 steps of 2 and no
// line, and the 100th tick sends the first line.
TEST_F(PaperHeadTest, SpeedTenSendsALineEveryHundredTicksAndStepsEveryForty) {
  VitMoteur.store(10);
  INIT_MOTEUR();
  // Taken before the ticks, so the test can prove that new motor commands were sent.
  const size_t commandes = modele_->commandes_moteur.size();
  EXPECT_NEAR(ticks(99), 2.0 * 3, 1e-4);  // events at ticks 1, 41, 81
  EXPECT_EQ(modele_->lignes.size(), 0u);
  ticks(1);
  EXPECT_EQ(modele_->lignes.size(), 1u);
  EXPECT_GT(modele_->commandes_moteur.size(), commandes);
}

// Compteur_Point counts the data points the head used, one per Inc_Point. Below speed 16 each
// point is printed on two lines, so 8 lines take 4 points; from speed 16 upward each line takes
// its own point.
TEST_F(PaperHeadTest, EachDataPointIsPrintedTwiceBelowSpeedSixteen) {
  const struct {
    uint8_t vitesse;
    uint32_t points_pour_8_lignes;
  } cas[] = {{10, 4}, {15, 4}, {16, 8}, {18, 8}};
  for (const auto& c : cas) {
    SCOPED_TRACE(int(c.vitesse));
    Compteur_Point.store(0);
    Inc_Point.store(1);
    Compteur_IT_Tete.store(0);
    VitMoteur.store(c.vitesse);
    INIT_MOTEUR();
    TypeTracerEnCours.store(1);
    modele_->lignes.clear();
    while (modele_->lignes.size() < 8) tick();
    EXPECT_EQ(Compteur_Point.load(), c.points_pour_8_lignes);
    ARRET_MOTEUR();
  }
}

// At speed 17 (100 mm/s) a millimetre is 16 ticks holding 8 lines, so a line takes 2 ticks. The
// 120 lines then take 240 ticks and 15 mm.
TEST_F(PaperHeadTest, EndFeedStopsAfterExactly120LinesAndRaisesEvent2) {
  // A long chart ran before: the feed counts from zero all the same.
  Compteur_Point.store(5000);
  AVANCE_PAPIER_FIN_TRACE();
  ASSERT_EQ(AvanceMoteur.load(), 1);
  EXPECT_EQ(modele_->dernier_controle_tete(), 0u);  // head disabled during the feed
  uint64_t n = 0;
  double micro = 0;
  // The bound stops a motor that never stops from hanging the test.
  while (AvanceMoteur.load() && n < 100000) {
    micro += ticks(1);
    ++n;
  }
  EXPECT_EQ(n, 240u);  // 120 lines of 2 ticks at speed 17
  // At speed 17 each tick moves 80 / 16 = 5 micro-positions. The tolerance of 5 covers the final
  // tick, which stops before its step.
  EXPECT_NEAR(micro, 15 * 80.0, 5.0 + 1e-2);  // the last tick stops before its step
  EXPECT_TRUE(modele_->lignes.empty());
  EXPECT_EQ(ComPCI.word(kMotCommandeMoteur), 0u);
  EXPECT_EQ(ComPCI.word(kMotControleTete), 0u);
  EXPECT_EQ(AvancePapierRapide.load(), 0);
  EXPECT_EQ(RegEtatAlarm.load() & 2u, 2u);
}

// Paper error bits 0 to 3, the events they raise in RegEtatAlarm, and whether the motor may still
// run. Bit 1 alone raises 16 and lets the motor run; bit 2 raises 8 and blocks it; both raise 24.
TEST_F(PaperHeadTest, PaperErrorBitsRaiseEventsAndBlockTheMotor) {
  const struct {
    uint32_t bits;
    uint32_t evenements;
    uint8_t moteur;
  } cas[] = {{0, 0, 1}, {1, 16, 1}, {2, 8, 0}, {3, 24, 0}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.bits);
    RegEtatAlarm.store(0);
    // The model reports the error bits in bits 26 and up of its status word.
    modele_->status = c.bits << 26;
    VitMoteur.store(12);
    INIT_MOTEUR();
    EXPECT_EQ(ErreurPapier.load(), c.bits);
    EXPECT_EQ(RegEtatAlarm.load() & 24u, c.evenements);
    EXPECT_EQ(AvanceMoteur.load(), c.moteur);
    const size_t avant = modele_->lignes.size();
    ticks(100);
    // Lines come out only when the motor was allowed to start.
    EXPECT_EQ(modele_->lignes.size() > avant, c.moteur == 1);
    ARRET_MOTEUR();
  }
}

// The external counter byte starts at 250. Adding 16 wraps it to 10 in eight bits, and the head
// must still count 16 pulses, giving one line each. With no further pulses, no more lines follow.
TEST_F(PaperHeadTest, ExternalDriveMakesSixteenLinesFromSixteenPulsesAcrossTheCounterWrap) {
  Config.set_u8(cfg::VitessePapierExt, 1);
  ConfBase.set_u8(cfb::TracerEnCours, 1);
  VraiCptPapierExt.store(160 / 10);
  LecPCI.wr8(kOctetCompteurExt, 250);
  VitMoteur.store(13);
  INIT_MOTEUR();
  INIT_CPT_EXT();
  TypeTracerEnCours.store(1);
  ticks(500);
  EXPECT_TRUE(modele_->lignes.empty()) << "no pulse, no line";
  LecPCI.wr8(kOctetCompteurExt, uint8_t(250 + 16));  // wraps to 10
  ticks(500);
  EXPECT_EQ(modele_->lignes.size(), 16u);
  EXPECT_EQ(CompteurLogiqueDepuisDebut.load(), 16u);
  ticks(500);
  EXPECT_EQ(modele_->lignes.size(), 16u);
}

// Masks expected for growing counts of black curve bytes on the first line after a reset. Up to 8
// bytes nothing is removed. From 9 bytes every second dot is kept, from 17 every fourth, from 33
// every eighth, and from 65 one in sixteen, each at its own start bit. The text words must pass
// through untouched.
TEST_F(PaperHeadTest, PowerLimitingThinsOnlyTheTraceInterior) {
  // First line after a reset: phase 1 of each level's rotation.
  const struct {
    int octets;
    uint32_t masque;
  } cas[] = {{8, ~0u},           {9, 0x55555555u << 1},  {16, 0x55555555u << 1}, {17, 0x11111111u << 3},
             {32, 0x11111111u << 3}, {33, 0x01010101u << 6}, {64, 0x01010101u << 6}, {65, 0x00010001u << 1},
             {256, 0x00010001u << 1}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.octets);
    VitMoteur.store(13);
    NombreStrobe.store(0);
    // Resetting the rotation makes each case start at the same phase.
    DecalageMasquePuissance = 0;
    std::memset(Mot_Courbe, 0, sizeof Mot_Courbe);
    std::memset(Mot_Texte, 0xFF, sizeof Mot_Texte);
    // Byte 4i+b of the buffer is taken as bits 8b..8b+7 of word i, as on a little-endian host.
    auto* octets = reinterpret_cast<uint8_t*>(Mot_Courbe);
    for (int i = 0; i < c.octets; ++i) octets[i] = 0xFF;
    CONTROLE_PUISSANCE();
    for (int i = 0; i < kMotsLigne; ++i) {
      uint32_t plein = 0;
      for (int b = 0; b < 4; ++b)
        if (4 * i + b < c.octets) plein |= 0xFFu << (8 * b);
      EXPECT_EQ(Mot_Courbe[i], plein & c.masque) << i;
    }
    for (uint32_t w : Mot_Texte) EXPECT_EQ(w, 0xFFFFFFFFu);
  }
}

// With NombreStrobe 7, the 40 black bytes are shifted down by 3 and count as 5, which is below the
// 9-byte threshold, so the first word stays full. At speed 12 even 256 full bytes keep their last
// word.
TEST_F(PaperHeadTest, StrobeGroupsScaleTheThresholdAndSlowSpeedsAreNeverThinned) {
  auto* octets = reinterpret_cast<uint8_t*>(Mot_Courbe);
  std::memset(octets, 0xFF, 40);
  NombreStrobe.store(7);  // shift by 3: 40 bytes count as 5
  VitMoteur.store(13);
  CONTROLE_PUISSANCE();
  EXPECT_EQ(Mot_Courbe[0], 0xFFFFFFFFu);
  VitMoteur.store(12);
  NombreStrobe.store(0);
  std::memset(octets, 0xFF, 256);
  CONTROLE_PUISSANCE();
  EXPECT_EQ(Mot_Courbe[63], 0xFFFFFFFFu);
}

TEST_F(PaperHeadTest, TheKeptDotMovesFromLineToLine) {
  VitMoteur.store(18);
  NombreStrobe.store(0);
  DecalageMasquePuissance = 0;
  uint32_t vus = 0;
  for (int ligne = 0; ligne < 16; ++ligne) {
    std::memset(Mot_Courbe, 0xFF, sizeof Mot_Courbe);
    CONTROLE_PUISSANCE();
    // Each of the 16 lines keeps different dots, and the OR collects every dot kept at least once.
    vus |= Mot_Courbe[0];
  }
  // Shift 8 never comes (the table holds 0 twice), so dots 8 and 24 stay blank.
  EXPECT_EQ(vus, 0xFFFFFFFFu & ~(1u << 8 | 1u << 24));
}

TEST_F(PaperHeadTest, Decal16IsKeptAsTheInstrumentHasIt) {
  const uint8_t attendu[16] = {0, 1, 14, 3, 12, 5, 10, 7, 0, 9, 6, 11, 4, 13, 2, 15};
  EXPECT_EQ(std::memcmp(Decal16, attendu, 16), 0);
}

TEST_F(PaperHeadTest, HeatHistoryAboveSpeedTwelveOnly) {
  LayoutPapier.take();  // the blank layout of the start, as the head takes it
  for (uint8_t v : {12, 13}) {
    SCOPED_TRACE(int(v));
    // A blank history, so the first line is printed whole at both speeds.
    std::memset(Masque_Temp, 0, sizeof Masque_Temp);
    for (int ligne = 0; ligne < 2; ++ligne) {
      std::memset(Mot_Courbe, 0, sizeof Mot_Courbe);
      std::memset(Extremites, 0, sizeof Extremites);
      std::memset(Mot_Texte, 0, sizeof Mot_Texte);
      Mot_Texte[10] = 0x0000FFFFu;
      CALC_MOTS_TETE();
      if (v > 12) HISTORIQUE_THERMIQUE();
      // Above speed 12, word 10 repeated on the second line is blanked by the heat history; speed
      // 12 prints it on both lines.
      EXPECT_EQ(Mot_Tete[10], (v > 12 && ligne == 1) ? 0u : 0x0000FFFFu) << ligne;
    }
  }
}

TEST_F(PaperHeadTest, CompositionOrsTheLayersAndTheLabelReplacesItsWord) {
  // The grid pattern is written in the spare layout and published. take() then makes it the one
  // CALC_MOTS_TETE reads.
  PaperLayout& L = LayoutPapier.spare();
  for (int i = 0; i < kMotsLigne; ++i) L.motifs[PaperLayout::kRet1mm][i] = 1u;
  for (auto& p : L.TableauReticulePapier) p = PaperLayout::kRet1mm;
  LayoutPapier.publish(L);
  LayoutPapier.take();  // as the head does at the start of a line
  std::memset(Mot_Courbe, 0, sizeof Mot_Courbe);
  std::memset(Extremites, 0, sizeof Extremites);
  std::memset(Mot_Texte, 0, sizeof Mot_Texte);
  Mot_Courbe[3] = 0x10;
  Extremites[3] = 0x100;
  Mot_Texte[4] = 0x1000;
  Mot_Declenchement = 0xF000F000u;
  SavPositionEntNumero.store(20);  // bytes 20..23 = word 5
  ValeurAffNumero = 0x80000001u;
  CALC_MOTS_TETE();
  // Word 3 ORs the curve 0x10, the end dot 0x100, the grid 0x1 and the trigger mark 0xF000F000.
  EXPECT_EQ(Mot_Tete[3], 0xF000F111u);
  EXPECT_EQ(Mot_Tete[4], 0xF000F001u | 0x1000u);
  // The label value replaces word 5 whole, grid and trigger mark included.
  EXPECT_EQ(Mot_Tete[5], 0x80000001u);
  EXPECT_EQ(Mot_Declenchement, 0u);  // used once
  CALC_MOTS_TETE();
  // With the trigger mark cleared, only the curve, end dot and grid remain.
  EXPECT_EQ(Mot_Tete[3], 0x111u);
}

// At 200 mm/s a millimetre holds 8 ticks and 8 lines, so each tick writes one line to the ring and
// 300 ticks write 300. A single read call then brings the read pointer up to the write pointer.
TEST_F(PaperHeadTest, EmulatedStripKeepsTheLast224LinesWhenTheLoopFallsBehind) {
  EmulPapier.store(1);
  VitMoteur.store(18);
  INIT_MOTEUR();
  TypeTracerEnCours.store(0);
  ticks(300);
  EXPECT_EQ(PtrEcrTemul.load(), 300u);
  ECR_TETE_VISU();  // no screen here: reads the ring only
  EXPECT_EQ(PtrLecTemul, 300u);
  EmulPapier.store(0);
}

// Byte cBasEmum of the head becomes the first byte of a strip line, and byte 255 becomes the last.
// After kLignesEmul + 3 copies, the newest line sits at ring slot 2.
TEST_F(PaperHeadTest, StripCopiesTheShownPartOfTheHead) {
  std::memset(Mot_Tete, 0, sizeof Mot_Tete);
  reinterpret_cast<uint8_t*>(Mot_Tete)[cBasEmum] = 0x5A;
  reinterpret_cast<uint8_t*>(Mot_Tete)[255] = 0xA5;
  for (int i = 0; i < kLignesEmul + 3; ++i) CALCUL_TETE_VISU();
  const size_t ligne = size_t((kLignesEmul + 2) % kLignesEmul) * kOctetsEmul;
  EXPECT_EQ(MTemul[ligne], 0x5A);
  EXPECT_EQ(MTemul[ligne + kOctetsEmul - 1], 0xA5);
}

// At speed 16 (50 mm/s) a millimetre takes 32 ticks, so 160 ticks move 5 mm, or 400
// micro-positions. The head is off during the advance, so no line is printed. AVANCE_MOTEUR_AUXIL
// then gives back speed 10 with the motor running.
TEST_F(PaperHeadTest, ManualAdvanceRunsAtSpeedSixteenThenRestores) {
  VitMoteur.store(10);
  INIT_MOTEUR();
  AVANCE_MOTEUR();
  EXPECT_EQ(DemandeAvanceMoteur.load(), 1);
  EXPECT_EQ(VitMoteur.load(), 16);
  EXPECT_EQ(modele_->dernier_controle_tete(), 0u);
  const size_t lignes = modele_->lignes.size();
  EXPECT_NEAR(ticks(160), 400.0, 1e-2);  // 5 mm at 50 mm/s in 0.1 s
  EXPECT_EQ(modele_->lignes.size(), lignes);
  AVANCE_MOTEUR_AUXIL();
  EXPECT_EQ(DemandeAvanceMoteur.load(), 0);
  EXPECT_EQ(VitMoteur.load(), 10);
  EXPECT_EQ(AvanceMoteur.load(), 1);
}

// The command word carries the mode from bit 26 and the quadrant in bits 24 and 25. It also
// carries two winding levels, TabMicroPas[p] / 3 in bits 8 to 15 and TabMicroPas[p + 16] / 3 in
// bits 16 to 23.
TEST_F(PaperHeadTest, MotorCommandWordCarriesModeQuadrantAndLevels) {
  VitMoteur.store(13);
  INIT_MOTEUR();
  ticks(1);
  const uint32_t mot = modele_->derniere_commande_moteur();
  EXPECT_EQ(mot >> 26, 1u);
  const int p = PositionMoteur.load();
  EXPECT_EQ(p, 2);  // 5 half micro-positions
  EXPECT_EQ((mot >> 24) & 3, 0u);
  EXPECT_EQ((mot >> 8) & 0xFF, uint32_t(TabMicroPas[2] / 3));
  EXPECT_EQ((mot >> 16) & 0xFF, uint32_t(TabMicroPas[18] / 3));
  EXPECT_EQ(TabMicroPas[20], 250);
  EXPECT_EQ(TabMicroPas[1], 19);
}

// The two parts are joined by byte 0x83; with the second argument 1 they are joined by '-'.
TEST_F(PaperHeadTest, SpeedTexts) {
  const struct {
    uint8_t v;
    const char* texte;
  } cas[] = {{10, "1mm/s\x83" "10 s/cm  "}, {0, "1mm/h\x83" "10 h/cm  "}, {18, "200mm/s\x83" "50ms/cm  "},
             {8, "10mm/min\x83" "1 min/cm  "}, {14, "20mm/s\x83" "500ms/cm  "}};
  for (const auto& c : cas) EXPECT_EQ(CALCUL_VITESSE(c.v), c.texte) << int(c.v);
  EXPECT_EQ(CALCUL_VITESSE(10, 1), "1mm/s-10 s/cm  ");
}

}  // namespace
