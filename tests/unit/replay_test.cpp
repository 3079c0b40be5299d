// Replay of record files: the paged reader behind LEC_MEM (pages, reads and
// seeks, nothing past the data), leaving replay, the summary and its Abort,
// the setup toggle, a failed open, the places of notes and titles on the
// chart and on paper, and the record chooser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/coherenc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/recup.h"
#include "support/harness.h"
#include "support/replay_records.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

namespace fs = std::filesystem;
using namespace xx57test;

namespace {

// Tests replay of record files using a fixture that gives each test a stepped clock, an
// initialised screen and colours, no menu delay, no help mode, interface language 1 and a
// temporary root holding the internal drive folder /var/ftp/HD and the key folder /cle. Records
// are written by ecrire_record_test and either opened directly as pages, after which LEC_MEM reads
// their data words, or loaded through the chooser and summary page (T_FICHIER_REC, then
// RECUP_MEM_EXTERNE, then APPEL_VALID or APPEL_ABORT). The replay table is reset before and after
// each test, so a record left open by one test never shows in the next. Assertions read the shared
// replay globals: ModeRecuperationFichierREC, the current block, the read counters and the
// chooser's selection.
class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own stepped clock, which TearDown detaches again by passing nullptr.
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    cfb::LangueIHM.set(1);
    // Every path the code builds is relative to this root, so the drive and key folders created
    // below stand for the real mount points.
    root_ = make_temp_dir("xx57-replay");
    set_root_dir(root_);
    fs::create_directories(root_ + "/var/ftp/HD");
    fs::create_directories(root_ + "/cle");
    RESET_TAB_RECUP_REC();
  }
  void TearDown() override {
    // Replay is reset before the tree is removed, so no open record handle still points into the
    // deleted folder.
    RESET_TAB_RECUP_REC();
    RESET_MENU_TOTAL();
    restore_root_dir();
    remove_tree(root_);
    set_clock(nullptr);
  }
  // Writes a record on the internal drive and switches reads to it.
  uint64_t ouvrir(const std::string& nom, const RecordTest& r, rec::InfoRecord* info_out = nullptr) {
    // Records always go on the internal drive; tests that need the key folder write there directly
    // instead.
    const std::string chemin = root_ + "/var/ftp/HD/" + nom;
    const uint64_t entete = ecrire_record_test(chemin, r);
    EXPECT_GT(entete, 0u);
    rec::InfoRecord info;
    EXPECT_EQ(rec::lire_record(chemin, true, false, &info), 0);
    // The last argument converts the data bytes into 16-bit words: a record with 20000 two-word
    // frames has 80000 data bytes, which gives 40000 words.
    EXPECT_TRUE(ouvrir_pages_record(chemin, info.longueur_entete, (info.fin_donnees - info.longueur_entete) / 2));
    if (info_out) *info_out = info;
    return entete;
  }
  SteppedClock clock_;
  std::string root_;
};

}  // namespace

TEST_F(Replay, FortyThousandWordsOfTwoWordFramesAreTwentyThousandFramesAndPageOneStartsAfterTheHeader) {
  RecordTest r;
  // Two words per frame, so 20000 frames give 40000 words, more than two pages of 16384 words.
  r.trames = 20000;  // channels 1 and 3: 40000 data words
  rec::InfoRecord info;
  const uint64_t entete = ouvrir("a.rec", r, &info);
  EXPECT_EQ(info.trames, 20000u);
  EXPECT_EQ((info.fin_donnees - info.longueur_entete) / 2, 40000u);
  EXPECT_EQ(PtrFicRECUP.load(), 40000);
  EXPECT_EQ(LongEnteteRecup, entete);
  // Word 16384 is frame 8192, slot 0: page 1, read from header + 32768.
  EXPECT_EQ(LEC_MEM(16384), mot_connu(8192, 0));
  EXPECT_EQ(VraiPageFichier, 1);
  // The position after the read is page 1's start (header plus 32768 bytes) plus the 32768 bytes
  // of the page just read.
  EXPECT_EQ(PositionDansleFichier, int64_t(entete) + 32768 + 32768);
  // The first access makes exactly one seek and one read; the next word of the same page must add
  // neither.
  EXPECT_EQ(compteurs_recup().deplacements, 1u);
  EXPECT_EQ(compteurs_recup().lectures, 1u);
  EXPECT_EQ(LEC_MEM(16385), mot_connu(8192, 1));
  EXPECT_EQ(compteurs_recup().lectures, 1u);  // same page: no read
}

