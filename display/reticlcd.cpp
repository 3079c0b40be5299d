/*
 * Builds and lays the graticule of the scrolling chart. CALCUL_RETICULE turns the zone layout into
 * four patterns across the chart, keeps their set positions as sparse point lists, and fills one
 * pattern number per column for the fixed graticule. CALCUL_TEMPS_RETICULE derives the time per
 * column, per division and per subdivision. AJOUT_RETICULE then lays either that column table or,
 * for the scrolling graticule, the whole ring through RETICULE_SCROLLER, which picks a pattern
 * from the running division counters and writes the time labels. Both paths draw through
 * poser_motif_colonne into image_scroll, and the point lists it uses exist only after
 * CALCUL_RETICULE has run.
 */
#include "display/reticlcd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/carvert.h"
#include "config/varconf.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"

std::vector<uint8_t> ReticuleExtremite, ReticuleLigne, ReticuleLigne_PixH, ReticuleLigne_PixH_PixV;
std::vector<uint8_t> TableauReticuleLCD;
// Set per LCD zone by CALCUL_RETICULE from reticule_pas.
int NombreIntervalle[42];

float BDT_Pixel = 1.0f, BDT_Division = 1.0f, BDT_SubDivision = 1.0f;
float TempsReelAcqu = 0, TempsReelReticule = 0;
// Times at which the next division and the next subdivision fall; RETICULE_SCROLLER moves them
// forward one step each time it passes them.
double CompteurDivision = 0, CompteurSubDivision = 0;
// Start values of the two counters, restored by AJOUT_RETICULE before and after it pre-fills the
// ring.
double SavDebutCompteurDivision = 0, SavDebutCompteurSubDivision = 0;

namespace {
// Sparse form of the four patterns: (position, value) pairs.
struct Point {
  int pos;
  uint8_t val;
};
// Indexed by pattern number 1-4, in the order of src in CALCUL_RETICULE; slot 0 stays empty.
std::vector<Point> motifs[5];

// Division sizes in microseconds that division_lisible picks from once a division reaches one
// second.
constexpr double kBDTSEC[24] = {1e6,     2e6,     5e6,     10e6,    20e6,    30e6,    60e6,    120e6,
                                300e6,   600e6,   1200e6,  1800e6,  3600e6,  7200e6,  18000e6, 36000e6,
                                72000e6, 86400e6, 172800e6, 432000e6, 864000e6, 1728000e6, 4320000e6, 8640000e6};

void pose(std::vector<uint8_t>& m, int pos, uint8_t v) {
  // A position already holding the graticule colour (1) is never turned grey by a later grey mark.
  if (pos >= 0 && pos < int(m.size()) && m[size_t(pos)] != 1) m[size_t(pos)] = v;
}

// Rounds a division up to 2, 5 or 10 times a power of ten: 3000 gives 5000 and 1.5 gives 2, while
// exactly 1000 stays 1000 because a mantissa of 1 is rescaled to 10.
float division_lisible(float x) {
  if (!(x > 0)) return 1.0f;
  if (x >= 1e6f) {
    // The first entry strictly above x is taken, so 2e6 gives 5e6.
    for (double v : kBDTSEC)
      if (v > double(x)) return float(v);
    return float(kBDTSEC[23]);
  }
  int e = int(std::floor(std::log10(double(x))));
  double m = double(x) / std::pow(10.0, e);
  if (m <= 1.0) {
    m *= 10.0;
    --e;
  }
  const int q = int(10.0 * m);
  const double base = std::pow(10.0, e);
  if (q < 21) return float(2 * base);
  if (q < 51) return float(5 * base);
  return float(10 * base);
}
}  // namespace

