/*
 * Maps channel values onto the scrolling chart and draws them one column, or one row, at a time
 * into off-screen images. INIT_VECTEUR_LCD sizes the chart area. CALCUL_AFF_VOIE_LOG then carves
 * out the logic band and CALCUL_NB_ECRAN the analog zones, and CALCUL_NB_ECRAN in turn refreshes
 * each channel's threshold positions through CALCUL_TRIG_LCD. For each sample,
 * CALCUL_VALEUR_GRAPHIQUE_SCROLL converts raw inputs to 16-bit codes, and
 * CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0 turns them into spans that LineScroll draws at LigneScroll. The
 * AFFICH_IMAGE functions copy image_scroll to the screen. All these functions share the zone
 * tables, scroll sizes and previous-value stores, so the layout must be recomputed before drawing
 * after any size change.
 */
#include "display/vecteurlcd.h"
#include "acquisition/acquisition_events.h"
#include "trigger/gabarit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "config/calfonc.h"
#include "core/depart.h"
#include "config/varconf.h"
#include "display/textelcd.h"
#include "platform/relaxed.h"

tImageChart vecteur_scroll;
tImageChart image_scroll;

int ScrollX = 0, ScrollY = 0, PosScrollX = 0, PosScrollY = 0;
int HauteurGraphTot = 0, HauteurGraph = 0, NbLigneReticScroll = 1;
int NbEcranLCD = 1;
int TabEcranLCD[kNbVoiesChart], HautEcranLCD[kNbVoiesChart];
int EcranLCD[kNbVoiesChart];
uint8_t ZoneLogarithmique[kNbVoiesChart];
int HauteurLog = 0, DebutLog = 0, NbVoiesLog = 0;
// Screen position of each channel's two thresholds; 65535 when a threshold is not drawn.
uint16_t ValTriggerLCD[kNbVoiesChart][2];
// Thresholds as 16-bit codes; 65535 when the threshold lies outside the channel window.
uint16_t ValTriggerNormer[kNbVoiesChart][2];
// Thresholds on the 0 to 65536 code scale, compared with the drawn codes for the over-threshold
// colour; -1 when the threshold cannot be placed.
float SeuilGraphique[kNbVoiesChart][2];
uint32_t CoulReticuleGrise = 0;
int LongueurBorne = 0;
int LignesTemps = 1;

uint8_t VerticScroll = 0, DefilementReticule = 0, TypeEcran = 0, GraphiqueComplet = 0;
uint8_t AffReference = 0, AffGabarit = 0;


int LigneScroll = 0, PositionScroll = 0, NumeroLigneScroll = 0, AncienneLigne = -1;
// Per channel, the last eight drawn positions, indexed by PtrValeurGraphique, which thick traces
// join to.
uint16_t AncienneValeurGraphique[43][8];
int PtrValeurGraphique = 0;
// Per channel, the last position drawn in the modes other than 0.
uint16_t AncienneValGraphGabarit[43];
uint16_t AncienValLogGraphe = 0;
uint8_t PremierScroll = 0;

namespace {
// Default conversion from a raw input to a display code through CALC_CONS_DMODE.
uint16_t conversion_directe(int c, uint16_t raw) { return CALC_CONS_DMODE(uint8_t(c), raw, false); }
// Paper height in millimetres that the zone edges are given in.
constexpr int kHautPapierMm = 250;

// Display window of channel c.
void fenetre_voie(int c, float& mn, float& mx) {
  mn = load_relaxed(MinVoie[c]);
  mx = load_relaxed(MaxVoie[c]);
}
}  // namespace

tConversionChart ConversionChart = conversion_directe;
tFonctionsChart FonctionsChart = CAL_VALFONC_ALL;

int LA_VOIE_MAX() { return cfg::ValidFonctions.get() ? 42 : 36; }
int LA_VOIE_MAX_SANS_FONC() { return 36; }

bool voie_affichee(int c) {
  // Function channels are hidden while functions are disabled, whatever the on/off mask says.
  if (c >= 36 && !cfg::ValidFonctions.get()) return false;
  return onoff_has(cfg::OnOffEcran.get(), c);
}