TEST_F(Replay, SequentialReadingReadsEachPageOnceWithoutSeekingBack) {
  RecordTest r;
  r.voies = 0b111;  // 3 words per frame
  // The count works out as 40000 frames × 3 words = 120000 words.
  r.trames = 40000;  // 120000 words: 8 pages, the last one partial
  // The note gives the file a trailer after the data, so reading to the last word must still stop
  // at the data.
  r.notes = {note_test(10, "x", 0x1234)};
  ouvrir("seq.rec", r);
  const int64_t mots = PtrFicRECUP.load();
  ASSERT_EQ(mots, 120000);
  for (int64_t w = 0; w < mots; ++w)
    ASSERT_EQ(LEC_MEM(w), mot_connu(uint64_t(w / 3), int(w % 3))) << "word " << w;
  const auto c = compteurs_recup();
  // Ceiling division gives the page count: (120000 + 16383) / 16384 = 8 reads, one per page.
  EXPECT_EQ(c.lectures, uint64_t((mots + kMotsPage - 1) / kMotsPage));
  EXPECT_EQ(c.deplacements, 1u);  // to the first page only
}

TEST_F(Replay, NothingIsReturnedAtOrPastTheDataWords) {
  // The trailer (three notes) follows the data in the last page's bytes.
  struct Cas {
    uint64_t trames, en_plus;
  } cas[] = {{100, 0}, {8192, 0}, {8191, 1}, {20000, 1}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.trames);
    RecordTest r;
    r.trames = c.trames;
    r.mots_en_plus = c.en_plus;
    r.notes = {note_test(2, "n1", 0xFFFF), note_test(4, "n2", 0xFFFF), note_test(6, "n3", 0xFFFF)};
    ouvrir("t" + std::to_string(c.trames) + ".rec", r);
    const int64_t mots = PtrFicRECUP.load();
    // The word count includes the extra words: 20000 frames plus one gives 40001.
    EXPECT_EQ(mots, int64_t(c.trames * 2 + c.en_plus));
    // A page of an older, larger read stays in the buffer: it must not show.
    EXPECT_EQ(LEC_MEM(mots - 1), c.en_plus ? mot_connu(c.trames, 0) : mot_connu(c.trames - 1, 1));
    // Words at or past the end of the data, a negative index and a huge index all read as zero,
    // never as trailer or stale buffer bytes.
    for (int64_t k = 0; k < 200; ++k) EXPECT_EQ(LEC_MEM(mots + k), 0) << k;
    EXPECT_EQ(LEC_MEM(-1), 0);
    EXPECT_EQ(LEC_MEM(int64_t(1) << 40), 0);
  }
}

TEST_F(Replay, LeavingReplayReadsTheAcquisitionMemoryAgain) {
  card_open_emulation();
  // One 32-bit write to the emulated acquisition memory; the checks below show its low half read
  // back as word 0 and its high half as word 1.
  TabMemoireRAM.wr32(0, 0x2222ABCDu);
  RecordTest r;
  ouvrir("m.rec", r);
  EXPECT_EQ(LEC_MEM(1), mot_connu(0, 1));
  // Resetting the replay table leaves replay mode and closes the file handle, so LEC_MEM reads the
  // card memory again.
  RESET_TAB_RECUP_REC();
  EXPECT_EQ(ModeRecuperationFichierREC.load(), 0);
  EXPECT_EQ(HandleFicRECUP, -1);
  EXPECT_EQ(LEC_MEM(0), 0xABCD);
  EXPECT_EQ(LEC_MEM(1), 0x2222);
  EXPECT_EQ(RECUP_VAL_FIC(1), 0);
}

