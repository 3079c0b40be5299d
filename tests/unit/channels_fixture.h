// Shared set-up of the channel tests: emulated boards (kinds 1, 3, 3), the
// channel settings at their defaults, and a stepped clock so that the settle
// pauses of channel set-up take no time.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "platform/clock.h"

class ChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    for (int s = 0; s < 3; ++s) saved_kinds_[s] = PresenceCarte[s].load();
    set_board_kinds(1, 3, 3);
    Config.fill(0);
    for (int c = 0; c < 42; ++c) {
      cfg::CalibreFloat.set(c, 10.0f);
      cfg::DecalFloat.set(c, 0.0f);
      cfg::CoefA.set(c, 1.0f);
      cfg::CoefD.set(c, 1.0f);
      cfg::UniteVoie.set_text(c, "A      ", ' ');
    }
    INIT_ENTREE();
  }
  // Other tests find the boards as they left them.
  void TearDown() override {
    set_board_kinds(saved_kinds_[0], saved_kinds_[1], saved_kinds_[2]);
    set_clock(nullptr);
  }
  // Changes one input's settings and re-establishes it.
  void set_type(int c, uint8_t type, uint8_t mode = 0) {
    cfg::TypeVoie.set(c, type);
    cfg::ModeVoie.set(c, mode);
  }
  void set_range(int c, float span, float zero, int8_t pos) {
    cfg::CalibreFloat.set(c, span);
    cfg::DecalFloat.set(c, zero);
    cfg::PosZeroVoie.set(c, pos);
  }
  void apply(int c) { MOD_TOTAL_ENTREE(c); }

  SteppedClock clock_;
  uint8_t saved_kinds_[3] = {};
};
