// The recording ring between two threads: a producer stores frames as the
// sampling tick does while the writer runs as the background loop does,
// then stalls; no frame is lost and none is written twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/carte_enreg.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/machine.h"
#include "platform/root.h"
#include "records/gesfile.h"
#include "records/gesfile_xil.h"
#include "records/record_format.h"
#include "ui/afftxtc.h"

TEST(RecordingThreads, WriterStallLosesNoFrame) {
  namespace fs = std::filesystem;
  const std::string racine = xx57test::make_temp_dir("rec_threads");
  fs::create_directories(racine + "/var/ftp/HD");
  set_root_dir(racine);
  Config.fill(0);
  ConfBase.fill(0);
  charger_messages();
  cfg::NomFichierEnreg.set_text(0, "File_Record_");
  cfg::PeriodeMemoire.set(7);
  for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
  cfg::SansLimiteFichier.set(1);
  cfg::VitessePapier.set(12);
  tOnOff set{};
  for (unsigned c = 0; c < 36; ++c) AJOUT_ONOFF(set, c);
  cfg::OnOffEcran.set(set);
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(16);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  const std::string chemin = root_path(NomFichierCourantAvecDrive);
  // 60000 frames; the ring holds 32432 of them: the writer may pause for
  // 20000 frames (4 s at 200 us) without a loss.
  constexpr uint32_t kTrames = 60000;
  std::atomic<uint32_t> faites{0};
  std::atomic<uint32_t> permis{0};
  std::thread producteur([&] {
    for (uint32_t k = 0; k < kTrames; ++k) {
      while (k >= permis.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int c = 0; c < 36; ++c) TabAcquisition[c] = uint16_t(k * 3 + uint32_t(c));
      TabAcquisition[kLogicEntry] = uint16_t(k);
      SAUVE_DATA_FIC();
      faites.store(k + 1, std::memory_order_release);
    }
  });
  // The writer runs every 200 frames, except while frames 20000..40000 come.
  for (uint32_t lot = 200; lot <= kTrames; lot += 200) {
    permis.store(lot, std::memory_order_release);
    // The writer runs while the producer stores the lot, then once more.
    const bool cale = lot > 20000 && lot <= 40000;
    do {
      if (!cale) SAUVER_FICHIER_DIRECT();
      std::this_thread::yield();
    } while (faites.load(std::memory_order_acquire) < lot);
    if (!cale) SAUVER_FICHIER_DIRECT();
  }
  producteur.join();
  EXPECT_EQ(ErreurFloppy.load(), 0);
  FERMETURE_FICHIER_DIRECT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_EQ(info.trames, kTrames);
  rec::SourceFichier src(chemin);
  std::vector<uint16_t> m(info.mots_par_trame);
  for (uint64_t f = 0; f < info.trames; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, m.data()));
    ASSERT_EQ(m[0], uint16_t(f * 3));
    ASSERT_EQ(m.back(), uint16_t(f));
  }
  restore_root_dir();
  fs::remove_all(racine);
}