TEST_F(Replay, SummaryOfARecord) {
  RecordTest r;
  // Bits 0, 2 and 35 select channels 1, 3 and 36, as the second summary line shows; the eight
  // logic channels are listed as L1-L8.
  r.voies = (uint64_t(1) << 0) | (uint64_t(1) << 2) | (uint64_t(1) << 35);
  r.logique = true;
  r.nb_logiques = 8;
  r.trames = 5000;
  r.sceller = true;
  const std::string chemin = root_ + "/var/ftp/HD/s.rec";
  ASSERT_GT(ecrire_record_test(chemin, r), 0u);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, false, false, &info), 0);
  const auto l = lignes_recapitulatif(info, "s.rec");
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "Saved channels:");
  EXPECT_EQ(l[1], "1 3 36 L1-L8");
  EXPECT_EQ(l[2], "5000 words/channel");
  EXPECT_EQ(l[3], "File: s.rec");
  EXPECT_EQ(l[4], "File: secure");
  r.sceller = false;
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/u.rec", r), 0u);
  ASSERT_EQ(rec::lire_record(root_ + "/var/ftp/HD/u.rec", false, false, &info), 0);
  // Without the seal the summary has one line fewer, with no "secure" line.
  EXPECT_EQ(lignes_recapitulatif(info, "u.rec").size(), 4u);
}

TEST_F(Replay, AbortAfterTheSummaryChangesNothing) {
  RecordTest r;
  r.trames = 300;
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/abort.rec", r), 0u);
  RecordTest autre;
  autre.voies = 0b11;
  // A different record, with two words per frame, is on view, so the check at the end can show
  // that Abort did not load the summarised one.
  ouvrir("vue.rec", autre);  // the record on view
  // Snapshots of the configuration, the base configuration and the current block, compared byte by
  // byte after Abort.
  std::vector<uint8_t> config(Config.raw, Config.raw + sizeof Config.raw);
  std::vector<uint8_t> base(ConfBase.raw, ConfBase.raw + sizeof ConfBase.raw);
  std::vector<uint8_t> bloc;
  for (size_t i = 0; i < kTailleBloc; ++i) bloc.push_back(BlocCourant.u8(i));
  T_FICHIER_REC();
  CheminFichierRecup = "/var/ftp/HD/abort.rec";
  RECUP_MEM_EXTERNE();
  EXPECT_EQ(StatusFloppyRecup, 0);
  EXPECT_EQ(MenuValidOn, 1);
  EXPECT_EQ(item_ligne(0), &Men_Abort);
  EXPECT_EQ(item_ligne(1), &Men_Valid);
  ASSERT_NE(item_ligne(2), nullptr);
  APPEL_ABORT();
  EXPECT_EQ(MenuValidOn, 0);
  EXPECT_EQ(std::vector<uint8_t>(Config.raw, Config.raw + sizeof Config.raw), config);
  EXPECT_EQ(std::vector<uint8_t>(ConfBase.raw, ConfBase.raw + sizeof ConfBase.raw), base);
  for (size_t i = 0; i < kTailleBloc; ++i) ASSERT_EQ(BlocCourant.u8(i), bloc[i]) << i;
  // Mode 2 stays set because the earlier record is still being replayed.
  EXPECT_EQ(ModeRecuperationFichierREC.load(), 2);
  // With two words per frame, word 3 is frame 1, slot 1 of the record on view.
  EXPECT_EQ(LEC_MEM(3), mot_connu(1, 1));  // still the record on view
}

TEST_F(Replay, SetupToggleFlipsThePersistentFlag) {
  cfb::SetupDansRecord.set(0);
  SavRecupSetupRec = 0;
  // Each call flips both the persistent flag and its working copy, so two calls return to the
  // start.
  RECUP_SETUPFILE();
  EXPECT_EQ(cfb::SetupDansRecord.get(), 1);
  EXPECT_EQ(SavRecupSetupRec, 1);
  RECUP_SETUPFILE();
  EXPECT_EQ(cfb::SetupDansRecord.get(), 0);
  EXPECT_EQ(SavRecupSetupRec, 0);
  // The summary's key starts from the persistent flag.
  RecordTest r;
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/t.rec", r), 0u);
  cfb::SetupDansRecord.set(1);
  T_FICHIER_REC();
  CheminFichierRecup = "/var/ftp/HD/t.rec";
  RECUP_MEM_EXTERNE();
  // Opening the summary copies the persistent flag into the working copy.
  EXPECT_EQ(SavRecupSetupRec, 1);
  const DescMenu* avant = item_ligne(2);
  RECUP_SETUPFILE();
  EXPECT_NE(item_ligne(2), avant);  // "Load" / "Setup"
  APPEL_ABORT();
}