std::string texte_duree(double us) {
  struct Unite {
    double us;
    const char* nom;
  };
  static const Unite unites[] = {{3600e6, "h"}, {60e6, "min"}, {1e6, "s"}, {1e3, "ms"}, {1, "us"}};
  for (const Unite& u : unites) {
    // Takes the largest unit not above the value, with microseconds as the last resort; 1500 gives
    // "1.5ms" and 3600e6 gives "1h".
    if (us >= u.us || u.us == 1) {
      char t[32];
      const double v = us / u.us;
      if (v == double(int64_t(v)))
        std::snprintf(t, sizeof t, "%lld%s", static_cast<long long>(v), u.nom);
      else
        std::snprintf(t, sizeof t, "%.3g%s", v, u.nom);
      return t;
    }
  }
  return "";
}

std::string texte_temps_division(double t_us, double pas_us) {
  struct Unite {
    double us;
    const char* nom;
  };
  static const Unite unites[] = {{3600e6, "h"}, {60e6, "min"}, {1e6, "s"}, {1e3, "ms"}, {1, "us"}};
  if (!(pas_us > 0) || !std::isfinite(pas_us) || !std::isfinite(t_us)) return texte_duree(t_us);
  // The time is a whole number of steps: the accumulated sum drifts.
  t_us = std::round(t_us / pas_us) * pas_us;
  if (std::fabs(t_us) < pas_us / 2) t_us = 0;
  // The largest unit in which the step is written exactly with at most three
  // decimals, so that consecutive labels differ and read exactly.
  for (const Unite& u : unites) {
    // Units larger than both the time and the step are skipped. With t = 2.5e6 and step 0.5e6,
    // hours and minutes are skipped, seconds fail at 0 decimals (0.5) and pass at 1 decimal, which
    // gives "2.5s".
    if (u.us > std::max(std::fabs(t_us), pas_us) && u.us != 1) continue;
    for (int dec = 0; dec <= 3; ++dec) {
      const double k = pas_us / u.us * std::pow(10.0, dec);
      if (std::fabs(k - std::round(k)) > 1e-6 * std::max(1.0, k)) continue;
      char t[48];
      std::snprintf(t, sizeof t, "%.*f%s", dec, t_us / u.us, u.nom);
      return t;
    }
  }
  return texte_duree(t_us);
}

void reticule_pas(int h, bool log, int& d, int& i) {
  if (log) {
    d = 50;
    i = 6;
  } else if (h <= 40) {
    d = 4;
    i = 2;
  } else if (h <= 80) {
    d = 6;
    i = 2;
  } else if (h <= 100) {
    d = 16;
    i = 4;
  } else if (h <= 200) {
    d = 20;
    i = 8;
  } else {
    d = 40;
    i = 10;
  }
}

