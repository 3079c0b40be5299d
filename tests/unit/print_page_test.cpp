// The printed page: written into a private root, then run through
// Ghostscript (clean run, bounding box inside the sheet, texts back).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "paper/envoietete.h"
#include "chart_support.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "display/unbuilt.h"
#include "records/unbuilt.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "paper/make_ps.h"
#include "paper/ps_function.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {

std::string lire(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Gs {
  int rc = -1;
  std::string out;
};

// Runs Ghostscript on a file (fixed arguments, output to a file of ours).
Gs ghostscript(const std::string& dir, const std::string& fichier, const std::string& device,
               const std::string& sortie = "") {
  const std::string log = dir + "/gs.log";
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device};
  if (!sortie.empty()) argv.push_back("-sOutputFile=" + sortie);
  argv.push_back(fichier);
  // gs writes its diagnostics (and the bbox result) on stderr; keep both.
  std::string cmd;
  for (auto& a : argv) cmd += "'" + a + "' ";
  cmd += ">'" + log + "' 2>&1";
  Gs g;
  g.rc = std::system(cmd.c_str());  // test-side only: every argument is ours
  g.out = lire(log);
  return g;
}

struct Boite {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool ok = false;
};

Boite bbox(const std::string& log) {
  Boite b;
  auto p = log.find("%%HiResBoundingBox:");
  if (p == std::string::npos) return b;
  std::istringstream in(log.substr(p + 19));
  in.imbue(std::locale::classic());
  b.ok = bool(in >> b.x0 >> b.y0 >> b.x1 >> b.y1);
  return b;
}

