// Memory chart through its point ring, text listing, title and text blocks
// (CAPtion, WRIte), the text layers of a chart (labels, threshold marks,
// messages, background picture) and the virtual paper saved as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/ficppm.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "paper/texteft.h"
#include "paper/tracemem.h"
#include "paper/tracetexte.h"
#include "paper/tracexy.h"
#include "papier_virtuel.h"
#include "platform/card.h"
#include "platform/root.h"
#include "remote/itf_ieee.h"
#include "remote_support.h"
#include "timebase_fixture.h"
#include "records/entete.h"
#include "records/recup.h"
#include "trigger/alarme.h"

namespace {

uint16_t identite(int, uint16_t raw) { return raw; }
void sans_fonctions(uint16_t*) {}

bool charger_police() {
  std::ifstream f(std::string(XX57_SOURCE_DIR) + "/assets/police.bin", std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  if (b.size() != 224 * 16 * 4) return false;
  PoliceVer.assign(224 * 16, 0);
  std::memcpy(PoliceVer.data(), b.data(), b.size());
  CALCUL_POLICE_VER();
  return true;
}

class PaperTextMemoryTest : public SamplePathTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    SamplePathTest::SetUp();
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
    DemandeTracerMem.store(0);
    MemoireEnTrace.store(0);
    PtLigneMess.store(0);
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    Config.set_u8(cfg::ZonesPapier, 1);
    Config.set_u8(cfg::ZonesPapier + 1, 0);
    Config.set_u8(cfg::ZonesPapier + 43, 250);
    for (int c = 0; c < 42; ++c) {
      Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), 1);
      Config.set_u8(cfg::EpaisseurVoie + size_t(c), 1);
    }
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    Config.put<tOnOff>(cfg::OnOffEcran, set);
    Config.set_u8(cfg::InitReticules, 1);
    Config.set_u8(cfg::TypeReticule, 0);
    Config.set_u8(cfg::VitessePapier, 12);
    cfg::TitreChart.set_text(0, "");
    TabLecEntree[0].store(32768);
    TabLecEntree[42].store(0);
    modele_ = std::make_unique<PapierVirtuel>();
  }
  void TearDown() override {
    // Leave no chart, plot or acquisition behind for the next tests.
    ArretForceTracerMem.store(1);
    TRACER_MEMOIRE_AUXIL();
    TRACER_MEMOIRE_AUXIL();
    ARRET_TRACER();
    ARRET_MOTEUR();
    AvancePapierRapide.store(0);
    TypeTracerEnCours.store(0);
    ConfBase.set_u8(cfb::TracerEnCours, 0);
    set_etat_acquisition(0);
    Config.set_u8(cfg::ModeMemoire, 0);
    Config.set_u8(cfg::ModeFichier, 0);
    Valid_Bloc.store(0);
    remote_reset_all();
    modele_.reset();
    MemoireEnTrace.store(0);
    DemandeTracerMem.store(0);
    ConversionChart = conversion_;
    FonctionsChart = fonctions_;
    SamplePathTest::TearDown();
  }
  void tick() {
    MIN_MAX_Imprimante();
    GESTION_TETE();
    INC_MOTEUR();
    TEST_AVANCE_EXT();
  }
  // Ticks until the motor stops (at most `max` ticks).
  void jusqu_a_l_arret(size_t max = 2'000'000) {
    for (size_t i = 0; i < max && AvanceMoteur.load(); ++i) tick();
  }
  // A block of `records` frames of input 0 (a ramp) in acquisition memory.
  void bloc_rampe(int64_t records, int64_t trigger_record) {
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(200000);
    Ptr_Acquisition.store(0);
    for (int64_t r = 0; r < records; ++r) TRANSFER_MEM(uint16_t(r * 65535 / std::max<int64_t>(records - 1, 1)));
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    BlocCourant.put<tOnOff>(bloc::OnOff, set);
    BlocCourant.set_u8(bloc::Logique, 0);
    BlocCourant.set_u8(bloc::Etat, 0);
    BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(Ptr_Acquisition.load()));
    BlocCourant.put<uint64_t>(bloc::PosTrig, uint64_t(trigger_record));
    BlocCourant.put<uint32_t>(bloc::Periode, 200);
  }
  // Runs a requested memory chart to its end: head ticks, and an auxiliary
  // pass every 40 ms (64 ticks).
  void tracer_memoire() {
    for (size_t i = 0; i < 20'000'000 && DemandeTracerMem.load() != 0; ++i) {
      if (i % 64 == 0) TRACER_MEMOIRE_AUXIL();
      tick();
    }
  }
  // Highest dot of a line in [a, b], -1 when none.
  static int haut(const PapierVirtuel::Ligne& l, int a, int b) {
    for (int d = b; d >= a; --d)
      if (PapierVirtuel::point(l, d)) return d;
    return -1;
  }
  static int points(const PapierVirtuel::Ligne& l, int a, int b) {
    int n = 0;
    for (int d = a; d <= b; ++d) n += PapierVirtuel::point(l, d);
    return n;
  }

  // Compares the virtual paper with a reference image (rewritten only when
  // XX57_REGEN_PAPER=1).
  void comparer(const std::string& nom, int premier, int dernier) {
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

  std::unique_ptr<PapierVirtuel> modele_;
  tConversionChart conversion_ = nullptr;
  tFonctionsChart fonctions_ = nullptr;
};