TEST_F(Replay, AFailedOpenLeavesTheBlockOnView) {
  RecordTest r;
  ouvrir("vue.rec", r);
  // A marker length that no case below produces, so any overwrite of the block on view shows.
  BlocCourant.put<uint64_t>(bloc::Longueur, 4242);
  struct Cas {
    const char* nom;
    std::string contenu;
    int status;
  } cas[] = {
      {"", "", 0},  // the sealed record, below
      {"vide.rec", "", 1},
      {"court.rec", std::string(30, 'x'), 1},
      {"marque.rec", std::string(60, '\x07'), 10},
  };
  // A sealed record with one data byte changed fails its checksum.
  RecordTest scelle;
  scelle.sceller = true;
  const uint64_t h = ecrire_record_test(root_ + "/var/ftp/HD/scelle.rec", scelle);
  ASSERT_GT(h, 0u);
  std::string octets = read_file(root_ + "/var/ftp/HD/scelle.rec");
  // Flipping one bit in the fourth data byte, just past the header, leaves the file's size and
  // layout intact, so only the checksum check can catch it.
  octets[h + 3] = char(octets[h + 3] ^ 0x10);
  // The first case is filled in here because its bytes come from the record written just above.
  cas[0] = {"scelle.rec", octets, 8};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    write_file(root_ + "/var/ftp/HD/" + c.nom, c.contenu);
    CheminFichierRecup = std::string("/var/ftp/HD/") + c.nom;
    // Each failing file returns its own status, while the block on view, replay mode and the words
    // read stay those of the record opened first.
    EXPECT_EQ(AFFICHE_RECORD(CheminFichierRecup.c_str()), c.status);
    EXPECT_EQ(TabMessage, TAB_MESSAGE_LECTURE(c.status));
    EXPECT_EQ(BlocCourant.get<uint64_t>(bloc::Longueur), 4242u);
    EXPECT_EQ(ModeRecuperationFichierREC.load(), 2);
    EXPECT_EQ(LEC_MEM(2), mot_connu(1, 0));
    RECUP_MEM_EXTERNE();
    // The summary page keeps the same status and offers no Valid item.
    EXPECT_EQ(StatusFloppyRecup, c.status);
    EXPECT_EQ(MenuValidOn, 0);
  }
  // A file that does not exist gives the same status as an empty one.
  EXPECT_EQ(AFFICHE_RECORD("/var/ftp/HD/absent.rec"), 1);
  EXPECT_EQ(LEC_MEM(2), mot_connu(1, 0));
}

TEST_F(Replay, PlacesOfNotesAndTitles) {
  struct Cas {
    const char* quoi;
    rec::Annotation a;
    int64_t premier, trames;
    uint32_t n;
    int texte, chart;
    double f;
  } cas[] = {
      {"title centred", note_test(2000, "T", 0, 0, 2), 0, 100, 2, 200, 1000, 0.4},
      {"title at 1000 centred", note_test(1000, "T", 0, 0, 2), 0, 100, 2, 0, 800, 0.5},
      {"title at a quarter", note_test(250, "T", 0, 0, 2), 0, 100, 2, 200, 1000, 0.25},
      {"title at 0 not drawn", note_test(0, "T", 0, 0, 2), 0, 100, 2, 200, 1000, -1},
      {"note in the middle", note_test(200, "n", 0), 0, 200, 2, 0, 1000, 0.5},
      {"note after the window start", note_test(200, "n", 0), 100, 200, 2, 0, 1000, 0.25},
      {"note before the window", note_test(50, "n", 0), 100, 200, 2, 0, 1000, -1},
      {"note at the window start", note_test(100, "n", 0), 100, 200, 2, 0, 1000, -1},
      {"note past the window", note_test(600, "n", 0), 0, 200, 3, 0, 1000, -1},
      {"no frames", note_test(600, "n", 0), 0, 0, 3, 0, 1000, -1},
  };
  for (const auto& c : cas)
    EXPECT_DOUBLE_EQ(place_annotation(c.a, c.premier, c.trames, c.n, c.texte, c.chart), c.f) << c.quoi;
}

