// The background loop's wait without a screen: it sleeps through the clock
// seam, and a remote message, the remote wake-up or the end request cut the
// sleep short. The stepped clock shows whether a pass waited.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/lec_ent.h"
#include "config/varconf.h"
#include "core/bouclefond.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "remote/itf_pars.h"

namespace {

class LoopWait : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);  // no such server: no screen
    TypeEcr.store(1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    card_open_emulation();
    Config.fill(0);
    ConfBase.fill(0);
    rearme_fin_programme();
    remote_reset_all();
    Aff_Cyclique.store(0);
    AppelAuxil.store(0);
    AppelClavierX11.store(0);
    AppelTouche.store(0);
  }
  void TearDown() override {
    rearme_fin_programme();
    remote_reset_all();
    set_clock(nullptr);
  }
  // Clock time one pass of the loop took.
  int64_t pass() {
    const int64_t t0 = clock_monotonic_us();
    BOUCLE();
    return clock_monotonic_us() - t0;
  }
  static void raw_signal(int fd) {
    const uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
  }
  static void raw_drain(int fd) {
    uint64_t v;
    ssize_t r = read(fd, &v, sizeof v);
    (void)r;
  }
  SteppedClock clock_;
};

TEST_F(LoopWait, IdlePassSleepsThroughTheClock) {
  ASSERT_FALSE(screen_available());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
}