// ---------------------------------------------------------------- memory chart

struct CasMemoire {
  uint8_t sortie;   // output decimation index: factor 1, 2, 5, 10, 20, 50 ...
  int64_t records;
  double par_point;  // records per paper point
};

class MemoryChartCases : public PaperTextMemoryTest, public ::testing::WithParamInterface<CasMemoire> {};

TEST_P(MemoryChartCases, EveryPointOfTheBlockReachesThePaperInOrder) {
  const CasMemoire cas = GetParam();
  Config.set_u8(cfg::SousEchantSortie, cas.sortie);
  bloc_rampe(cas.records, cas.records / 3);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  EXPECT_EQ(cfb::TracerMemoire.get(), 1);
  EXPECT_DOUBLE_EQ(nb_point_exact(), cas.par_point);
  const uint64_t total = points_tracer_mem();
  EXPECT_EQ(total, uint64_t(std::ceil(double(cas.records) / cas.par_point)));
  modele_->lignes.clear();
  tracer_memoire();
  ASSERT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(PtrLecPointsMem.load(), total);
  EXPECT_EQ(PourcentTracerMem.load(), 100);
  EXPECT_EQ(cfb::TracerMemoire.get(), 0);
  // The ramp climbs across the paper; the trigger mark is printed once.
  int precedent = -1, montees = 0, marques = 0;
  for (const auto& l : modele_->lignes) {
    if ((l[5] & 0xFC00FC00u) == 0xFC00FC00u && (l[40] & 0xFC00FC00u) == 0xFC00FC00u) {
      ++marques;
      continue;
    }
    const int h = haut(l, 0, 1999);
    if (h < 0) continue;
    if (h > precedent) ++montees;
    EXPECT_GE(h, precedent - 1);
    precedent = std::max(precedent, h);
  }
  EXPECT_GT(montees, 10);
  EXPECT_GE(precedent, 1995);
  EXPECT_GE(marques, 1);
  EXPECT_LE(marques, 2);  // a point is printed on two lines at 10 mm/s
}

INSTANTIATE_TEST_SUITE_P(Compression, MemoryChartCases,
                         ::testing::Values(CasMemoire{5, 3000, 3.125},     // 50 x 1/16: compressed
                                           CasMemoire{4, 1000, 1.25},      // 20: compressed with carry
                                           CasMemoire{3, 500, 0.625},      // 10: expanded
                                           CasMemoire{8, 20000, 31.25},    // 500: many records a point
                                           CasMemoire{3, 3000, 0.625}),    // 4800 points: longer than the ring
                         [](const ::testing::TestParamInfo<CasMemoire>& i) {
                           return "sortie" + std::to_string(i.param.sortie) + "_records" +
                                  std::to_string(i.param.records);
                         });

