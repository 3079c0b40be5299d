// The fast thread converts samples and publishes computed inputs while the
// main thread re-establishes channels: every shared table is accessed
// without a data race (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "analysis/rms.h"
#include "config/calfonc.h"
#include "config/derive.h"
#include "config/freq.h"
#include "config/mescalib.h"
#include "config/modif_en.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "config/varconf.h"
#include "platform/clock.h"

TEST(ChannelsThreads, ConversionWhileChannelsChange) {
  SteppedClock clock;
  set_clock(&clock);
  set_board_kinds(1, 3, 3);
  DEMARRAGE_IT();
  Config.fill(0);
  for (int c = 0; c < 42; ++c) {
    cfg::CalibreFloat.set(c, 10.0f);
    cfg::CoefA.set(c, 1.0f);
    cfg::CoefD.set(c, 1.0f);
  }
  Config.set_u8(cfg::ValidFonctions, 1);
  INIT_SOUDURE_FROIDE();
  INIT_ENTREE();

  // The fast thread publishes the display codes it computed at each pass.
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> passes{0};
  std::atomic<uint16_t> published[42] = {};
  std::thread fast([&] {
    uint16_t codes[42];
    uint16_t r = 0;
    while (!stop.load(std::memory_order_acquire)) {
      r = uint16_t((r + 1) % kRingEntries);
      for (int i = 0; i < 18; ++i) Mal_IT200->raw[r][i] = uint16_t(32768 + 1000 * i + (r & 255));
      Mal_IT200->read_index.store(r, std::memory_order_release);
      FILTRAGE();
      CAL_FREQUENCE();
      CAL_RMS();
      CALCUL_THERMOCOUPLE_DIRECT();
      for (int i = 0; i < 36; ++i) codes[i] = CALC_CONS_DIRECT(uint8_t(i), TabLecEntree[i].load());
      CAL_VALFONC_ALL(codes);
      for (int i = 0; i < 42; ++i) published[i].store(codes[i], std::memory_order_relaxed);
      passes.fetch_add(1, std::memory_order_release);
    }
  });
  // Every change is followed by at least one conversion pass, so each
  // re-establishment meets the fast thread's reads.
  auto wait_pass = [&] {
    const uint32_t n = passes.load(std::memory_order_acquire) + 1;
    while (passes.load(std::memory_order_acquire) < n) std::this_thread::yield();
  };
  char text[64];
  for (int k = 0; k < 200; ++k) {
    const int c = k % 18;
    cfg::TypeVoie.set(c, uint8_t(k % 8));
    cfg::ModeVoie.set(c, uint8_t(k % 4));
    cfg::FonctionVoie.set(c, uint8_t(k % 9));
    cfg::CalibreFloat.set(c, float(1 + k));
    MOD_TOTAL_ENTREE(c);
    CALCUL_FONC_XY(k % 6);
    CALCUL_MESSAGE(text, sizeof text, RECUP_FLOAT(1000, c), c, 0);
    if (k % 50 == 0) {
      RESET_COMPTEUR_IMPULS();
      RESET_INTEGRALE();
      AttenteSoudureFroide.store(0);
      LEC_SOUDURE();
    }
    wait_pass();
  }
  // Final settings: plain voltage inputs and two function channels. Once
  // they are established, the fast thread converts with them alone.
  for (int c = 0; c < 18; ++c) {
    cfg::TypeVoie.set(c, 0);
    cfg::ModeVoie.set(c, 0);
    cfg::FonctionVoie.set(c, 0);
    cfg::CalibreFloat.set(c, 10.0f);
    MOD_TOTAL_ENTREE(c);
  }
  cfg::FoncVoieX.set(0, 2);
  cfg::FoncVoieY.set(0, 3);
  cfg::FoncOper.set(0, 1);  // X - Y
  for (int f = 0; f < 6; ++f) CALCUL_FONC_XY(f);
  for (int k = 0; k < 3; ++k) wait_pass();
  stop.store(true, std::memory_order_release);
  fast.join();
  set_clock(nullptr);

  // The last pass's codes are those of the final settings.
  uint16_t codes[42];
  for (int i = 0; i < 36; ++i) codes[i] = CALC_CONS_DIRECT(uint8_t(i), TabLecEntree[i].load());
  CAL_VALFONC_ALL(codes);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(published[i].load(), codes[i]) << "input " << i;
    // Inputs 0..17 read 1000 codes apart on the same range: distinct values.
    if (i > 0) {
      EXPECT_GT(codes[i], codes[i - 1]) << "input " << i;
    }
  }
  EXPECT_EQ(published[36].load(), codes[36]);
  EXPECT_NEAR(RECUP_FLOAT(codes[36], 36), RECUP_FLOAT(codes[2], 2) - RECUP_FLOAT(codes[3], 3), 0.01);
}