void INIT_DEM_SCROLL() {
  // Both images are reallocated only when they are empty or their size no longer matches.
  if (vecteur_scroll.vide() || vecteur_scroll.largeur != ScrollXMax || vecteur_scroll.hauteur != ScrollYMax) {
    vecteur_scroll.allouer(ScrollXMax, ScrollYMax);
    image_scroll.allouer(ScrollXMax, ScrollYMax);
  }
}

void CALCUL_AFF_VOIE_LOG() {
  HauteurLog = 0;
  DebutLog = 0;
  NbVoiesLog = 0;
  if (!cfg::ValidLogique.get() || TypeEcran) return;
  NbVoiesLog = std::clamp<int>(cfg::NbVoiesLogiques.get(), 1, 16);
  // Band height is scaled from millimetres of a 250 mm paper: 50 mm on a 400-pixel chart gives 80.
  int h = cfg::HauteurLogique.get() * HauteurGraph / kHautPapierMm;
  // The analog zones keep at least 8 positions.
  h = std::clamp(h, 0, std::max(HauteurGraph - 8, 0));
  HauteurLog = h;
  // The remaining analog height is rounded down to a multiple of 8, for example 400 - 80 = 320.
  HauteurGraph = (HauteurGraph - h) / 8 * 8;
  // With LogiqueOption set, the band sits at the end of the chart; otherwise it sits at its start.
  DebutLog = cfg::LogiqueOption.get() ? HauteurGraphTot - HauteurLog : 0;
}

// Start of the analog area across the chart: after the logic band when the
// band lies at the start.
static int debut_analogique() {
  return (HauteurLog > 0 && DebutLog == 0) ? HauteurLog : 0;
}

void CALCUL_NB_ECRAN() {
  // Zone settings from z0: the count at z0, lower edges from z0 + 1, upper edges from z0 + 43, and
  // each channel's 1-based zone from z0 + 85.
  const size_t z0 = cfg::ZonesPapier;
  const int a0 = debut_analogique();
  const int e = std::max(HauteurGraph, 1);
  std::memset(ZoneLogarithmique, 0, sizeof ZoneLogarithmique);
  // The type screen and the template view use one zone covering the whole analog height.
  if (TypeEcran || AffGabarit) {
    NbEcranLCD = 1;
    TabEcranLCD[0] = a0;
    HautEcranLCD[0] = std::max((HauteurGraph + 7) / 8 * 8, 1);
    if (TabEcranLCD[0] + HautEcranLCD[0] > HauteurGraphTot) HautEcranLCD[0] = std::max(HauteurGraphTot - TabEcranLCD[0], 1);
    for (int c = 0; c < kNbVoiesChart; ++c) EcranLCD[c] = 0;
  } else {
    const int n = std::clamp<int>(Config.u8(z0), 1, kNbVoiesChart);
    NbEcranLCD = n;
    const bool inverse = cfg::InitReticules.get() != 0;
    for (int z = 0; z < n; ++z) {
      // Inverse order also mirrors the edges: a zone from 20 to 80 mm starts at 250 - 80 = 170 mm.
      const int src = inverse ? n - 1 - z : z;
      int lo = std::min<int>(Config.u8(z0 + 1 + size_t(src)), kHautPapierMm);
      int up = std::min<int>(Config.u8(z0 + 43 + size_t(src)), kHautPapierMm);
      if (lo > up) std::swap(lo, up);  // an inverted zone is taken the right way up
      const int debut = inverse ? kHautPapierMm - up : lo;
      // With e = 401 and a zone from 0 to 125 mm, the zone starts at a0 and is 125 * 400 / 250 =
      // 200 pixels high.
      TabEcranLCD[z] = a0 + debut * (e - 1) / kHautPapierMm;
      HautEcranLCD[z] = std::max((up - lo) * (e - 1) / kHautPapierMm, 1);
    }
    // Unused zone slots copy zone 0, so any lookup stays valid.
    for (int z = n; z < kNbVoiesChart; ++z) {
      TabEcranLCD[z] = TabEcranLCD[0];
      HautEcranLCD[z] = HautEcranLCD[0];
    }
    for (int c = 0; c < kNbVoiesChart; ++c) {
      // A zone number of 0 or one past the count is clamped into the valid zones.
      int z = int(Config.u8(z0 + 85 + size_t(c))) - 1;
      EcranLCD[c] = std::clamp(z, 0, n - 1);
    }
  }
  // A zone gets the logarithmic flag when any input shown in it has function 5.
  for (int c = 0; c < 36; ++c)
    if (voie_affichee(c) && cfg::FonctionVoie.get(c) == 5) ZoneLogarithmique[EcranLCD[c]] = 1;
  for (int c = 0; c < kNbVoiesChart; ++c) CALCUL_TRIG_LCD(c);
}

