// The recording ring between two threads: a producer stores frames as the
// sampling tick does while the writer runs as the background loop does,
// then stalls; no frame is lost and none is written twice.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "harness.h"
#include "platform/root.h"
#include "records/gesfile.h"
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
