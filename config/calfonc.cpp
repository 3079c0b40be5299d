/*
 * Turns each channel's settings into the tables that sample conversion reads: the clamped span and
 * offset, the scale MinVoie/MaxVoie, the display format, the user function and the calibrated and
 * direct coefficients. CALCUL_FLOAT is the entry point for one input and must run its steps in
 * order, because CALCUL_COEF maps the new scale back through the function just published. Readers
 * such as CALC_CONS_DIRECT, CALC_CONS_DMODE, RECUP_CAN and CAL_VALFONC_ALL use only these arrays,
 * through relaxed loads, and never the settings block. Each user function is published with a
 * fence protocol so that a reader gets either no function or a complete one. The six derived
 * channels 36..41 get their own scale and operands from CALCUL_FONC_XY.
 */
#include "config/calfonc.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "config/savconf.h"
#include "config/settings_events.h"
#include "config/thermo.h"
#include "config/voie_env.h"

float VraiRangeVoie[kNbVoies], VraiZeroVoie[kNbVoies];
float MinVoie[kNbVoies], MaxVoie[kNbVoies];
float MinVoieMem[kNbVoies], MaxVoieMem[kNbVoies];
float CoefGainDirect[kNbVoies], DecalCANDirect[kNbVoies];
float CoefGainMem[kNbEntrees], DecalCANMem[kNbEntrees];
float CoefGainReel[kNbEntrees], DecalCANReel[kNbEntrees];
uint8_t VraiCalibreEntree[kNbEntrees];
float VraiDecalagePWM[kNbEntrees];
uint32_t CoefDecalageRMS[kNbEntrees];
float CoefGainVraiDerive[kNbEntrees];
uint8_t DemandeCalculFreq[kNbEntrees];
uint16_t SeuilFreq[kNbEntrees];
uint16_t SeuilComptageCode[kNbEntrees];
uint8_t TraitementEntree[kNbEntrees];
uint8_t VraiFormatISO[kNbVoies];
int8_t ExpoFormatage[kNbVoies];
uint8_t PositionPointFormatage[kNbVoies];
float Coeff_RAZ[kNbEntrees];

namespace {
// The 1-2-5 ladder from 1e-3. k=1 gives 1e-3, k=10 gives (1, exponent 0) 1, k=12 gives 5, k=28
// gives 1e6. The mantissa is scaled by loops rather than pow so that the function stays usable in
// constant expressions.
constexpr float ladder(int k) {
  if (k == 0) return 0.0f;
  const double m[3] = {1, 2, 5};
  double v = m[(k - 1) % 3];
  int e = (k - 1) / 3 - 3;
  for (; e > 0; --e) v *= 10;
  for (; e < 0; ++e) v /= 10;
  return static_cast<float>(v);
}
}  // namespace

// Index 0 is 0 so that valid range numbers start at 1. For example TabCalNorm[9] is 0.5 and
// TabCalNorm[13] is 10.
const float TabCalNorm[55] = {
    ladder(0),  ladder(1),  ladder(2),  ladder(3),  ladder(4),  ladder(5),  ladder(6),  ladder(7),
    ladder(8),  ladder(9),  ladder(10), ladder(11), ladder(12), ladder(13), ladder(14), ladder(15),
    ladder(16), ladder(17), ladder(18), ladder(19), ladder(20), ladder(21), ladder(22), ladder(23),
    ladder(24), ladder(25), ladder(26), ladder(27), ladder(28), ladder(29), ladder(30), ladder(31),
    ladder(32), ladder(33), ladder(34), ladder(35), ladder(36), ladder(37), ladder(38), ladder(39),
    ladder(40), ladder(41), ladder(42), ladder(43), ladder(44), ladder(45), ladder(46), ladder(47),
    ladder(48), ladder(49), ladder(50), ladder(51), ladder(52), ladder(53), ladder(54)};
// Indexed by ShuntVoie. lire_fonction reads an index above 5 as 0, while lire_entree_coef caps it
// at 5.
const float TabShunt[6] = {0.001f, 0.01f, 0.1f, 1.0f, 10.0f, 50.0f};

// The tolerance is absolute and tiny, so in practice this is an exact equality test. Callers use
// it only to avoid dividing by zero.
bool FLOAT_EGAL(double a, double b) { return std::fabs(a - b) <= 1e-20; }