TEST_F(Replay, NotesOnPaperComeOnTheirDotLines) {
  const rec::Annotation notes[] = {note_test(100, "first", 0), note_test(2000, "title", 0, 0, 2),
                                   note_test(400, "a long note text that is longer than thirty-one", 0),
                                   note_test(401, "same line", 0), note_test(5000, "past", 0)};
  // The memory annotation table is filled directly, so the paper pass reads exactly these five
  // notes.
  CptAnnotMem = 0;
  for (const auto& a : notes) TabAnnotMem[CptAnnotMem++] = a;
  // 2 words per frame, 1000 frames charted, paper length 2000: line = frame.
  init_annot_papier(0, 1000, 2, 2000);
  std::vector<std::pair<int64_t, std::string>> vus;
  // One call per paper line; only the calls that mark a note as due are kept, with their line and
  // text.
  for (int l = 0; l < 1000; ++l) {
    APPEL_FT_ANNOT_FICHIER();
    if (AnnotFichierFtDue) vus.emplace_back(LigneFtAnnot, TexteAnnotFichierFt);
  }
  ASSERT_EQ(vus.size(), 3u);  // not the title, not the note past the chart
  EXPECT_EQ(vus[0], (std::pair<int64_t, std::string>{50, "first"}));
  // The text is cut to its first 31 characters.
  EXPECT_EQ(vus[1], (std::pair<int64_t, std::string>{200, "a long note text that is longer"}));
  EXPECT_EQ(vus[2].first, 201);  // the second note of that line comes next
  // The table is emptied so these notes do not reach later tests.
  CptAnnotMem = 0;
}

TEST_F(Replay, ChooserListsRecordsOnlyAndRefusesEscapingNames) {
  RecordTest r;
  for (const char* n : {"b.rec", "a.REC", "c.rec"}) ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/" + n, r), 0u);
  write_file(root_ + "/var/ftp/HD/notes.txt", "x");
  write_file(root_ + "/var/ftp/HD/x..y.rec", "x");
  fs::create_directories(root_ + "/var/ftp/HD/dir.rec");
  ASSERT_GT(ecrire_record_test(root_ + "/cle/usb.rec", r), 0u);
  // Records are listed sorted and whatever the case of their extension; the text file, the name
  // with ".." and the folder named like a record are left out.
  EXPECT_EQ(lister_records(0), (std::vector<std::string>{"a.REC", "b.rec", "c.rec"}));
  EXPECT_EQ(lister_records(1), (std::vector<std::string>{"usb.rec"}));
  EXPECT_EQ(chemin_record(0, "b.rec"), "/var/ftp/HD/b.rec");
  EXPECT_EQ(chemin_record(1, "usb.rec"), "/cle/usb.rec");
  // Names that climb out of the folder, contain a slash, are absolute or are empty give no path.
  for (const char* n : {"../x.rec", "..", "a/b.rec", "/etc/passwd", ""}) EXPECT_EQ(chemin_record(0, n), "") << n;
  // The page: arrows move the selection within the list (the folder
  // "dir.rec/" first, then the three records).
  DisqueChoix = 0;
  DossierChoix.clear();
  IndexFichierChoix = 0;
  T_FICHIER_REC();
  EXPECT_EQ(Contexte_Touche, 4);
  // The list has four entries (the folder and three records), so four moves down from 0 stop at
  // the last index, 3.
  for (int i = 0; i < 4; ++i) DEFILE_FICHIERS(1);
  EXPECT_EQ(IndexFichierChoix, 3);
  DEFILE_FICHIERS(-1);
  EXPECT_EQ(IndexFichierChoix, 2);
}