TEST_F(PaperTextMemoryTest, MemoryChartEndsWithTheFeedAndAForcedStopEndsAtOnce) {
  Config.set_u8(cfg::SousEchantSortie, 5);
  bloc_rampe(100000, 0);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  for (int i = 0; i < 5000; ++i) tick();
  ArretForceTracerMem.store(1);
  TRACER_MEMOIRE_AUXIL();  // -> 3
  TRACER_MEMOIRE_AUXIL();  // ends
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(MemoireEnTrace.load(), 0);
  EXPECT_LT(PtrLecPointsMem.load(), points_tracer_mem());
  EXPECT_EQ(AvancePapierRapide.load(), 1);  // the 15 mm end feed
  const size_t avant = modele_->lignes.size();
  jusqu_a_l_arret();
  EXPECT_EQ(modele_->lignes.size(), avant);  // the feed prints nothing
}

TEST_F(PaperTextMemoryTest, ScreenHistoryIsChartedWhenNoBlockIsAsked) {
  cyc_reset_for_test(200.0f);
  uint16_t in[36] = {};
  for (int i = 0; i < 400; ++i) {
    in[0] = uint16_t(i * 150);
    cyc_sample(in, 0);
  }
  Config.set_u8(cfg::SousEchantSortie, 4);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  EXPECT_EQ(FreezeEcran.load(), 1);  // the history is frozen while it prints
  EXPECT_GT(points_tracer_mem(), 0u);
  tracer_memoire();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(FreezeEcran.load(), 0);
}

// On A4 pages the whole block goes into the 4000 points of a page, and the
// title gives the time per division.
TEST_F(PaperTextMemoryTest, A4PagesPutTheWholeBlockInOnePage) {
  struct Cas {
    int64_t records;
    double par_point;
    uint64_t points;
  } cas[] = {{20000, 5.0, 4000}, {10000, 2.5, 4000}, {1000, 1.0, 1000}};
  Config.set_u8(cfg::PapierA4, 1);
  Config.set_u8(cfg::SousEchantSortie, 3);  // ignored on A4 pages
  for (const auto& c : cas) {
    SCOPED_TRACE(c.records);
    bloc_rampe(c.records, 0);
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
    TRACER_MEMOIRE_AUXIL();
    ASSERT_EQ(DemandeTracerMem.load(), 2);
    EXPECT_DOUBLE_EQ(nb_point_exact(), c.par_point);
    EXPECT_EQ(points_tracer_mem(), c.points);
    EXPECT_NE(titre_tracer_mem().find("/div"), std::string::npos) << titre_tracer_mem();
    tracer_memoire();
    EXPECT_EQ(DemandeTracerMem.load(), 0);
    EXPECT_EQ(PtrLecPointsMem.load(), c.points);
    jusqu_a_l_arret();
  }
  Config.set_u8(cfg::PapierA4, 0);
  bloc_rampe(1000, 0);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  TRACER_MEMOIRE_AUXIL();
  EXPECT_NE(titre_tracer_mem().find("/cm"), std::string::npos) << titre_tracer_mem();
  tracer_memoire();
}

// The XY variant of the memory chart: Y against X in a square of the XY
// size, framed, printed line by line; compared with its reference image.
TEST_F(PaperTextMemoryTest, XyPlotOfTheHistoryReference) {
  cyc_reset_for_test(200.0f);
  uint16_t in[36] = {};
  for (int i = 0; i < 1000; ++i) {
    in[0] = uint16_t(32768 + 30000 * std::sin(2 * M_PI * i / 1000.0));
    in[1] = uint16_t(32768 + 30000 * std::sin(4 * M_PI * i / 1000.0 + 0.5));
    cyc_sample(in, 0);
  }
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  Config.set_u8(cfg::TypeEcranPapier, 1);
  Config.set_u8(cfg::TypeXY, 0);  // 100 mm
  Config.set_u8(cfg::EntreeX, 0);
  Config.set_u8(cfg::EntreeY, 1);
  Config.set_u8(cfg::XYOption, 0);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  EXPECT_EQ(TypeTracerEnCours.load(), 2);
  modele_->lignes.clear();
  tracer_memoire();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(PourcentTracerMem.load(), 100);
  EXPECT_EQ(TypeTracerEnCours.load(), 0);
  // 400 picture lines (4 a millimetre), each on two dot lines but the last.
  ASSERT_EQ(modele_->lignes.size(), 799u);
  // The frame: the first line is full across 100 mm, nothing beyond it.
  EXPECT_EQ(points(modele_->lignes.front(), 0, 799), 800);
  for (const auto& l : modele_->lignes) ASSERT_EQ(points(l, 800, 2047), 0);
  // Inside the frame every line has Y dots besides the frame and grid.
  int avec_courbe = 0;
  for (size_t i = 2; i + 2 < modele_->lignes.size(); ++i) avec_courbe += points(modele_->lignes[i], 1, 798) > 0;
  EXPECT_GT(avec_courbe, 700);
  comparer("xy_lissajous", 0, 799);

  // With XYOption every charted channel but X is a Y curve.
  Config.set_u8(cfg::XYOption, 1);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  modele_->lignes.clear();
  tracer_memoire();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  comparer("xy_lissajous", 0, 799);  // channel 1 is the only other one
}