// Per-channel copy of what the per-sample conversion needs, refreshed with
// the scale so that the fast thread never decodes the settings block.
namespace {
// A snapshot of one input's user function. Code 0 leaves values unchanged in applique and inverse.
struct Fonction {
  uint8_t code;  // user function, 0 none
  uint8_t shunt_input;
  float a, b, c, d;
  float shunt;
};
// Written by publie_fonction and read by fonction_courante, CALC_CONS_DIRECT and voie_a_fonction,
// possibly from another thread.
Fonction g_fonc[kNbVoies];
struct FonctionXY {
  uint8_t x, y, oper;
  float a, b, c;
};
// One entry per derived channel 36+f, filled by CALCUL_FONC_XY.
FonctionXY g_fxy[6];

// A channel that fails the existence test gets an all-zero Fonction, which means no function. The
// shunt value only matters when TypeVoie is 1.
Fonction lire_fonction(int c) {
  Fonction f{};
  if (c >= kNbEntrees || !(c < 6 || c < entree_maximum())) return f;
  f.code = cfg::FonctionVoie.get(c);
  // A code above 9 is read as no function.
  if (f.code > 9) f.code = 0;
  f.a = cfg::CoefA.get(c);
  f.b = cfg::CoefB.get(c);
  f.c = cfg::CoefC.get(c);
  f.d = cfg::CoefD.get(c);
  f.shunt_input = cfg::TypeVoie.get(c) == 1;
  uint8_t s = cfg::ShuntVoie.get(c);
  f.shunt = TabShunt[s < 6 ? s : 0];
  return f;
}

void publie_fonction(int c, const Fonction& f) {
  store_relaxed(g_fonc[c].code, uint8_t{0});  // a reader sees either no function or the whole new one
  store_relaxed(g_fonc[c].a, f.a);
  store_relaxed(g_fonc[c].b, f.b);
  store_relaxed(g_fonc[c].c, f.c);
  store_relaxed(g_fonc[c].d, f.d);
  store_relaxed(g_fonc[c].shunt, f.shunt);
  store_relaxed(g_fonc[c].shunt_input, f.shunt_input);
  // The release fence orders all the field stores before the final store of the code. This pairs
  // with the acquire fence in fonction_courante, so a reader that sees the new code also sees its
  // coefficients.
  std::atomic_thread_fence(std::memory_order_release);
  store_relaxed(g_fonc[c].code, f.code);
}

// The quotient (y - b) / a of the inverses, y - b when a is zero.
double quotient(double y, double b, double a) { return FLOAT_EGAL(a, 0) ? y - b : (y - b) / a; }

// Code 1 is the line through (b, c) and (a, d). With a=0, b=10, c=0 and d=100 the slope is -10, so
// x=0 gives 100 and x=10 gives 0. Code 8 returns a*1e9+b when x is zero.
double applique(const Fonction& f, double x) {
  const double a = f.a, b = f.b, c = f.c, d = f.d;
  switch (f.code) {
    case 1: {
      double s = FLOAT_EGAL(b, a) ? 0.0 : (c - d) / (b - a);
      return s * x + (c - s * b);
    }
    case 2: return a * x + b;
    case 3: return a * std::fabs(x) + b;
    case 4: return a * x * x + b * x + c;
    case 5: return a * std::log(x) + b;
    case 6: return a * std::sqrt(std::fabs(d * x + c)) + b;
    case 7: return a * std::exp(c * x) + b;
    case 8: return a * (FLOAT_EGAL(x, 0) ? 1e9 : 1.0 / x) + b;
    default: return x;
  }
}

// Undoes applique for the same code. Where several x give the same y, only one answer is returned:
// code 3 gives the non-negative one, and code 4 gives the root of larger magnitude.
double inverse(const Fonction& f, double y) {
  const double a = f.a, b = f.b, c = f.c, d = f.d;
  switch (f.code) {
    case 1: {
      double s = FLOAT_EGAL(b, a) ? 0.0 : (c - d) / (b - a);
      double r = y - (c - s * b);
      return FLOAT_EGAL(s, 0) ? r : r / s;  // a zero-width line has no inverse
    }
    case 2: return quotient(y, b, a);
    case 3: return std::fabs(quotient(y, b, a));
    case 4: {
      if (FLOAT_EGAL(a, 0)) return FLOAT_EGAL(b, 0) ? 0.0 : (y - c) / b;  // the line b.x + c
      if (FLOAT_EGAL(b, 0)) return std::sqrt(std::fabs((y - c) / a));
      double r = std::sqrt(std::fabs(b * b - 4 * a * (c - y)));
      // With a=1, b=2, c=0 and y=3, r is 4, so the roots are 1 and -3. The function returns -3.
      double x1 = (r - b) / (2 * a), x2 = (-r - b) / (2 * a);
      return std::fabs(x1) >= std::fabs(x2) ? x1 : x2;
    }
    case 5: return std::exp(quotient(y, b, a));
    case 6: {
      // Inverts a*sqrt(|d*x+c|)+b taking d*x+c to be non-negative: q is the square root, and q*q-c
      // is d*x.
      double q = quotient(y, b, a);
      double r = q * q - c;
      return FLOAT_EGAL(d, 0) ? r : r / d;
    }
    case 7: {
      double r = std::log(quotient(y, b, a));
      return FLOAT_EGAL(c, 0) ? r : r / c;
    }
    case 8: {
      double q = quotient(y, b, a);
      return FLOAT_EGAL(q, 0) ? 1e9 : 1.0 / q;
    }
    default: return y;
  }
}

// The code is loaded first and the fields after the acquire fence. Callers apply the function only
// when the code is non-zero, and a non-zero code guarantees that the fields were published with
// it.
Fonction fonction_courante(int c) {
  Fonction f;
  f.code = load_relaxed(g_fonc[c].code);
  std::atomic_thread_fence(std::memory_order_acquire);
  f.a = load_relaxed(g_fonc[c].a);
  f.b = load_relaxed(g_fonc[c].b);
  f.c = load_relaxed(g_fonc[c].c);
  f.d = load_relaxed(g_fonc[c].d);
  f.shunt = load_relaxed(g_fonc[c].shunt);
  f.shunt_input = load_relaxed(g_fonc[c].shunt_input);
  return f;
}

// Truncates toward zero, so 123.9 gives 123. Values of 65535 and above, including plus infinity,
// give 65535.
uint16_t borne_code(double v) {
  if (!(v > 0)) return 0;  // NaN and minus infinity give the bottom
  if (v >= 65535) return 65535;
  return static_cast<uint16_t>(v);
}

// Channels at or above kNbEntrees, the derived channels, always count as present. The first six
// inputs also always count as present.
bool existe(int c) { return c >= kNbEntrees || c < 6 || c < entree_maximum(); }

int premier_calibre(double a, int max_k) {
  int k = 1;
  while (k < max_k && TabCalNorm[k] < a) ++k;
  return k;
}
}  // namespace

