// Recording at the card's rates: the sampling tick copies the card memory
// into the recording ring, across the card memory's wrap, and a card memory
// overrun is reported as a disk error with the file cut at the last
// consistent frame. The test plays the card: it writes frames into the
// acquisition memory and moves the card's write pointer.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/carte_enreg.h"
#include "acquisition/t_acquis.h"
#include "core/depart.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/root.h"
#include "records/gesfile.h"
#include "records/gesfile_xil.h"
#include "records/record_format.h"
#include "remote_support.h"
#include "timebase_fixture.h"
#include "ui/afftxtc.h"

namespace fs = std::filesystem;

namespace {

class RecordingCard : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    ::umask(022);
    charger_messages();
    root_ = xx57test::make_temp_dir("reccard");
    set_root_dir(root_);
    fs::create_directories(root_ + "/var/ftp/HD");
    cfg::NomFichierEnreg.set_text(0, "File_Record_");
    Config.set_u8(cfg::NomFichierEnreg.at(0) + 13, 12);
    cfg::PeriodeMemoire.set(5);  // 50 us: the card samples
    cfg::EchantExterne.set(0);
    for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
    cfg::SansLimiteFichier.set(1);
    cfg::VitessePapier.set(12);
    cfb::LangueIHM.set(1);
    cfg::ModeMemoire.set(0);
    cfg::ModeFichier.set(0);
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    AJOUT_ONOFF(set, 1);
    cfg::OnOffEcran.set(set);
    cfg::ValidLogique.set(1);
    cfg::NbVoiesLogiques.set(4);
    NomParDate.store(0);
    Emulation.store(0);
    gesfile_test::taille_anneau(0);
    gesfile_test::espace_libre(-2);
  }
  void TearDown() override {
    if (AcquFichierEnCours.load()) FERMETURE_FICHIER_DIRECT();
    gesfile_test::taille_anneau(0);
    restore_root_dir();
    fs::remove_all(root_);
    remote_reset_all();
    SamplePathTest::TearDown();
  }
  // The card writes frame k: inputs 0 and 1 hold 3k and 3k + 1, the logic
  // word k.
  void carte(int n) {
    const int64_t debut = int64_t(ComAcq.word(1));
    for (int i = 0; i < n; ++i, ++k_) {
      const uint16_t v[3] = {uint16_t(k_ * 3), uint16_t(k_ * 3 + 1), uint16_t(k_)};
      for (uint16_t x : v) {
        const size_t off = size_t((debut + ptr_) / 2) * 4;
        uint32_t w = TabMemoireRAM.rd32(off);
        w = (ptr_ & 1) ? (w & 0xFFFFu) | (uint32_t(x) << 16) : (w & 0xFFFF0000u) | x;
        TabMemoireRAM.wr32(off, w);
        if (++ptr_ >= total_) ptr_ = 0;
      }
      ComAcq.set_word(35, uint32_t(debut + ptr_));
    }
  }
  // n frames from the card, a tick every `tick` frames, the writer every
  // `ecrit` frames (0: stalled).
  void trames(int n, int tick, int ecrit) {
    for (int i = 0; i < n; ++i) {
      carte(1);
      if ((i + 1) % tick == 0) ACQUIS_FIC();
      if (ecrit > 0 && (i + 1) % ecrit == 0) SAUVER_FICHIER_DIRECT();
    }
  }
  void ouvrir() {
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    ASSERT_EQ(EnregFichierRapide.load(), 1);
    total_ = Adr_Fin_Acquisition.load() - Adr_Debut_Acquisition.load();
    chemin_ = root_path(NomFichierCourantAvecDrive);
  }
  // The record holds the card's frames `premiere`, `premiere` + 1, ...
  static void verifier_rampe(const std::string& chemin, uint64_t attendu, uint64_t premiere = 0) {
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    ASSERT_EQ(info.mots_par_trame, 3u);
    ASSERT_EQ(info.trames, attendu);
    rec::SourceFichier src(chemin);
    uint16_t m[3];
    for (uint64_t f = 0; f < info.trames; ++f) {
      const uint64_t k = premiere + f;
      ASSERT_TRUE(rec::lire_trame(src, info, f, m));
      ASSERT_EQ(m[0], uint16_t(k * 3)) << "frame " << f;
      ASSERT_EQ(m[1], uint16_t(k * 3 + 1)) << "frame " << f;
      ASSERT_EQ(m[2], uint16_t(k)) << "frame " << f;
    }
  }
  // The acquisition commands the card: an area of `trames` frames from
  // sample `debut`, inputs 0 and 1 and the logic word.
  void commande_acquisition(int64_t debut, int64_t trames) {
    total_ = trames * 3;
    ptr_ = 0;
    ComAcq.fill(0);
    ComAcq.set_word(1, uint32_t(debut));
    ComAcq.set_word(5, uint32_t(total_ % 1024));
    ComAcq.set_word(6, uint32_t(total_ / 1024));
    ComAcq.set_word(7, 3);
    ComAcq.set_word(8, 16);
    ComAcq.set_word(35, uint32_t(debut));
    PUBLIE_ZONE_CARTE();
  }
  std::string root_, chemin_;
  int64_t total_ = 0, ptr_ = 0;
  uint32_t k_ = 0;
};

}  // namespace