// An XY plot stopped part way ends at once and frees its picture; the next
// memory chart prints normally.
TEST_F(PaperTextMemoryTest, XyPlotAbortedEndsAtOnce) {
  cyc_reset_for_test(200.0f);
  uint16_t in[36] = {};
  for (int i = 0; i < 500; ++i) {
    in[0] = uint16_t(i * 130);
    in[1] = uint16_t(65535 - i * 130);
    cyc_sample(in, 0);
  }
  Config.set_u8(cfg::TypeEcranPapier, 1);
  Config.set_u8(cfg::TypeXY, 2);  // 250 mm
  Config.set_u8(cfg::EntreeX, 0);
  Config.set_u8(cfg::EntreeY, 1);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  for (int i = 0; i < 3000; ++i) tick();
  TRACER_MEMOIRE_AUXIL();
  const uint8_t avant = PourcentTracerMem.load();
  EXPECT_GT(avant, 0);
  EXPECT_LT(avant, 100);
  ArretForceTracerMem.store(1);
  TRACER_MEMOIRE_AUXIL();  // -> 3
  TRACER_MEMOIRE_AUXIL();  // ends
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(TypeTracerEnCours.load(), 0);
  EXPECT_EQ(xy_lignes(), 0);  // the picture is freed
  jusqu_a_l_arret();
  Config.set_u8(cfg::TypeEcranPapier, 0);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  EXPECT_EQ(TypeTracerEnCours.load(), 1);
  tracer_memoire();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
}

TEST_F(PaperTextMemoryTest, PaperErrorRefusesTheMemoryChart) {
  modele_->status = 2u << 26;
  bloc_rampe(1000, 0);
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  TRACER_MEMOIRE_AUXIL();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(AvanceMoteur.load(), 0);
  EXPECT_NE(RegEtatAlarm.load() & 8u, 0u);
}

TEST_F(PaperTextMemoryTest, RemotePlotRecStartsReportsAndStopsThePlot) {
  Config.set_u8(cfg::ModeMemoire, 1);
  Valid_Bloc.store(1);
  Config.set_u8(cfg::SousEchantSortie, 5);
  bloc_rampe(100000, 0);
  auto etat = [] {
    const std::string r = remote_exchange("PLOTRec ?\n");
    const size_t sp = r.find(' ');
    return sp == std::string::npos ? std::string() : r.substr(sp + 1);
  };
  EXPECT_EQ(etat().substr(0, 4), "OFF,");
  EXPECT_NE(etat().find("100"), std::string::npos);
  EXPECT_EQ(remote_error_of("PLOTRec ON"), 0);
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  EXPECT_EQ(etat().substr(0, 3), "ON,");
  EXPECT_EQ(remote_error_of("PLOTRec OFF"), 0);
  TRACER_MEMOIRE_AUXIL();
  TRACER_MEMOIRE_AUXIL();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  Valid_Bloc.store(0);
}

// ---------------------------------------------------------------- text

// The glyph rows of a text line: row r of character i lies in dots
// 16 i .. 16 i + 15 of the r-th point.
TEST_F(PaperTextMemoryTest, TextBlockPrintsEachCharacterAcrossThePaper) {
  ASSERT_EQ(IMPRIME_BLOC_TEXTE("AB"), 0);
  EXPECT_EQ(TypeTracerEnCours.load(), 4);
  modele_->lignes.clear();
  jusqu_a_l_arret();
  // 32 rows, each on two lines at 10 mm/s; the motor stops after the first
  // line of the last row.
  ASSERT_EQ(modele_->lignes.size(), 63u);
  for (int r = 0; r < 32; ++r) {
    const auto& l = modele_->lignes[size_t(2 * r)];
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(PapierVirtuel::point(l, c), ((colonne_police('A', c) >> (31 - r)) & 1) != 0) << r << "," << c;
      EXPECT_EQ(PapierVirtuel::point(l, 16 + c), ((colonne_police('B', c) >> (31 - r)) & 1) != 0) << r << "," << c;
    }
    EXPECT_EQ(points(l, 32, 2047), 0);
  }
  EXPECT_EQ(TypeTracerEnCours.load(), 0);
  EXPECT_EQ(RegEtatAlarm.load() & 4u, 0u);  // a text block is not a title block
}

