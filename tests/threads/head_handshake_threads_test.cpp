// The chart start against the ticks that print: the background loop stops
// the head and waits out a pass of the head's tick that is still inside,
// never longer and never on a clock; it prepares the title's texts only
// once the 5 ms tick has left the title. The tick is a real thread running
// the real head pass; the device model of the head holds it inside a dot
// line for as long as the test needs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "papier_virtuel.h"
#include "platform/card.h"

namespace {

// The head's device model, which can hold the tick inside the last word of
// a dot line (the tick is then inside its head pass). It keeps only the dot
// lines, which the tick alone sends: the motor and head control words are
// written by both threads (the background loop stops the motor while the
// tick may step it), and the card keeps them as single words.
class PapierRetenu : public PapierVirtuel {
 public:
  bool write32(size_t off, uint32_t value) override {
    const size_t mot = off / 4;
    if (mot < kMotLigneTete || mot >= kMotLigneTete + 64) return false;
    if (mot == kMotLigneTete + 63 && retenir.exchange(false)) {
      dedans.store(true, std::memory_order_release);
      while (!relacher.load(std::memory_order_acquire)) std::this_thread::yield();
    }
    return PapierVirtuel::write32(off, value);
  }
  std::atomic<bool> retenir{false};
  std::atomic<bool> dedans{false};
  std::atomic<bool> relacher{false};
};

class HeadHandshakeThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    tete_au_depart();
    TypeTracerEnCours.store(1);
    modele_ = std::make_unique<PapierRetenu>();
  }
  void TearDown() override {
    ARRET_MOTEUR();
    TypeTracerEnCours.store(0);
    modele_.reset();
  }
  // Starts the head at a speed with a dot line every few passes.
  static void demarrer_tete() {
    Compteur_IT_Tete.store(0);
    VitMoteur.store(16);
    INIT_MOTEUR();
    ASSERT_EQ(AvanceMoteur.load(), 1);
  }
  std::unique_ptr<PapierRetenu> modele_;
};

TEST_F(HeadHandshakeThreads, WithoutAPassInProgressNothingWaits) {
  // No tick at all (the 625 tick runs only while samples come in).
  EXPECT_FALSE(attendre_tick_tete());
  // Passes that have all left, the head stopped or running.
  demarrer_tete();
  for (int i = 0; i < 50; ++i) head_tick();
  ARRET_MOTEUR();
  EXPECT_EQ(SectionTete.passes() % 2, 0u);
  EXPECT_FALSE(attendre_tick_tete());
  EXPECT_GT(modele_->lignes.size(), 0u);
}

TEST_F(HeadHandshakeThreads, TheStopWaitsForTheLineInProgressAndNoLineFollows) {
  demarrer_tete();
  std::atomic<bool> arret_tick{false};
  modele_->retenir.store(true);
  std::thread tick([&] {
    while (!arret_tick.load(std::memory_order_acquire)) head_tick();
  });
  // The tick is held inside a dot line: inside its head pass.
  while (!modele_->dedans.load(std::memory_order_acquire)) std::this_thread::yield();
  EXPECT_EQ(SectionTete.passes() % 2, 1u);
  const size_t lignes_avant = modele_->lignes.size();

  const uint32_t attentes = SectionTete.waits();
  std::atomic<bool> fini{false};
  bool a_attendu = false;
  size_t lignes_au_retour = 0;
  std::thread fond([&] {
    ARRET_MOTEUR();
    a_attendu = attendre_tick_tete();
    lignes_au_retour = modele_->lignes.size();  // the tick has left: no more lines
    fini.store(true, std::memory_order_release);
  });
  // The background loop found the tick inside and is waiting for it.
  while (SectionTete.waits() == attentes && !fini.load(std::memory_order_acquire)) std::this_thread::yield();
  EXPECT_EQ(SectionTete.waits(), attentes + 1);
  EXPECT_FALSE(fini.load(std::memory_order_acquire));

  modele_->relacher.store(true, std::memory_order_release);
  fond.join();
  EXPECT_TRUE(a_attendu);
  // The line in progress was finished before the wait ended.
  EXPECT_EQ(lignes_au_retour, lignes_avant + 1);

  // The tick goes on passing, but the head is stopped: no line follows.
  const uint32_t passes = SectionTete.passes();
  while (SectionTete.passes() - passes < 200) std::this_thread::yield();
  arret_tick.store(true, std::memory_order_release);
  tick.join();
  EXPECT_EQ(modele_->lignes.size(), lignes_au_retour);
}

// Chart starts one after the other while the tick prints: the head's tables
// are rebuilt by the background loop between stop and start, never while the
// tick reads them (the ThreadSanitizer build checks the accesses).
TEST_F(HeadHandshakeThreads, ChartStartsWhileTheTickPrints) {
  demarrer_tete();
  std::atomic<bool> arret_tick{false};
  std::thread tick([&] {
    while (!arret_tick.load(std::memory_order_acquire)) head_tick();
  });
  for (int i = 0; i < 300; ++i) {
    // Each chart prints before the next one starts.
    const uint32_t lignes = LignesEnvoyees.load();
    while (LignesEnvoyees.load() == lignes) std::this_thread::yield();
    ARRET_MOTEUR();
    attendre_tick_tete();
    INIT_DATA_TETE();
    RESET_COMPTEUR();
    Compteur_IT_Tete.store(0);
    INIT_MOTEUR();
  }
  ARRET_MOTEUR();
  attendre_tick_tete();
  arret_tick.store(true, std::memory_order_release);
  tick.join();
  EXPECT_EQ(SectionTete.passes() % 2, 0u);
  EXPECT_GE(modele_->lignes.size(), 300u);
}

// The 5 ms tick rebuilds the title of a launched chart from the texts the
// background loop prepares at every chart start.
TEST_F(HeadHandshakeThreads, ChartTextsArePreparedOutsideTheTicksTitle) {
  std::atomic<bool> arret_tick{false};
  std::atomic<uint32_t> titres{0};
  std::thread tick([&] {
    while (!arret_tick.load(std::memory_order_acquire)) {
      CalculTitre.store(1);
      CALC_CHAINES_TETE();
      titres.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < 300; ++i) {
    INIT_CHAINES_TETE();
    TracerLance.store(1, std::memory_order_release);  // launched: the tick may build the title
  }
  while (titres.load(std::memory_order_relaxed) < 100) std::this_thread::yield();
  INIT_CHAINES_TETE();
  arret_tick.store(true, std::memory_order_release);
  tick.join();
  EXPECT_EQ(TracerLance.load(), 0);
  EXPECT_GT(LongTitreTrace, 0u);
}

}  // namespace
