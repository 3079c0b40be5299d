#include "analysis/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/calfonc.h"
#include "config/mescalib.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "display/graphbas.h"
#include "display/vecteurlcd.h"
#include "display/chart_ecran.h"
#include "display/couleur.h"
#include "display/memoire.h"
#include "display/scroll.h"
#include "display/textelcd.h"
#include "platform/relaxed.h"

uint16_t ValeurCyclique[kPointsMathMax];
int NbPointsMath = 0;
int Abscisse_Dep = 0, Abscisse_Fin = -1;
uint32_t Classif[kClassesMath];
int32_t Math_Min, Math_Max, Math_Low, Math_High, Math_Centre, Ord_10P, Ord_90P;
uint8_t Recherche[2];
int16_t Classe_Max[2] = {-1, -1};
int Abscisse_Centre_M[kPointsMathMax], Abscisse_Centre_D[kPointsMathMax];
int IncrM = 0, IncrD = 0;
float Math_Freq, Math_Periode, Math_T_Mont, Math_T_Desc, P_Width, N_Width, P_Dutty_Cycle, N_Dutty_Cycle, P_Oversh,
    N_Oversh, Math_Moy, Math_Moy_Cycle, Math_Rms, Math_Rms_Cycle;
float ResultatMath[kNbPairesMath];
char MessMath[kNbPairesMath][kTailleMessMath];

const char* const NomMesureMath[kNbMesuresMath] = {
    "MIN",  "MAX",    "PK_PK",  "LOW",    "HIGH",    "AMPL",    "P_OVERSH",      "N_OVERSH",      "FREQ", "PERIOD",
    "R_EDGE", "F_EDGE", "P_WIDHT", "N_WIDTH", "P_DUTTY_CYCLE", "N_DUTTY_CYCLE", "MEAN", "MEAN_CYC", "RMS", "RMS_CYC"};

// Short names of the panel.
const char* const NomCourtMath[kNbMesuresMath] = {
    "MIN",    "MAX",    "PK_PK",   "LOW",     "HIGH",   "AMPL",   "P_OVERSH", "N_OVERSH", "FREQ", "PERIOD",
    "R_EDGE", "F_EDGE", "P_WIDTH", "N_WIDTH", "P_DUTY", "N_DUTY", "MEAN",     "MEAN_CYC", "RMS",  "RMS_CYC"};

namespace {

double physique(double code, double vmin, double vmax) { return vmin + code * (vmax - vmin) / 65536.0; }

// Dominance factor of a class range of `nombre` classes.
uint32_t facteur(int nombre) {
  if (nombre < 10) return 1;
  if (nombre < 85) return 2;
  if (nombre < 170) return 4;
  if (nombre < 255) return 6;
  return 0;
}

// Whether some class of [de, a] holds at least F times the mean population
// of the range, the mean being the total over `nombre` classes. A range
// counted as 0 classes (a clean level in a single class) is dominant.
bool dominante(int de, int a, int nombre) {
  if (nombre <= 0) return true;
  const uint32_t f = facteur(nombre);
  uint64_t total = 0;
  for (int i = de; i <= a; ++i) total += Classif[i];
  for (int i = de; i <= a; ++i)
    if (uint64_t(Classif[i]) * uint64_t(nombre) >= uint64_t(f) * total) return true;
  return false;
}

int classe(int32_t code) { return std::clamp(code >> 7, 0, kClassesMath - 1); }

// Crossing points: index i of the pair (i, i + 1).
bool montant(int i, int32_t niveau) { return ValeurCyclique[i] <= niveau && niveau < ValeurCyclique[i + 1]; }
bool descendant(int i, int32_t niveau) { return ValeurCyclique[i] >= niveau && niveau > ValeurCyclique[i + 1]; }

// The crossings of the more numerous kind (rising on a tie).
const int* passages(int& n) {
  if (IncrM >= IncrD) {
    n = IncrM;
    return Abscisse_Centre_M;
  }
  n = IncrD;
  return Abscisse_Centre_D;
}

double f32(double v) { return std::isfinite(v) ? v : double(kMathNonMesure); }

}  // namespace

void INIT_MATH() {
  NbPointsMath = 0;
  Abscisse_Dep = 0;
  Abscisse_Fin = -1;
  IncrM = IncrD = 0;
  Recherche[0] = Recherche[1] = 0;
  Classe_Max[0] = Classe_Max[1] = -1;
  for (int k = 0; k < kNbPairesMath; ++k) {
    ResultatMath[k] = kMathNonMesure;
    std::snprintf(MessMath[k], kTailleMessMath, "-1");
  }
}

