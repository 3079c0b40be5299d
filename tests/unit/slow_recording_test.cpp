// Slow recording beside a memory acquisition: its own channel set and
// period, its header, the trigger note in its trailer, the seal, names and
// refusals, driven tick by tick through the 5 ms hook and the writer.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "config/voie_env.h"
#include "harness.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/fichlent.h"
#include "records/gesfile.h"
#include "records/record_format.h"
#include "timebase_fixture.h"
#include "ui/afftxtc.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary root with /var/ftp/HD, memory mode and a slow recording of
// channels 1 and 4 every 2 ticks. ticks() plays the part of the 5 ms hook, so frame counts and
// word values follow directly from the tick number.
class SlowRecording : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    // UTC makes any local-time conversion in this process independent of the host's zone, which
    // keeps date-based names repeatable.
    setenv("TZ", "UTC", 1);
    tzset();
    ::umask(022);
    charger_messages();
    root_ = xx57test::make_temp_dir("slow");
    set_root_dir(root_);
    fs::create_directories(root_ + "/var/ftp/HD");
    cfg::NomFichierPlus.set_text(0, "Slow_Record_");
    cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(0);
    cfg::PeriodeMemoire.set(7);
    cfg::ModeAnalyseReseau.set(0);
    cfg::ValidFichierPlus.set(1);
    cfg::PeriodeFichierPlus.set(12);  // 10 ms: 2 ticks
    cfg::TypeFichierTexte.set(0);
    cfg::TitreDansFichier.set(0);
    cfg::ValidLogique.set(1);
    cfg::NbVoiesLogiques.set(4);
    for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
    cfb::LangueIHM.set(1);
    jeu({1, 4});
    NomParDate.store(0);
    gesfile_test::espace_libre(-2);
    // The channel calibration as an acquisition start captures it.
    SAUVE_ENTETE();
    // State 0 together with the writer call below leaves no slow file carried over from an earlier
    // test into this one.
    set_etat_acquisition(0);
    WRITE_FICHIER_LENT();  // forget any previous acquisition
  }
  void TearDown() override {
    set_etat_acquisition(0);
    // Closing here as well as in the tests means a test that stops at a failed ASSERT still
    // releases its file before the root is removed.
    FERMER_FICHIER_LENT();
    gesfile_test::espace_libre(-2);
    // The root is restored before the temporary tree is deleted, so nothing goes on resolving
    // paths into a directory that is being removed.
    restore_root_dir();
    fs::remove_all(root_);
    SamplePathTest::TearDown();
  }
  static void jeu(std::initializer_list<unsigned> cs) {
    tOnOff set{};
    for (unsigned c : cs) AJOUT_ONOFF(set, c);
    cfg::OnOffFichierPlus.set(set);
  }
  // n ticks of 5 ms; input c reads t * 10 + c at tick t.
  void ticks(int n) {
    // t_ carries over between calls, so inputs keep rising across the phases of one test. A test
    // that needs frame values from zero sets t_ back first.
    for (int i = 0; i < n; ++i, ++t_) {
      // For example, at tick 3 channel 4 reads 34, so a stored word tells which tick and channel
      // produced it.
      for (int c = 0; c < 36; ++c) set_lec_entree(c, uint16_t(t_ * 10 + uint32_t(c)));
      // All inputs for the tick are set before the hook runs, so each frame sees a single tick's
      // readings.
      SAUVER_FICHIER_LENT();
    }
  }
  // CheminFichierLent is relative to the root, as the later path check shows, so it is joined to
  // the root before the file is read.
  std::string chemin() const { return root_path(CheminFichierLent); }
  std::string root_;
  uint32_t t_ = 0;
};