void CALCUL_RETICULE() {
  // Each pattern spans the larger of the picture's two scroll extents, so either orientation can
  // be indexed.
  const size_t n = size_t(std::max({int(ScrollXMax), int(ScrollYMax), HauteurGraphTot, 1}));
  for (auto* m : {&ReticuleExtremite, &ReticuleLigne, &ReticuleLigne_PixH, &ReticuleLigne_PixH_PixV}) m->assign(n, 0);
  int premier = HauteurGraphTot, dernier = 0;
  for (int z = 0; z < NbEcranLCD; ++z) {
    const int s = TabEcranLCD[z], h = HautEcranLCD[z];
    const bool lg = ZoneLogarithmique[z] != 0;
    premier = std::min(premier, s);
    dernier = std::max(dernier, s + h - 1);
    int d, iv;
    reticule_pas(h, lg, d, iv);
    NombreIntervalle[z] = iv;
    for (auto* m : {&ReticuleLigne, &ReticuleLigne_PixH, &ReticuleLigne_PixH_PixV}) {
      pose(*m, s, 1);
      pose(*m, s + h - 1, 1);
      // A centre line only in linear zones of at least 101 positions.
      if (h >= 101 && !lg) pose(*m, s + h / 2, 1);
    }
    for (int k = 1; k <= d; ++k) pose(ReticuleLigne_PixH_PixV, s + k * h / d, 1);
    for (int k = 1; k < iv; ++k) pose(ReticuleLigne_PixH, s + k * h / iv, 1);
    if (lg) {
      for (int k = 0; k < iv; ++k)
        for (int m = 2; m <= 9; ++m)
          pose(ReticuleLigne_PixH, s + k * h / iv + int((1.0 - std::log10(double(m))) * h / iv), 2);
    }
  }
  // Pairs of dots every four positions across the zones' full extent.
  for (int y = premier; y + 1 <= dernier; y += 4) {
    pose(ReticuleExtremite, y, 1);
    pose(ReticuleExtremite, y + 1, 1);
  }
  // Positions beyond the chart's extent are never laid.
  const int lim = HauteurGraphTot;
  const std::vector<uint8_t>* src[5] = {nullptr, &ReticuleExtremite, &ReticuleLigne, &ReticuleLigne_PixH,
                                        &ReticuleLigne_PixH_PixV};
  for (int p = 1; p <= 4; ++p) {
    motifs[p].clear();
    // Only positions inside HauteurGraphTot reach the point lists.
    for (int y = 0; y < lim && y < int(src[p]->size()); ++y)
      if ((*src[p])[size_t(y)]) motifs[p].push_back({y, (*src[p])[size_t(y)]});
  }
  // Fixed-graticule columns.
  const int nb = std::max(NbLigneReticScroll, 1);
  TableauReticuleLCD.assign(size_t(nb), 0);
  for (int j = 0; j < nb; ++j) {
    // With nb = 1000: grey (2) on alternating pairs of columns, pattern 3 every 20 columns,
    // pattern 4 every 100 columns, and pattern 1 on the first, middle and last columns. The j - 1
    // of -1 forces a boundary at column 0.
    uint8_t p = (j & 2) == 0 ? 2 : 0;
    auto fl = [nb](int k, int jj) { return jj < 0 ? -1 : k * jj / nb; };
    if (fl(50, j) != fl(50, j - 1)) p = 3;
    if (fl(10, j) != fl(10, j - 1)) p = 4;
    if (j == 0 || j == nb - 1 || j == nb / 2) p = 1;
    TableauReticuleLCD[size_t(j)] = p;
  }
}

void CALCUL_TEMPS_RETICULE() {
  // The whole chart's time span; a zero span falls back to 1 so the derived steps stay non-zero.
  float t = float(longueur_cyc()) * BDT_Curseur;
  if (t < 1e-20f) t = 1.0f;
  BDT_Pixel = t / float(std::max(NbLigneReticScroll, 1));
  BDT_Division = t / 10.0f;
  // Ten divisions across the chart, rounded up to a readable size only for the scrolling
  // graticule; there are four subdivisions per division.
  if (DefilementReticule) BDT_Division = division_lisible(BDT_Division);
  BDT_SubDivision = BDT_Division / 4.0f;
  SavDebutCompteurDivision = BDT_Division;
  SavDebutCompteurSubDivision = BDT_SubDivision;
}

void poser_motif_colonne(int col, int p) {
  if (p < 1 || p > 4) return;
  const uint32_t ret = cfg::CouleurReticule.get();
  const uint32_t gris = CoulReticuleGrise;
  tImageChart& img = image_scroll;
  const bool vert = VerticScroll && !TypeEcran;
  if (!vert) {
    if (col < 0 || col >= ScrollX) return;
    for (const Point& pt : motifs[p]) img.poser(col, pt.pos, pt.val == 1 ? ret : gris);
  } else {
    if (col < 0 || col >= ScrollY) return;
    for (const Point& pt : motifs[p]) img.poser(pt.pos, col, pt.val == 1 ? ret : gris);
  }
  // Threshold marks.
  const uint32_t rouge = ecran_rouge();
  for (int c = 0; c < kNbVoiesChart; ++c) {
    for (int k = 0; k < 2; ++k) {
      const uint16_t pos = ValTriggerLCD[c][k];
      // 65535 marks an unused threshold, and marks beyond the chart are skipped.
      if (pos == 65535 || pos >= HauteurGraphTot) continue;
      uint32_t colr = cfg::CouleurVoie.get(c);
      if (c < 36 && cfg::FonctionVoie.get(c) == 9) colr = rouge;
      if (!vert)
        img.poser(col, pos, colr);
      else
        img.poser(pos, col, colr);
    }
  }
}