void CAL_CLASSE(bool rise1585) {
  std::memset(Classif, 0, sizeof Classif);
  Recherche[0] = Recherche[1] = 0;
  Classe_Max[0] = Classe_Max[1] = -1;
  Math_Min = 65535;
  Math_Max = 0;
  for (int i = Abscisse_Dep; i <= Abscisse_Fin; ++i) {
    const int32_t v = ValeurCyclique[i];
    Math_Min = std::min(Math_Min, v);
    Math_Max = std::max(Math_Max, v);
    ++Classif[v >> 7];
  }
  if (Abscisse_Fin < Abscisse_Dep) Math_Min = Math_Max = 0;
  const int cmin = classe(Math_Min), cmax = classe(Math_Max);
  const int m = (Math_Min + Math_Max) / 256;
  int32_t bas = Math_Min, haut = Math_Max;

  // Base: the highest non-empty class from m - 5 down to the minimum's.
  int b = -1;
  for (int i = std::min(m - 5, kClassesMath - 1); i >= cmin; --i)
    if (Classif[i]) {
      b = i;
      break;
    }
  if (b >= 0 && dominante(cmin, b, b - cmin)) {
    const int fin = std::max(std::min(m - 6, kClassesMath - 1), cmin);
    int best = cmin;
    for (int i = cmin; i <= fin; ++i)
      if (Classif[i] > Classif[best]) best = i;
    Recherche[0] = 1;
    Classe_Max[0] = int16_t(best);
    bas = best * 128 + 31;
  }
  // Top: the lowest non-empty class from m + 5 up to the maximum's.
  int t = -1;
  for (int i = std::max(m + 5, 0); i <= cmax; ++i)
    if (Classif[i]) {
      t = i;
      break;
    }
  if (t >= 0 && dominante(t, cmax, cmax - t)) {
    const int fin = std::min(std::max(m + 5, 0), cmax);
    int best = cmax;
    for (int i = cmax; i >= fin; --i)
      if (Classif[i] > Classif[best]) best = i;
    Recherche[1] = 1;
    Classe_Max[1] = int16_t(best);
    haut = best * 128;
  }
  Math_High = haut;
  Math_Low = bas;
  Math_Centre = (Math_Low + Math_High) / 2;
  const int32_t a = Math_High - Math_Low;
  Ord_10P = Math_Low + (rise1585 ? 15 * a / 100 : a / 10);
  Ord_90P = Math_Low + (rise1585 ? 85 * a / 100 : 90 * a / 100);
}

void PASSAGE_CENTRE(double bdt_us) {
  IncrM = IncrD = 0;
  for (int i = Abscisse_Dep; i < Abscisse_Fin; ++i) {
    if (montant(i, Math_Centre)) Abscisse_Centre_M[IncrM++] = i;
    if (descendant(i, Math_Centre)) Abscisse_Centre_D[IncrD++] = i;
  }
  const double s = bdt_us / 1e6;
  P_Width = N_Width = P_Dutty_Cycle = N_Dutty_Cycle = kMathNonMesure;
  // Width from the first crossing of one kind to the next of the other;
  // duty cycle over the first whole period (two crossings of that kind).
  auto largeur = [&](const int* a, int na, const int* o, int no, float& w, float& d) {
    if (na < 1) return;
    int suivant = -1;
    for (int j = 0; j < no; ++j)
      if (o[j] > a[0]) {
        suivant = o[j];
        break;
      }
    if (suivant < 0) return;
    const int points = suivant - a[0];
    w = float(points * s);
    if (na >= 2) {
      const int periode = std::max(a[1] - a[0], 1);
      d = float(double(points) / periode * 100.0);
    }
  };
  largeur(Abscisse_Centre_M, IncrM, Abscisse_Centre_D, IncrD, P_Width, P_Dutty_Cycle);
  largeur(Abscisse_Centre_D, IncrD, Abscisse_Centre_M, IncrM, N_Width, N_Dutty_Cycle);

  int n = 0;
  const int* p = passages(n);
  if (n == 0) {
    Math_Periode = Math_Freq = kMathNonMesure;
  } else if (n == 1) {
    Math_Periode = Math_Freq = 0;
  } else {
    const double periode = double(p[n - 1] - p[0]) * s / double(n - 1);
    Math_Periode = float(periode);
    Math_Freq = periode > 0 ? float(1.0 / periode) : 0.0f;
  }
}