void CALCUL_TRIG_LCD(int c) {
  if (c < 0 || c >= kNbVoiesChart) return;
  float mn, mx;
  fenetre_voie(c, mn, mx);
  const int z = EcranLCD[c];
  const int s = TabEcranLCD[z], h = HautEcranLCD[z];
  for (int k = 0; k < 2; ++k) {
    float seuil = cfg::SeuilVoie.get(2 * size_t(c) + size_t(k));
    // n is the threshold's fraction of the window; a zero-width window or a non-finite result
    // gives -1.
    float n = (mx != mn) ? (seuil - mn) / (mx - mn) : -1.0f;
    SeuilGraphique[c][k] = std::isfinite(n) ? n * 65536.0f : -1.0f;
    ValTriggerLCD[c][k] = 65535;
    // Read by the trigger tests of the fast thread.
    std::atomic_ref<uint16_t> normer(ValTriggerNormer[c][k]);
    // A threshold outside the window gets 65535 in both tables and is not drawn.
    if (!(n >= 0.0f && n <= 1.0f)) {
      normer.store(65535, std::memory_order_relaxed);
      continue;
    }
    // Capped at 65534, so 65535 stays free as the marker for no threshold.
    normer.store(uint16_t(std::min(n * 65536.0f, 65534.0f)), std::memory_order_relaxed);
    const bool actif = cfg::ValidSeuil.get(2 * size_t(c) + size_t(k)) != 0;
    if (actif && voie_affichee(c)) {
      // Fraction 1 lands at the zone top and 0 at its bottom: with s = 100, h = 200 and n = 0.25
      // the position is 250.
      int pos = s + int((1.0f - n) * float(h));
      ValTriggerLCD[c][k] = uint16_t(std::clamp(pos, s, std::max(s + h - 1, s)));
    }
  }
}

void INIT_VECTEUR_LCD() {
  INIT_DEM_SCROLL();
  const int maxx = ecran_max_x(), maxy = ecran_max_y();
  const int deb = ecran_deb_touche_menu();
  const int h1 = ecran_hauteur_police(1);
  TypeEcran = cfg::TypeAffichage.get() == 1;
  VerticScroll = cfg::AffOptions.get() != 0;
  LongueurBorne = ecran_largeur_texte(1, "-888.8m");
  LignesTemps = 1;
  const int entete = 2 * maxy / 15 + 2;
  // The type screen and the full chart drop the numeric and measurement panels.
  const int panneau = (TypeEcran || GraphiqueComplet)
                          ? 0
                          : CAL_AFF_NUMERIQUE() + (Valid_Option_Math ? HauteurMath : 0);
  const int texte = LignesTemps * h1;
  // Three layouts: the type screen is a box at most 4:3 wide; horizontal scrolling leaves
  // LongueurBorne pixels for bound labels; vertical scrolling runs the chart height across X.
  if (TypeEcran) {
    PosScrollX = 10;
    PosScrollY = entete;
    ScrollY = std::min(5 * maxy / 6 / 8 * 8, maxy - entete);
    ScrollX = std::min(deb - 10 - 20 * ecran_largeur_texte(1, "0") / 2, ScrollY * 4 / 3);
    HauteurGraphTot = ScrollY;
    NbLigneReticScroll = ScrollX;
  } else if (!VerticScroll) {
    PosScrollX = 0;
    PosScrollY = GraphiqueComplet ? 0 : entete + panneau;
    ScrollX = (GraphiqueComplet ? maxx : deb) - LongueurBorne;
    ScrollY = maxy - texte - PosScrollY;
    HauteurGraphTot = ScrollY;
    NbLigneReticScroll = ScrollX;
  } else {
    PosScrollX = texte;
    PosScrollY = GraphiqueComplet ? 0 : entete + panneau;
    ScrollX = (GraphiqueComplet ? maxx : deb) - texte;
    ScrollY = maxy - h1 - PosScrollY;
    HauteurGraphTot = ScrollX;
    NbLigneReticScroll = ScrollY;
  }
  // The clamps keep the sizes within the allocated images, so the chart height and line count are
  // taken again from the clamped sizes.
  ScrollX = std::clamp(ScrollX, 8, std::max(int(ScrollXMax), 8));
  ScrollY = std::clamp(ScrollY, 8, std::max(int(ScrollYMax), 8));
  HauteurGraphTot = VerticScroll && !TypeEcran ? ScrollX : ScrollY;
  NbLigneReticScroll = VerticScroll && !TypeEcran ? ScrollY : ScrollX;
  // The analog height starts as a multiple of 8 and is then reduced by the logic band.
  HauteurGraph = HauteurGraphTot / 8 * 8;
  CALCUL_AFF_VOIE_LOG();
  CALCUL_NB_ECRAN();
  const uint32_t fond = cfg::CouleurFond.get();
  const uint32_t ret = cfg::CouleurReticule.get();
  CoulReticuleGrise = ecran_melange_gris(ret, fond);
}

