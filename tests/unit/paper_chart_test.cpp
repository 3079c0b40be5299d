// Direct chart on the virtual paper: trace dots and thickness, zone edges,
// logic bands, graticule, texts (title, centimetres, annotations), the
// chart's life cycle, and whole charts compared with reference images kept
// in tests/unit/paper_ref (rewritten only when XX57_REGEN_PAPER=1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "acquisition/filtre.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "display/graphbas.h"
#include "display/vecteurlcd.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/layout.h"
#include "paper/t_trace.h"
#include "paper/texteft.h"
#include "paper/tracetexte.h"
#include "config/calfonc.h"
#include "config/mescalib.h"
#include "papier_virtuel.h"
#include "remote/itf_ieee.h"
#include "timebase_fixture.h"
#include "ui/afftxtc.h"

namespace {

uint16_t identite(int, uint16_t raw) { return raw; }
void sans_fonctions(uint16_t*) {}

bool charger_police() {
  const std::string chemin = std::string(XX57_SOURCE_DIR) + "/assets/police.bin";
  std::ifstream f(chemin, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  if (b.size() != 224 * 16 * 4) return false;
  PoliceVer.assign(224 * 16, 0);
  std::memcpy(PoliceVer.data(), b.data(), b.size());
  CALCUL_POLICE_VER();
  return true;
}

class PaperChartTest : public SamplePathTest {
 protected:
  void SetUp() override {
    // The title carries the local start date: the references are in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    SamplePathTest::SetUp();
    ConfApp = tConfApp{};
    Debug_5710 = 0;
    ImprimanteExterne = 0;
    EmulPapier.store(0);
    conversion_ = ConversionChart;
    fonctions_ = FonctionsChart;
    ConversionChart = identite;
    FonctionsChart = sans_fonctions;
    ASSERT_TRUE(charger_police());
    INITIALISE_MOTEUR();
    INIT_VAR_IMPRIMANTE_DEBUT();
    RegEtatAlarm.store(0);
    LignesEnvoyees.store(0);
    // One zone over the whole paper, channel 0 charted, fine graticule.
    Config.set_u8(cfg::ZonesPapier, 1);
    Config.set_u8(cfg::ZonesPapier + 1, 0);
    Config.set_u8(cfg::ZonesPapier + 43, 250);
    for (int c = 0; c < 42; ++c) {
      Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), 1);
      Config.set_u8(cfg::EpaisseurVoie + size_t(c), 1);
      Config.set_u8(cfg::PosAnnotVoie + size_t(c), uint8_t(40 + 30 * (c % 6)));
    }
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    Config.put<tOnOff>(cfg::OnOffEcran, set);
    Config.set_u8(cfg::InitReticules, 1);
    Config.set_u8(cfg::TypeReticule, 2);
    Config.set_u8(cfg::ReticuleOption, 0);
    // 5 mm/s: no heat history, each point on two lines.
    Config.set_u8(cfg::VitessePapier, 12);
    Config.set_u8(cfg::VitBase, 12);
    Config.set_u8(cfg::TypeDeclDepart, 0);
    Config.set_u8(cfg::TypeDeclArret, 0);
    Config.set_u8(cfg::NbVoiesLogiques, 4);
    Config.set_u8(cfg::HauteurLogique, 40);
    Config.set_u8(cfg::AnnotParam2, 10);
    Config.set_u8(cfg::LongueurArret, 1);
    cfg::TitreChart.set_text(0, "");
    TabLecEntree[0].store(32768);
    TabLecEntree[42].store(0);
    modele_ = std::make_unique<PapierVirtuel>();
  }
  void TearDown() override {
    modele_.reset();
    ConversionChart = conversion_;
    FonctionsChart = fonctions_;
    SamplePathTest::TearDown();
  }