TEST_F(PaperTextMemoryTest, CaptionPrintsTheTitleBlockThenRaisesEvent4) {
  cfg::TitreChart.set_text(0, "Essai");
  EXPECT_EQ(remote_error_of("CAPtion"), 0);
  EXPECT_EQ(TypeTracerEnCours.load(), 4);
  EXPECT_GE(NbLignesTexte.load(), 5);  // rule, version, date, title, channel, rule
  const std::string titre(reinterpret_cast<const char*>(TabTexte[3]), 5);
  EXPECT_EQ(titre, "Essai");
  jusqu_a_l_arret();
  EXPECT_NE(RegEtatAlarm.load() & 4u, 0u);
  EXPECT_EQ(TypeTracerEnCours.load(), 0);
}

TEST_F(PaperTextMemoryTest, BlocksAreRefusedWhileThePaperIsBusy) {
  T_TRACER();  // a chart armed
  ASSERT_NE(ConfBase.u8(cfb::TracerEnCours), 0);
  EXPECT_EQ(remote_error_of("CAPtion"), 3);
  EXPECT_EQ(remote_error_of("WRIte 'x'"), 3);
  ARRET_TRACER();
}

TEST_F(PaperTextMemoryTest, WriteIsPrintedOutsideFileModeAfterTheTrigger) {
  struct Cas {
    uint8_t fichier, etat;
    bool imprime;
  };
  for (const Cas& cas : {Cas{0, 0, true}, Cas{0, 3, true}, Cas{1, 1, true}, Cas{1, 3, false}}) {
    SCOPED_TRACE(int(cas.fichier) * 10 + cas.etat);
    Config.set_u8(cfg::ModeFichier, cas.fichier);
    set_etat_acquisition(cas.etat);
    NbLignesTexte.store(0);
    remote_error_of("WRIte 'Note (1)'");
    if (cas.imprime) {
      EXPECT_EQ(NbLignesTexte.load(), 1);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(TabTexte[0]), 8), "Note (1)");
      jusqu_a_l_arret();
    } else {
      EXPECT_EQ(NbLignesTexte.load(), 0);  // a note of the record instead
      EXPECT_EQ(AvanceMoteur.load(), 0);
    }
  }
  set_etat_acquisition(0);
  Config.set_u8(cfg::ModeFichier, 0);
}

TEST_F(PaperTextMemoryTest, TextListingPrintsItsHeaderThenABlockEachPeriod) {
  Config.set_u8(cfg::TracerTexte, 1);
  Config.set_u8(cfg::VitesseTexte, 18);  // 1 s
  cfg::TitreChart.set_text(0, "Liste");
  T_TRACER();
  TEST_DECL_TRACER_5msec();
  ARRET_TRACER_PAR_AUXIL();
  ASSERT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
  ASSERT_EQ(TypeTracerEnCours.load(), 3);
  // Header: date, title from column 16, then a rule.
  ASSERT_EQ(NbLignesTexte.load(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TabTexte[0]) + 16, 5), "Liste");
  EXPECT_EQ(TabTexte[1][0], 196);
  EXPECT_EQ(TabTexte[1][127], 196);
  jusqu_a_l_arret();
  // One period later (200 steps of 5 ms) the next block comes.
  for (int i = 0; i < 200; ++i) CALC_CHAINES_TETE();
  ARRET_TRACER_PAR_AUXIL();
  ASSERT_EQ(NbLignesTexte.load(), 2);
  EXPECT_EQ(TabTexte[0][8], 179);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TabTexte[0]) + 10, 3), "A 1");
  EXPECT_EQ(AvanceMoteur.load(), 1);
  jusqu_a_l_arret();
  ARRET_TRACER();
}

