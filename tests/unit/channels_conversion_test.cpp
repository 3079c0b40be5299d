// Channel conversion: display scale, range choice, user functions and their
// inverses, the live conversion and the function channels.
#include <cmath>
#include <limits>

#include "channels_fixture.h"

namespace {

// One row of the display-scale table. The rows fit min = zero − span/2 − pos·span/200, so pos runs
// from −100 to 100 and shifts the window by up to half a span either way.
struct ScaleCase {
  float span, zero;
  int8_t pos;
  float min, max;
};

class ChannelScale : public ChannelsTest, public ::testing::WithParamInterface<ScaleCase> {};

// apply() must set the live limits and the memory-view copies to the same values, so both pairs
// are checked against the row.
TEST_P(ChannelScale, MinAndMaxFollowSpanZeroAndPosition) {
  const ScaleCase& k = GetParam();
  set_range(0, k.span, k.zero, k.pos);
  apply(0);
  EXPECT_FLOAT_EQ(MinVoie[0], k.min);
  EXPECT_FLOAT_EQ(MaxVoie[0], k.max);
  EXPECT_FLOAT_EQ(MinVoieMem[0], k.min);
  EXPECT_FLOAT_EQ(MaxVoieMem[0], k.max);
}

// Worked rows: span 10, pos 0 gives −5..5; pos −100 shifts by +5 to 0..10; span 2, zero 1, pos 50
// centres on 1 − 0.5 = 0.5, giving −0.5..1.5.
INSTANTIATE_TEST_SUITE_P(Table, ChannelScale,
                         ::testing::Values(ScaleCase{10, 0, 0, -5, 5}, ScaleCase{10, 0, -100, 0, 10},
                                           ScaleCase{10, 0, 100, -10, 0}, ScaleCase{2, 1, 50, -0.5f, 1.5f}));

// The span of 2 is ignored here: an input with no board gets the fixed ±500 window, and volts pass
// through unchanged.
TEST_F(ChannelsTest, AbsentInputGetsTheNeutralScale) {
  // Inputs 18 and up do not exist with boards 1, 3, 3.
  set_range(20, 2, 0, 0);
  apply(20);
  EXPECT_FLOAT_EQ(MinVoie[20], -500);
  EXPECT_FLOAT_EQ(MaxVoie[20], 500);
  EXPECT_EQ(CALCUL_EN_VOLT(20, 3.5), 3.5);
}

// Span 10 with zero 0 needs the 10 V rung, index 13. Under emulation every input has gain 52428
// and offset code 32768, so one code is 10/52428 V and mid-scale is 0 V.
TEST_F(ChannelsTest, TenVoltSpanSelectsTheTenVoltRange) {
  EXPECT_EQ(VraiCalibreEntree[0], 13);
  EXPECT_FLOAT_EQ(TabCalNorm[13], 10.0f);
  EXPECT_FLOAT_EQ(VraiDecalagePWM[0], 0.0f);
  // Emulated calibration: gain 52428, no offset.
  EXPECT_FLOAT_EQ(CoefGainReel[0], 10.0f / 52428.0f);
  EXPECT_FLOAT_EQ(DecalCANReel[0], 32768.0f);
}

// The ladder runs 1, 2, 5 per decade after a zero entry. Index 1 is 1 mV and index 10 is 1 V, nine
// steps for three decades, so index 54 = 46 + 8 lands on 5e14.
TEST_F(ChannelsTest, LadderEntries) {
  EXPECT_FLOAT_EQ(TabCalNorm[0], 0);
  EXPECT_FLOAT_EQ(TabCalNorm[1], 0.001f);
  EXPECT_FLOAT_EQ(TabCalNorm[3], 0.005f);
  EXPECT_FLOAT_EQ(TabCalNorm[10], 1);
  EXPECT_FLOAT_EQ(TabCalNorm[19], 1000);
  EXPECT_FLOAT_EQ(TabCalNorm[28], 1e6f);
  EXPECT_FLOAT_EQ(TabCalNorm[46], 1e12f);
  EXPECT_FLOAT_EQ(TabCalNorm[54], 5e14f);
}

// A 1 V span centred at 100 V cannot fit on the 10 V rung. The next rung, 14 at 20 V, takes it
// with a 5.0 PWM offset, and the offset code still maps the display centre back to 100 V.
TEST_F(ChannelsTest, OffsetGrowsTheRangeUntilTheCentreFits) {
  set_range(0, 1, 100, 0);
  apply(0);
  EXPECT_EQ(VraiCalibreEntree[0], 14);
  EXPECT_FLOAT_EQ(VraiDecalagePWM[0], 5.0f);
  // The centre of the display reads back as 100 V.
  EXPECT_NEAR((32768 - DecalCANReel[0]) * CoefGainReel[0], 100.0, 1e-3);
}

// Rung 8 on the ladder is 0.2 V, the full ±0.1 V that ±1 A makes across 0.1 Ω. The gain is then
// 0.2/52428 V per code divided by 0.1 Ω to give amperes.
TEST_F(ChannelsTest, ShuntInputSeesVoltsAcrossItsResistor) {
  set_type(0, 1);
  cfg::ShuntVoie.set(0, 2);  // 0.1 ohm
  set_range(0, 2, 0, 0);     // -1 A .. +1 A
  apply(0);
  EXPECT_EQ(VraiCalibreEntree[0], 8);
  EXPECT_NEAR(CALCUL_EN_VOLT(0, 1.0), 0.1, 1e-6);
  // Full gain in amperes: the shunt divides the volts.
  EXPECT_NEAR(CoefGainReel[0], 0.2f / 52428.0f / 0.1f, 1e-9);
}

// Board kinds for slots 0..2, the input and type under test, the requested span and zero, and the
// values they should be clamped to.
struct LimitCase {
  uint8_t k0, k1, k2;
  int input;
  uint8_t type;
  float span, zero, want_span, want_zero;
};

class ChannelLimits : public ChannelsTest, public ::testing::WithParamInterface<LimitCase> {};

// Clamping happens in apply(), and the clamped span must also replace the stored setting so later
// reads agree.
TEST_P(ChannelLimits, SpanAndOffsetAreClampedByTypeAndBoard) {
  const LimitCase& k = GetParam();
  set_board_kinds(k.k0, k.k1, k.k2);
  set_type(k.input, k.type);
  set_range(k.input, k.span, k.zero, 0);
  apply(k.input);
  EXPECT_FLOAT_EQ(VraiRangeVoie[k.input], k.want_span);
  EXPECT_FLOAT_EQ(VraiZeroVoie[k.input], k.want_zero);
  // Written back into the settings.
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(k.input), k.want_span);
}

