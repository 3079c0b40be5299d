// Go/no-go template: the file reader and writer, building the envelope from
// a block's columns, and the end-of-block verdict.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/scroll.h"
#include "platform/root.h"
#include "trigger/gabarit.h"

namespace fs = std::filesystem;

namespace {

// Display code = raw sample for every input (memory coefficients).
void conversion_identite() {
  for (int c = 0; c < kNbEntrees; ++c) {
    DecalCANMem[c] = 0.0f;
    CoefGainMem[c] = 1.0f;
  }
  for (int c = 0; c < kNbVoies; ++c) {
    MinVoieMem[c] = 0.0f;
    MaxVoieMem[c] = 65536.0f;
  }
}

class Gabarit : public ::testing::Test {
 protected:
  void SetUp() override {
    ancien_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("gonogo_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    fs::current_path(dir_);
    ancienne_racine_ = root_dir();
    set_root_dir((dir_ / "root").string());
    // Clearing the template here is what leaves every low limit at kGabaritInactif when a test
    // starts; the geometry that follows (band of 1, columns 1 % to 99 %) is the baseline the
    // widening tests then override.
    RAZ_GABARIT();
    GabDX = 1;
    GabDY = 1;
    GabDebut = 1;
    GabFin = 99;
    conversion_identite();
    // Entree_Maximum is saved here and put back in TearDown, because tests such as the
    // function-channel one lower it and it outlives the fixture.
    entrees_ = Entree_Maximum.load();
    Entree_Maximum.store(36);
    std::memset(TabCyclique, 0, sizeof TabCyclique);
  }
  void TearDown() override {
    // The working directory is moved back before the temporary tree is removed, so the process is
    // not left inside a deleted directory; the final clear keeps the next test from seeing this
    // one's limits.
    Entree_Maximum.store(entrees_);
    set_root_dir(ancienne_racine_);
    fs::current_path(ancien_);
    fs::remove_all(dir_);
    RAZ_GABARIT();
  }
  static void ecrire(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  }
  // TabCyclique interleaves kMotsCyc words per column, so word c of column i sits at i * kMotsCyc
  // + c; for example channel 3 of column 500 is index 500 * kMotsCyc + 3.
  static void remplir(int c, int L, uint16_t v) {
    for (int i = 0; i < L; ++i) TabCyclique[i * kMotsCyc + c] = v;
  }
  fs::path ancien_, dir_;
  std::string ancienne_racine_;
  uint16_t entrees_ = 36;
};

// texte is one file line, haut_avant the high limit preset before reading it, and bas and haut the
// limits expected afterwards.
struct CasLigne {
  const char* texte;
  uint16_t haut_avant;
  uint16_t bas, haut;
};

TEST_F(Gabarit, FileLinesLoadAsLimits) {
  const CasLigne cas[] = {
      {"0;40000", 7, 65535, 40000},     // a low limit of 0 makes the column inactive
      {"70000;12", 7, 65535, 12},       // above 65535 saturates
      {"100;200", 7, 100, 200},
      {"1200", 777, 1200, 777},         // no ';': the high limit stays
      {"5;0", 7, 5, 65535},             // below 1 becomes 65535
      {"-3;99999999999999", 7, 65535, 65535},
      {"abc;def", 7, 65535, 65535},
      {"\n", 9, 65535, 9},
      {"300;400\r", 7, 300, 400},
  };
  for (const auto& c : cas) {
    // The preset high limit shows whether a line without a usable high field leaves the old value
    // in place; each line still counts as one read.
    TabGabarit[0][1] = c.haut_avant;
    EXPECT_EQ(lire_texte_gabarit(c.texte, std::strlen(c.texte)), 1) << c.texte;
    EXPECT_EQ(TabGabarit[0][0], c.bas) << c.texte;
    EXPECT_EQ(TabGabarit[0][1], c.haut) << c.texte;
  }
}

TEST_F(Gabarit, LinesBeyondTheTableAreIgnored) {
  std::string s;
  // Line i + 1 holds i + 1 and i + 2, so of the 1200 lines only the first 1000 are counted, and
  // entry 999 receives "1000;1001".
  for (int i = 0; i < 1200; ++i) s += std::to_string(i + 1) + ";" + std::to_string(i + 2) + "\n";
  EXPECT_EQ(lire_texte_gabarit(s.data(), s.size()), 1000);
  EXPECT_EQ(TabGabarit[999][0], 1000);
  EXPECT_EQ(TabGabarit[999][1], 1001);
}

TEST_F(Gabarit, MissingFileLeavesTheTable) {
  TabGabarit[5][0] = 10;
  TabGabarit[5][1] = 20;
  // With no GONOGO.csv in either place the open fails, the table keeps its values and
  // GabaritCharge stays 0.
  EXPECT_FALSE(OUVRIR_GABARIT());
  EXPECT_EQ(TabGabarit[5][0], 10);
  EXPECT_EQ(TabGabarit[5][1], 20);
  EXPECT_EQ(GabaritCharge, 0);
}

TEST_F(Gabarit, NothingLoadedMeansNoActiveColumn) {
  for (const auto& e : TabGabarit) EXPECT_EQ(e[0], kGabaritInactif);
  // Channel 0 is pinned at the top over all 1000 columns, yet with every low limit inactive no
  // column is tested.
  remplir(0, 1000, 65535);
  tOnOff t{};
  onoff_put(t, 0, true);
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
}

TEST_F(Gabarit, WrittenFileHasOneLinePerColumnAndReadsBack) {
  // Column i gets i;3i+1, so the last line is "999;2998" and the save must leave no GONOGO.csv.tmp
  // behind.
  for (int i = 0; i < kNbColGabarit; ++i) {
    TabGabarit[i][0] = uint16_t(i);
    TabGabarit[i][1] = uint16_t(i * 3 + 1);
  }
  ASSERT_TRUE(SAUVER_FICHIER_GABARIT());
  EXPECT_FALSE(fs::exists(dir_ / "GONOGO.csv.tmp"));
  std::ifstream f(dir_ / "GONOGO.csv");
  std::string ligne;
  int n = 0;
  while (std::getline(f, ligne)) {
    EXPECT_EQ(ligne, std::to_string(n) + ";" + std::to_string(n * 3 + 1));
    ++n;
  }
  EXPECT_EQ(n, 1000);
  RAZ_GABARIT();
  ASSERT_TRUE(OUVRIR_GABARIT());
  // Reading back goes through the same line rules, so the saved low limit of 0 becomes inactive.
  EXPECT_EQ(TabGabarit[0][0], 65535);  // 0 reads back as inactive
  EXPECT_EQ(TabGabarit[999][0], 999);
  EXPECT_EQ(TabGabarit[999][1], 2998);
  EXPECT_EQ(GabaritCharge, 1);
}

TEST_F(Gabarit, ImportFromTheSharedDiskReplacesTheFile) {
  ecrire(dir_ / "GONOGO.csv", "1;2\n");
  ecrire(dir_ / "root/var/ftp/HD/GONOGO.csv", "100;200\n");
  // The file on the shared disk wins over the program directory's file: it is read, the import is
  // removed, and its bytes replace the local file exactly.
  ASSERT_TRUE(OUVRIR_GABARIT());
  EXPECT_EQ(template_file_error(), 0);
  EXPECT_EQ(TabGabarit[0][0], 100);
  EXPECT_EQ(TabGabarit[0][1], 200);
  EXPECT_FALSE(fs::exists(dir_ / "root/var/ftp/HD/GONOGO.csv"));
  std::ifstream f(dir_ / "GONOGO.csv");
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "100;200\n");
}

// Whatever stands in place of the import or of the program directory's file
// that is not a regular file of the root (a link, a pipe, a folder, a file
// reached through a folder link) is left where it is, its target is never
// copied, and the reason is kept; a missing file is no error.
TEST_F(Gabarit, OnlyRegularFilesOfTheRootAreTaken) {
  // kImport puts the odd entry at HD/GONOGO.csv, kProgramme at the program directory's GONOGO.csv,
  // and kDossierImport replaces the HD folder itself; lu holds whenever the program directory's
  // "1;2" file is left in place.
  enum Lieu { kImport, kProgramme, kDossierImport };
  struct Cas {
    const char* nom;
    Lieu lieu;
    const char* quoi;  // "link", "fifo", "folder", "missing"
    int erreur;
    bool lu;           // the program directory's own "1;2" file is read
  } const cas[] = {
      {"import link", kImport, "link", ELOOP, true},
      {"import fifo", kImport, "fifo", EINVAL, true},
      {"import folder", kImport, "folder", EISDIR, true},
      {"import through a folder link", kDossierImport, "link", EXDEV, true},
      {"program link", kProgramme, "link", ELOOP, false},
      {"program fifo", kProgramme, "fifo", EINVAL, false},
      {"program folder", kProgramme, "folder", EISDIR, false},
      {"nothing at all", kProgramme, "missing", 0, false},
  };
  // This directory lies outside the root; its "777;888" file must neither be read into the table
  // nor changed.
  const fs::path dehors = fs::temp_directory_path() / ("gonogo_outside_" + std::to_string(::getpid()));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Each case rebuilds both trees from nothing, so no entry from an earlier case stays.
    fs::remove_all(dir_);
    fs::remove_all(dehors);
    fs::create_directories(dir_ / "root/var/ftp");
    fs::current_path(dir_);
    // A private file outside the root, readable by its owner only.
    ecrire(dehors / "GONOGO.csv", "777;888\n");
    fs::permissions(dehors / "GONOGO.csv", fs::perms::owner_read | fs::perms::owner_write);
    // Without HD, the directory link created below can take its place.
    if (c.lieu != kDossierImport) fs::create_directories(dir_ / "root/var/ftp/HD");
    if (c.lieu != kProgramme) ecrire(dir_ / "GONOGO.csv", "1;2\n");
    const fs::path cible = c.lieu == kImport ? dir_ / "root/var/ftp/HD/GONOGO.csv"
                           : c.lieu == kProgramme ? dir_ / "GONOGO.csv"
                                                  : dir_ / "root/var/ftp/HD";
    const std::string quoi = c.quoi;
    if (quoi == "link") {
      if (c.lieu == kDossierImport)
        fs::create_directory_symlink(dehors, cible);
      else
        fs::create_symlink(dehors / "GONOGO.csv", cible);
    } else if (quoi == "fifo") {
      // A FIFO with no writer: opening it plainly for reading would block, so the test would hang
      // if it were opened that way.
      ASSERT_EQ(mkfifo(cible.c_str(), 0600), 0);
    } else if (quoi == "folder") {
      fs::create_directories(cible);
    }
    RAZ_GABARIT();
    EXPECT_EQ(OUVRIR_GABARIT(), c.lu);
    EXPECT_EQ(template_file_error(), c.erreur);
    EXPECT_EQ(GabaritCharge, c.lu ? 1 : 0);
    // When the local file is read, entry 0 takes the low limit 1 from "1;2"; otherwise it stays
    // inactive.
    EXPECT_EQ(TabGabarit[0][0], c.lu ? 1 : kGabaritInactif);
    // What stood there is still there, and nothing from outside came in.
    if (quoi != "missing") {
      // symlink_status looks at the entry itself, so a link counts as still there without
      // following it.
      EXPECT_TRUE(fs::exists(fs::symlink_status(cible)));
    }
    if (c.lieu != kProgramme) {
      std::ifstream f(dir_ / "GONOGO.csv");
      std::stringstream ss;
      ss << f.rdbuf();
      EXPECT_EQ(ss.str(), "1;2\n");
    }
    std::ifstream f(dehors / "GONOGO.csv");
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "777;888\n");
  }
  fs::remove_all(dehors);
}