// ---------------------------------------------------------------- chart layers

class ChartLayers : public PaperTextMemoryTest {
 protected:
  void demarrer() {
    T_TRACER();
    TEST_DECL_TRACER_5msec();
    ARRET_TRACER_PAR_AUXIL();
    ASSERT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
    modele_->lignes.clear();
  }
  void lignes(size_t n) {
    const size_t fin = modele_->lignes.size() + n;
    while (modele_->lignes.size() < fin) tick();
  }
};

TEST_F(ChartLayers, ChannelLabelsAreFramedAtTheTopOfEachTrace) {
  Config.set_u8(cfg::ModeAnnotation, 1);
  Config.set_u8(cfg::TypeAnnotation, 1);
  Config.set_u8(cfg::PosAnnotVoie, 200);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  TabLecEntree[1].store(16384);
  demarrer();
  lignes(2 * 2 * 48 + 8);
  // Channel 0 at 32768: top dot 1000 -> byte 125; channel 1: 500 -> 62.
  for (auto [premier, octet] : {std::pair{0, 125}, std::pair{48, 62}}) {
    const auto& debut = modele_->lignes[size_t(2 * premier)];
    EXPECT_EQ(points(debut, 8 * octet, 8 * octet + 31), 32) << octet;  // the solid first column
    for (int col = 1; col < 47; ++col) {
      const auto& l = modele_->lignes[size_t(2 * (premier + col))];
      EXPECT_TRUE(PapierVirtuel::point(l, 8 * octet)) << col;
      EXPECT_TRUE(PapierVirtuel::point(l, 8 * octet + 31)) << col;
    }
    EXPECT_EQ(points(modele_->lignes[size_t(2 * (premier + 47))], 8 * octet, 8 * octet + 31), 32);
  }
  // After the last label the line is the chart's own again.
  EXPECT_EQ(SavPositionEntNumero.load(), 65535);
}

TEST_F(ChartLayers, ThresholdMarksOnEverySecondPoint) {
  MinVoie[0] = 0.0f;
  MaxVoie[0] = 100.0f;
  cfg::SeuilVoie.set(0, 25.0f);
  cfg::ValidSeuil.set(0, 1);
  cfg::SeuilVoie.set(1, 150.0f);  // outside the window: no mark
  cfg::ValidSeuil.set(1, 1);
  demarrer();
  lignes(40);
  // 25 % of the zone: dot 500; the trace is at 1000.
  int avec = 0;
  for (size_t i = 0; i < 40; i += 2) avec += PapierVirtuel::point(modele_->lignes[i], 500);
  EXPECT_EQ(avec, 10);
}

TEST_F(ChartLayers, MessagesArePrintedOneColumnPerPoint) {
  demarrer();
  ASSERT_EQ(AJOUT_MESSAGE_PAPIER("Hi"), 0);
  EXPECT_EQ(AJOUT_MESSAGE_PAPIER("busy"), 3);
  lignes(2 * 32 + 4);
  // (The first line also carries the chart's start mark.)
  for (int j = 1; j < 32; ++j) {
    const auto& l = modele_->lignes[size_t(2 * j)];
    const uint32_t attendu = colonne_police(j < 16 ? 'H' : 'i', j % 16);
    uint32_t lu = 0;
    for (int b = 0; b < 32; ++b) lu |= uint32_t(PapierVirtuel::point(l, 8 * (kOctetMessage - 3) + b)) << b;
    EXPECT_EQ(lu, attendu) << j;
  }
  EXPECT_EQ(PtLigneMess.load(), 0u);
}