TEST_F(SlowRecording, PeriodAndChannelSetAreHonoured) {
  struct Cas {
    uint8_t periode;
    std::vector<unsigned> voies;
    int ticks;
    uint64_t trames;  // frames after `ticks` ticks, the first on the first tick
    uint32_t pas;     // ticks between frames
  };
  // Period code 12 means 2 ticks per frame, so 10 ticks store frames at ticks 0, 2, 4, 6 and 8,
  // which is 5. Code 13 at 4 ticks stores ticks 0, 4 and 8 out of 12. Code 15 at 20 ticks stores
  // 0, 20 and 40 out of 41.
  const Cas cas[] = {
      {12, {1, 4}, 10, 5, 2},         // 10 ms
      {13, {0}, 12, 3, 4},            // 20 ms
      {15, {35, 2, 7}, 41, 3, 20},    // 100 ms, channels in increasing order
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(int(k.periode));
    cfg::PeriodeFichierPlus.set(k.periode);
    tOnOff set{};
    for (unsigned c : k.voies) AJOUT_ONOFF(set, c);
    cfg::OnOffFichierPlus.set(set);
    // Resetting t_ makes word i of frame f equal f times pas times 10 plus the channel. For
    // example, frame 2 of the first case, channel 4, reads 2*2*10+4 = 44.
    t_ = 0;
    OUVRIR_FICHIER_LENT();
    ASSERT_EQ(FichierLentEnCours.load(), 1);
    ticks(k.ticks);
    WRITE_FICHIER_LENT();
    FERMER_FICHIER_LENT();
    EXPECT_EQ(FichierLentEnCours.load(), 0);
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin(), true, false, &info), rec::kOk);
    ASSERT_EQ(info.mots_par_trame, k.voies.size());
    ASSERT_EQ(info.trames, k.trames);
    // Words are stored by increasing channel whatever order the set was built in, so expected
    // values are matched against the sorted list.
    std::vector<unsigned> tri = k.voies;
    std::sort(tri.begin(), tri.end());
    rec::SourceFichier src(chemin());
    std::vector<uint16_t> m(info.mots_par_trame);
    for (uint64_t f = 0; f < info.trames; ++f) {
      ASSERT_TRUE(rec::lire_trame(src, info, f, m.data()));
      for (size_t i = 0; i < tri.size(); ++i)
        EXPECT_EQ(m[i], uint16_t(f * k.pas * 10 + tri[i])) << "frame " << f << " word " << i;
    }
  }
}