double T_MONTEE(int descente, double bdt_us) {
  // Rising: the latest upward 10 % crossing, then the first upward 90 %
  // crossing at or after it. Falling: 90 % then 10 %, downwards.
  int dernier = -1;
  for (int i = Abscisse_Dep; i < Abscisse_Fin; ++i) {
    if (!descente) {
      if (montant(i, Ord_10P)) dernier = i;
      if (dernier >= 0 && montant(i, Ord_90P)) return double(i - dernier) * bdt_us / 1e6;
    } else {
      if (descendant(i, Ord_90P)) dernier = i;
      if (dernier >= 0 && descendant(i, Ord_10P)) return double(i - dernier) * bdt_us / 1e6;
    }
  }
  return kMathNonMesure;
}

double OVERSHOOT(int positif) {
  if (positif) {
    if (!Recherche[1]) return 0;
    if (std::abs(Math_Max - Math_High) < 32) return 0;
    if (Math_High == Math_Low) return kMathNonMesure;
    return double(Math_Max - Math_High) * 100.0 / double(Math_High - Math_Low);
  }
  if (!Recherche[0]) return 0;
  if (std::abs(Math_Low - Math_Min) < 32) return 0;
  if (Math_High == Math_Low) return kMathNonMesure;
  return double(Math_Low - Math_Min) * 100.0 / double(Math_High - Math_Low);
}

namespace {
// Whole cycles: the points after the first crossing up to the one before the
// last crossing is passed, (last - first) points in all.
bool bornes_cycles(int& de, int& a) {
  int n = 0;
  const int* p = passages(n);
  if (n < 2) return false;
  de = p[0] + 1;
  a = p[n - 1];
  return a >= de;
}
}  // namespace

double MATH_MOY(int de, int a, int cycle) {
  if (cycle && !bornes_cycles(de, a)) return kMathNonMesure;
  if (a < de) return kMathNonMesure;
  double somme = 0;
  for (int i = de; i <= a; ++i) somme += ValeurCyclique[i];
  return somme / double(a - de + 1);
}

double MATH_RMS(int de, int a, int cycle, double vmin, double vmax) {
  if (cycle && !bornes_cycles(de, a)) return kMathNonMesure;
  if (a < de) return kMathNonMesure;
  double somme = 0;
  for (int i = de; i <= a; ++i) {
    const double v = physique(ValeurCyclique[i], vmin, vmax);
    somme += v * v;
  }
  return std::sqrt(somme / double(a - de + 1));
}

void calcul_mesures_math(const uint16_t* v, int n, double bdt_us, double vmin, double vmax, bool rise1585,
                         double out[kNbMesuresMath]) {
  n = std::clamp(n, 0, kPointsMathMax);
  if (v != ValeurCyclique && n > 0) std::memcpy(ValeurCyclique, v, size_t(n) * sizeof(uint16_t));
  NbPointsMath = n;
  Abscisse_Dep = 0;
  Abscisse_Fin = n - 1;
  for (int m = 0; m < kNbMesuresMath; ++m) out[m] = kMathNonMesure;
  IncrM = IncrD = 0;
  if (n == 0) return;
  const double echelle = (vmax - vmin) / 65536.0;
  if (n < 2) {
    // One point: the levels are its value; no time can be measured.
    Math_Min = Math_Max = Math_Low = Math_High = Math_Centre = Ord_10P = Ord_90P = ValeurCyclique[0];
    Recherche[0] = Recherche[1] = 0;
  } else {
    CAL_CLASSE(rise1585);
    PASSAGE_CENTRE(bdt_us);
    out[kMathFreq] = Math_Freq;
    out[kMathPeriode] = Math_Periode;
    out[kMathTMont] = Math_T_Mont = float(T_MONTEE(0, bdt_us));
    out[kMathTDesc] = Math_T_Desc = float(T_MONTEE(1, bdt_us));
    out[kMathPWidth] = P_Width;
    out[kMathNWidth] = N_Width;
    out[kMathPDuty] = P_Dutty_Cycle;
    out[kMathNDuty] = N_Dutty_Cycle;
  }
  out[kMathMin] = physique(Math_Min, vmin, vmax);
  out[kMathMax] = physique(Math_Max, vmin, vmax);
  out[kMathPkPk] = (Math_Max - Math_Min) * echelle;
  out[kMathLow] = physique(Math_Low, vmin, vmax);
  out[kMathHigh] = physique(Math_High, vmin, vmax);
  out[kMathAmpl] = (Math_High - Math_Low) * echelle;
  out[kMathPOversh] = P_Oversh = float(OVERSHOOT(1));
  out[kMathNOversh] = N_Oversh = float(OVERSHOOT(0));
  const double moy = MATH_MOY(Abscisse_Dep, Abscisse_Fin, 0);
  Math_Moy = float(physique(moy, vmin, vmax));
  out[kMathMoy] = Math_Moy;
  const double moyc = MATH_MOY(Abscisse_Dep, Abscisse_Fin, 1);
  Math_Moy_Cycle = moyc < 0 ? kMathNonMesure : float(physique(moyc, vmin, vmax));
  out[kMathMoyCycle] = Math_Moy_Cycle;
  out[kMathRms] = Math_Rms = float(MATH_RMS(Abscisse_Dep, Abscisse_Fin, 0, vmin, vmax));
  out[kMathRmsCycle] = Math_Rms_Cycle = float(MATH_RMS(Abscisse_Dep, Abscisse_Fin, 1, vmin, vmax));
  for (int m = 0; m < kNbMesuresMath; ++m) out[m] = f32(out[m]);
}