TEST_F(Gabarit, ImportNameWithShellCharactersIsOnlyAFile) {
  // The directories involved are never given to a shell.
  ecrire(dir_ / "root/var/ftp/HD/GONOGO.csv", "$(touch pwned);`x`\n");
  OUVRIR_GABARIT();
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  // The line parses as two invalid numbers, so entry 0 stays inactive.
  EXPECT_EQ(TabGabarit[0][0], 65535);
}

TEST_F(Gabarit, HorizontalWideningIsTenLeftNineRight) {
  GabDX = 1;
  GabDY = 1;
  GabDebut = 0;
  GabFin = 100;
  remplir(3, 1000, 0);
  // A single spike of 30000 at column 500 of channel 3, with zeros everywhere else.
  TabCyclique[500 * kMotsCyc + 3] = 30000;
  calcul_gabarit(3, 1000);
  // Column 500's high limit reaches 490..509.
  EXPECT_EQ(TabGabarit[489][1], 655);
  EXPECT_EQ(TabGabarit[490][1], 30655);
  EXPECT_EQ(TabGabarit[509][1], 30655);
  EXPECT_EQ(TabGabarit[510][1], 655);
  EXPECT_EQ(TabGabarit[500][0], 0);
}

TEST_F(Gabarit, VerticalBandNeverReachesTheTop) {
  GabDY = 50;
  GabDebut = 0;
  GabFin = 100;
  remplir(0, 1000, 60000);
  // The band is 50 * 655 = 32750: the low limit is 60000 - 32750 = 27250, and the high limit,
  // which would pass 65535, is held at or below 65534.
  calcul_gabarit(0, 1000);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LE(TabGabarit[i][1], 65534);
    EXPECT_EQ(TabGabarit[i][0], 60000 - 50 * 655);
  }
  // A value pinned at the top fails.
  remplir(0, 1000, 65535);
  tOnOff t{};
  onoff_put(t, 0, true);
  EXPECT_TRUE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
}