// The end of a recording at the card's rates: the writer has stalled, the
// ring is full and the card memory holds thousands of frames not copied
// when the recording stops. The stop waits for the sampling tick (here a
// thread playing the card and the tick) to see the card's last write
// position, writing the ring meanwhile, then copies what is left: every
// frame the card wrote is in the record, however long that takes.
namespace {
void fin_de_carte(bool muet) {
  namespace fs = std::filesystem;
  const std::string racine = xx57test::make_temp_dir("rec_card_threads");
  fs::create_directories(racine + "/var/ftp/HD");
  set_root_dir(racine);
  card_open_emulation();
  Config.fill(0);
  ConfBase.fill(0);
  charger_messages();
  Emulation.store(0);
  cfg::NomFichierEnreg.set_text(0, "File_Record_");
  cfg::PeriodeMemoire.set(5);  // 50 us: the card samples
  for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
  cfg::SansLimiteFichier.set(1);
  cfg::VitessePapier.set(12);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  cfg::OnOffEcran.set(set);
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(4);
  gesfile_test::taille_anneau(1000 * 3);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  ASSERT_EQ(EnregFichierRapide.load(), 1);
  ASSERT_EQ(ComAcq.word(32) & 1, 1u) << "the card is commanded";
  const std::string chemin = root_path(NomFichierCourantAvecDrive);
  const int64_t total = Adr_Fin_Acquisition.load() - Adr_Debut_Acquisition.load();

  // The card writes frame k (inputs 0 and 1: 3k and 3k + 1, logic word k)
  // while it is commanded, and says it stopped once it is not; the tick
  // copies after each frame, as on the fast thread.
  std::atomic<uint32_t> ecrites{0};
  std::atomic<bool> fin{false};
  EchantillonnageEnMarche.store(1);
  std::thread tick([&] {
    int64_t ptr = 0;
    uint32_t k = 0;
    while (!fin.load(std::memory_order_acquire)) {
      if (ComAcq.word(32) & 1) {
        const uint16_t v[3] = {uint16_t(k * 3), uint16_t(k * 3 + 1), uint16_t(k)};
        for (uint16_t x : v) {
          const size_t off = size_t(ptr / 2) * 4;
          uint32_t w = TabMemoireRAM.rd32(off);
          w = (ptr & 1) ? (w & 0xFFFFu) | (uint32_t(x) << 16) : (w & 0xFFFF0000u) | x;
          TabMemoireRAM.wr32(off, w);
          if (++ptr >= total) ptr = 0;
        }
        ComAcq.set_word(35, uint32_t(ptr));
        ComAcq.set_word(33, 1);
        ecrites.store(++k, std::memory_order_release);
        // The card's pace, so that it cannot come round its memory while
        // the writer stalls.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      } else {
        ComAcq.set_word(33, 0);
      }
      // With `muet`, the samples stop with the card: the fast thread still
      // wakes, but no tick comes to copy or to answer the end.
      if (!muet || (ComAcq.word(32) & 1)) ACQUIS_FIC();
      ReveilsRapides.fetch_add(1, std::memory_order_release);
    }
  });
  // The writer keeps up for 3000 frames, then stalls until the card holds
  // 4000 frames more than the ring.
  while (ecrites.load(std::memory_order_acquire) < 3000) {
    SAUVER_FICHIER_DIRECT();
    std::this_thread::yield();
  }
  while (ecrites.load(std::memory_order_acquire) < 8000) std::this_thread::yield();
  FERMETURE_FICHIER_DIRECT();
  const uint32_t n = ecrites.load(std::memory_order_acquire);
  fin.store(true, std::memory_order_release);
  tick.join();
  EchantillonnageEnMarche.store(0);
  gesfile_test::taille_anneau(0);
  EXPECT_EQ(StatusFloppy.load(), 0);
  EXPECT_EQ(DebordementMemXil.load(), 0);

  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_EQ(info.mots_par_trame, 3u);
  ASSERT_EQ(info.trames, uint64_t(n));
  rec::SourceFichier src(chemin);
  uint16_t m[3];
  for (uint64_t f = 0; f < info.trames; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, m));
    ASSERT_EQ(m[0], uint16_t(f * 3)) << "frame " << f;
    ASSERT_EQ(m[2], uint16_t(f)) << "frame " << f;
  }
  restore_root_dir();
  fs::remove_all(racine);
}
}  // namespace

TEST(RecordingThreads, CardRecordingEndKeepsEveryFrameTheCardWrote) { fin_de_carte(false); }

// The same end when the samples stop with the card (a card that delivers
// nothing more): the stop sees the fast thread wake without a tick and
// copies what is left itself, rather than wait for an answer forever.
TEST(RecordingThreads, CardRecordingEndWithoutSamplesDoesNotHang) { fin_de_carte(true); }