TEST_F(RecordingCard, TheCardIsCommandedWithTheFrameLayout) {
  ouvrir();
  // 1.5 Mwords of card memory in whole frame pairs.
  EXPECT_EQ(Longueur_Acquisition.load(), 2u * (1500000 / 6));
  EXPECT_EQ(total_, int64_t(Longueur_Acquisition.load()) * 3);
  EXPECT_EQ(ComAcq.word(7), 3u);
  EXPECT_EQ(ComAcq.word(8), 16u);  // the logic word
  EXPECT_EQ(ComAcq.word(32) & 1, 1u);
  EXPECT_EQ(AcquisRapide.load(), 1);
  FERMETURE_FICHIER_DIRECT();
  // The card is stopped with the recording.
  EXPECT_EQ(ComAcq.word(32) & 1, 0u);
  EXPECT_EQ(EnregFichierRapide.load(), 0);
  EXPECT_EQ(AcquisRapide.load(), 0);
}

TEST_F(RecordingCard, EveryFrameAcrossTheCardMemoryWrap) {
  ouvrir();
  // More than the card memory holds, copied a few frames at a time.
  const int n = int(total_ / 3) + 100000;
  trames(n, 7, 20000);
  ACQUIS_FIC();
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(StatusFloppy.load(), 0);
  verifier_rampe(chemin_, uint64_t(n));
}

TEST_F(RecordingCard, CardMemoryOverrunIsADiskErrorCutAtTheLastFrame) {
  gesfile_test::taille_anneau(1000 * 3);
  ouvrir();
  trames(300, 1, 300);  // written
  // The writer stalls: the ring fills, then the card memory comes round to
  // what was not copied.
  trames(int(total_ / 3), 10, 0);
  EXPECT_EQ(DebordementMemXil.load(), 1);
  EXPECT_EQ(ErreurFloppy.load(), 1);
  SAUVER_FICHIER_DIRECT();
  EXPECT_EQ(StatusFloppy.load(), 3);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(LigneStatFichier[0], "Disk Error");
  EXPECT_EQ(ComAcq.word(32) & 1, 0u);
  verifier_rampe(chemin_, 1300);  // 300 written + a whole ring, continuous
}

// File mode and memory to disk: the acquisition commands the card (a bank
// of its own, round and round) and the recording copies that area. The file
// mode's trigger is the card's trigger frame (its trigger word), with the
// pre-trigger stretch before it; memory to disk keeps every frame.
TEST_F(RecordingCard, AcquisitionModesCopyTheAreaTheAcquisitionCommands) {
  struct Cas {
    const char* quoi;
    uint8_t fichier;
    uint64_t premiere, trames, position;
  } cas[] = {
      {"memory to disk", 0, 0, 8500, 0},
      {"file mode", 1, 2500 - 1000, 8500 - 1500, 1000},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.quoi);
    k_ = 0;
    cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(c.fichier);
    cfg::PreTrigFichier.set(1);
    ComAcq.set_word(32, 0);
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    ASSERT_EQ(EnregFichierRapide.load(), 1);
    EXPECT_EQ(ComAcq.word(32) & 1, 0u) << "the recording never commands the card here";
    set_etat_acquisition(1);  // the acquisition runs: its record stays open
    EXPECT_EQ(AcquisRapide.load(), 0);
    const std::string chemin = root_path(NomFichierCourantAvecDrive);
    // A bank of 4000 frames from sample 6000: the card wraps it twice.
    commande_acquisition(6000, 4000);
    trames(2500, 7, 100);
    if (c.fichier) {
      // The card triggers on its next frame; the acquisition delivers the
      // trigger (CALCUL_PointFlopLec) before the copy has reached it.
      ComAcq.set_word(34, uint32_t(ptr_ / 3));
      ComAcq.set_word(33, 2);
      set_etat_acquisition(3);
      CALCUL_PointFlopLec();
    }
    trames(6000, 7, 100);
    ACQUIS_FIC();
    FERMETURE_FICHIER_DIRECT();
    set_etat_acquisition(0);
    EXPECT_EQ(StatusFloppy.load(), 0);
    verifier_rampe(chemin, c.trames, c.premiere);
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    EXPECT_EQ(info.entete.position_trigger, c.position);
  }
}

// An area the copy would misread (starting inside a 32-bit word, running
// past the card memory) is never copied: the recording ends on a disk
// error.
TEST_F(RecordingCard, AnAreaTheCopyWouldMisreadEndsOnADiskError) {
  const int64_t memoire = int64_t(TabMemoireRAM.size() / 2);
  struct Cas {
    const char* quoi;
    int64_t debut, trames;
  } cas[] = {
      {"odd start", 6001, 4000},
      {"past the end of the card memory", memoire - 3000, 2000},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.quoi);
    k_ = 0;
    cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(0);
    ComAcq.set_word(32, 0);
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    set_etat_acquisition(1);
    const std::string chemin = root_path(NomFichierCourantAvecDrive);
    commande_acquisition(c.debut, c.trames);
    ACQUIS_FIC();
    EXPECT_EQ(DebordementMemXil.load(), 1);
    SAUVER_FICHIER_DIRECT();
    EXPECT_EQ(StatusFloppy.load(), 3);
    EXPECT_EQ(AcquFichierEnCours.load(), 0);
    EXPECT_EQ(NombreDisqueSauverTotal.load(), 0u) << "nothing copied from " << chemin;
    set_etat_acquisition(0);
  }
}
