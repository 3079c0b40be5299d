// The rings are freed only once the tick has left them: a tick parked inside
// its pass while the recording stops (the clock stepped far past any
// time-out) holds the stop until it leaves; its frame reaches the file and
// nothing is written into freed memory (the sanitizer builds watch that).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "harness.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/fichlent.h"
#include "records/gesfile.h"
#include "records/record_format.h"
#include "ui/afftxtc.h"

namespace {
namespace fs = std::filesystem;

// The parking place of the tick: it says it is parked, then sleeps until
// released. What the ring's free count was when it was let go is kept.
std::atomic<uint32_t> g_gare{0};
std::atomic<uint32_t> g_relache{0};
std::atomic<uint32_t> g_parquer{0};

void garer() {
  if (!g_parquer.exchange(0)) return;
  g_gare.store(1);
  g_gare.notify_all();
  g_relache.wait(0);
}

void attendre_gare() {
  g_gare.wait(0);
}

struct Etat {
  uint64_t attentes;
  uint64_t liberations;
};

// Parks the tick in its next pass, stops the recording from another thread,
// waits until the stop is seen waiting for the tick, steps the clock a
// minute on, checks that the ring is still there, then lets the tick go.
template <class Tick, class Stop, class Attentes, class Liberations>
void arreter_pendant_que_le_tick_est_gare(Tick tick, Stop stop, Attentes attentes, Liberations liberations,
                                          SteppedClock& horloge) {
  g_gare.store(0);
  g_relache.store(0);
  g_parquer.store(1);
  const Etat avant{attentes(), liberations()};
  std::thread t(tick);
  attendre_gare();
  std::atomic<bool> arrete{false};
  std::thread arret([&] {
    stop();
    arrete.store(true);
  });
  // The stop waits on the tick: observable, not timed.
  while (attentes() == avant.attentes) std::this_thread::yield();
  horloge.advance_us(60'000'000);
  EXPECT_FALSE(arrete.load());
  EXPECT_EQ(liberations(), avant.liberations) << "the ring was freed under the tick";
  g_relache.store(1);
  g_relache.notify_all();
  t.join();
  arret.join();
  EXPECT_TRUE(arrete.load());
  EXPECT_EQ(liberations(), avant.liberations + 1);
}

class RingLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    racine_ = xx57test::make_temp_dir("ring_life");
    fs::create_directories(racine_ + "/var/ftp/HD");
    set_root_dir(racine_);
    set_clock(&horloge_);
    Config.fill(0);
    ConfBase.fill(0);
    charger_messages();
    for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
  }
  void TearDown() override {
    gesfile_test::crochet_passage(nullptr);
    fichlent_test::crochet_passage(nullptr);
    set_clock(nullptr);
    restore_root_dir();
    fs::remove_all(racine_);
  }
  std::string racine_;
  SteppedClock horloge_;
};

TEST_F(RingLifetime, DirectRecordingStopWaitsForTheTick) {
  cfg::NomFichierEnreg.set_text(0, "Ring_Life___");
  cfg::PeriodeMemoire.set(7);
  cfg::SansLimiteFichier.set(1);
  cfg::VitessePapier.set(12);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  cfg::OnOffEcran.set(set);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  const std::string chemin = root_path(NomFichierCourantAvecDrive);
  constexpr uint16_t kAvant = 500;
  auto trame = [](uint16_t k) {
    TabAcquisition[0] = k;
    TabAcquisition[1] = uint16_t(~k);
    SAUVE_DATA_FIC();
  };
  for (uint16_t k = 0; k < kAvant; ++k) trame(k);
  SAUVER_FICHIER_DIRECT();
  gesfile_test::crochet_passage(&garer);
  arreter_pendant_que_le_tick_est_gare([&] { trame(kAvant); }, [] { FERMETURE_FICHIER_DIRECT(); },
                                       [] { return gesfile_test::attentes_arret(); },
                                       [] { return gesfile_test::liberations_anneau(); }, horloge_);
  // The stopped ring lets no later tick in.
  trame(kAvant + 1);

  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_EQ(info.trames, kAvant + 1u) << "the parked tick's frame is in the file";
  rec::SourceFichier src(chemin);
  uint16_t m[2];
  for (uint16_t f = 0; f <= kAvant; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, m));
    ASSERT_EQ(m[0], f);
    ASSERT_EQ(m[1], uint16_t(~f));
  }
}

TEST_F(RingLifetime, SlowRecordingCloseWaitsForTheTick) {
  cfg::NomFichierPlus.set_text(0, "Slow_Life___");
  cfg::ModeMemoire.set(1);
  cfg::PeriodeMemoire.set(7);
  cfg::ValidFichierPlus.set(1);
  cfg::PeriodeFichierPlus.set(11);  // a frame at every tick
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  cfg::OnOffFichierPlus.set(set);
  SAUVE_ENTETE();
  OUVRIR_FICHIER_LENT();
  ASSERT_EQ(FichierLentEnCours.load(), 1);
  const std::string chemin = root_path(CheminFichierLent);
  auto tick = [](uint16_t k) {
    set_lec_entree(0, k);
    SAUVER_FICHIER_LENT();
  };
  constexpr uint16_t kAvant = 300;
  for (uint16_t k = 0; k < kAvant; ++k) tick(k);
  const uint64_t avant = fichlent_test::trames();
  WRITE_FICHIER_LENT();
  fichlent_test::crochet_passage(&garer);
  arreter_pendant_que_le_tick_est_gare([&] { tick(kAvant); }, [] { FERMER_FICHIER_LENT(); },
                                       [] { return fichlent_test::attentes_arret(); },
                                       [] { return fichlent_test::liberations_anneau(); }, horloge_);
  tick(kAvant + 1);

  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_GE(avant, 1u);
  // Every frame the tick stored is in the file, the parked one included.
  ASSERT_EQ(info.trames, avant + 1);
  rec::SourceFichier src(chemin);
  uint16_t m[1];
  ASSERT_TRUE(rec::lire_trame(src, info, info.trames - 1, m));
  EXPECT_EQ(m[0], kAvant);
}
}  // namespace
