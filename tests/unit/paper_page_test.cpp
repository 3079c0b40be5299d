// The paper page's soft keys change the paper settings and run the chart.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/varconf.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "display/unbuilt.h"
#include "records/unbuilt.h"
#include "ui/unbuilt.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"
#include "ui/tpapier.h"
#include "ui/editeur.h"
#include "core/grtouche.h"
#include "paper/tracemem.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "config/voie_env.h"

namespace {

class PaperPage : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);  // no such server: headless
    INIT_ECRAN();
    DEFINI_COULEUR();
    card_open_emulation();
    Config.fill(0);
    ConfBase.fill(0);
    Config.set_u8(cfg::VitessePapier, 10);
    Config.set_u8(cfg::VitBase, 12);
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
    INITIALISE_MOTEUR();
    INIT_VAR_IMPRIMANTE_DEBUT();
    T_PAPIER();
    PtrLigneIHM[0] = 0;  // the page remembers its line: start on the first
  }
  void TearDown() override {
    ARRET_TRACER();
    AvancePapierRapide.store(0);
    ARRET_MOTEUR();
    set_clock(nullptr);
  }
  SteppedClock clock_;
};

TEST_F(PaperPage, KeysOfTheFirstLine) {
  EXPECT_EQ(TypeIHM.load(), 7);
  PtrLigneIHM[1] = kAucun;
  TOUCHE_MENU(1);  // select the speed
  TOUCHE_MENU(1);  // next speed
  EXPECT_EQ(Config.u8(cfg::VitessePapier), 11);
  DEC_TOUCHE();
  EXPECT_EQ(Config.u8(cfg::VitessePapier), 10);
  TOUCHE_MENU(2);  // external drive on
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 1);
  TOUCHE_MENU(2);
  EXPECT_EQ(Config.u8(cfg::VitessePapierExt), 0);
  TOUCHE_MENU(3);
  TOUCHE_MENU(3);  // base speed 12 -> 13
  EXPECT_EQ(Config.u8(cfg::VitBase), 13);
  TOUCHE_MENU(4);  // chart kind: text listing
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 1);
  TOUCHE_MENU(4);
  EXPECT_EQ(Config.u8(cfg::TracerTexte), 0);
}

TEST_F(PaperPage, ChartKeyArmsAndStopsTheChart) {
  Config.set_u8(cfg::TypeDeclDepart, 1);  // waits for its condition
  TOUCHE_MENU(0);
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 2);
  EXPECT_EQ(TypeIHM.load(), 7);
  TOUCHE_MENU(0);  // armed: starts at once
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 1);
  TOUCHE_MENU(0);
  EXPECT_EQ(ConfBase.u8(cfb::TracerEnCours), 0);
}

TEST_F(PaperPage, AnnotationLine) {
  PtrLigneIHM[0] = 1;
  PtrLigneIHM[1 + 1] = kAucun;  // nothing selected yet on that line
  TOUCHE_MENU(0);
  TOUCHE_MENU(0);
  EXPECT_EQ(Config.u8(cfg::ModeAnnotation), 1);
  TOUCHE_MENU(1);
  EXPECT_EQ(Config.u8(cfg::DateChart), 1);
  TOUCHE_MENU(2);
  EXPECT_EQ(Config.u8(cfg::BordureChart), 1);
}

}  // namespace

namespace {
uint16_t identite_page(int, uint16_t raw) { return raw; }
void sans_fonctions_page(uint16_t*) {}
}  // namespace

// A memory chart started from the page: the page offers only "Abort" and
// shows the progress; the key stops the chart part way and the graph page
// comes back.
TEST_F(PaperPage, TheMemoryChartShowsItsProgressAndItsAbortKeyStopsIt) {
  const tConversionChart conversion = ConversionChart;
  const tFonctionsChart fonctions = FonctionsChart;
  ConversionChart = identite_page;
  FonctionsChart = sans_fonctions_page;
  cyc_reset_for_test(200.0f);
  uint16_t in[36] = {};
  for (int i = 0; i < 1000; ++i) {
    in[0] = uint16_t(i * 60);
    cyc_sample(in, 0);
  }
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  Config.set_u8(cfg::SousEchantSortie, 3);  // 1000 entries make 1600 points
  TOUCHE_MENU(7);                           // "Plot memory"
  ASSERT_EQ(DemandeTracerMem.load(), 1);
  SUIVI_TRACER_MEM();
  EXPECT_EQ(TypeIHM.load(), 7);
  EXPECT_EQ(LigneMax, 1);  // only the abort key
  TRACER_MEMOIRE_AUXIL();
  ASSERT_EQ(DemandeTracerMem.load(), 2);
  for (int pas = 0; pas < 20; ++pas) {
    for (int i = 0; i < 64; ++i) {
      GESTION_TETE();
      INC_MOTEUR();
    }
    TRACER_MEMOIRE_AUXIL();
    SUIVI_TRACER_MEM();
  }
  const uint8_t pc = PourcentTracerMem.load();
  EXPECT_GT(pc, 0);
  EXPECT_LT(pc, 100);
  EXPECT_EQ(TypeIHM.load(), 7);
  TOUCHE_MENU(0);  // Abort
  EXPECT_EQ(ArretForceTracerMem.load(), 1);
  TRACER_MEMOIRE_AUXIL();
  TRACER_MEMOIRE_AUXIL();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_LT(PtrLecPointsMem.load(), points_tracer_mem());
  SUIVI_TRACER_MEM();
  EXPECT_NE(TypeIHM.load(), 7);  // the graph page again
  ConversionChart = conversion;
  FonctionsChart = fonctions;
}

// The chart title is edited on the page: accepted it is kept (at most 123
// characters) and the chart's title line is rebuilt; Escape keeps the old one.
TEST_F(PaperPage, TheTitleEditorKeepsAnAcceptedTitle) {
  struct Cas {
    const char* tape;
    uint16_t fin;  // 13 accepts, 27 cancels
    std::string attendu;
  } cas[] = {
      {"Essai four 3", 13, "Essai four 3"},
      {"autre", 27, "Essai four 3"},
      {"", 13, ""},
  };
  cfg::TitreChart.set_text(0, "ancien");
  for (const auto& c : cas) {
    SCOPED_TRACE(c.tape);
    T_PAPIER();
    PtrLigneIHM[0] = 1;
    PtrLigneIHM[1 + 1] = kAucun;
    TOUCHE_MENU(7);
    ASSERT_TRUE(editeur_ouvert());
    // Clear what is there, then type.
    for (int i = 0; i < 130; ++i) APPEL_CARAC(8);
    for (const char* p = c.tape; *p; ++p) APPEL_CARAC(uint8_t(*p));
    CalculTitre.store(0);
    ACTION_TOUCHE(c.fin);
    EXPECT_FALSE(editeur_ouvert());
    std::string t = cfg::TitreChart.text();
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    EXPECT_EQ(t, c.attendu);
    EXPECT_EQ(CalculTitre.load(), c.fin == 13 ? 1 : 0);
    EXPECT_EQ(TypeIHM.load(), 7);
  }
  // A long title keeps its first 123 characters.
  T_PAPIER();
  PtrLigneIHM[0] = 1;
  PtrLigneIHM[1 + 1] = kAucun;
  TOUCHE_MENU(7);
  ASSERT_TRUE(editeur_ouvert());
  for (int i = 0; i < 200; ++i) APPEL_CARAC('x');
  ACTION_TOUCHE(13);
  std::string t = cfg::TitreChart.text();
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  EXPECT_EQ(t, std::string(123, 'x'));
}