class PrintPage : public ::testing::Test {
 protected:
  std::string dir;
  SteppedClock horloge{1'700'000'000LL * 1000000};

  void SetUp() override {
    char tmpl[] = "/tmp/xx57_page_XXXXXX";
    dir = mkdtemp(tmpl);
    set_root_dir(dir);
    set_clock(&horloge);
    chart_test::Options o;
    chart_test::regler_config(o);
    chart_test::demarrer(o);
    for (int c = 0; c < 42; ++c) onoff_change(cfg::OnOffPapierConf, c, false);
    onoff_change(cfg::OnOffPapierConf, 0, true);
    VraiHautReticPap = 200;
    Config.set_u8(cfg::ZonesPapier.offset + 43, 200);
    ImprimanteExterne = 1;
    OnLanceAutoMatiquement = 1;
    LegendesImpression.clear();
    ImprimePrinter = 0;
    // No spooler reachable from the unit tests: nothing is submitted.
    setenv("CUPS_SERVER", (dir + "/no-spooler.sock").c_str(), 1);
    BDT_Curseur = 10000;
    BDT_Division = 1000000;
    SavDebutCompteurDivision = 0;
  }
  void TearDown() override {
    set_clock(nullptr);
    ImprimanteExterne = 0;
    VraiHautReticPap = 250;
    ImprimePrinter = 0;
    restore_root_dir();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }

  // Fills n history entries: every input a sine of its own phase, the
  // logic word counting.
  void historique(int n) {
    for (int i = 0; i < n; ++i)
      for (int w = 0; w < kMotsCyc; ++w) {
        uint16_t v = uint16_t(32768 + 30000 * std::sin(i * 0.05 + w));
        if (w == kMotLogique) v = uint16_t(i);
        TabCyclique[size_t(i % kLongueurCycMax) * kMotsCyc + size_t(w)] = v;
      }
    PointeurCyclique.store(uint32_t(n % kLongueurCycMax));
    DepassementCyclique.store(n >= kLongueurCycMax ? 1 : 0);
  }

  std::string chemin() const { return dir + "/var/ftp/Postscriptfile.ps"; }

  // A whole print through the state machine; returns the page text.
  std::string imprimer() {
    ImpressionFtKVR();
    for (int pas = 0; pas < 10 && ImprimePrinter != 0; ++pas) PRINTER_MEMOIRE_AUXIL();
    EXPECT_EQ(ImprimePrinter, 0);
    return lire(chemin());
  }

  // The three Ghostscript checks; returns the extracted text.
  std::string verifier(const std::string& fichier) {
    Gs n = ghostscript(dir, fichier, "nullpage");
    EXPECT_EQ(n.rc, 0) << n.out;
    EXPECT_EQ(n.out.find("Error"), std::string::npos) << n.out;
    Gs b = ghostscript(dir, fichier, "bbox");
    EXPECT_EQ(b.rc, 0) << b.out;
    Boite bb = bbox(b.out);
    EXPECT_TRUE(bb.ok) << b.out;
    // A4 portrait in points.
    EXPECT_GE(bb.x0, 0.0);
    EXPECT_GE(bb.y0, 0.0);
    EXPECT_LE(bb.x1, 595.28);
    EXPECT_LE(bb.y1, 841.89);
    const std::string txt = dir + "/page.txt";
    Gs t = ghostscript(dir, fichier, "txtwrite", txt);
    EXPECT_EQ(t.rc, 0) << t.out;
    return lire(txt);
  }
};

TEST(PostScriptText, EscapesAfterCutting) {
  struct Cas {
    std::string texte;
    size_t max;
    std::string attendu;
  };
  const Cas cas[] = {
      {"plain", 62, "(plain)"},
      {"a(b)c", 62, "(a\\(b\\)c)"},
      {"back\\slash", 62, "(back\\\\slash)"},
      {"trailing\\", 62, "(trailing\\\\)"},
      {"ab(cd", 3, "(ab\\()"},  // cut across the parenthesis: still balanced
      {"ab)cd", 2, "(ab)"},
      {"tab\there", 62, "(tab\\011here)"},
      {"\xe9t\xe9", 62, "(\\351t\\351)"},
      {std::string("nul\0after", 9), 62, "(nul)"},
      {"", 62, "()"},
  };
  for (const auto& c : cas) EXPECT_EQ(ps_chaine(c.texte, c.max), c.attendu) << c.texte;
}

TEST(PostScriptText, NumbersIgnoreTheLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* avant = std::setlocale(LC_NUMERIC, nullptr);
  std::string sauve = avant ? avant : "C";
  bool virgule = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  struct Cas {
    double v;
    int d;
    const char* attendu;
  };
  const Cas cas[] = {{1.5, 3, "1.5"}, {-0.0001, 3, "0"}, {26.4, 3, "26.4"}, {2, 3, "2"}, {-3.14159, 2, "-3.14"},
                     {NAN, 3, "0"}};
  for (const auto& c : cas) {
    std::string s;
    ajout_num(s, c.v, c.d);
    EXPECT_EQ(s, c.attendu);
  }
  std::setlocale(LC_NUMERIC, sauve.c_str());
  if (!virgule) GTEST_LOG_(INFO) << "no decimal-comma locale installed; C locale checked only";
}

TEST(PostScriptText, WidthEstimate) {
  EXPECT_NEAR(largeur_texte_ps(std::string(20, 'x')), 20 * 5.5 * 2.54 / 72, 1e-9);
  EXPECT_NEAR(largeur_texte_ps("abc   "), 3 * 5.5 * 2.54 / 72, 1e-9);
  double l = 1.0;
  CAL_TAILLE_MAX(l, "x");
  EXPECT_EQ(l, 1.0);
}

// The box procedure takes x y w h: checked with the bbox device.
TEST_F(PrintPage, BoxArgumentOrder) {
  ps_abandonner();
  ps_tampon.clear();
  PROC_DEF();
  ps_ecr("_R 0 0 0 setrgbcolor 0.01 setlinewidth 1 2 3 4 box showpage\n");
  const std::string f = dir + "/box.ps";
  std::ofstream(f) << ps_tampon;
  Gs b = ghostscript(dir, f, "bbox");
  Boite bb = bbox(b.out);
  ASSERT_TRUE(bb.ok) << b.out;
  const double cm = 72 / 2.54;
  EXPECT_NEAR(bb.x0, 1 * cm, 1.0);
  EXPECT_NEAR(bb.y0, 2 * cm, 1.0);
  EXPECT_NEAR(bb.x1, 4 * cm, 1.0);
  EXPECT_NEAR(bb.y1, 6 * cm, 1.0);
}

struct CasPage {
  const char* nom;
  int entrees;
  int voies;
  bool logique;
  int zones;
};

class PrintPages : public PrintPage, public ::testing::WithParamInterface<CasPage> {};

TEST_P(PrintPages, RunsCleanInsideTheSheet) {
  const CasPage& c = GetParam();
  historique(c.entrees);
  cfg::ValidFonctions.set(c.voies > 36 ? 1 : 0);
  for (int v = 0; v < c.voies; ++v) onoff_change(cfg::OnOffPapierConf, v, true);
  cfg::ValidLogique.set(c.logique ? 1 : 0);
  cfg::NbVoiesLogiques.set(16);
  Config.set_u8(cfg::ZonesPapier.offset, uint8_t(c.zones));
  for (int z = 0; z < c.zones; ++z) {
    Config.set_u8(cfg::ZonesPapier.offset + 1 + size_t(z), uint8_t(z * 200 / c.zones));
    Config.set_u8(cfg::ZonesPapier.offset + 43 + size_t(z), uint8_t((z + 1) * 200 / c.zones));
  }
  for (int v = 0; v < 42; ++v) Config.set_u8(cfg::ZonesPapier.offset + 85 + size_t(v), uint8_t(1 + v % c.zones));
  cfg::TitreChart.set_text(0, "Page title");
  const std::string ps = imprimer();
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
  EXPECT_EQ(FinImpression, tFinImpression::sans_destination);
  const std::string txt = verifier(chemin());
  EXPECT_NE(txt.find("Page title"), std::string::npos) << txt;
  // Traces: one path per printed channel with a point per entry.
  size_t chemins = 0;
  for (size_t p = ps.find(" M\n"); p != std::string::npos; p = ps.find(" M\n", p + 1)) ++chemins;
  const size_t attendus = size_t(c.entrees > 0 ? c.voies + (c.logique ? 16 : 0) : 0);
  EXPECT_EQ(chemins, attendus);
  // Time labels: under every zone, or under the last one only when there
  // are more than three.
  size_t n2s = 0;
  for (size_t p = txt.find(" 2s"); p != std::string::npos; p = txt.find(" 2s", p + 1)) ++n2s;
  EXPECT_EQ(n2s, size_t(c.zones > 3 ? 1 : c.zones)) << txt;
}

INSTANTIATE_TEST_SUITE_P(Histories, PrintPages,
                         ::testing::Values(CasPage{"empty", 0, 1, false, 1}, CasPage{"quarter", 250, 4, false, 1},
                                           CasPage{"full", 1000, 8, false, 2}, CasPage{"all42", 1000, 42, false, 3},
                                           CasPage{"logic", 600, 2, true, 1}, CasPage{"fivezones", 1000, 10, true, 5}),
                         [](const auto& i) { return std::string(i.param.nom); });

// With P entries written the traces start at (1000 - P) x_factor: the right
// quarter for 250 entries.
TEST_F(PrintPage, QuarterHistoryFillsTheRightQuarter) {
  historique(250);
  page_postscript_en_memoire();
  const std::string& ps = ps_tampon;
  auto p = ps.find(" M\n");
  ASSERT_NE(p, std::string::npos);
  auto debut = ps.rfind('\n', p) + 1;
  double x = std::strtod(ps.c_str() + debut, nullptr);
  EXPECT_NEAR(x, 750 * x_factor, 0.002);
  EXPECT_NEAR(x_factor, LARGEUR_GRAPH / 999, 1e-6);
}

TEST_F(PrintPage, GraphY0FromTheZones) {
  struct Cas {
    int bas, haut;
    double y0;
  };
  const Cas cas[] = {{0, 200, 0.5}, {0, 150, 0.5}, {0, 198, 0.5 - (20 - 19.8) / 2}};
  for (const auto& c : cas) {
    Config.set_u8(cfg::ZonesPapier.offset, 1);
    Config.set_u8(cfg::ZonesPapier.offset + 1, uint8_t(c.bas));
    Config.set_u8(cfg::ZonesPapier.offset + 43, uint8_t(c.haut));
    page_postscript_en_memoire();
    EXPECT_NEAR(GRAPH_Y0, c.y0, 1e-5) << c.haut;
  }
}

// Long legends never squeeze the chart to nothing; the page stays inside.
TEST_F(PrintPage, LongLegendsKeepTheChartWide) {
  historique(1000);
  LegendesImpression = {std::string(200, 'L') + "(end", "Delta 1.000 s", "Curseur 2"};
  const std::string ps = imprimer();
  EXPECT_GE(LARGEUR_GRAPH, 14.0f);
  EXPECT_NEAR(LargeurLegende, 8.0, 1e-6);
  const std::string txt = verifier(chemin());
  EXPECT_NE(txt.find("LLLLLLLL"), std::string::npos);
  EXPECT_NE(txt.find("Delta 1.000 s"), std::string::npos);
  // The chart background stops before the legend column (black texts).
  auto p = ps.find(" rectfill");
  ASSERT_NE(p, std::string::npos);
  std::istringstream fond(ps.substr(ps.rfind('\n', p) + 1, p - ps.rfind('\n', p) - 1));
  fond.imbue(std::locale::classic());
  double x, y, w, h;
  ASSERT_TRUE(fond >> x >> y >> w >> h);
  EXPECT_LE(x + w, GRAPH_X0 + 26.4 - LargeurLegende + 1e-3);
}

// Hostile texts in the title, the setup name and the channel names.
TEST_F(PrintPage, HostileTextsStayTexts) {
  historique(500);
  struct Cas {
    std::string titre, setup, attendu_titre, attendu_setup;
  };
  const Cas cas[] = {
      {"A(B", "s)x", "A(B", "(s)x.cnf)"},
      {"close) show (x", "(", "close) show (x", "((.cnf)"},
      {"back\\slash", "a\\b", "back\\slash", "(a\\b.cnf)"},
      {"ends with\\", "x\\", "ends with\\", "(x\\.cnf)"},
      {"caf\xe9 d\xe9j\xe0", "\xe9t\xe9", "caf\xc3\xa9 d\xc3\xa9j\xc3\xa0", "(\xc3\xa9t\xc3\xa9.cnf)"},
      {std::string(61, 'x') + "(yz", "n", std::string(61, 'x') + "(", "(n.cnf)"},  // cut across "("
      {") pop pop showpage (", ") quit (", ") pop pop showpage (", "() quit (.cnf)"},
  };
  for (const auto& c : cas) {
    cfg::TitreChart.set_text(0, c.titre);
    cfb::EtatSetup.set(kEtatSetupCharge);
    cfb::NomSetupCourant.set_text(0, c.setup);
    Config.set_u8(cfg::ModeAnnotation, 1);
    cfg::NomVoie.set_text(0, c.titre);
    imprimer();
    const std::string txt = verifier(chemin());
    EXPECT_NE(txt.find(c.attendu_titre), std::string::npos) << c.titre << "\n" << txt;
    EXPECT_NE(txt.find(c.attendu_setup), std::string::npos) << c.setup << "\n" << txt;
    EXPECT_EQ(txt.find(std::string(61, 'x') + "(y"), std::string::npos);
  }
  cfb::EtatSetup.set(0);
}

TEST_F(PrintPage, InvertedSchemePrintsWhiteAsBlack) {
  set_colour_model(16, 0xF800, 0x07E0, 0x001F);
  cfg::CouleurVoie.set(0, 0xFFFF);
  int r, g, b;
  cfg::InverseCouleur.set(1);
  composantes_impression(0xFFFF, r, g, b);
  EXPECT_EQ(r + g + b, 0);
  cfg::InverseCouleur.set(0);
  composantes_impression(0xFFFF, r, g, b);
  EXPECT_EQ(r + g + b, 3 * 255);
}

// A page file that cannot be created: the error is shown, the print ends,
// the program carries on.
TEST_F(PrintPage, UncreatableFileEndsThePrintOnly) {
  historique(100);
  // A directory where the page file should be.
  make_parent_dirs(chemin());
  ASSERT_EQ(mkdir(chemin().c_str(), 0755), 0);
  ImpressionFtKVR();
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_EQ(FinImpression, tFinImpression::erreur_fichier);
  EXPECT_FALSE(TexteErreurImpression.empty());
  EXPECT_EQ(ps_file, nullptr);
}

// Cancelled after the page was started: the file is closed, not completed,
// not submitted.
TEST_F(PrintPage, CancelAfterStartClosesThePage) {
  historique(100);
  ImpressionFtKVR();
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 2);
  EXPECT_NE(ps_file, nullptr);
  ABORT_PRINTER();
  EXPECT_EQ(ps_file, nullptr);
  EXPECT_EQ(ImprimePrinter, 4);
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_EQ(FinImpression, tFinImpression::annulee);
  EXPECT_EQ(lire(chemin()).find("showpage grestore"), std::string::npos);
}