// ---- The pairs over the screen history ---------------------------------------------

namespace {
uint16_t instantane_math[kLongueurCycMax * kMotsCyc];

// The words the pairs in use need: a function channel needs the inputs.
int prendre_instantane(int nb) {
  uint64_t mots = 0;
  for (int k = 0; k < nb; ++k) {
    const int c = cfg::FonctionsMath.get(2 * size_t(k));
    if (c < kNbEntrees)
      mots |= uint64_t(1) << c;
    else if (c < kNbVoies)
      mots |= (uint64_t(1) << kNbEntrees) - 1;
  }
  if (!mots) return 0;
  // The memory view fills its own table from entry 0 to the last one built;
  // the live ring's counters do not describe it.
  if (VueMemoireActive) {
    const int n = std::clamp(PointeurCycliqueMem + 1, 0, kLongueurCycMax);
    for (int k = 0; k < n; ++k)
      for (int w = 0; w < kMotsCyc; ++w)
        if (mots >> w & 1)
          instantane_math[size_t(k) * kMotsCyc + size_t(w)] = load_relaxed(TabCyclique[size_t(k) * kMotsCyc + size_t(w)]);
    return n;
  }
  return cyc_instantane(instantane_math, kLongueurCycMax, mots);
}

bool voie_mesurable(int c) { return c >= 0 && c < kNbVoies; }
}  // namespace

int DECALAGE_TABCYCL(int c, const uint16_t* e, int n) {
  n = std::clamp(n, 0, kPointsMathMax);
  if (!voie_mesurable(c)) return 0;
  if (c < kNbEntrees) {
    for (int i = 0; i < n; ++i)
      ValeurCyclique[i] = CALC_CONS_DMODE(uint8_t(c), e[size_t(i) * kMotsCyc + size_t(c)], false);
    return n;
  }
  // Function channels: computed from the display codes of the inputs.
  uint16_t codes[kNbVoies];
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < kNbEntrees; ++k) codes[k] = CALC_CONS_DMODE(uint8_t(k), e[size_t(i) * kMotsCyc + size_t(k)], false);
    for (int k = kNbEntrees; k < kNbVoies; ++k) codes[k] = 0;
    CAL_VALFONC_ALL(codes);
    ValeurCyclique[i] = codes[c];
  }
  return n;
}

void texte_mesure_math(char* texte, size_t taille, double v, int c, int m) {
  if (taille == 0) return;
  if (!(v != double(kMathNonMesure)) || !voie_mesurable(c)) {
    std::snprintf(texte, taille, "-1");
    return;
  }
  if (m == kMathPOversh || m == kMathNOversh || m == kMathPDuty || m == kMathNDuty) {
    std::snprintf(texte, taille, "%.1f%%", v);
    return;
  }
  const bool temps = m >= kMathPeriode && m <= kMathNWidth;
  if (m == kMathFreq || temps) {
    const char* unite = temps ? "s" : "Hz";
    double a = std::fabs(v);
    int e = 0;
    if (a > 0) {
      e = int(std::floor(std::log10(a) / 3.0));
      e = std::clamp(e, -4, 4);
    }
    const double mant = v / std::pow(10.0, 3 * e);
    const double am = std::fabs(mant);
    const char* fmt = am < 9.9995 ? "%c%.3f%s%s" : am < 99.995 ? "%c%.2f%s%s" : "%c%.1f%s%s";
    std::snprintf(texte, taille, fmt, mant < 0 ? '-' : ' ', am, TabFormat[e + 4], unite);
    return;
  }
  CALCUL_MESSAGE(texte, taille, v, c, 0);
}