// kAucuneValeur marks "no previous point", so the first sample after a reset draws a single dot.
void RESET_ANCIENNE_VALEUR_GRAPHE() {
  for (auto& r : AncienneValeurGraphique)
    for (auto& v : r) v = kAucuneValeur;
  for (auto& v : AncienneValGraphGabarit) v = kAucuneValeur;
  PtrValeurGraphique = 0;
  PremierScroll = 0;
}

void RESET_VECTEUR_ECRAN() {
  const uint32_t fond = cfg::CouleurFond.get();
  vecteur_scroll.remplir(0, 0, ScrollX - 1, ScrollY - 1, fond);
  image_scroll.remplir(0, 0, ScrollX - 1, ScrollY - 1, fond);
}

int position_dans_zone(int z, uint16_t v) {
  z = std::clamp(z, 0, kNbVoiesChart - 1);
  // Code 65535 maps to the zone top and 0 to its bottom; on a 200-pixel zone, 32768 lands 99
  // pixels down.
  return TabEcranLCD[z] + int((uint32_t(65535 - v) * uint32_t(HautEcranLCD[z])) >> 16);
}

// Spans go to image_scroll while DefilementReticule is set, and to vecteur_scroll otherwise.
static tImageChart& cible() { return DefilementReticule ? image_scroll : vecteur_scroll; }

void LineScroll(int a, int b, uint32_t colour) {
  // Spans are clipped to the chart height. Horizontally, the span is a vertical line in column
  // ScrollX - LigneScroll - 1, so LigneScroll counts from the right edge; vertically, it fills row
  // LigneScroll.
  if (a > b) std::swap(a, b);
  const int last = HauteurGraphTot - 1;
  if (b < 0 || a > last) return;
  a = std::max(a, 0);
  b = std::min(b, last);
  tImageChart& img = cible();
  if (!VerticScroll || TypeEcran) {
    const int x = ScrollX - LigneScroll - 1;
    if (x < 0 || x >= ScrollX) return;
    if (img.vide()) return;
    const size_t pas = img.pas;
    // Pixels are written one row apart at the image's 2 or 4 bytes per pixel.
    uint8_t* p = img.ligne(a) + size_t(x) * size_t(img.bpp);
    if (img.bpp == 2) {
      const uint16_t c16 = uint16_t(colour);
      for (int y = a; y <= b; ++y, p += pas) std::memcpy(p, &c16, 2);
    } else {
      for (int y = a; y <= b; ++y, p += pas) std::memcpy(p, &colour, 4);
    }
  } else {
    const int y = LigneScroll;
    if (y < 0 || y >= ScrollY) return;
    img.remplir(a, y, b, y, colour);
  }
}

void PixelScroll(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= ScrollX || y >= ScrollY) return;
  image_scroll.poser(x, y, colour);
}