  // Starts a chart at once (manual start) at the configured speed.
  void demarrer() {
    T_TRACER();
    ASSERT_EQ(ConfBase.u8(cfb::TracerEnCours), 2);
    TEST_DECL_TRACER_5msec();
    ARRET_TRACER_PAR_AUXIL();
    ASSERT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
    modele_->lignes.clear();
  }
  // Head ticks with fixed readings (no sample path).
  void lignes(size_t n, uint16_t v0, uint16_t logique = 0) {
    TabLecEntree[0].store(v0);
    TabLecEntree[42].store(logique);
    const size_t fin = modele_->lignes.size() + n;
    while (modele_->lignes.size() < fin) {
      MIN_MAX_Imprimante();
      GESTION_TETE();
      INC_MOTEUR();
      TEST_AVANCE_EXT();
    }
  }
  // Compares the virtual paper with a reference image.
  void comparer(const std::string& nom, int premier = 0, int dernier = 2047) {
    const std::string chemin = std::string(XX57_SOURCE_DIR) + "/tests/unit/paper_ref/" + nom + ".pbm";
    const std::string image = modele_->pbm(premier, dernier);
    if (const char* r = std::getenv("XX57_REGEN_PAPER"); r && std::string(r) == "1") {
      std::ofstream(chemin, std::ios::binary) << image;
      return;
    }
    std::ifstream f(chemin, std::ios::binary);
    ASSERT_TRUE(f) << "missing reference " << chemin << " (XX57_REGEN_PAPER=1 writes it)";
    std::stringstream ss;
    ss << f.rdbuf();
    if (ss.str() != image) {
      modele_->sauver_pbm(::testing::TempDir() + nom + ".pbm", premier, dernier);
      FAIL() << nom << ": the paper differs from the reference; got " << ::testing::TempDir() << nom << ".pbm";
    }
  }
  static int points(const PapierVirtuel::Ligne& l, int a, int b) {
    int n = 0;
    for (int d = a; d <= b; ++d) n += PapierVirtuel::point(l, d);
    return n;
  }

  std::unique_ptr<PapierVirtuel> modele_;
  tConversionChart conversion_ = nullptr;
  tFonctionsChart fonctions_ = nullptr;
};

TEST_F(PaperChartTest, FlatTraceThicknessAndZoneEdges) {
  // d = v x 250 / 8192 (+ 0): 32768 -> 1000, 0 -> 0, 65535 -> 1999.
  const struct {
    uint16_t v;
    int epaisseur;
    int bas, haut;
  } cas[] = {{32768, 1, 1000, 1001}, {32768, 3, 999, 1002}, {32768, 8, 996, 1004},
             {0, 1, 0, 1},           {65535, 1, 1999, 2000}, {0, 4, 0, 2}};
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << c.v << " thickness " << c.epaisseur);
    Config.set_u8(cfg::EpaisseurVoie, uint8_t(c.epaisseur));
    Config.set_u8(cfg::TypeReticule, 0);
    TabLecEntree[0].store(c.v);
    demarrer();
    lignes(40, c.v);
    const auto& l = modele_->lignes.back();
    EXPECT_EQ(points(l, 0, 2000), c.haut - c.bas + 1);
    EXPECT_TRUE(PapierVirtuel::point(l, c.bas));
    EXPECT_TRUE(PapierVirtuel::point(l, c.haut));
    ARRET_TRACER();
  }
}

TEST_F(PaperChartTest, MirroredZonesPutZeroAtTheTop) {
  Config.set_u8(cfg::InitReticules, 0);
  Config.set_u8(cfg::ZonesPapier + 43, 100);  // zone 0..100 mirrored to 150..250
  Config.set_u8(cfg::TypeReticule, 0);
  demarrer();
  lignes(4, 0);
  EXPECT_TRUE(PapierVirtuel::point(modele_->lignes.back(), 1200));
  EXPECT_EQ(LayoutPapier.published().PosEcrMin[0], 150);
  EXPECT_EQ(LayoutPapier.published().PosEcrMax[0], 250);
}

TEST_F(PaperChartTest, LogicBandsBarOnChangeAndDotWhenSteady) {
  Config.set_u8(cfg::ValidLogique, 1);
  Config.set_u8(cfg::TypeReticule, 0);
  TabLecEntree[0].store(32768);
  TabLecEntree[42].store(0x2);
  demarrer();
  // Bands of 10 mm: channel 0 bytes 0..9, channel 1 bytes 10..19; their
  // top edges (dots 79, 159) belong to the graticule.
  uint16_t mot = 0x2;  // logic 1 steady high, logic 0 toggling
  for (int p = 0; p < 10; ++p) {
    mot ^= 1;
    lignes(2, 32768, mot);  // two lines per point
    const auto& l = modele_->lignes.back();
    EXPECT_EQ(points(l, 1, 78), 78) << "solid bar across band 0, point " << p;
    EXPECT_EQ(points(l, 80, 158), 1) << "one dot in band 1, point " << p;
    EXPECT_TRUE(PapierVirtuel::point(l, 8 * 19 + 6));
  }
  lignes(4, 32768, 0x0);  // everything low and steady (after one change)
  EXPECT_EQ(points(modele_->lignes.back(), 0, 78) + points(modele_->lignes.back(), 80, 158), 2);
  EXPECT_TRUE(PapierVirtuel::point(modele_->lignes.back(), 1));
  EXPECT_TRUE(PapierVirtuel::point(modele_->lignes.back(), 81));
}