bool voie_a_fonction(int c) { return c < kNbEntrees && load_relaxed(g_fonc[c].code) != 0; }

// Mode 0 or 1 is allowed for any type, and modes 2 and 3 only for type 0. Any other combination,
// and any channel past the inputs, gives 0.
uint8_t CAL_DC_RMS(int c) {
  if (c >= kNbEntrees) return 0;
  uint8_t m = cfg::ModeVoie.get(c), t = cfg::TypeVoie.get(c);
  if (m > 3) return 0;
  if (t != 0 && m > 1) return 0;
  return m;
}

int TEST_TYPENTREE(int c) {
  if (c >= kNbEntrees) return 0;
  switch (cfg::TypeVoie.get(c)) {
    case 2: case 3: case 7: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

// The clamp runs right after the copy, so the published span and offset always respect the type's
// limits.
void COPIER_RANGE(int c) {
  store_relaxed(VraiRangeVoie[c], cfg::CalibreFloat.get(c));
  store_relaxed(VraiZeroVoie[c], cfg::DecalFloat.get(c));
  COHER_RANGE(c);
}

// Values are compared by bit pattern, so a value is written and saved only when it really changed.
// This includes a change of zero's sign.
void SAUVER_RANGE(int c) {
  const float s = load_relaxed(VraiRangeVoie[c]), z = load_relaxed(VraiZeroVoie[c]);
  const size_t os = cfg::CalibreFloat.at(c), oz = cfg::DecalFloat.at(c);
  if (Config.get<uint32_t>(os) != std::bit_cast<uint32_t>(s)) {
    Config.put<float>(os, s);
    SAUVE_CONFIG(os, 4);
  }
  if (Config.get<uint32_t>(oz) != std::bit_cast<uint32_t>(z)) {
    Config.put<float>(oz, z);
    SAUVE_CONFIG(oz, 4);
  }
}

namespace {
// Span and offset bounds, in each table's units, indexed by type & 7. Rows are given separately
// for each kind of board: ordinary, gauge and multiplexed.
struct Limites {
  float min_span, max_span, min_off, max_off;
};
// By type 0..7; a type not allowed on a board takes the voltage row.
constexpr Limites kLimites[8] = {{0.001f, 1000, -500, 500},   {0.001f, 1000, -500, 500}, {20, 5000, -200, 4000},
                                 {20, 5000, -200, 4000},      {50, 200000, 0, 200000},   {1, 10, -10, 10},
                                 {10, 100000, 0, 100000},     {0.001f, 1000, -500, 500}};
constexpr Limites kLimitesJauge[8] = {{0.001f, 50, -25, 25},   {0.001f, 50, -25, 25},      {20, 5000, -200, 4000},
                                      {20, 5000, -200, 4000},  {50, 200000, 0, 200000},    {1000, 50000, -50000, 50000},
                                      {10, 100000, 0, 100000}, {20, 5000, -200, 4000}};
constexpr Limites kLimitesMux[8] = {{0.001f, 50, -25, 25},  {0.001f, 50, -25, 25}, {20, 5000, -2000, 5000},
                                    {20, 5000, -2000, 5000}, {50, 200000, 0, 200000}, {0.001f, 50, -25, 25},
                                    {0.001f, 50, -25, 25},  {0.001f, 50, -25, 25}};
constexpr Limites kLimitesLibres = {1e-9f, 1e12f, -1e12f, 1e12f};
}  // namespace

// Board limits apply only to an input with no function that is not type 0 in mode 2 or 3. Derived
// channels and functions get the wide free bounds. For example, a type 0 span of 200 on a board of
// kind 3 is clamped to 50.
void COHER_RANGE(int c) {
  Limites l = kLimitesLibres;
  if (c < kNbEntrees) {
    const uint8_t t = cfg::TypeVoie.get(c) & 7;
    const uint8_t f = cfg::FonctionVoie.get(c);
    const uint8_t m = cfg::ModeVoie.get(c);
    if (f == 0 && !(t == 0 && (m == 2 || m == 3))) {
      const uint8_t kind = board_kind_of_input(c);
      if (kind == 1 || kind == 4 || kind == 5) l = kLimites[t];
      else if (kind == 3) l = kLimitesJauge[t];
      else l = kLimitesMux[t];
    }
  }
  float s = load_relaxed(VraiRangeVoie[c]), z = load_relaxed(VraiZeroVoie[c]);
  // Non-finite values are replaced before clamping, because std::clamp with NaN would pass the NaN
  // through.
  if (!std::isfinite(s)) s = 1.0f;
  if (!std::isfinite(z)) z = 0.0f;
  s = std::clamp(s, l.min_span, l.max_span);
  z = std::clamp(z, l.min_off, l.max_off);
  store_relaxed(VraiRangeVoie[c], s);
  store_relaxed(VraiZeroVoie[c], z);
}

namespace {
// Sets the bottom at z-(p+100)*s/200. With s=10 and z=0, p=0 gives -5..5, p=-100 gives 0..10 and
// p=100 gives -10..0. The memory scale is reset to the same values.
void echelle(int c, double s, double z, int p) {
  double mn = z - (p + 100) * s / 200.0;
  store_relaxed(MinVoie[c], static_cast<float>(mn));
  store_relaxed(MaxVoie[c], static_cast<float>(mn + s));
  store_relaxed(MinVoieMem[c], static_cast<float>(mn));
  store_relaxed(MaxVoieMem[c], static_cast<float>(mn + s));
}

// Reduces the larger of |Min| and |Max| to [1,10) while counting decades d. It then splits d into
// an engineering exponent e and a point position 3-(d-3e). For 2500, d=3 gives e=1 and pos=3. For
// 0.05, d=-2 gives e=-1 and pos=2.
void format(int c, bool avec_fonction) {
  uint8_t kind;
  if (avec_fonction || c >= kNbEntrees) {
    uint8_t f = cfg::FormatVoie.get(c);
    kind = f == 1 ? 2 : (f == 2 ? 3 : 0);
  } else {
    switch (cfg::TypeVoie.get(c)) {
      case 2: case 3: case 7: kind = 1; break;
      case 5: case 6: kind = 3; break;
      default: kind = 0;
    }
  }
  double m = std::max(std::fabs(double(load_relaxed(MinVoie[c]))), std::fabs(double(load_relaxed(MaxVoie[c]))));
  if (!std::isfinite(m)) m = 1.0;
  int d = 0;
  if (m > 0) {
    for (int n = 0; m >= 10 && n < 100; ++n) { m /= 10; ++d; }
    while (m < 1 && d > -100) { m *= 10; --d; }
  }
  int e = d >= 0 ? d / 3 : -((-d + 2) / 3);
  int r = d - 3 * e;
  // For a plain input, exponents of -4 to -6 decades are shown as e=-1 with the point at 3,
  // instead of e=-2.
  if (!avec_fonction && c < kNbEntrees && e == -2) { e = -1; r = 0; }
  int pos = 3 - r;
  if ((kind == 1 || kind == 3) && e != 0) { e = 0; pos = 0; }
  store_relaxed(VraiFormatISO[c], kind);
  store_relaxed(ExpoFormatage[c], static_cast<int8_t>(e));
  store_relaxed(PositionPointFormatage[c], static_cast<uint8_t>(pos));
}
}  // namespace

// The order matters. The scale is built from the clamped range, format reads the new scale and
// function, and CALCUL_COEF maps the scale back through the published function. An input that does
// not exist gets no function and a fixed scale of -500..500.
void CALCUL_FLOAT(int c) {
  if (c < 0 || c >= kNbEntrees) return;
  if (existe(c)) {
    COPIER_RANGE(c);
    SAUVER_RANGE(c);
    publie_fonction(c, lire_fonction(c));
    echelle(c, load_relaxed(VraiRangeVoie[c]), load_relaxed(VraiZeroVoie[c]), cfg::PosZeroVoie.get(c));
  } else {
    publie_fonction(c, Fonction{});
    echelle(c, 1000, 0, 0);
  }
  format(c, voie_a_fonction(c));
  CALCUL_COEF(c);
}

namespace {

// What the coefficients of one input are computed from.
struct CoefInput {
  int c;
  bool ok;  // the input exists
  uint8_t t, m, f, kind;
  double excitation, facteur, seuil, shunt;
};

// Limits in the input's electrical quantity; `a` the larger magnitude, and
// `a_affichage` the same in display units before the type changed it.
struct BornesCoef {
  double vmin, vmax, a, a_affichage;
};

// Gathers everything the coefficient steps read, so that each step works from one consistent copy.
// The excitation is 5 or 2 according to AlimJauge, and the gauge factor is stored as an offset
// from 2000.
CoefInput lire_entree_coef(int c) {
  CoefInput in{};
  in.c = c;
  in.ok = existe(c);
  in.t = in.ok ? cfg::TypeVoie.get(c) : 0;
  in.m = in.ok ? CAL_DC_RMS(c) : 0;
  in.f = in.ok ? cfg::FonctionVoie.get(c) : 0;
  in.kind = board_kind_of_input(c);
  in.excitation = cfg::AlimJauge.get(c) ? 5.0 : 2.0;
  in.facteur = in.ok ? cfg::FacteurJauge.get(c) + 2000.0 : 2000.0;
  in.seuil = in.ok ? cfg::SeuilComptage.get(c) : 0;
  in.shunt = TabShunt[std::min<uint8_t>(cfg::ShuntVoie.get(c), 5)];
  return in;
}

// The display limits in input units, symmetric for the functions 3..8.
BornesCoef limites_affichage(const CoefInput& in) {
  const int c = in.c;
  double vmax = CALCUL_EN_VOLT(c, load_relaxed(MaxVoie[c]));
  double vmin = CALCUL_EN_VOLT(c, load_relaxed(MinVoie[c]));
  if (!std::isfinite(vmax)) vmax = vmin;
  if (!std::isfinite(vmin)) vmin = vmax;
  if (!std::isfinite(vmin)) vmin = vmax = 10.0;
  if (in.f >= 3 && in.f <= 8) {
    if (in.f == 8) { vmax *= 10; vmin *= 10; }
    vmax = std::max(std::fabs(vmin), std::fabs(vmax));
    vmin = -vmax;
  }
  const double a = std::max(std::fabs(vmin), std::fabs(vmax));
  return {vmin, vmax, a, a};
}

// The limits in the quantity the board measures, by type.
void limites_electriques(const CoefInput& in, BornesCoef& l) {
  const int c = in.c;
  const uint8_t t = in.t;
  if ((t == 0 || t == 1) && in.m == 1) {
    int k = premier_calibre(l.a, 28);
    l.a = TabCalNorm[k];
    l.vmax = 2 * l.a;
    l.vmin = -2 * l.a;
  } else if (t == 2 || t == 7) {
    // Temperatures into the board's electrical quantity.
    const double lead = cfg::ResisFilPT100.get(c);
    const bool deux_fils = cfg::TypePT100.get(c) == 0;
    auto tension = [&](double temp) {
      double r = resistance_pt100(static_cast<float>(unite_vers_celsius(c, temp)));
      if (t == 7) return 2.0 * (r / 1000.0 + (deux_fils ? lead * 2e-6 : 0.0));
      if (in.kind == 3) return r / 1000.0 + (deux_fils ? lead * 2e-5 : 0.0);
      return (100.0 - r) / 1000.0 - (deux_fils ? lead * 2e-5 : 0.0);
    };
    double v1 = tension(l.vmin), v2 = tension(l.vmax);
    l.vmin = std::min(v1, v2);
    l.vmax = std::max(v1, v2);
  } else if (t == 3) {
    const double ac =
        std::max(std::fabs(unite_vers_celsius(c, l.vmin)), std::fabs(unite_vers_celsius(c, l.vmax)));
    // The bound is symmetric: it is the thermocouple voltage at the largest absolute temperature
    // plus a 40-degree margin.
    l.vmax = RECUP_TENSION_DU_THERMOCOUPLE(static_cast<float>(ac + 40.0), cfg::TypeThermo.get(c));
    l.vmin = -l.vmax;
  } else if (t == 4 || t == 6) {
    l.vmax = in.seuil / 10.0 + 1.0;
    l.vmin = -l.vmax;
  } else if (t == 5) {
    const double r = load_relaxed(Coeff_RAZ[c]);
    l.vmax = (l.vmax + r) * in.excitation * 5e-7 * in.facteur / 2000.0;
    l.vmin = (l.vmin + r) * in.excitation * 5e-7 * in.facteur / 2000.0;
  }
}

// What the board's inputs can take.
void limites_carte(const CoefInput& in, BornesCoef& l) {
  if (in.kind == 2) {
    l.vmax = std::min(std::max(std::fabs(l.vmin), std::fabs(l.vmax)), 25.0);
    l.vmin = -l.vmax;
  } else if (in.kind == 3) {
    l.vmax = std::clamp(l.vmax, -25.0, 25.0);
    l.vmin = std::clamp(l.vmin, -25.0, 25.0);
  }
}

struct Calibre {
  int k;
  double centre;
};

// The hardware range and its centre, published for the input.
Calibre choix_calibre(int c, const BornesCoef& l) {
  // The width is capped at 1000 and shrunk slightly, so that a width exactly on a step keeps that
  // step. The range then grows until the centre, counted in ranges, is within ±5. For example,
  // limits of 10..12 first pick range 2, whose centre of 5.5 is too high, so the result is range 5
  // with centre 2.2.
  const double w = std::min(std::fabs(l.vmax - l.vmin), 1000.0) * 0.9999;
  int k = premier_calibre(w, 28);
  double centre = (l.vmin + l.vmax) / (2.0 * TabCalNorm[k]);
  while (std::fabs(centre) > 5 && k <= 27) {
    ++k;
    centre = (l.vmin + l.vmax) / (2.0 * TabCalNorm[k]);
  }
  if (!std::isfinite(centre)) centre = 0;
  store_relaxed(VraiCalibreEntree[c], static_cast<uint8_t>(k));
  store_relaxed(VraiDecalagePWM[c], static_cast<float>(centre));
  return {k, centre};
}

// Calibration gain and zero offset of range kk.
double gain_calibre(int c, int kk) {
  int r = std::clamp(kk - 1, 0, 18);
  double g = cal_word(c, 2 + r);
  return g > 0 ? g : 52428.0;
}
double decalage_calibre(int c, int kk) {
  return double(static_cast<int16_t>(cal_word(c, 21 + std::clamp(kk - 1, 0, 18))));
}

struct Calibres {
  double gain_reel, decal_reel;
  double o;  // the zero offset of the range
};

// The calibrated coefficients, published for the input.
Calibres coefficients_calibres(const CoefInput& in, const Calibre& cal) {
  const int c = in.c;
  const uint8_t t = in.t;
  double g = gain_calibre(c, cal.k), o = decalage_calibre(c, cal.k);
  if (in.kind == 2 && (t == 2 || t == 7)) {
    int idx = std::clamp(cal.k - 4, 0, 6);  // the seven resistance-thermometer ranges
    double gp = cal_word(c, 40 + idx);
    if (gp > 0) g = gp;
    o = static_cast<int16_t>(cal_word(c, 47 + idx));
  }
  double gain_reel = TabCalNorm[cal.k] / g;
  double decal_reel = (o + 32768.0) - g * cal.centre;
  if (t == 5) {
    // Microstrain from bridge volts: strain x 1e-6 x E x K / 4, then the zero reset.
    const double volts_par_ustrain = 1e-6 * in.excitation * (in.facteur / 1000.0) / 4.0;
    gain_reel /= volts_par_ustrain;
    // This step uses gain_reel after it has been converted to microstrain, so it must stay after
    // the division above.
    decal_reel += load_relaxed(Coeff_RAZ[c]) / gain_reel;
  }
  if (t == 1) gain_reel /= in.shunt;
  store_relaxed(CoefGainReel[c], static_cast<float>(gain_reel));
  store_relaxed(DecalCANReel[c], static_cast<float>(decal_reel));
  return {gain_reel, decal_reel, o};
}

// Comparator threshold of counting inputs.
void seuil_comptage(const CoefInput& in, const Calibres& co) {
  double code_seuil = in.seuil / 10.0 / co.gain_reel + co.decal_reel;
  if (!std::isfinite(code_seuil)) code_seuil = 32768;
  if (in.t == 6)
    store_relaxed(SeuilComptageCode[in.c], static_cast<uint16_t>(std::clamp(code_seuil, 0.0, 65535.0)));
  if (in.t == 4) store_relaxed(SeuilFreq[in.c], static_cast<uint16_t>(std::clamp(code_seuil, 128.0, 65407.0)));
}

// Direct coefficients by type and mode, and how the samples of the input
// are computed.
void coefficients_directs(const CoefInput& in, const BornesCoef& l, const Calibre& cal, const Calibres& co) {
  const int c = in.c;
  const uint8_t t = in.t, m = in.m;
  double gd = co.gain_reel, dd = co.decal_reel;
  uint8_t demande = 0;
  uint8_t calcule = 0;  // the published value comes from elsewhere
  if (t == 0 || t == 1) {
    if (m == 0) {
      demande = 1;
    } else if (m == 1) {
      gd = l.a / 65536.0;
      if (t == 1) gd /= in.shunt;
      dd = 0;
      store_relaxed(CoefDecalageRMS[c], static_cast<uint32_t>(co.o + 32768.0));
      demande = 1;
      calcule = 1;
    } else {
      gd = TabCalNorm[cal.k] / 65536.0;
      dd = 32768;
      const int kd = std::min<int>(cfg::CalibreDerive.get(c), 18);
      store_relaxed(CoefGainVraiDerive[c], static_cast<float>(TabCalNorm[1 + kd] / gain_calibre(c, kd + 1)));
      store_relaxed(CoefDecalageRMS[c], static_cast<uint32_t>(decalage_calibre(c, kd + 1) + 32768.0));
      store_relaxed(VraiDecalagePWM[c], 0.0f);
      calcule = 1;
    }
  } else if (t == 2 || t == 3 || t == 7) {
    double r = l.a_affichage <= 100 ? 100 : (l.a_affichage <= 500 ? 500 : 2500);
    gd = 2 * r / 65536.0;
    dd = 32768;
    calcule = 1;
  } else if (t == 4) {
    double r = l.a_affichage;
    // Takes the first decade step at or above the displayed magnitude. Above 100000 the magnitude
    // itself is used.
    for (double step : {100.0, 1000.0, 10000.0, 100000.0}) {
      if (step >= l.a_affichage) { r = step; break; }
    }
    gd = r / 65536.0;
    dd = 0;
    demande = 1;
    calcule = 1;
  } else if (t == 6) {
    gd = 1.0;
    dd = 0;
    demande = 2;
    calcule = 1;
  }
  store_relaxed(CoefGainDirect[c], static_cast<float>(gd));
  store_relaxed(DecalCANDirect[c], static_cast<float>(dd));
  // An input that does not exist never requests a frequency computation, and its TraitementEntree
  // is left as it was.
  store_relaxed(DemandeCalculFreq[c], in.ok ? demande : uint8_t{0});
  if (in.ok) store_relaxed(TraitementEntree[c], uint8_t(calcule ? 2 : (cfg::FiltreVoie.get(c) ? 1 : 0)));
}

}  // namespace

// The limits pass through three stages: display, then electrical, then board. They then fix the
// range, the calibrated coefficients, the threshold and the direct coefficients. MinVoie/MaxVoie
// and the published function must already be current, as CALCUL_FLOAT arranges.
void CALCUL_COEF(int c) {
  if (c < 0 || c >= kNbEntrees) return;
  const CoefInput in = lire_entree_coef(c);
  BornesCoef l = limites_affichage(in);
  limites_electriques(in, l);
  limites_carte(in, l);
  const Calibre cal = choix_calibre(c, l);
  const Calibres co = coefficients_calibres(in, cal);
  seuil_comptage(in, co);
  coefficients_directs(in, l, cal, co);
  // The input path (its filter, its board) follows the new settings.
  if (in.ok) post_input_changed(SettingsEvent::input_set_up, c);
}

double CAL_FONCTION(int c, double x) {
  if (c < 0 || c >= kNbEntrees) return x;
  Fonction f = fonction_courante(c);
  return f.code ? applique(f, x) : x;
}

// Applies a function given by its coefficients rather than by a channel. The coefficients are
// narrowed to float, as the published ones are.
double fonction_utilisateur(uint8_t code, double a, double b, double c, double d, double x) {
  Fonction f{};
  f.code = code;
  f.a = float(a);
  f.b = float(b);
  f.c = float(c);
  f.d = float(d);
  return applique(f, x);
}

// Inverts the function, then multiplies by the shunt value for type 1 inputs. Channels past the
// inputs, and inputs that do not exist, are returned unchanged.
double CALCUL_EN_VOLT(int c, double y) {
  if (c < 0 || c >= kNbEntrees) return y;
  Fonction f = fonction_courante(c);
  if (!existe(c)) return y;
  double x = f.code ? inverse(f, y) : y;
  if (f.shunt_input) x *= f.shunt;
  return x;
}

// Maps Min..Max onto 0..65536. With -5..5, a value of 0 gives 32768, and 5 itself is clamped to
// 65535.
uint16_t code_affichage(int c, double y) {
  const double mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
  return borne_code((y - mn) * 65536.0 / (mx - mn));
}

uint16_t CALC_CONS_DIRECT(uint8_t c, uint16_t raw) {
  if (c >= kNbVoies) return 0;
  const double q = (double(raw) - load_relaxed(DecalCANDirect[c])) * load_relaxed(CoefGainDirect[c]);
  double y = q;
  if (c < kNbEntrees) {
    // The code is checked with a single load first, so the common no-function case skips the
    // fenced read.
    const uint8_t code = load_relaxed(g_fonc[c].code);
    if (code) y = applique(fonction_courante(c), q);
  }
  return code_affichage(c, y);
}

// The memory path uses the coefficients frozen by COPY_COEFF_DIRECT_MEM and the memory scale. The
// live direct values are not used here.
uint16_t CALC_CONS_DMODE(uint8_t c, uint16_t raw, bool memoire) {
  if (!memoire || c >= kNbEntrees) return CALC_CONS_DIRECT(c, raw);
  const double q = (double(raw) - load_relaxed(DecalCANMem[c])) * load_relaxed(CoefGainMem[c]);
  Fonction f = fonction_courante(c);
  double y = f.code ? applique(f, q) : q;
  const double mn = load_relaxed(MinVoieMem[c]), mx = load_relaxed(MaxVoieMem[c]);
  return borne_code((y - mn) * 65536.0 / (mx - mn));
}

uint16_t RECUP_CAN(int c, double y) {
  if (c < 0 || c >= kNbVoies) return 0;
  double x = y;
  if (c < kNbEntrees) {
    Fonction f = fonction_courante(c);
    if (f.code) x = inverse(f, y);
  }
  const double g = load_relaxed(CoefGainDirect[c]);
  // When the gain is zero, every value maps to the offset code. Otherwise the code is rounded to
  // the nearest integer, unlike borne_code, which truncates.
  double code = FLOAT_EGAL(g, 0) ? load_relaxed(DecalCANDirect[c]) : x / g + load_relaxed(DecalCANDirect[c]);
  if (!(code > 0)) return 0;
  if (code >= 65535) return 65535;
  return static_cast<uint16_t>(std::lround(code));
}

// The reverse of code_affichage. Code 32768 on a -5..5 scale gives 0.
double RECUP_FLOAT(uint16_t code, int c) {
  const double mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
  return mn + code * (mx - mn) / 65536.0;
}
double RECUP_ENTREE_FLOAT(uint16_t code, int c) { return RECUP_FLOAT(code, c); }

// Freezes the current direct coefficients for the memory path of CALC_CONS_DMODE.
void COPY_COEFF_DIRECT_MEM() {
  for (int c = 0; c < kNbEntrees; ++c) {
    store_relaxed(CoefGainMem[c], load_relaxed(CoefGainDirect[c]));
    store_relaxed(DecalCANMem[c], load_relaxed(DecalCANDirect[c]));
  }
}

// Sets up derived channel 36+f. Its code 32768 reads 0, and the gain makes codes cover
// ±max(|Min|,|Max|). Sources are capped at channel 41 and the operator at 0..3.
void CALCUL_FONC_XY(int f) {
  if (f < 0 || f > 5) return;
  const int c = 36 + f;
  COPIER_RANGE(c);
  echelle(c, load_relaxed(VraiRangeVoie[c]), load_relaxed(VraiZeroVoie[c]), cfg::PosZeroVoie.get(c));
  format(c, true);
  store_relaxed(DecalCANDirect[c], 32768.0f);
  store_relaxed(CoefGainDirect[c], std::max(std::fabs(load_relaxed(MinVoie[c])), std::fabs(load_relaxed(MaxVoie[c]))) / 32768.0f);
  store_relaxed(g_fxy[f].x, std::min<uint8_t>(cfg::FoncVoieX.get(f), 41));
  store_relaxed(g_fxy[f].y, std::min<uint8_t>(cfg::FoncVoieY.get(f), 41));
  store_relaxed(g_fxy[f].oper, static_cast<uint8_t>(cfg::FoncOper.get(f) & 3));
  store_relaxed(g_fxy[f].a, cfg::CoefA.get(c));
  store_relaxed(g_fxy[f].b, cfg::CoefB.get(c));
  store_relaxed(g_fxy[f].c, cfg::CoefC.get(c));
}

// Fills codes[36..41] from the source codes, so codes must hold at least 42 entries. Channels are
// done in order of f, so a source that is a lower derived channel gives this pass's value. For
// example, operator 1 with a=2, b=0, x=3 and y=1 gives 4, which on -5..5 becomes 58982.
void CAL_VALFONC_ALL(uint16_t* codes) {
  if (!cfg::ValidFonctions.get()) return;
  for (int f = 0; f < 6; ++f) {
    const int c = 36 + f;
    const uint8_t sx = load_relaxed(g_fxy[f].x), sy = load_relaxed(g_fxy[f].y);
    const double x = RECUP_FLOAT(codes[sx], sx);
    const double y = RECUP_FLOAT(codes[sy], sy);
    const double a = load_relaxed(g_fxy[f].a), b = load_relaxed(g_fxy[f].b), cc = load_relaxed(g_fxy[f].c);
    double v;
    switch (load_relaxed(g_fxy[f].oper)) {
      case 0: v = a * x + cc * y + b; break;
      case 1: v = a * (x - y) + b; break;
      case 2: v = a * (x * y) + b; break;
      default: v = a * (x / y) + b; break;
    }
    const double mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
    double t = (v - mn) * 65536.0 / (mx - mn);
    // 0/0 has no side: it reads at the bottom; a signed infinity at its end.
    codes[c] = std::isnan(t) ? 0 : borne_code(t);
  }
}