// An idle wait is one sleep of the whole limit, wherever it starts: no
// wake-ups on a grid.
TEST_F(LoopWait, IdleWaitIsOneWholeSleep) {
  clock_.set_us(1'700'000'000'000'000LL + 1234);
  EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
  EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
}

// The tick wakes the loop when it raises the display request (every fourth
// tick), and only then; the pass that follows serves it without sleeping.
TEST_F(LoopWait, TickRequestWakesTheLoop) {
  auto readable = [] {
    pollfd p{reveil_boucle_fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  DEMARRAGE_IT();
  ASSERT_EQ(pass(), kAttenteBoucleMaxUs);  // takes down any earlier wake-up
  CptTemps = 0;
  for (int t = 1; t <= 8; ++t) {
    SCOPED_TRACE(t);
    Aff_Cyclique.store(0);
    IT_5MSEC();
    EXPECT_EQ(readable(), t % 4 == 0);
    EXPECT_EQ(Aff_Cyclique.load(), t % 4 == 0 ? 1 : 0);
    if (t % 4 == 0) {
      EXPECT_EQ(pass(), 0);                    // served at once
      EXPECT_FALSE(readable());                // the wake-up was taken down
      EXPECT_EQ(pass(), kAttenteBoucleMaxUs);  // then nothing more to do
    }
  }
}

// Without a screen the idle scrolling chart has nothing to draw: the tick
// wakes the loop only with the 40 ms requests (the display request set in
// between waits for that pass), and the wait is the longer one. Anything the
// 20 ms pace is for (a screen's picture, a history ring that 40 ms of
// entries could fill, another page or display) keeps the 20 ms wake-up.
TEST_F(LoopWait, DisplayRequestAloneWakesOnlyWhenThereIsSomethingToDraw) {
  auto readable = [] {
    pollfd p{reveil_boucle_fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  struct Case {
    const char* name;
    bool offscreen;     // the chart picture is kept in memory
    uint8_t page;       // TypeIHM (11: chart)
    uint8_t display;    // TypeAffichage: 0 chart, 1 XY
    float period_us;    // one history entry per
    uint32_t longueur;  // entries of the history ring
    bool deferred;
  } cases[] = {
      {"idle chart, no picture", false, 11, 0, 10000.0f, 1000, true},
      {"one entry per sample, 80 ms of ring", false, 11, 0, 200.0f, 400, true},
      {"one entry per sample, less than 80 ms of ring", false, 11, 0, 200.0f, 399, false},
      {"entries faster than the samples", false, 11, 0, 100.0f, 1000, false},
      {"chart picture kept", true, 11, 0, 10000.0f, 1000, false},
      {"another page", false, 2, 0, 10000.0f, 1000, false},
      {"XY display", false, 11, 1, 10000.0f, 1000, false},
  };
  const uint32_t longueur = VraiLongueurCyc;
  const bool offscreen = chart_draws_offscreen;
  const float bdt = BDT_Curseur;
  DEMARRAGE_IT();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart_draws_offscreen = c.offscreen;
    TypeIHM.store(c.page);
    cfg::TypeAffichage.set(c.display);
    BDT_Curseur = c.period_us;
    VraiLongueurCyc = c.longueur;
    const int64_t attente = c.deferred ? kAttenteBoucleDiffereeUs : kAttenteBoucleMaxUs;
    ASSERT_EQ(pass(), attente);  // decides, and takes down any earlier wake-up
    EXPECT_EQ(reveil_affichage_voulu(), !c.deferred);
    CptTemps = 0;
    for (int t = 1; t <= 16; ++t) {
      SCOPED_TRACE(t);
      IT_5MSEC();
      EXPECT_EQ(Aff_Cyclique.load(), t % 4 == 0 ? 1 : 0);
      const bool woken = readable();
      EXPECT_EQ(woken, c.deferred ? t % 8 == 0 : t % 4 == 0);
      // Take the requests (their work is not this test's) and the wake-up.
      Aff_Cyclique.store(0);
      AppelAuxil.store(0);
      AppelClavierX11.store(0);
      if (woken) {
        EXPECT_EQ(pass(), 0);
      }
    }
    EXPECT_EQ(pass(), attente);
  }
  chart_draws_offscreen = offscreen;
  TypeIHM.store(0);
  cfg::TypeAffichage.set(0);
  BDT_Curseur = bdt;
  VraiLongueurCyc = longueur;
}

// A descriptor that became readable between the last look at the flags and
// the sleep must end the sleep: each of the loop's descriptors is raised
// alone (no flag) and the pass must not wait.
TEST_F(LoopWait, EachDescriptorEndsTheWait) {
  struct Case {
    const char* name;
    int fd;
  } cases[] = {{"remote wake-up", remote_wake_fd()},
               {"end request", fin_programme_fd()},
               {"tick wake-up", reveil_boucle_fd()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fd, 0);
    raw_signal(c.fd);
    EXPECT_EQ(pass(), 0);
    raw_drain(c.fd);
    EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
  }
}

TEST_F(LoopWait, EndRequestIsNotSleptOn) {
  demande_fin_programme();
  EXPECT_EQ(FinProgramme.load(), 1);
  EXPECT_EQ(pass(), 0);
  rearme_fin_programme();
  EXPECT_EQ(FinProgramme.load(), 0);
  EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
}

// Pipelined messages are worked off one per pass without sleeping; the pass
// that finds nothing more sleeps.
TEST_F(LoopWait, RemoteMessagesAreServedWithoutSleeping) {
  cfb::TypeInterface.set(2);
  Remote.store(1);
  const std::string burst = "*TST?\n*TST?\n*TST?\n";
  remote_recep_push(reinterpret_cast<const uint8_t*>(burst.data()), burst.size());
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(pass(), kAttenteBoucleMaxUs);  // the last message, then nothing more
  uint8_t out[64];
  const size_t n = remote_take_output(out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), " 0\n 0\n 0\n");
  EXPECT_EQ(pass(), kAttenteBoucleMaxUs);
}

TEST(ClockWait, SteppedClockWaitsOnlyWhenNothingIsReady) {
  SteppedClock clock(1000);
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  set_clock(&clock);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(clock_wait_fds(&p, 1, 5000), 0);
  EXPECT_EQ(clock_monotonic_us(), 6000);
  const uint64_t one = 1;
  ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
  EXPECT_EQ(clock_wait_fds(&p, 1, 5000), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  EXPECT_EQ(clock_monotonic_us(), 6000);
  set_clock(nullptr);
  close(fd);
}

}  // namespace