void LineScrollXY(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Temporarily forces horizontal mode and steps column by column, joining each interpolated y to
  // the previous one; LigneScroll and VerticScroll are restored afterwards.
  const int sauve = LigneScroll;
  const uint8_t sv = VerticScroll;
  VerticScroll = 0;
  if (x1 == x2) {
    LigneScroll = ScrollX - x1 - 1;
    LineScroll(y1, y2, colour);
  } else {
    int prev = y1;
    for (int x = x1; x <= x2; ++x) {
      int y = y1 + int(int64_t(y2 - y1) * (x - x1) / (x2 - x1));
      LigneScroll = ScrollX - x - 1;
      LineScroll(prev, y, colour);
      prev = y;
    }
  }
  LigneScroll = sauve;
  VerticScroll = sv;
}

// Shifts vecteur_scroll left (horizontal) or down (vertical) by k pixels, capped at its size, and
// fills the freed strip with the background.
void DECAL_IMAGE(int k) {
  if (k <= 0) return;
  const uint32_t fond = cfg::CouleurFond.get();
  tImageChart& img = vecteur_scroll;
  const size_t bpp = size_t(img.bpp);
  if (!VerticScroll) {
    k = std::min(k, ScrollX);
    for (int y = 0; y < ScrollY; ++y) {
      uint8_t* l = img.ligne(y);
      std::memmove(l, l + size_t(k) * bpp, size_t(ScrollX - k) * bpp);
    }
    img.remplir(ScrollX - k, 0, ScrollX - 1, ScrollY - 1, fond);
  } else {
    k = std::min(k, ScrollY);
    // Rows are copied from the bottom up, so no source row is overwritten before it is read.
    for (int y = ScrollY - 1; y >= k; --y) std::memcpy(img.ligne(y), img.ligne(y - k), size_t(ScrollX) * bpp);
    img.remplir(0, 0, ScrollX - 1, k - 1, fond);
  }
}

void CALCUL_VALEUR_GRAPHIQUE_SCROLL(const uint16_t* e, uint16_t* codes) {
  for (int c = 0; c < 36; ++c) {
    uint16_t v = ConversionChart(c, e[c]);
    // 65535 is kept out of converted inputs; function channels are copied raw, then recomputed
    // from the codes by FonctionsChart and capped the same way.
    codes[c] = v == 65535 ? 65534 : v;
  }
  for (int c = 36; c < 42; ++c) codes[c] = e[c];
  codes[42] = e[42];
  if (cfg::ValidFonctions.get() && FonctionsChart) {
    FonctionsChart(codes);
    for (int c = 36; c < 42; ++c)
      if (codes[c] == 65535) codes[c] = 65534;
  }
}

void CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(const uint16_t* codes, int mode) {
  // Logic band.
  if (mode != 2 && NbVoiesLog > 0 && HauteurLog > 0) {
    const uint16_t mot = codes[42];
    // Mode 2 skips the band entirely; on the first call the current word stands in as the previous
    // one, so no transition is drawn.
    const uint16_t ancien = PremierScroll ? AncienValLogGraphe : mot;
    // Each logic line gets h pixels plus 2 of spacing: a 100-pixel band with 4 lines gives (100 -
    // 8) / 4 = 23.
    const int h = std::max((HauteurLog - 2 * NbVoiesLog) / NbVoiesLog, 1);
    // Logic spans stay inside the band.
    const int fin = DebutLog + HauteurLog - 1;
    auto trace = [fin](int a, int b, uint32_t col) {
      if (a <= fin) LineScroll(a, std::min(b, fin), col);
    };
    for (int i = 0; i < NbVoiesLog; ++i) {
      const int y0 = DebutLog + i * (h + 2);
      const bool b = (mot >> i) & 1, b0 = (ancien >> i) & 1;
      uint32_t col = cfg::CouleurLogique.get(i);
      if (mode == 1) col = ecran_change_couleur(col, 500);
      // A steady high draws a short mark at the line top; a steady low draws a mark at y0 + h, 1
      // or 2 pixels long by the parity of LigneScroll; a change draws the full height.
      if (b && b0)
        trace(y0, y0 + 1, col);
      else if (!b && !b0)
        trace(y0 + h, y0 + h + ((LigneScroll & 1) ? 1 : 2), col);
      else
        trace(y0, y0 + h, col);
    }
    AncienValLogGraphe = mot;
  }
  const int nmax = LA_VOIE_MAX();
  const uint32_t rouge = ecran_rouge();
  for (int c = 0; c < nmax; ++c) {
    if (!voie_affichee(c)) continue;
    const uint16_t v = codes[c];
    if (v == kAucuneValeur) continue;
    uint32_t col;
    if (mode == 2) {
      col = cfg::CouleurGabarit.get();
    } else {
      col = cfg::CouleurVoie.get(c);
      if (Chg_Couleur_Depassement) {
        const bool s1 = cfg::ValidSeuil.get(2 * size_t(c)) != 0;
        const bool s2 = cfg::ValidSeuil.get(2 * size_t(c) + 1) != 0;
        // Values above the first threshold or below the second turn red when
        // Chg_Couleur_Depassement is set.
        if ((s1 && float(v) > SeuilGraphique[c][0]) || (s2 && float(v) < SeuilGraphique[c][1])) col = rouge;
      }
      if (mode == 1) col = ecran_change_couleur(col, 500);
    }
    const int z = EcranLCD[c];
    const int s = TabEcranLCD[z], hz = HautEcranLCD[z];
    const int p = position_dans_zone(z, v);
    int a = p, b = p;
    // Mode 0 joins up to min(t, 7) earlier positions from the ring, then widens the span by the
    // thickness within the zone; the ring pointer advances once per call, after all channels.
    if (mode == 0) {
      uint16_t* ring = AncienneValeurGraphique[c];
      const int t = std::clamp<int>(cfg::EpaisseurVoie.get(c), 1, 8);
      for (int k = 1; k <= std::min(t, 7); ++k) {
        const uint16_t q = ring[(PtrValeurGraphique - k + 8) & 7];
        if (q == kAucuneValeur) continue;
        a = std::min<int>(a, q);
        b = std::max<int>(b, q);
      }
      ring[PtrValeurGraphique] = uint16_t(p);
      if (t > 1) {
        a = std::max(a - (t - 1) / 2, s);
        b = std::min(b + t - (t - 1) / 2, s + hz - 1);
      }
    } else {
      // The other modes join only to the single previous point.
      const uint16_t q = AncienneValGraphGabarit[c];
      if (q != kAucuneValeur) {
        a = std::min<int>(a, q);
        b = std::max<int>(b, q);
      }
      AncienneValGraphGabarit[c] = uint16_t(p);
    }
    LineScroll(a, b, col);
  }
  if (mode == 0) PtrValeurGraphique = (PtrValeurGraphique + 1) & 7;
  PremierScroll = 1;
}

void AFFICH_IMAGE() { ecran_put_image(image_scroll, 0, 0, PosScrollX, PosScrollY, ScrollX, ScrollY); }

void AFFICH_IMAGE2() {
  // image_scroll works as a ring: with p = 100, image columns from 0 appear from screen offset
  // 100, and the last 100 columns fill the start.
  const int p = std::clamp(PositionScroll, 0, std::max(NbLigneReticScroll - 1, 0));
  if (!VerticScroll) {
    ecran_put_image(image_scroll, 0, 0, PosScrollX + p, PosScrollY, ScrollX - p, ScrollY);
    if (p > 0) ecran_put_image(image_scroll, ScrollX - p, 0, PosScrollX, PosScrollY, p, ScrollY);
  } else {
    ecran_put_image(image_scroll, 0, p, PosScrollX, PosScrollY, ScrollX, ScrollY - p);
    if (p > 0) ecran_put_image(image_scroll, 0, 0, PosScrollX, PosScrollY + ScrollY - p, ScrollX, p);
  }
}

void AFFICH_IMAGE_XY() {
  // Copies in ten bands, the last taking any remainder of the height.
  const int bande = std::max(ScrollY / 10, 1);
  for (int i = 0; i < 10; ++i) {
    const int y = i * bande;
    const int h = (i == 9) ? ScrollY - y : bande;
    if (h > 0) ecran_put_image(image_scroll, 0, y, PosScrollX, PosScrollY + y, ScrollX, h);
  }
}

// The template is drawn over the screen of an acquisition that tests it.
namespace {
// At acquisition start, the template view is turned on when Gabarit_On is set.
const acquisition_subscription on_starting{AcquisitionEvent::starting, [] {
  if (Gabarit_On) AffGabarit = 1;
}};
}  // namespace