// The "lpr" branch runs a fixed argument vector, never a shell line.
TEST_F(PrintPage, LprBranchRunsAFixedArgumentVector) {
  historique(10);
  OnLanceAutoMatiquement = 0;
  clear_command_log();
  // A private PATH whose "lpr" records its arguments.
  const std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0755);
  std::ofstream(bin + "/lpr") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >\"" << dir << "/lpr.args\"\n";
  chmod((bin + "/lpr").c_str(), 0755);
  const std::string path_avant = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path_avant).c_str(), 1);
  cfg::TitreChart.set_text(0, "x; rm -rf / $(reboot)");
  imprimer();
  setenv("PATH", path_avant.c_str(), 1);
  EXPECT_EQ(lire(dir + "/lpr.args"), "-T\nImpression_KVR\n" + chemin() + "\n");
  EXPECT_EQ(FinImpression, tFinImpression::soumise);
  OnLanceAutoMatiquement = 1;
}

}  // namespace

namespace {
// On the chart page the print key starts the print, the cancel key is then
// the only soft key, and the chart page's keys come back at the end.
TEST_F(PrintPage, ChartPageKeysDuringAPrint) {
  historique(50);
  DelaiAffMenuMs = 0;
  T_GRAPHIQUE();
  const DescMenu* imprimer = nullptr;
  for (int s = 0; s < kSlotsLigne; ++s) {
    if (const DescMenu* d = item_ligne(s); d && d->handler == ImpressionFtKVR) imprimer = d;
  }
  ASSERT_NE(imprimer, nullptr);
  imprimer->handler();
  EXPECT_EQ(ImprimePrinter, 1);
  PRINTER_MEMOIRE_AUXIL();
  int touches = 0;
  for (int s = 0; s < kSlotsLigne; ++s) {
    if (const DescMenu* d = item_ligne(s)) {
      ++touches;
      EXPECT_EQ(d->handler, ABORT_PRINTER);
    }
  }
  EXPECT_EQ(touches, 1);
  for (int pas = 0; pas < 10 && ImprimePrinter != 0; ++pas) PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  ASSERT_NE(item_ligne(0), nullptr);
  EXPECT_NE(item_ligne(0)->handler, ABORT_PRINTER);
  ImprimanteExterne = 0;
  T_GRAPHIQUE();
  for (int s = 0; s < kSlotsLigne; ++s) {
    if (const DescMenu* d = item_ligne(s)) {
      EXPECT_NE(d->handler, ImpressionFtKVR);
    }
  }
  TypeIHM.store(0);
}
}  // namespace

namespace {
// A page that cannot be written out (disk full) is neither submitted nor
// reported as printed.
TEST_F(PrintPage, FullDiskEndsThePrintWithTheFileError) {
  historique(1000);
  make_parent_dirs(chemin());
  ASSERT_EQ(symlink("/dev/full", chemin().c_str()), 0);
  ImpressionFtKVR();
  for (int pas = 0; pas < 10 && ImprimePrinter != 0; ++pas) PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_EQ(FinImpression, tFinImpression::erreur_fichier);
  EXPECT_FALSE(TexteErreurImpression.empty());
  EXPECT_EQ(jobid, 0);
  EXPECT_EQ(ps_file, nullptr);
}
}  // namespace