TEST_F(ChartLayers, BackgroundPicturePrintsItsRowsFromTheTopDown) {
  // An 8 x 2 monochrome picture: top row all black, bottom row white.
  const std::string dir = ::testing::TempDir() + "paper_bmp_root";
  std::filesystem::create_directories(dir + "/var/ftp/HD");
  const std::string racine = root_dir();
  set_root_dir(dir);
  std::string bmp = "BM";
  auto le32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) bmp += char((v >> (8 * k)) & 0xFF);
  };
  auto le16 = [&](uint16_t v) {
    bmp += char(v & 0xFF);
    bmp += char(v >> 8);
  };
  le32(62 + 8);
  le32(0);
  le32(62);
  le32(40);
  le32(8);
  le32(2);
  le16(1);
  le16(1);
  le32(0);
  le32(8);
  le32(0);
  le32(0);
  le32(2);
  le32(0);
  le32(0x00000000);  // palette 0: black
  le32(0x00FFFFFF);  // palette 1: white
  le32(0xFFu);       // bottom row: white
  le32(0x00u);       // top row: black
  std::ofstream(dir + "/var/ftp/HD/fond.bmp", std::ios::binary) << bmp;
  cfg::NomFichierBMP.set_text(0, "fond");
  cfg::RepertoireBMP.set_text(0, "");
  Config.set_u8(cfg::BMPDirect, 1);
  demarrer();
  lignes(8);
  EXPECT_EQ(points(modele_->lignes[0], 0, 7), 8);
  EXPECT_EQ(points(modele_->lignes[2], 0, 7), 0);
  EXPECT_EQ(points(modele_->lignes[4], 0, 7), 0);  // the picture is done
  set_root_dir(racine);
}

// ---------------------------------------------------------------- images

TEST_F(ChartLayers, VirtualPaperAsPngMatchesThePbm) {
  demarrer();
  lignes(50);
  const std::string png = modele_->png(900, 1100);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string chemin = ::testing::TempDir() + "papier.png";
  ASSERT_TRUE(modele_->sauver_png(chemin, 900, 1100));
  // Decoded by an independent reader: the rows match the PBM's (inverted).
  const std::string pbm_chemin = ::testing::TempDir() + "papier.pbm";
  ASSERT_TRUE(modele_->sauver_pbm(pbm_chemin, 900, 1100));
  const std::string script =
      "import sys,zlib,struct\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "p=8;idat=b'';w=h=0\n"
      "while p<len(d):\n"
      " n,=struct.unpack('>I',d[p:p+4]);t=d[p+4:p+8];c=d[p+8:p+8+n]\n"
      " assert zlib.crc32(t+c)==struct.unpack('>I',d[p+8+n:p+12+n])[0]\n"
      " if t==b'IHDR': w,h=struct.unpack('>II',c[:8])\n"
      " if t==b'IDAT': idat+=c\n"
      " p+=12+n\n"
      "raw=zlib.decompress(idat);s=(w+7)//8\n"
      "rows=[bytes(255-x for x in raw[y*(s+1)+1:(y+1)*(s+1)]) for y in range(h)]\n"
      "q=open(sys.argv[2],'rb').read().split(b'\\n',2)[2]\n"
      "mask=(0xFF<<(8-w%8))&0xFF if w%8 else 0xFF\n"
      "ok=all(rows[y][:-1]==q[y*s:(y+1)*s-1] and (rows[y][-1]&mask)==q[(y+1)*s-1] for y in range(h))\n"
      "sys.exit(0 if ok else 1)\n";
  const std::string py = ::testing::TempDir() + "lire_png.py";
  std::ofstream(py) << script;
  EXPECT_EQ(std::system(("/usr/bin/python3 " + py + " " + chemin + " " + pbm_chemin).c_str()), 0);
}

// ---------------------------------------------------------------- marks and notes

TEST_F(ChartLayers, AnAlarmMarkPrintsTheTitleAgainFromTheNextPoint) {
  Config.set_u8(cfg::ModeAnnotation, 2);
  DemandeMarqueAlarme.store(0);
  demarrer();
  CALC_CHAINES_TETE();  // the title string
  ASSERT_GT(LongTitreTrace, 4);
  const size_t fin_titre = size_t(2 * 16 * LongTitreTrace);
  lignes(fin_titre + 40);
  // Word 63 holds the title alone: blank once it is printed.
  for (size_t i = fin_titre + 4; i < modele_->lignes.size(); ++i) ASSERT_EQ(modele_->lignes[i][63], 0u) << i;
  const size_t m = modele_->lignes.size();
  DemandeMarqueAlarme.store(1, std::memory_order_release);
  lignes(2 * 64 + 8);
  EXPECT_EQ(DemandeMarqueAlarme.load(), 0);  // taken once
  // The first four characters come again as at the chart's start.
  bool trouve = false;
  for (size_t k = m; k <= m + 3 && !trouve; ++k) {
    bool pareil = true;
    int encre = 0;
    for (size_t j = 1; j < 64; ++j) {
      pareil = pareil && modele_->lignes[k + 2 * j][63] == modele_->lignes[2 * j][63];
      encre += modele_->lignes[2 * j][63] != 0;
    }
    trouve = pareil && encre > 10;
  }
  EXPECT_TRUE(trouve);
}