// At 200 ms a frame is 40 ticks, so 100 ticks give frames at 0, 40 and 80, which is three. The
// logic channels enabled in SetUp stay out of the slow header, and the channel mask has only bits
// 1 and 4 set. The 0644 mode follows from the umask 022 in SetUp.
TEST_F(SlowRecording, HeaderHasTheSlowPeriodAndNoLogic) {
  cfg::PeriodeFichierPlus.set(16);  // 200 ms
  OUVRIR_FICHIER_LENT();
  ticks(100);
  FERMER_FICHIER_LENT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin(), true, false, &info), rec::kOk);
  EXPECT_EQ(info.entete.logique, 0);
  EXPECT_EQ(info.entete.nb_logiques, 0);
  EXPECT_EQ(info.entete.periode_us, 200000u);
  EXPECT_EQ(info.entete.voies, (uint64_t(1) << 1) | (uint64_t(1) << 4));
  EXPECT_EQ(info.trames, 3u);
  EXPECT_FALSE(info.scelle);
  struct stat st {};
  ASSERT_EQ(::stat(chemin().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Here the file follows the acquisition state rather than direct open and close calls. State 1
// opens it under the first name, 3 adds the trigger note once, 5 keeps it open and 0 closes it
// with status 0.
TEST_F(SlowRecording, FollowsAMemoryAcquisitionAndNotesItsTrigger) {
  cfg::TitreDansFichier.set(1);
  cfg::TitreChart.set_text(0, "Bench run");
  cfg::TypeFichierTexte.set(2);  // sealed
  set_etat_acquisition(1);
  WRITE_FICHIER_LENT();
  ASSERT_EQ(FichierLentEnCours.load(), 1);
  EXPECT_EQ(std::string(NomFichierLent), "Slow_Record_0001");
  EXPECT_EQ(CheminFichierLent, "/var/ftp/HD/Slow_Record_0001.rec");
  ticks(6);  // 3 frames
  set_etat_acquisition(2);
  WRITE_FICHIER_LENT();
  ticks(4);  // 2 frames
  set_etat_acquisition(3);
  WRITE_FICHIER_LENT();
  WRITE_FICHIER_LENT();  // noted once
  EXPECT_EQ(fichlent_test::nombre_notes(), 1u);
  // Two more frames after the trigger make 3 + 2 + 2 = 7 in all.
  ticks(4);
  set_etat_acquisition(5);
  WRITE_FICHIER_LENT();
  EXPECT_EQ(FichierLentEnCours.load(), 1);
  set_etat_acquisition(0);
  WRITE_FICHIER_LENT();
  EXPECT_EQ(FichierLentEnCours.load(), 0);
  EXPECT_EQ(StatusFichierLent.load(), 0);

  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(root_ + "/var/ftp/HD/Slow_Record_0001.rec", true, false, &info), rec::kOk);
  EXPECT_TRUE(info.scelle);
  EXPECT_EQ(info.trames, 7u);
  ASSERT_EQ(info.annotations.size(), 2u);
  // The trigger note comes first with genre 1. The title from TitreChart follows as genre 2, since
  // TitreDansFichier is set.
  EXPECT_EQ(info.annotations[0].genre, 1u);
  EXPECT_EQ(info.annotations[0].texte, std::string(POS_MESS(M_Trigger)) + " Slow_Record_0001");
  EXPECT_EQ(info.annotations[0].position, 10u);  // 5 frames of 2 words before the trigger
  EXPECT_EQ(info.annotations[1].genre, 2u);
  EXPECT_EQ(info.annotations[1].texte, "Bench run");

  // The next acquisition takes the next name; the first file stays.
  set_etat_acquisition(1);
  WRITE_FICHIER_LENT();
  EXPECT_EQ(std::string(NomFichierLent), "Slow_Record_0002");
  set_etat_acquisition(0);
  WRITE_FICHIER_LENT();
  EXPECT_TRUE(fs::exists(root_ + "/var/ftp/HD/Slow_Record_0001.rec"));
  EXPECT_TRUE(fs::exists(root_ + "/var/ftp/HD/Slow_Record_0002.rec"));
}

// Each lambda breaks one condition of a baseline where FICHIER_LENT_POSSIBLE holds. The loop
// rebuilds that baseline first, because the previous case left its own setting changed.
TEST_F(SlowRecording, NotOfferedOutsideItsConditions) {
  struct Cas {
    const char* quoi;
    void (*regler)();
  };
  const Cas cas[] = {
      {"direct mode", [] { cfg::ModeMemoire.set(0); }},
      {"fast memory period", [] { cfg::PeriodeMemoire.set(14); }},
      {"power analysis", [] { cfg::ModeAnalyseReseau.set(1); }},
      {"switched off", [] { cfg::ValidFichierPlus.set(0); }},
      {"empty channel set", [] { cfg::OnOffFichierPlus.set(tOnOff{}); }},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.quoi);
    cfg::ModeMemoire.set(1);
    cfg::PeriodeMemoire.set(7);
    cfg::ModeAnalyseReseau.set(0);
    cfg::ValidFichierPlus.set(1);
    jeu({1, 4});
    ASSERT_TRUE(FICHIER_LENT_POSSIBLE());
    k.regler();
    EXPECT_FALSE(FICHIER_LENT_POSSIBLE());
    // Even with an acquisition running, a refused slow record opens nothing and leaves the folder
    // empty.
    set_etat_acquisition(1);
    WRITE_FICHIER_LENT();
    EXPECT_EQ(FichierLentEnCours.load(), 0);
    set_etat_acquisition(0);
    WRITE_FICHIER_LENT();
    EXPECT_TRUE(fs::is_empty(root_ + "/var/ftp/HD"));
  }
  cfg::ModeAnalyseReseau.set(0);
}