TEST_F(PaperChartTest, CentimetreNumbersEveryEightyPoints) {
  Config.set_u8(cfg::TypeReticule, 0);
  Config.set_u8(cfg::VitessePapier, 16);  // one line per point
  demarrer();
  lignes(79, 0);
  for (const auto& l : modele_->lignes) EXPECT_EQ(points(l, 2000, 2007), 0);
  lignes(1, 0);
  EXPECT_EQ(Compteur_cm, 1);
  lignes(3, 0);
  int encre = 0;
  for (size_t i = 79; i < 83; ++i) encre += points(modele_->lignes[i], 2000, 2007);
  EXPECT_GT(encre, 0) << "digit 1 printed in byte 250";
  lignes(80, 0);
  EXPECT_EQ(Compteur_cm, 2);
}

TEST_F(PaperChartTest, OddZoneGraticuleIsShiftedByHalfAMillimetre) {
  Config.set_u8(cfg::ZonesPapier + 43, 25);
  INITIALISATION_DES_RETICULES();
  const PaperLayout& L = LayoutPapier.published();
  auto motif = [&](PaperLayout::Motif m) -> const PapierVirtuel::Ligne& {
    return reinterpret_cast<const PapierVirtuel::Ligne&>(L.motifs[m]);
  };
  // Width 25: every millimetre dot (bit 1) moves from 8m to 8m + 4.
  EXPECT_FALSE(PapierVirtuel::point(motif(PaperLayout::kRet1mm), 8));
  EXPECT_TRUE(PapierVirtuel::point(motif(PaperLayout::kRet1mm), 12));
  // Centre 12.5 mm = dot 100: drawn two dots thick.
  EXPECT_TRUE(PapierVirtuel::point(motif(PaperLayout::kRet0mm), 100) == false);
  EXPECT_TRUE(PapierVirtuel::point(motif(PaperLayout::kRet10mm), 100));
  EXPECT_TRUE(PapierVirtuel::point(motif(PaperLayout::kRet10mm), 99));
  // The 80-entry cycle: 0-1 ret_10mm, 40-41 ret_5mm, 8-9 ret_1mm, 4-5 ret_05mm.
  EXPECT_EQ(L.reticule(1), L.motif(PaperLayout::kRet10mm));
  EXPECT_EQ(L.reticule(41), L.motif(PaperLayout::kRet5mm));
  EXPECT_EQ(L.reticule(9), L.motif(PaperLayout::kRet1mm));
  EXPECT_EQ(L.reticule(76), L.motif(PaperLayout::kRet05mm));
  EXPECT_EQ(L.reticule(2), L.motif(PaperLayout::kRet0mm));
}

TEST_F(PaperChartTest, StopOnLengthThenEndFeedAndEvents) {
  Config.set_u8(cfg::TypeDeclArret, 3);
  Config.set_u8(cfg::LongueurArret, 2);  // 2 cm = 160 points
  Config.set_u8(cfg::VitessePapier, 16);
  demarrer();
  EXPECT_EQ(RegEtatAlarm.load() & 1u, 1u);  // chart started
  lignes(159, 32768);
  TEST_DECL_TRACER_5msec();
  EXPECT_EQ(Arret_Tracer_Chg_Tache.load(), 0);
  lignes(1, 32768);
  TEST_DECL_TRACER_5msec();
  ASSERT_EQ(Arret_Tracer_Chg_Tache.exchange(0), 1);
  ARRET_TRACER();
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 0);
  EXPECT_EQ(AvancePapierRapide.load(), 1);
  const size_t avant = modele_->lignes.size();
  for (int t = 0; t < 1000 && AvanceMoteur.load(); ++t) {
    GESTION_TETE();
    INC_MOTEUR();
  }
  EXPECT_EQ(AvanceMoteur.load(), 0);
  EXPECT_EQ(modele_->lignes.size(), avant);
  EXPECT_EQ(RegEtatAlarm.load() & 2u, 2u);
}

TEST_F(PaperChartTest, DelayedStartWaitsAtTheBaseSpeed) {
  Config.set_u8(cfg::TypeDeclDepart, 2);
  Config.set_u8(cfg::HeureDepart + 2, 2);  // 2 s
  Config.set_u8(cfg::VitBase, 10);
  CompteurTemps_5ms.store(1000);
  T_TRACER();
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 2);
  EXPECT_EQ(VitMoteur.load(), 10);
  EXPECT_EQ(AvanceMoteur.load(), 1);
  CompteurTemps_5ms.store(1400);
  TEST_DECL_TRACER_5msec();
  EXPECT_EQ(DemandeLanceTracer.load(), 0);
  CompteurTemps_5ms.store(1401);
  TEST_DECL_TRACER_5msec();
  ARRET_TRACER_PAR_AUXIL();
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
  EXPECT_EQ(VitMoteur.load(), 12);
  T_TRACER();  // the chart key stops it
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 0);
  CompteurTemps_5ms.store(0);
}

