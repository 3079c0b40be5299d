// The coherence pass recomputes the function channels it has checked: after
// COHERENCE alone, a function channel reads what its settings say.
#include <gtest/gtest.h>

#include "channels_fixture.h"
#include "config/coherenc.h"

namespace {

struct FonctionCase {
  int f;          // function channel 0..5 (channel 36 + f)
  uint8_t oper;   // 0 a.X + c.Y + b, 1 a.(X - Y) + b, 2 a.X.Y + b, 3 a.X / Y + b
  float x, y;     // values of inputs 0 and 1
  double want;
};

class CoherenceFunction : public ChannelsTest, public ::testing::WithParamInterface<FonctionCase> {};

TEST_P(CoherenceFunction, ComputesTheChannelFromItsSettings) {
  const FonctionCase& k = GetParam();
  const int c = 36 + k.f;
  Config.set_u8(cfg::ValidFonctions, 1);
  // A stale set-up first: what the channel computed before the change.
  cfg::FoncVoieX.set(k.f, 1);
  cfg::FoncVoieY.set(k.f, 0);
  cfg::FoncOper.set(k.f, static_cast<uint8_t>((k.oper + 1) & 3));
  CALCUL_FONC_XY(k.f);
  // The new settings reach the channel through the coherence pass only.
  cfg::FoncVoieX.set(k.f, 0);
  cfg::FoncVoieY.set(k.f, 1);
  cfg::FoncOper.set(k.f, k.oper);
  cfg::CoefA.set(c, 2.0f);
  cfg::CoefB.set(c, 1.0f);
  cfg::CoefC.set(c, 0.5f);
  set_range(c, 200, 0, 0);
  COHERENCE();
  ASSERT_EQ(cfg::FoncOper.get(k.f), k.oper);
  uint16_t codes[42] = {};
  codes[0] = code_affichage(0, k.x);
  codes[1] = code_affichage(1, k.y);
  CAL_VALFONC_ALL(codes);
  EXPECT_NEAR(RECUP_FLOAT(codes[c], c), k.want, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Table, CoherenceFunction,
                         ::testing::Values(FonctionCase{0, 0, 2, 4, 2 * 2 + 0.5 * 4 + 1},
                                           FonctionCase{2, 1, 3, 1, 2 * 2 + 1},
                                           FonctionCase{4, 2, 2, 3, 2 * 6 + 1},
                                           FonctionCase{5, 3, 4, 2, 2 * 2 + 1}));

}  // namespace