TEST_F(Gabarit, StartAndEndPercentagesLimitTheActiveColumns) {
  // With 1000 columns, 10 % to 90 % leaves columns 100 through 900 active, and 99 and 901
  // inactive.
  GabDebut = 10;
  GabFin = 90;
  remplir(0, 1000, 1000);
  calcul_gabarit(0, 1000);
  EXPECT_EQ(TabGabarit[99][0], kGabaritInactif);
  EXPECT_NE(TabGabarit[100][0], kGabaritInactif);
  EXPECT_NE(TabGabarit[900][0], kGabaritInactif);
  EXPECT_EQ(TabGabarit[901][0], kGabaritInactif);
}

TEST_F(Gabarit, GeometryIsBroughtIntoRange) {
  struct {
    uint8_t dx, dy, deb, fin;
    uint8_t edx, edy, edeb, efin;
  } cas[] = {{255, 60, 100, 150, 1, 50, 99, 100}, {0, 1, 1, 99, 0, 1, 1, 99}, {201, 201, 201, 201, 1, 1, 1, 1}};
  for (const auto& c : cas) {
    GabDX = c.dx, GabDY = c.dy, GabDebut = c.deb, GabFin = c.fin;
    COHER_GEOMETRIE_GABARIT();
    EXPECT_EQ(GabDX, c.edx);
    EXPECT_EQ(GabDY, c.edy);
    EXPECT_EQ(GabDebut, c.edeb);
    EXPECT_EQ(GabFin, c.efin);
  }
}