// A replayed record's notes on its memory chart.
class ReplayNotesOnPaper : public PaperTextMemoryTest {
 protected:
  // Charts a 3000-frame block (3.125 frames a point: 960 points, 1920 dot
  // lines) with the given notes; returns the dot lines.
  std::vector<PapierVirtuel::Ligne> tracer(const std::vector<rec::Annotation>& notes) {
    Config.set_u8(cfg::SousEchantSortie, 5);
    bloc_rampe(3000, 0);
    CptAnnotMem = 0;
    for (const auto& a : notes) TabAnnotMem[CptAnnotMem++] = a;
    ModeRecuperationFichierREC.store(2);
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
    modele_->lignes.clear();
    tracer_memoire();
    ModeRecuperationFichierREC.store(0);
    CptAnnotMem = 0;
    return modele_->lignes;
  }
  static rec::Annotation note(uint64_t position, const char* texte, uint32_t genre = 1) {
    rec::Annotation a;
    a.position = position;
    a.genre = genre;
    a.texte = texte;
    return a;
  }
  // The 32 dots of the note column of a line.
  static uint32_t colonne_note(const PapierVirtuel::Ligne& l) {
    uint32_t w = 0;
    for (int b = 0; b < 32; ++b) w |= uint32_t(PapierVirtuel::point(l, 8 * (kOctetNote - 3) + b)) << b;
    return w;
  }
};

TEST_F(ReplayNotesOnPaper, ANoteIsAMarkerTwoPointsThickThenItsText) {
  // The marker crosses the chart, up to the note's text.
  // (a trace crossing it may take a dot or two).
  auto marqueur = [](const PapierVirtuel::Ligne& l) {
    int n = 0;
    for (int d = 0; d < 8 * kOctetNote; ++d) n += PapierVirtuel::point(l, d);
    return n >= 8 * kOctetNote - 8;
  };
  auto marques = [&](const std::vector<PapierVirtuel::Ligne>& lignes) {
    std::vector<size_t> m;
    for (size_t i = 0; i < lignes.size(); ++i)
      if (marqueur(lignes[i])) m.push_back(i);
    return m;
  };
  const auto sans = tracer({});
  EXPECT_TRUE(marques(sans).empty());
  // The title (kind 2) is not printed; word 1500 of 3000 is dot line 960 of
  // 1920: the marker takes the next two points.
  const auto avec = tracer({note(1500, "Note A"), note(100, "title", 2)});
  ASSERT_GT(avec.size(), 1900u);
  const auto m = marques(avec);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_GE(m[0], 960u);
  EXPECT_LE(m[0], 964u);
  EXPECT_EQ(m[1], m[0] + 2);  // the next point
  // Then the text, one glyph column per point.
  const std::string texte = "Note A";
  for (size_t j = 0; j < 16 * texte.size(); ++j) {
    const uint32_t g = colonne_police(uint8_t(texte[j / 16]), int(j % 16));
    EXPECT_EQ(colonne_note(avec[m[0] + 4 + 2 * j]) & g, g) << j;
  }
}

TEST_F(ReplayNotesOnPaper, NoNotesWhenTheBlockIsNotAReplayedRecord) {
  Config.set_u8(cfg::SousEchantSortie, 5);
  bloc_rampe(3000, 0);
  CptAnnotMem = 0;
  const auto sans = [&] {
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
    modele_->lignes.clear();
    tracer_memoire();
    return modele_->lignes;
  }();
  TabAnnotMem[0] = note(1500, "stale");
  CptAnnotMem = 1;
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  modele_->lignes.clear();
  tracer_memoire();
  CptAnnotMem = 0;
  ASSERT_EQ(modele_->lignes.size(), sans.size());
  // (The first lines carry what an earlier chart left: compared from the
  // second point on.)
  for (size_t i = 2; i < sans.size(); ++i) ASSERT_EQ(modele_->lignes[i], sans[i]) << i;
}

}  // namespace
