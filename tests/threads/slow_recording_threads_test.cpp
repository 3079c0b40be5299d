// The slow recording's ring between two threads: the 5 ms tick stores
// frames while the background loop's writer runs and finally closes the
// record; every frame is written once, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "harness.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/fichlent.h"
#include "records/record_format.h"
#include "ui/afftxtc.h"

TEST(SlowRecordingThreads, TickAndWriterLoseNoFrame) {
  namespace fs = std::filesystem;
  const std::string racine = xx57test::make_temp_dir("slow_threads");
  fs::create_directories(racine + "/var/ftp/HD");
  set_root_dir(racine);
  Config.fill(0);
  ConfBase.fill(0);
  charger_messages();
  cfg::NomFichierPlus.set_text(0, "Slow_Record_");
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(7);
  cfg::ValidFichierPlus.set(1);
  cfg::PeriodeFichierPlus.set(12);  // a frame every second tick
  for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  cfg::OnOffFichierPlus.set(set);
  SAUVE_ENTETE();
  OUVRIR_FICHIER_LENT();
  ASSERT_EQ(FichierLentEnCours.load(), 1);
  const std::string chemin = root_path(CheminFichierLent);
  // 30000 frames; the ring holds 10000, the producer waits when the writer
  // is 9000 behind (the writer is never a whole ring late).
  constexpr uint32_t kTrames = 30000;
  std::atomic<uint32_t> ecrites{0};
  std::thread tick([&] {
    for (uint32_t t = 0; t < 2 * kTrames; ++t) {
      while (t / 2 >= ecrites.load(std::memory_order_acquire) + 9000) std::this_thread::yield();
      set_lec_entree(0, uint16_t(t / 2));
      set_lec_entree(1, uint16_t(~(t / 2)));
      SAUVER_FICHIER_LENT();
    }
  });
  while (fichlent_test::trames_ecrites() < kTrames) {
    WRITE_FICHIER_LENT();
    ecrites.store(uint32_t(fichlent_test::trames_ecrites()), std::memory_order_release);
    std::this_thread::yield();
  }
  tick.join();
  FERMER_FICHIER_LENT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_EQ(info.trames, kTrames);
  rec::SourceFichier src(chemin);
  uint16_t m[2];
  for (uint32_t f = 0; f < kTrames; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, m));
    ASSERT_EQ(m[0], uint16_t(f)) << f;
    ASSERT_EQ(m[1], uint16_t(~f)) << f;
  }
  restore_root_dir();
  fs::remove_all(racine);
}