TEST_F(Gabarit, FirstAndLastColumnsAreNeverTested) {
  for (auto& e : TabGabarit) e[0] = 100, e[1] = 200;
  remplir(0, 1000, 150);
  tOnOff t{};
  onoff_put(t, 0, true);
  // Columns 0 and 999 are far outside 100..200 but are skipped; column 1 at 5000 is then flagged.
  TabCyclique[0 * kMotsCyc] = 5000;
  TabCyclique[999 * kMotsCyc] = 5000;
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
  TabCyclique[1 * kMotsCyc] = 5000;
  EXPECT_TRUE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
}

TEST_F(Gabarit, AndPassesWhenOneChannelStaysOrFails) {
  for (auto& e : TabGabarit) e[0] = 100, e[1] = 200;
  remplir(0, 1000, 150);
  remplir(1, 1000, 150);
  // Only channel 1 leaves, at column 400, so AND mode (last argument true) gives false and OR mode
  // gives true; once channel 0 also leaves at column 10, AND gives true.
  TabCyclique[400 * kMotsCyc + 1] = 9000;
  tOnOff t{};
  onoff_put(t, 0, true);
  onoff_put(t, 1, true);
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, true));
  EXPECT_TRUE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
  TabCyclique[10 * kMotsCyc + 0] = 9;
  EXPECT_TRUE(tester_colonnes_gabarit(TabCyclique, 1000, t, true));
}