void RETICULE_SCROLLER(int col) {
  ++NumeroLigneScroll;
  // Only every second counter value draws, so each pattern covers two steps of BDT_Pixel.
  if ((NumeroLigneScroll & 1) == 0) return;
  const double t = double(NumeroLigneScroll) * double(BDT_Pixel);
  int p;
  bool division = false;
  const int bord = (VerticScroll && !TypeEcran) ? ScrollY - 1 : ScrollX - 1;
  // A division also advances the subdivision counter, so that a subdivision falling on the same
  // time as a division is not drawn as well.
  if (t >= CompteurDivision) {
    p = 4;
    division = true;
    CompteurDivision += BDT_Division;
    CompteurSubDivision += BDT_SubDivision;
  } else if (t >= CompteurSubDivision) {
    p = 3;
    CompteurSubDivision += BDT_SubDivision;
  } else {
    // The column at the chart's far edge is always drawn as a division.
    p = (NumeroLigneScroll == bord) ? 4 : 2;
  }
  poser_motif_colonne(col, p);
  if (division) {
    // The time of the division, written across the chart into the columns
    // just drawn, at the far end of the chart.
    const std::string texte = texte_temps_division(CompteurDivision - BDT_Division, BDT_Division);
    const uint32_t ret = cfg::CouleurReticule.get();
    // On the scrolling graticule the picture is a ring of columns: a label
    // that starts before the first column goes on from the last one, instead
    // of being lost once per turn of the ring.
    if (!(VerticScroll && !TypeEcran)) {
      const int x = col - HauteurCaracVer - 1;
      AFF_DANS_SCROLL(texte.c_str(), x, HauteurGraphTot - 3, 1, ret);
      if (DefilementReticule && x < 0) AFF_DANS_SCROLL(texte.c_str(), x + ScrollX, HauteurGraphTot - 3, 1, ret);
    } else {
      const int y = col + 2;
      const int x = HauteurGraphTot - largeur_texte_vert(texte.c_str()) - 2;
      AFF_DANS_SCROLL(texte.c_str(), x, y, 0, ret);
      if (DefilementReticule && y + HauteurCaracVer > ScrollY) AFF_DANS_SCROLL(texte.c_str(), x, y - ScrollY, 0, ret);
    }
  }
}

void AJOUT_RETICULE() {
  if (!DefilementReticule) {
    for (int j = 0; j < int(TableauReticuleLCD.size()); ++j)
      if (TableauReticuleLCD[size_t(j)]) poser_motif_colonne(j, TableauReticuleLCD[size_t(j)]);
    return;
  }
  // Ring: pre-fill every column as if the chart had run once across.
  NumeroLigneScroll = 0;
  CompteurDivision = SavDebutCompteurDivision;
  CompteurSubDivision = SavDebutCompteurSubDivision;
  const int nb = NbLigneReticScroll;
  const bool vert = VerticScroll && !TypeEcran;
  // Vertical charts fill from the last column back, following their scrolling direction.
  for (int k = 0; k < nb; ++k) RETICULE_SCROLLER(vert ? nb - 1 - k : k);
  // Reset again so that live scrolling restarts its count and counters from the start.
  NumeroLigneScroll = 0;
  CompteurDivision = SavDebutCompteurDivision;
  CompteurSubDivision = SavDebutCompteurSubDivision;
}
