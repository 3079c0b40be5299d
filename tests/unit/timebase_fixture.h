// A fresh sample path for in-process tests: emulated card windows, boards
// of kinds 1, 3, 3, simulated inputs, a zeroed time base and a stepped clock.
#pragma once
#include <gtest/gtest.h>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/varconf.h"
#include "core/it_5ms.h"
#include "core/tache.h"
#include "platform/card.h"
#include "platform/clock.h"

class SamplePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card_open_emulation();
    DEMARRAGE_IT();
    set_board_kinds(1, 3, 3);
    reset_filters();
    reset_time_base();
    Config.fill(0);
    ConfBase.fill(0);
    Config.put<float>(cfg::SeuilVoie, 50.0f);
    Simul_Voie.store(1);
    Mal_IT200->run_enable.store(1);
    set_clock(&clock_);
  }
  void TearDown() override { set_clock(nullptr); }

  // One wake of the fast thread after `us` microseconds.
  void wake_after(int64_t us) {
    clock_.advance_us(us);
    APPEL_EMUL_IT();
  }

  SteppedClock clock_;
};