// With boards 1, 3, 3, inputs 0–5 sit on the kind 1 board and input 7 on a kind 3 board. Spans are
// capped per kind (1000 against 50) and raised to a type minimum (20 for thermocouples). A NaN
// span with an infinite zero falls back to 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelLimits,
    ::testing::Values(LimitCase{1, 3, 3, 0, 0, 2000, 0, 1000, 0},        // voltage, board kind 1
                      LimitCase{1, 3, 3, 7, 0, 2000, 0, 50, 0},          // voltage, board kind 3
                      LimitCase{1, 3, 3, 0, 3, 10, 9000, 20, 4000},      // thermocouple
                      LimitCase{2, 1, 0, 0, 3, 10, -3000, 20, -2000},    // thermocouple on a kind 2 board
                      LimitCase{1, 3, 3, 0, 4, 1e6f, -5, 200000, 0},     // frequency
                      LimitCase{1, 3, 3, 1, 6, 5, 0, 10, 0},             // counter
                      LimitCase{1, 3, 3, 7, 5, 10, 0, 1000, 0},          // gauge, kind 3 board
                      LimitCase{1, 3, 3, 0, 0, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), 1, 0}));

// For a type 3 input, the direct code spans ±100, ±500 or ±2500 degrees, chosen as the smallest
// that holds the display maximum. Mid-code 32768 is zero degrees.
TEST_F(ChannelsTest, TemperatureCodesCoverHundredFiveHundredOrTwentyFiveHundredDegrees) {
  set_type(0, 3);
  for (auto [max, r] : {std::pair{80.0f, 100.0f}, {300.0f, 500.0f}, {1200.0f, 2500.0f}}) {
    set_range(0, 2 * max, 0, 0);
    apply(0);
    EXPECT_FLOAT_EQ(CoefGainDirect[0], 2 * r / 65536) << max;
    EXPECT_FLOAT_EQ(DecalCANDirect[0], 32768) << max;
  }
  // The thermocouple's range covers its EMF 40 degrees above the display.
  set_range(0, 600, 0, 0);
  apply(0);
  // For a ±300 display the 40-degree margin means 340 °C. The chosen rung must cover twice that
  // EMF, and input interrupt type 2 is expected.
  EXPECT_GE(TabCalNorm[VraiCalibreEntree[0]], 2 * 0.0138);  // K at 340 C is about 13.9 mV
  EXPECT_EQ(TypeEntIT[0].load(), 2);
}