// The chooser walks the drive's folders (where the program saves) and never
// leaves the drive: links and names with ".." are neither listed nor entered.
TEST_F(Replay, ChooserWalksTheFoldersOfTheDriveOnly) {
  RecordTest r;
  fs::create_directories(root_ + "/var/ftp/HD/FolderREC/old");
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/FolderREC/walk1.rec", r), 0u);
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/top.rec", r), 0u);
  fs::create_directories(root_ + "/outside");
  ASSERT_GT(ecrire_record_test(root_ + "/outside/secret.rec", r), 0u);
  fs::create_directory_symlink(root_ + "/outside", root_ + "/var/ftp/HD/link");
  // The link to a folder outside the drive is not listed; folders carry a trailing slash and come
  // before records.
  EXPECT_EQ(lister_dossier(0, ""), (std::vector<std::string>{"FolderREC/", "top.rec"}));
  // Inside a folder, ".." comes first, then subfolders, then records.
  EXPECT_EQ(lister_dossier(0, "FolderREC"), (std::vector<std::string>{"..", "old/", "walk1.rec"}));
  EXPECT_EQ(lister_dossier(0, "FolderREC/old"), (std::vector<std::string>{".."}));
  EXPECT_EQ(chemin_dans_dossier(0, "FolderREC", "walk1.rec"), "/var/ftp/HD/FolderREC/walk1.rec");
  EXPECT_EQ(chemin_dans_dossier(1, "", "usb.rec"), "/cle/usb.rec");
  struct Refus {
    const char* dossier;
    const char* nom;
  } refus[] = {{"link", ""},          {"link", "secret.rec"}, {"..", ""},           {"FolderREC/..", ""},
               {"FolderREC/../..", ""}, {"/etc", ""},           {"FolderREC", "../top.rec"}, {"absent", ""}};
  for (const Refus& k : refus) {
    SCOPED_TRACE(std::string(k.dossier) + " " + k.nom);
    EXPECT_EQ(chemin_dans_dossier(0, k.dossier, k.nom), "");
    // Cases with no file name also check that the folder itself cannot be listed.
    if (!*k.nom) {
      EXPECT_TRUE(lister_dossier(0, k.dossier).empty());
    }
  }
  // By keys: "Open" on a folder enters it, on ".." goes back up with the
  // folder just left selected.
  DisqueChoix = 0;
  DossierChoix.clear();
  IndexFichierChoix = 0;
  T_FICHIER_REC();
  TOUCHE_MENU(0);
  EXPECT_EQ(DossierChoix, "FolderREC");
  EXPECT_EQ(IndexFichierChoix, 0);
  DEFILE_FICHIERS(1);
  // Two moves down pass ".." and "old/" to reach index 2.
  DEFILE_FICHIERS(1);
  EXPECT_EQ(IndexFichierChoix, 2);  // walk1.rec
  DEFILE_FICHIERS(-1);
  DEFILE_FICHIERS(-1);
  // Two moves back up select ".." at index 0, and Open returns to the root.
  TOUCHE_MENU(0);  // ".."
  EXPECT_EQ(DossierChoix, "");
  EXPECT_EQ(IndexFichierChoix, 0);  // on "FolderREC/"
  // A folder that went away: the chooser opens at the drive's root.
  DossierChoix = "gone";
  T_FICHIER_REC();
  EXPECT_EQ(DossierChoix, "");
}