TEST_F(Gabarit, FunctionChannelsAndEmptySetsNeverFail) {
  for (auto& e : TabGabarit) e[0] = 100, e[1] = 200;
  // Every word of every column is at 9000, outside 100..200, so any tested channel would fail.
  for (int c = 0; c < kMotsCyc; ++c) remplir(c, 1000, 9000);
  tOnOff t{};
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
  onoff_put(t, 37, true);
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
  // Inputs not present are not tested either.
  Entree_Maximum.store(4);
  onoff_put(t, 10, true);
  EXPECT_FALSE(tester_colonnes_gabarit(TabCyclique, 1000, t, false));
}

TEST_F(Gabarit, ChannelWarning) {
  struct {
    std::vector<int> gab, ecran;
    int attendu;
  } cas[] = {{{}, {0}, 2}, {{38}, {0}, 2}, {{0, 1}, {0, 1, 2}, 0}, {{0, 1}, {0}, 1}, {{0, 38}, {0, 38}, 1}};
  for (const auto& c : cas) {
    tOnOff g{}, e{};
    for (int v : c.gab) onoff_put(g, v, true);
    for (int v : c.ecran) onoff_put(e, v, true);
    cfg::OnOffGabarit.set(g);
    cfg::OnOffEcran.set(e);
    EXPECT_EQ(TEST_VOIE_GABARIT(), c.attendu);
  }
}

TEST_F(Gabarit, EndOfBlockVerdictOverTemplateAndScreenSets) {
  // Channel 0 sits outside the limits and channel 1 inside; VraiLongueurCyc is saved and set to
  // the 1000 columns filled here.
  for (auto& e : TabGabarit) e[0] = 100, e[1] = 200;
  remplir(0, 1000, 9000);
  remplir(1, 1000, 150);
  tOnOff g{}, ecran{};
  onoff_put(g, 0, true);
  onoff_put(g, 1, true);
  onoff_put(ecran, 1, true);
  cfg::OnOffGabarit.set(g);
  cfg::OnOffEcran.set(ecran);
  cfg::GabaritEt.set(0);
  const uint32_t l = VraiLongueurCyc;
  VraiLongueurCyc = 1000;
  // Channel 0 leaves but is not recorded: not tested.
  EXPECT_FALSE(verdict_gabarit());
  EXPECT_EQ(TriggerGabarit.load(), 0);
  EXPECT_EQ(TestGabarit.load(), 2);
  onoff_put(ecran, 0, true);
  cfg::OnOffEcran.set(ecran);
  // With channel 0 now on screen it is tested and fails in OR mode, raising TriggerGabarit; in AND
  // mode below, channel 1 stays inside, so the block passes.
  EXPECT_TRUE(verdict_gabarit());
  EXPECT_EQ(TriggerGabarit.load(), 1);
  cfg::GabaritEt.set(1);
  EXPECT_FALSE(verdict_gabarit());
  // Not armed (go/no-go off, or an external clock): the block is kept.
  for (uint8_t a : {0, 1}) {
    GabaritATester.store(a);
    EXPECT_TRUE(TESTER_FIN_GABARIT());
  }
  // These globals are not reset by the fixture, so they are cleared here before the next test.
  GabaritATester.store(0);
  TestGabarit.store(0);
  TriggerGabarit.store(0);
  VraiLongueurCyc = l;
}

TEST_F(Gabarit, FiveMsWorkFollowsTheTrigger) {
  TriggerGabarit.store(1);
  TestGabarit.store(0);
  // A raised TriggerGabarit is cleared by the 5 ms work, and a TestGabarit of 1 is moved on to 2.
  TEST_GABARIT();
  EXPECT_EQ(TriggerGabarit.load(), 0);
  TestGabarit.store(1);
  TEST_GABARIT();
  EXPECT_EQ(TestGabarit.load(), 2);
  TestGabarit.store(0);
}

}  // namespace