// With Slow_Record_0007 already present the next name is 0008, and the existing file keeps its 4
// bytes. A full disk and a missing folder then each refuse the open with their own status.
TEST_F(SlowRecording, ExistingFilesAreKeptAndFailuresReported) {
  {
    FILE* f = std::fopen((root_ + "/var/ftp/HD/Slow_Record_0007.rec").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
  }
  OUVRIR_FICHIER_LENT();
  EXPECT_EQ(std::string(NomFichierLent), "Slow_Record_0008");
  FERMER_FICHIER_LENT();
  EXPECT_EQ(fs::file_size(root_ + "/var/ftp/HD/Slow_Record_0007.rec"), 4u);

  // espace_libre(0) reports no free space. The value -2 used by SetUp and TearDown is put back
  // before the next step.
  gesfile_test::espace_libre(0);
  OUVRIR_FICHIER_LENT();
  EXPECT_EQ(FichierLentEnCours.load(), 0);
  EXPECT_EQ(StatusFichierLent.load(), kFicDisquePlein);
  gesfile_test::espace_libre(-2);

  fs::remove_all(root_ + "/var/ftp/HD");
  OUVRIR_FICHIER_LENT();
  EXPECT_EQ(FichierLentEnCours.load(), 0);
  EXPECT_EQ(StatusFichierLent.load(), kFicNomFaux);
}

// The date-based name is 16 characters, with 'l' at index 14 and a sequence digit last. A second
// open keeps the first 15 characters and moves the digit from 1 to 2.
TEST_F(SlowRecording, NamesByDateTakeTheSlowLetter) {
  NomParDate.store(1);
  OUVRIR_FICHIER_LENT();
  FERMER_FICHIER_LENT();
  const std::string premier = NomFichierLent;
  OUVRIR_FICHIER_LENT();
  FERMER_FICHIER_LENT();
  NomParDate.store(0);
  ASSERT_EQ(premier.size(), 16u);
  EXPECT_EQ(premier.substr(14), "l1");
  EXPECT_EQ(std::string(NomFichierLent), premier.substr(0, 15) + "2");
  EXPECT_EQ(CheminFichierLent, "/var/ftp/HD/" + premier.substr(0, 15) + "2.rec");
}

// At 2 ticks per frame, 20002 ticks produce 10001 frames with no write in between, one more than
// the ring holds, so the count stays at 10000. The next write closes the file with kFicErreur and
// leaves those 10000 frames readable.
TEST_F(SlowRecording, AWriterAWholeRingBehindLosesFramesAndSaysSo) {
  cfg::PeriodeFichierPlus.set(12);
  OUVRIR_FICHIER_LENT();
  ticks(2 * 10001);  // one frame more than the ring holds
  EXPECT_EQ(fichlent_test::trames(), 10000u);
  WRITE_FICHIER_LENT();
  EXPECT_EQ(FichierLentEnCours.load(), 0);
  EXPECT_EQ(StatusFichierLent.load(), kFicErreur);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin(), true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 10000u);
}

// The status line: the slow record's name and frames while it runs, the
// reason when it cannot open or fails.
TEST_F(SlowRecording, TheStatusLineShowsNameAndFramesOrTheReason) {
  ASSERT_EQ(AcquFichierEnCours.load(), 0);
  StatusFloppy.store(0);
  LigneStatFichier[0].clear();
  LigneStatFichier[1] = "stale";
  cfg::PeriodeFichierPlus.set(12);
  OUVRIR_FICHIER_LENT();
  ASSERT_EQ(FichierLentEnCours.load(), 1);
  EXPECT_EQ(LigneStatFichier[0], "Slow_Record_0001 (0s)");
  EXPECT_EQ(LigneStatFichier[1], "");
  ticks(6);
  WRITE_FICHIER_LENT();
  // The bracketed figure follows frames, not time: 6 ticks at 2 per frame give 3 frames and (3s),
  // though only 30 ms have passed.
  EXPECT_EQ(LigneStatFichier[0], "Slow_Record_0001 (3s)");
  FERMER_FICHIER_LENT();

  struct Cas {
    int64_t libre;
    bool sans_dossier;
    uint8_t status;
  } cas[] = {{0, false, kFicDisquePlein}, {-2, true, kFicNomFaux}};
  for (const auto& c : cas) {
    SCOPED_TRACE(int(c.status));
    gesfile_test::espace_libre(c.libre);
    if (c.sans_dossier) fs::remove_all(root_ + "/var/ftp/HD");
    OUVRIR_FICHIER_LENT();
    EXPECT_EQ(FichierLentEnCours.load(), 0);
    EXPECT_EQ(StatusFichierLent.load(), c.status);
    EXPECT_EQ(LigneStatFichier[0], TEXTE_STATUS_FICHIER(c.status));
    EXPECT_FALSE(LigneStatFichier[0].empty());
  }
}

}  // namespace