// Frequency codes are unsigned from 0 Hz, and a 5000 Hz span picks the 10 kHz code scale. The
// threshold must stay 128 codes clear of both ends of the 16-bit range.
TEST_F(ChannelsTest, FrequencySpanOf5000HzUsesCodesUpTo10kHz) {
  set_type(0, 4);
  set_range(0, 5000, 0, 0);
  apply(0);
  EXPECT_FLOAT_EQ(CoefGainDirect[0], 10000.0f / 65536);
  EXPECT_FLOAT_EQ(DecalCANDirect[0], 0);
  EXPECT_EQ(DemandeCalculFreq[0], 1);
  EXPECT_GE(SeuilFreq[0], 128);
  EXPECT_LE(SeuilFreq[0], 65407);
}

// A counter input maps one code to one count, with frequency-calculation request 2 instead of the
// 1 used for frequency inputs.
TEST_F(ChannelsTest, CounterIsOneCountPerCode) {
  set_type(1, 6);
  set_range(1, 100000, 50000, 0);
  apply(1);
  EXPECT_FLOAT_EQ(CoefGainDirect[1], 1);
  EXPECT_EQ(DemandeCalculFreq[1], 2);
}

// --- user functions -------------------------------------------------------

struct FuncCase {
  // Function code, its four coefficients, and the input value x fed through the function.
  uint8_t code;
  float a, b, c, d;
  double x;
};

class UserFunction : public ChannelsTest, public ::testing::WithParamInterface<FuncCase> {};