TEST_F(PaperChartTest, RelativeClockCountsSeconds) {
  Config.set_u8(cfg::DateChart, 1);
  DemandeRazHorloge.store(0);  // no reset left pending by the fixture
  DureeTrace[0] = 23;
  DureeTrace[1] = 59;
  DureeTrace[2] = 59;
  for (int i = 0; i < 200; ++i) INC_HORLOGE_RELATIVE();
  EXPECT_EQ(DureeTrace[0].load(), 0);
  EXPECT_EQ(DureeTrace[1].load(), 0);
  EXPECT_EQ(DureeTrace[2].load(), 0);
}

TEST_F(PaperChartTest, ClockResetIsAskedForAndTheTickAppliesIt) {
  Config.set_u8(cfg::DateChart, 1);
  for (int i = 0; i < 300; ++i) INC_HORLOGE_RELATIVE();
  ASSERT_GE(DureeTrace[2].load(), 1);
  // A chart start asks; the clock stays the tick's until it applies it.
  reset_compteurs_chart();
  EXPECT_GE(DureeTrace[2].load(), 1);
  EXPECT_EQ(DemandeRazHorloge.load(), 1);
  // Its next tick starts again from zero: the second comes 100 ticks later.
  INC_HORLOGE_RELATIVE();
  EXPECT_EQ(DemandeRazHorloge.load(), 0);
  for (int i = 0; i < 98; ++i) INC_HORLOGE_RELATIVE();
  EXPECT_EQ(DureeTrace[2].load(), 0);
  INC_HORLOGE_RELATIVE();
  EXPECT_EQ(DureeTrace[2].load(), 1);
}

TEST_F(PaperChartTest, FlatChannelReference) {
  demarrer();
  lignes(640, 32768);
  comparer("plat");
}

TEST_F(PaperChartTest, SimulatedSineAtTwoSpeedsReference) {
  Config.put<float>(cfg::SeuilVoie, 2.0f);  // the simulated input 0 at 2 Hz
  for (uint8_t v : {12, 14}) {
    SCOPED_TRACE(int(v));
    Config.set_u8(cfg::VitessePapier, v);
    demarrer();
    // Real sample path: 0.6 s of samples in 5 ms wakes of the fast thread.
    for (int w = 0; w < 120; ++w) wake_after(5000);
    comparer(v == 12 ? "sinus_5mm_s" : "sinus_20mm_s", 0, 2015);
    ARRET_TRACER();
  }
}

TEST_F(PaperChartTest, LogicBandsReference) {
  Config.set_u8(cfg::ValidLogique, 1);
  demarrer();
  for (int p = 0; p < 200; ++p) lignes(2, 32768, uint16_t((p & 1) | (p / 20 % 2) << 1 | (p % 7 == 0) << 2));
  comparer("logique", 0, 400);
}

