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

  std::atomic<bool> stop{false};
  std::atomic<uint32_t> passes{0};
  std::thread fast([&] {
    uint16_t codes[42];
    uint16_t r = 0;
    while (!stop.load(std::memory_order_acquire)) {
      r = uint16_t((r + 1) % kRingEntries);
      Mal_IT200->raw[r][0] = uint16_t(32768 + (r & 255));
      Mal_IT200->read_index.store(r, std::memory_order_release);
      FILTRAGE();
      CAL_FREQUENCE();
      CAL_RMS();
      CALCUL_THERMOCOUPLE_DIRECT();
      for (int i = 0; i < 36; ++i) codes[i] = CALC_CONS_DIRECT(uint8_t(i), TabLecEntree[i].load());
      CAL_VALFONC_ALL(codes);
      passes.fetch_add(1, std::memory_order_relaxed);
    }
  });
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
  }
  while (passes.load() < 100) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  fast.join();
  set_clock(nullptr);
  EXPECT_GE(passes.load(), 100u);
}