TEST_F(Replay, LoadingARecordMakesItTheBlockOnView) {
  struct Cas {
    uint64_t voies;
    bool logique;
    uint64_t trames;
    uint32_t n;
  } cas[] = {{0b101, false, 20000, 2}, {0b1, true, 7000, 2}, {0b111, false, 10, 3}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.trames);
    RecordTest r;
    r.voies = c.voies;
    r.logique = c.logique;
    r.nb_logiques = c.logique ? 4 : 0;
    r.trames = c.trames;
    // Notes at n × 2, n × 4 and n × 6 words fall on frames 2, 4 and 6 whatever the frame width.
    r.notes = {note_test(c.n * 2, "a", 1), note_test(c.n * 4, "b", 1), note_test(c.n * 6, "c", 1)};
    ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/l.rec", r), 0u);
    SavRecupSetupRec = 0;
    EXPECT_EQ(AFFICHE_RECORD("/var/ftp/HD/l.rec"), 0);
    EXPECT_EQ(ModeRecuperationFichierREC.load(), 2);
    EXPECT_EQ(Nb_Voie_Enreg.load(), c.n);
    EXPECT_EQ(Longueur_Acquisition.load(), c.trames);
    // Both the block on view and the recovered block hold the data length in words: 20000 frames ×
    // 2 = 40000.
    EXPECT_EQ(BlocCourant.get<uint64_t>(bloc::Longueur), c.trames * c.n);
    EXPECT_EQ(BlocFichierRecuperer.get<uint64_t>(bloc::Longueur), c.trames * c.n);
    EXPECT_EQ(Valid_Bloc.load(), 1);
    EXPECT_EQ(CptAnnotMem, 3);
    EXPECT_EQ(NomFichierRecupREC, "l.rec");
    // Word n × 5 + 1 is frame 5, slot 1.
    EXPECT_EQ(LEC_MEM(int64_t(c.n) * 5 + 1), mot_connu(5, 1));
    EXPECT_EQ(LEC_MEM(int64_t(c.trames * c.n)), 0);
    // The file is removed and replay reset so the next case loads a fresh file.
    std::filesystem::remove(root_ + "/var/ftp/HD/l.rec");
    RESET_TAB_RECUP_REC();
  }
}

TEST_F(Replay, SetupToggleOnRestoresTheRecordsChannels) {
  const uint16_t entrees = Entree_Maximum.load();
  // The old limit is saved here and put back at the end of the test, so later tests see it
  // unchanged.
  Entree_Maximum.store(36);  // three boards: every input of the record exists
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    // Known values on channel 1 show whether loading the record replaced the setup.
    cfg::NomVoie.set_text(0, "Before");
    cfg::UniteVoie.set_text(0, "V");
    cfg::CalibreFloat.set(0, 10.0f);
    cfg::TypeVoie.set(0, 0);
    const tOnOff avant = cfg::OnOffEcran.get();
    RecordTest r;
    r.voies = 0b101;
    ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/s" + std::to_string(on) + ".rec", r), 0u);
    cfb::SetupDansRecord.set(uint8_t(on));
    T_FICHIER_REC();
    CheminFichierRecup = "/var/ftp/HD/s" + std::to_string(on) + ".rec";
    RECUP_MEM_EXTERNE();
    ASSERT_EQ(MenuValidOn, 1);
    APPEL_VALID();
    EXPECT_EQ(ModeRecuperationFichierREC.load(), 2);
    if (on) {
      EXPECT_EQ(cfg::NomVoie.text(0).substr(0, 6), "Rec 1 ");
      EXPECT_EQ(cfg::NomVoie.text(2).substr(0, 6), "Rec 3 ");
      EXPECT_EQ(cfg::UniteVoie.text(0).substr(0, 4), "mbar");
      EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(0), 20.0f);
      EXPECT_FLOAT_EQ(cfg::DecalFloat.get(0), 1.5f);
      EXPECT_EQ(cfg::PosZeroVoie.get(0), 10);
      EXPECT_EQ(cfg::TypeVoie.get(0), 3);
      EXPECT_EQ(cfg::TypeThermo.get(0), 2);
      const tOnOff s = cfg::OnOffEcran.get();
      // Only the record's channels 1 and 3 stay on screen; every other word of the set is zero.
      EXPECT_EQ(s.Mot[0], 0b101);
      EXPECT_EQ(s.Mot[1] | s.Mot[2] | s.Mot[3], 0);
    } else {
      EXPECT_EQ(cfg::NomVoie.text(0), "Before");
      EXPECT_EQ(cfg::TypeVoie.get(0), 0);
      // The view shows the record's inputs (its screen set follows the block
      // on view); the function channels of the setup stay as they were.
      const tOnOff apres = cfg::OnOffEcran.get();
      EXPECT_EQ(apres.Mot[0], 0b101);
      EXPECT_EQ(apres.Mot[1], 0);
      EXPECT_EQ(apres.Mot[2] & 0xF, 0);
      // Bits above the low four of word 2 are compared with the copy taken before loading.
      EXPECT_EQ(apres.Mot[2] >> 4, avant.Mot[2] >> 4);
    }
    RESET_TAB_RECUP_REC();
  }
  Entree_Maximum.store(entrees);
}