// The round trip runs x through CAL_FONCTION and back through CALCUL_EN_VOLT. The tolerance is
// 1e-6, relative once |x| exceeds 1.
TEST_P(UserFunction, InverseUndoesTheFunction) {
  const FuncCase& k = GetParam();
  cfg::FonctionVoie.set(0, k.code);
  cfg::CoefA.set(0, k.a);
  cfg::CoefB.set(0, k.b);
  cfg::CoefC.set(0, k.c);
  cfg::CoefD.set(0, k.d);
  set_range(0, 1000, 0, 0);
  apply(0);
  double y = CAL_FONCTION(0, k.x);
  ASSERT_TRUE(std::isfinite(y));
  EXPECT_NEAR(CALCUL_EN_VOLT(0, y), k.x, 1e-6 * std::max(1.0, std::fabs(k.x))) << int(k.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserFunction,
    ::testing::Values(FuncCase{0, 1, 0, 0, 1, 3.25}, FuncCase{1, 0, 10, 100, 0, 2.5},   // two points (0,0) (10,100)
                      FuncCase{1, 1, 3, 7, -1, -4}, FuncCase{2, 2.5f, -1, 0, 0, 1.75},
                      FuncCase{3, 2, 1, 0, 0, 4.0}, FuncCase{4, 2, 3, 1, 0, -6.5},     // the root of larger magnitude
                      FuncCase{4, 0, 3, 5, 0, 2.0},                                     // a = 0 with an offset
                      FuncCase{4, 2, 0, 1, 0, 3.0}, FuncCase{5, 2, 1, 0, 0, 7.5},
                      FuncCase{6, 2, 1, 4, 3, 7.0}, FuncCase{6, 1, 0, 4, 0, 0.0},
                      FuncCase{7, 3, 1, 0.5f, 0, 1.2}, FuncCase{7, 2, 0, 0, 0, 0.0},
                      FuncCase{8, 4, 1, 0, 0, 0.25}, FuncCase{9, 5, 5, 5, 5, 1.5}));

// With slope 0 the forward function gives b for any x. The inverse returns y − b (5 − 3 = 2)
// rather than dividing by zero.
TEST_F(ChannelsTest, FunctionWithZeroSlopeMapsEverythingToOffset) {
  cfg::FonctionVoie.set(0, 2);
  cfg::CoefA.set(0, 0.0f);
  cfg::CoefB.set(0, 3.0f);
  apply(0);
  EXPECT_EQ(CAL_FONCTION(0, 17.0), 3.0);
  EXPECT_EQ(CALCUL_EN_VOLT(0, 5.0), 2.0);  // y - b
}

// Code 8 puts 1e9 in place of the reciprocal at zero, so f(0) = 2·1e9 + 1. The inverse at y = b,
// where y − b = 0, also yields 1e9.
TEST_F(ChannelsTest, InverseFunctionOfZeroUsesOneBillion) {
  cfg::FonctionVoie.set(0, 8);
  cfg::CoefA.set(0, 2.0f);
  cfg::CoefB.set(0, 1.0f);
  apply(0);
  EXPECT_DOUBLE_EQ(CAL_FONCTION(0, 0.0), 2e9 + 1);
  EXPECT_DOUBLE_EQ(CALCUL_EN_VOLT(0, 1.0), 1e9);
}

// Here y = 5 units at 10 units per ampere is 0.5 A, and across 1 Ω that is 0.5 V.
TEST_F(ChannelsTest, ShuntInverseIsMultipliedByTheResistor) {
  set_type(0, 1);
  cfg::ShuntVoie.set(0, 3);  // 1 ohm
  cfg::FonctionVoie.set(0, 2);
  cfg::CoefA.set(0, 10.0f);  // 10 units per ampere
  apply(0);
  EXPECT_NEAR(CALCUL_EN_VOLT(0, 5.0), 0.5, 1e-9);
}

// --- live and inverse conversion ------------------------------------------

TEST_F(ChannelsTest, LiveConversionOfTheEmulatedConstantInput) {
  // Input 13 is the emulated constant input at code 56596, which is (56596 − 32768)·10/52428 ≈
  // 4.545 V.
  set_range(13, 10, 0, 0);
  apply(13);
  const double volts = (56596 - 32768) * 10.0 / 52428.0;
  const uint16_t code = CALC_CONS_DIRECT(13, 56596);
  EXPECT_NEAR(RECUP_FLOAT(code, 13), volts, 10.0 / 65536);
  EXPECT_EQ(CALC_CONS_DIRECT(13, 32768), 32768);
  EXPECT_EQ(CALC_CONS_DIRECT(13, 65535), 65535);  // above the display: clamped
  EXPECT_EQ(RECUP_CAN(13, volts), 56596);
  EXPECT_EQ(RECUP_CAN(13, 0.0), 32768);
  EXPECT_EQ(CentreGround[13].load(), 32768);
}

TEST_F(ChannelsTest, NonFiniteValuesGiveDefinedCodes) {
  // ln(x) of x <= 0.
  cfg::FonctionVoie.set(0, 5);
  apply(0);
  // Code 32768 is 0 V. ln 0 is −infinity and ln of a negative is NaN, and both land on display
  // code 0.
  EXPECT_EQ(CALC_CONS_DIRECT(0, 32768), 0);  // ln 0 = -inf: bottom
  EXPECT_EQ(CALC_CONS_DIRECT(0, 1000), 0);   // ln of a negative: NaN, bottom
  // A two-point line of zero width has no inverse but stays finite.
  cfg::FonctionVoie.set(0, 1);
  cfg::CoefA.set(0, 2.0f);
  cfg::CoefB.set(0, 2.0f);
  apply(0);
  EXPECT_TRUE(std::isfinite(CALCUL_EN_VOLT(0, 1.0)));
  EXPECT_LE(RECUP_CAN(0, std::numeric_limits<double>::quiet_NaN()), 65535);
}

// The memory view works from the copy taken by COPY_COEFF_DIRECT_MEM. Re-ranging input 0 changes
// the live result but not CoefGainMem.
TEST_F(ChannelsTest, MemoryConversionUsesFrozenCoefficients) {
  COPY_COEFF_DIRECT_MEM();
  const uint16_t before = CALC_CONS_DMODE(0, 40000, true);
  set_range(0, 1, 100, 0);
  apply(0);
  EXPECT_NE(CALC_CONS_DMODE(0, 40000, false), before);
  // Memory view keeps the old coefficients (its scale copies follow the scale).
  EXPECT_EQ(CoefGainMem[0], 10.0f / 52428.0f);
}

// --- function channels -----------------------------------------------------

struct OperCase {
  uint8_t oper;
  float x, y;
  double want;
};

class FunctionChannel : public ChannelsTest, public ::testing::WithParamInterface<OperCase> {};

// Function channel 0 writes its result into slot 36 of the 42-code array, computed from the
// display codes of its X and Y source inputs.
TEST_P(FunctionChannel, ComputesFromTheSourceDisplayCodes) {
  const OperCase& k = GetParam();
  Config.set_u8(cfg::ValidFonctions, 1);
  cfg::FoncVoieX.set(0, 0);
  cfg::FoncVoieY.set(0, 1);
  cfg::FoncOper.set(0, k.oper);
  cfg::CoefA.set(36, 2.0f);
  cfg::CoefB.set(36, 1.0f);
  cfg::CoefC.set(36, 0.5f);
  set_range(36, 200, 0, 0);
  CALCUL_FONC_XY(0);
  uint16_t codes[42] = {};
  codes[0] = code_affichage(0, k.x);
  codes[1] = code_affichage(1, k.y);
  CAL_VALFONC_ALL(codes);
  EXPECT_NEAR(RECUP_FLOAT(codes[36], 36), k.want, 0.01);
}

// With a = 2, b = 1 and c = 0.5 the rows expect X − Y, X·Y and X/Y, each scaled by a and offset by
// b.
INSTANTIATE_TEST_SUITE_P(Table, FunctionChannel,
                         ::testing::Values(OperCase{0, 2, 4, 2 * 2 + 0.5 * 4 + 1},  // a.X + c.Y + b
                                           OperCase{1, 3, 1, 2 * 2 + 1}, OperCase{2, 2, 3, 2 * 6 + 1},
                                           OperCase{3, 4, 2, 2 * 2 + 1}));

// Y = 0 with X positive gives +infinity, clamped to the top code 65535. 0/0 is NaN and gives code
// 0.
TEST_F(ChannelsTest, DivisionByZeroIsClamped) {
  Config.set_u8(cfg::ValidFonctions, 1);
  cfg::FoncVoieX.set(0, 0);
  cfg::FoncVoieY.set(0, 1);
  cfg::FoncOper.set(0, 3);
  CALCUL_FONC_XY(0);
  uint16_t codes[42] = {};
  codes[1] = 32768;  // Y = 0
  codes[0] = 40000;  // X > 0: +infinity
  CAL_VALFONC_ALL(codes);
  EXPECT_EQ(codes[36], 65535);
  codes[0] = 32768;  // 0 / 0
  CAL_VALFONC_ALL(codes);
  EXPECT_EQ(codes[36], 0);
}

// The fixture leaves ValidFonctions at 0, so code 36 must come back unchanged.
TEST_F(ChannelsTest, FunctionChannelsLeftAloneWhileOff) {
  uint16_t codes[42] = {};
  codes[36] = 1234;
  CAL_VALFONC_ALL(codes);
  EXPECT_EQ(codes[36], 1234);
}

// A ±0.05 V window formats with exponent −1 and the point at position 2. A thermocouple input
// switches to the ISO format with exponent 0.
TEST_F(ChannelsTest, NumberFormatOfASmallVoltage) {
  set_range(0, 0.1f, 0, 0);  // -0.05 .. 0.05
  apply(0);
  EXPECT_EQ(ExpoFormatage[0], -1);
  EXPECT_EQ(PositionPointFormatage[0], 2);
  EXPECT_EQ(VraiFormatISO[0], 0);
  set_type(1, 3);
  set_range(1, 200, 50, 0);
  apply(1);
  EXPECT_EQ(VraiFormatISO[1], 1);
  EXPECT_EQ(ExpoFormatage[1], 0);
}

}  // namespace