void CALCUL_MATH(int k, const uint16_t* e, int n) {
  if (k < 0 || k >= kNbPairesMath) return;
  if (!e) {
    n = prendre_instantane(k + 1);
    e = instantane_math;
  }
  const int c = cfg::FonctionsMath.get(2 * size_t(k));
  const int m = std::min<int>(cfg::FonctionsMath.get(2 * size_t(k) + 1), kNbMesuresMath - 1);
  double res[kNbMesuresMath];
  if (!voie_mesurable(c)) {
    ResultatMath[k] = kMathNonMesure;
    std::snprintf(MessMath[k], kTailleMessMath, "-1");
    return;
  }
  const int points = DECALAGE_TABCYCL(c, e, n);
  calcul_mesures_math(ValeurCyclique, points, double(BDT_Curseur), double(load_relaxed(MinVoie[c])),
                      double(load_relaxed(MaxVoie[c])), Rise1585 != 0, res);
  ResultatMath[k] = float(res[m]);
  texte_mesure_math(MessMath[k], kTailleMessMath, res[m], c, m);
}

void CALCUL_MATH_TOUT() {
  const int nb = std::min<int>(cfg::NbFonctionsMath.get(), kNbPairesMath);
  const int n = prendre_instantane(nb);
  for (int k = 0; k < nb; ++k) CALCUL_MATH(k, instantane_math, n);
}

// ---- The panel -------------------------------------------------------------------

namespace {
bool page_chart() { return TypeIHM.load(std::memory_order_relaxed) == 11 && cfg::TypeAffichage.get() == 0; }
bool dessin_voulu() { return chart_draws_offscreen || screen_available(); }
int haut_math() { return 2 * ecran_max_y() / 15 + 2; }
}  // namespace

void CALCUL_OPTION_MATH() {
  // On the time chart only, not in the full-screen chart nor the power mode.
  const bool chart = cfg::TypeAffichage.get() == 0 && !GraphiqueComplet && !cfg::ModeAnalyseReseau.get();
  Valid_Option_Math = chart ? uint8_t(std::min<int>(cfg::NbFonctionsMath.get(), kNbPairesMath)) : 0;
  HauteurMath = int16_t(ecran_hauteur_police(1) + 4);
}

void AFF_MATH() {
  if (!Valid_Option_Math || !dessin_voulu()) return;
  const int n = std::min<int>(Valid_Option_Math, kNbPairesMath);
  const int deb = ecran_deb_touche_menu();
  const int t = haut_math();
  const uint32_t fond = cfg::CouleurFond.get();
  ecran_barre(0, t + 1, deb - 1, t + HauteurMath - 1, fond);
  ecran_rectangle(0, t + 1, deb - 1, t + HauteurMath - 1, cfg::CouleurReticule.get());
  const int y = t + 3;
  for (int k = 0; k < n; ++k) {
    const int c = cfg::FonctionsMath.get(2 * size_t(k));
    const int m = std::min<int>(cfg::FonctionsMath.get(2 * size_t(k) + 1), kNbMesuresMath - 1);
    const int x0 = k * deb / n + 3;
    const int xfin = std::min((k + 1) * deb / n - 2, deb - 3);
    // The channel's colour, made lighter where it would not read on the
    // panel's background (a dark blue on black).
    const uint32_t fg =
        readable_colour(c < kNbVoies ? cfg::CouleurVoie.get(size_t(c)) : cfg::CouleurReticule.get(), fond);
    // A frequency or period needs a whole period on the chart: without one
    // the panel says so, as the cursor readout does, rather than "0.000".
    const bool sans_periode = (m == kMathFreq || m == kMathPeriode) && !(ResultatMath[k] > 0.0f);
    const std::string valeur = sans_periode ? std::string(" ----") : std::string(MessMath[k]);
    // The label stays whole: the names are short and known; the space
    // after it goes first when the field is narrow, then the value is fitted.
    std::string label = (c < kNbVoies ? Mess_Voie(c) : std::string("LOG")) + " " + NomCourtMath[m] + " ";
    const int largeur = xfin - x0;
    if (ecran_largeur_texte(1, label.c_str()) + ecran_largeur_texte(1, valeur.c_str()) > largeur)
      label.pop_back();
    const int x = ecran_texte(1, x0, y, label.c_str(), fg, fond);
    NORMER_MESSAGE_LCD(valeur, 1, x, y, xfin, fg, fond);
  }
}

void MATH_CYCLIQUE() {
  if (!AppelMath.exchange(0, std::memory_order_acquire)) return;
  if (!page_chart() || !Valid_Option_Math) return;
  CALCUL_MATH_TOUT();
  AFF_MATH();
}