// The chart boundary option closes a chart with its scale labels: a text
// line per charted channel, its limits at its zone's edges and its label
// between them; without it the end feed prints nothing.
TEST_F(PaperChartTest, ScaleLabelsAtTheStopReference) {
  // Two zones: channel 0 below, channel 1 above.
  Config.set_u8(cfg::ZonesPapier, 2);
  Config.set_u8(cfg::ZonesPapier + 1, 0);
  Config.set_u8(cfg::ZonesPapier + 2, 130);
  Config.set_u8(cfg::ZonesPapier + 43, 120);
  Config.set_u8(cfg::ZonesPapier + 44, 250);
  Config.set_u8(cfg::ZonesPapier + 85 + 1, 2);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  for (bool bordure : {false, true}) {
    SCOPED_TRACE(bordure);
    Config.set_u8(cfg::BordureChart, bordure ? 1 : 0);
    demarrer();
    MinVoie[0] = -10.0f;
    MaxVoie[0] = 10.0f;
    MinVoie[1] = 0.0f;
    MaxVoie[1] = 2.5f;
    // Value texts with two decimals and their unit, whatever ran before.
    for (int c : {0, 1}) {
      ExpoFormatage[c] = 0;
      PositionPointFormatage[c] = 2;
    }
    NombreDigit6 = 0;
    AffSansUnite = 0;
    lignes(40, 32768);
    modele_->lignes.clear();
    ARRET_TRACER();
    EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 0);
    if (!bordure) {
      EXPECT_EQ(AvancePapierRapide.load(), 1);  // the end feed
      for (size_t i = 0; i < 2'000'000 && AvanceMoteur.load(); ++i) {
        GESTION_TETE();
        INC_MOTEUR();
      }
      EXPECT_TRUE(modele_->lignes.empty());
      AvancePapierRapide.store(0);
      continue;
    }
    EXPECT_EQ(TypeTracerEnCours.load(), 5);
    EXPECT_EQ(AvancePapierRapide.load(), 0);
    for (size_t i = 0; i < 2'000'000 && AvanceMoteur.load(); ++i) {
      MIN_MAX_Imprimante();
      GESTION_TETE();
      INC_MOTEUR();
    }
    EXPECT_EQ(TypeTracerEnCours.load(), 0);
    // Two text lines of 32 glyph rows, each row on two dot lines (the last
    // row once: the motor stops after it).
    EXPECT_EQ(modele_->lignes.size(), 2u * 32u * 2u - 1u);
    // Channel 0's line writes within its zone (0..120 mm: dots 0..959),
    // channel 1's within 130..250 mm.
    int min0 = 4096, max0 = -1, min1 = 4096, max1 = -1;
    for (size_t i = 0; i < modele_->lignes.size(); ++i)
      for (int d = 0; d < 2048; ++d)
        if (PapierVirtuel::point(modele_->lignes[i], d)) {
          int& mn = i < 64 ? min0 : min1;
          int& mx = i < 64 ? max0 : max1;
          mn = std::min(mn, d);
          mx = std::max(mx, d);
        }
    EXPECT_GE(min0, 0);
    EXPECT_LE(max0, 960);
    EXPECT_GT(max0, 800);  // the high limit ends near the zone's top
    EXPECT_GE(min1, 1040);
    EXPECT_LE(max1, 2000);
    comparer("bornes");
  }
}

TEST_F(PaperChartTest, TitleAndAnnotationsReference) {
  cfg::TitreChart.set_text(0, "Essai (1) \xe9t\xe9");
  Config.set_u8(cfg::ModeAnnotation, 3);
  Config.set_u8(cfg::DateChart, 1);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  demarrer();
  // Title: marker, relative clock, speed text, then the chart title.
  ASSERT_GT(LongTitreTrace, 10);
  EXPECT_EQ(TitreTrace[0], 181);  // the marker after the head conversion
  const std::string titre(reinterpret_cast<const char*>(TitreTrace), LongTitreTrace);
  EXPECT_NE(titre.find("00:00:00 "), std::string::npos);
  EXPECT_NE(titre.find("Essai (1) \x82t\x82"), std::string::npos);
  lignes(1700, 20000);
  comparer("titre_annotations");
}

TEST_F(PaperChartTest, EveryCharacterOfTheMessageTablesHasAGlyph) {
  charger_messages();
  for (tMess* m : {&M_ErreurPapier, &M_VitesseExt, &M_TabVit_1, &M_TabPeriodeUnite}) {
    std::string bytes(m->data(), m->size());
    for (size_t i = 0; i < bytes.size(); i += std::strlen(bytes.data() + i) + 1) CALCUL_TEXTE_DOS(bytes.data() + i);
    for (unsigned char ch : bytes) {
      if (ch <= 32) continue;
      uint32_t encre = 0;
      for (int c = 0; c < 16; ++c) encre |= colonne_police(ch, c);
      EXPECT_NE(encre, 0u) << m->name << ": character " << int(ch);
    }
  }
  // The special glyphs: rules, title marker, speed separator, accents.
  for (int ch : {179, 181, 184, 196, 128, 130, 131, 133, 135, 136, 138, 142, 143, 144, 148, 153, 154, 164, 225, 230, 241, 248, 253})
    EXPECT_NE(colonne_police(uint8_t(ch), 7) | colonne_police(uint8_t(ch), 5), 0u) << ch;
}

}  // namespace

namespace {
// The head font in assets/ is what the project's tool draws.
TEST(PaperFont, TheToolRedrawsTheKeptFont) {
  const std::string sortie = ::testing::TempDir() + "police_test.bin";
  ASSERT_EQ(std::system((std::string(XX57_MKPOLICE) + " " + sortie).c_str()), 0);
  std::ifstream a(sortie, std::ios::binary), b(std::string(XX57_SOURCE_DIR) + "/assets/police.bin", std::ios::binary);
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_EQ(sa.str().size(), 224u * 16u * 4u);
  EXPECT_TRUE(sa.str() == sb.str()) << "assets/police.bin differs from what tools/mkpolice draws";
  std::remove(sortie.c_str());
}
}  // namespace
