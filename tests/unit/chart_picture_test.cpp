// The chart picture in memory: traces, graticule, logic band, zones and the
// scroll mechanics, checked pixel by pixel.
#include <algorithm>
#include <random>

#include "chart_support.h"

using namespace chart_test;

namespace {

// Feeds `n` entries of value v (period 200 us: one entry per sample),
// refreshing every `pas` entries.
void remplir(int n, uint16_t v, int pas = 50, uint16_t logique = 0) {
  // Each call to echantillon is one sample and one entry at the default period. A refresh runs
  // after every pas entries, and the refresh after the loop draws the rest.
  for (int i = 0; i < n; ++i) {
    echantillon(v, logique);
    if ((i + 1) % pas == 0) AFF_SCROLL();
  }
  // When n is a multiple of pas this is a second refresh with nothing new; with n = 1, as in the
  // step test, it is the only refresh.
  AFF_SCROLL();
}

// Scans column t over the whole graph height, across all zones, and counts the pixels of one
// colour.
int compter(int t, uint32_t colour) {
  int n = 0;
  for (int p = 0; p < HauteurGraphTot; ++p)
    if (ecran_pixel(t, p) == colour) ++n;
  return n;
}

}  // namespace

// A flat signal over 1000 entries fills every graticule column, in both orientations, with exactly
// one channel pixel at the position of its code.
TEST(ChartPicture, FlatChannelDrawsOnePixelPerColumn) {
  for (bool vertical : {false, true}) {
    regler_config({.vertical = vertical});
    demarrer({.vertical = vertical});
    const uint16_t v = valeur_libre(0, 40000);
    remplir(1000, v);
    const int p = position(0, v);
    for (int t = 0; t < NbLigneReticScroll; ++t) {
      ASSERT_EQ(compter(t, couleur_voie(0)), 1) << "column " << t << " vertical " << vertical;
      ASSERT_EQ(ecran_pixel(t, p), couleur_voie(0));
    }
  }
}

// Codes map downward in the zone: 65535 to the start row s, 0 to the last row s+h-1, and 32768 to
// s + 32767*h/65536, so a zone of height 100 puts mid-scale at s+49.
TEST(ChartPicture, ValuePositionInZone) {
  regler_config({});
  demarrer({});
  const int s = TabEcranLCD[0], h = HautEcranLCD[0];
  EXPECT_EQ(position(0, 65535), s);  // full scale at the zone's start
  EXPECT_EQ(position(0, 0), s + h - 1);
  EXPECT_EQ(position(0, 32768), s + (32767 * h) / 65536);
}

// After a jump from v1 to v2, at least one column must be filled over the whole span between both
// positions; graticule rows are skipped because the graticule may cover them.
TEST(ChartPicture, StepDrawsTheJoiningEdge) {
  regler_config({});
  demarrer({});
  const uint16_t v1 = valeur_libre(0, 10000), v2 = valeur_libre(0, 50000);
  remplir(300, v1);
  remplir(1, v2);
  remplir(50, v2);
  const int p1 = position(0, v1), p2 = position(0, v2);
  bool trouve = false;
  for (int t = 0; t < NbLigneReticScroll && !trouve; ++t) {
    bool plein = true;
    for (int p = std::min(p1, p2); p <= std::max(p1, p2); ++p)
      if (!position_reticule(p) && ecran_pixel(t, p) != couleur_voie(0)) plein = false;
    trouve = plein;
  }
  EXPECT_TRUE(trouve) << "a column joins both levels";
}

// With a period of 2000 us, 10 samples of 200 us make one entry, so the lone sample of 60000 sits
// inside one entry among 800 base samples and must still show at its own height.
TEST(ChartPicture, SpikeShorterThanOnePeriodShowsAtFullHeight) {
  regler_config({});
  demarrer({.periode = 2000.0f});  // 10 samples per entry
  const uint16_t base = valeur_libre(0, 20000);
  for (int i = 0; i < 400; ++i) echantillon(base);
  echantillon(60000);  // one sample
  for (int i = 0; i < 400; ++i) echantillon(base);
  AFF_SCROLL();
  const int pic = position(0, 60000);
  bool vu = false;
  for (int t = 0; t < NbLigneReticScroll; ++t)
    if (ecran_pixel(t, pic) == couleur_voie(0)) vu = true;
  EXPECT_TRUE(vu);
}

// Thickness 4 is checked in column 10, where it must cover p-1 to p+3 and nothing beyond.
TEST(ChartPicture, ThicknessWidensTheSpanInsideTheZone) {
  regler_config({});
  cfg::EpaisseurVoie.set(0, 4);
  demarrer({});
  const uint16_t v = valeur_libre(0, 30000);
  remplir(600, v);
  const int p = position(0, v);
  // t = 4: 1 toward the zone start, 3 toward its end.
  for (int q = p - 1; q <= p + 3; ++q)
    if (!position_reticule(q)) {
      EXPECT_EQ(ecran_pixel(10, q), couleur_voie(0)) << q;
    }
  EXPECT_NE(ecran_pixel(10, p - 2), couleur_voie(0));
  EXPECT_NE(ecran_pixel(10, p + 4), couleur_voie(0));
}

// Chg_Couleur_Depassement is a shared global, so the test clears it at the end; with it set, a
// value above threshold 1 is drawn red and a value below it in the channel colour.
TEST(ChartPicture, LimitColouringDrawsRedAboveThreshold1) {
  regler_config({});
  cfg::SeuilVoie.set(0, 0.0f);  // threshold 1 at mid window
  cfg::ValidSeuil.set(0, 1);
  Chg_Couleur_Depassement = 1;
  demarrer({});
  const uint16_t haut = valeur_libre(0, 50000);
  remplir(600, haut);
  EXPECT_EQ(ecran_pixel(5, position(0, haut)), ecran_rouge());
  const uint16_t bas = valeur_libre(0, 20000);
  remplir(600, bas);
  EXPECT_EQ(ecran_pixel(5, position(0, bas)), couleur_voie(0));
  Chg_Couleur_Depassement = 0;
}

// Threshold 1 at the window's top edge lands on the zone's first row; threshold 2 at -7 is outside
// the window and is stored as 65535 in both the LCD and the normalized tables.
TEST(ChartPicture, ThresholdMarks) {
  regler_config({});
  // Window -5 .. 5: threshold 1 at the top edge, threshold 2 outside.
  cfg::SeuilVoie.set(0, 5.0f);
  cfg::SeuilVoie.set(1, -7.0f);
  cfg::ValidSeuil.set(0, 1);
  cfg::ValidSeuil.set(1, 1);
  demarrer({});
  EXPECT_EQ(ValTriggerLCD[0][0], TabEcranLCD[0]);
  EXPECT_EQ(ValTriggerLCD[0][1], 65535);
  EXPECT_EQ(ValTriggerNormer[0][1], 65535);
  // Drawn in the graticule's columns in the channel's colour.
  AFF_ECRAN_TOTAL();
  remplir(10, valeur_libre(0, 30000));
  EXPECT_EQ(ecran.pixel(0, TabEcranLCD[0]), couleur_voie(0));
}

// Each case gives a zone height h, the log flag, the expected dot count d and the interval count
// i. The boundaries show up in pairs such as 40 and 41 (4 then 6 dots) and 100 and 101 (4 then 8
// intervals).
TEST(ChartPicture, GraticulePatternTable) {
  struct Cas {
    int h;
    bool log;
    int d, i;
  };
  const Cas cas[] = {{40, false, 4, 2},   {41, false, 6, 2},   {81, false, 16, 4}, {101, false, 20, 8},
                     {201, false, 40, 10}, {300, true, 50, 6}, {100, false, 16, 4}, {200, false, 20, 8}};
  for (const Cas& k : cas) {
    regler_config({});
    demarrer({});
    // The zone layout is forced to a single zone at row 20 after demarrer, so only what
    // CALCUL_RETICULE derives from h and the log flag is checked.
    NbEcranLCD = 1;
    const int s = 20;
    TabEcranLCD[0] = s;
    HautEcranLCD[0] = k.h;
    ZoneLogarithmique[0] = k.log;
    CALCUL_RETICULE();
    EXPECT_EQ(NombreIntervalle[0], k.i) << k.h;
    // Zone edges, and the centre from 101 up on linear zones.
    EXPECT_EQ(ReticuleLigne[size_t(s)], 1);
    EXPECT_EQ(ReticuleLigne[size_t(s + k.h - 1)], 1);
    // The centre line exists only on linear zones from 101 rows up: h = 201 marks row 20+100,
    // while h = 100 marks nothing there.
    EXPECT_EQ(ReticuleLigne[size_t(s + k.h / 2)], (k.h >= 101 && !k.log) ? 1 : 0) << k.h;
    // Division columns: D dots in the graticule colour.
    for (int j = 1; j <= k.d; ++j) EXPECT_EQ(ReticuleLigne_PixH_PixV[size_t(s + j * k.h / k.d)], 1) << k.h << " " << j;
    int dots = 0;
    for (int y = s + 1; y < s + k.h - 1; ++y)
      if (ReticuleLigne_PixH_PixV[size_t(y)] && !ReticuleLigne[size_t(y)]) ++dots;
    // For j = d the position s+h is one row past the zone, and edge rows are excluded from the
    // count, hence the margin of two.
    EXPECT_GE(dots, k.d - 2) << k.h;
    // Horizontal lines: I - 1 inner lines.
    for (int j = 1; j < k.i; ++j) EXPECT_EQ(ReticuleLigne_PixH[size_t(s + j * k.h / k.i)], 1) << k.h;
    int gris = 0;
    for (uint8_t b : ReticuleLigne_PixH) gris += b == 2;
    // Value 2 in ReticuleLigne_PixH marks the grey lines: 8 per interval on log zones, so 48 for
    // the 300-row case, and none on linear zones.
    EXPECT_EQ(gris, k.log ? 8 * k.i : 0) << k.h;
  }
}

// In the fixed columns, the first, last and middle columns are full lines. The others hold 8
// division columns (value 4) and 40 subdivision columns (value 3), and values 2 and 0 follow bit 1
// of the column index.
TEST(ChartPicture, FixedGraticuleColumns) {
  regler_config({});
  demarrer({});
  const int n = NbLigneReticScroll;
  ASSERT_EQ(int(TableauReticuleLCD.size()), n);
  EXPECT_EQ(TableauReticuleLCD[0], 1);
  EXPECT_EQ(TableauReticuleLCD[size_t(n - 1)], 1);
  EXPECT_EQ(TableauReticuleLCD[size_t(n / 2)], 1);
  int div = 0, sub = 0;
  for (int j = 1; j < n - 1; ++j) {
    if (j == n / 2) continue;
    const uint8_t p = TableauReticuleLCD[size_t(j)];
    if (p == 4) ++div;
    if (p == 3) ++sub;
    if (p == 2) {
      EXPECT_EQ(j & 2, 0);
    }
    if (p == 0) {
      EXPECT_NE(j & 2, 0);
    }
  }
  EXPECT_EQ(div, 8);  // 10 divisions: 9 inner lines less the middle one
  EXPECT_EQ(sub, 40);
}

// For each screen period, the division must come out at the listed value, for example 3.7e5 to 5e5
// or 4e7 to 6e7, and the subdivision at one quarter of it.
TEST(ChartPicture, ReadableDivisionsOfTheScrollingGraticule) {
  struct Cas {
    float t10;  // T / 10
    float division;
  };
  const Cas cas[] = {{1e6f, 2e6f}, {3.7e5f, 5e5f}, {1.5e5f, 2e5f}, {6e5f, 1e6f}, {1e5f, 1e5f}, {4e7f, 6e7f}};
  for (const Cas& k : cas) {
    regler_config({.anneau = true});
    demarrer({.anneau = true, .periode = k.t10 * 10.0f / 1000.0f});
    EXPECT_FLOAT_EQ(BDT_Division, k.division) << k.t10;
    EXPECT_FLOAT_EQ(BDT_SubDivision, k.division / 4);
  }
}

// With three logic traces, each trace is (HauteurLog - 6) / 3 rows high. A bit that toggles every
// entry must fill its trace's rows in every checked column, while a steady 0 is drawn 2 or 3
// pixels thick in alternate columns.
TEST(ChartPicture, LogicTraces) {
  regler_config({});
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(3);
  demarrer({});
  ASSERT_EQ(NbVoiesLog, 3);
  ASSERT_GT(HauteurLog, 0);
  const int h = (HauteurLog - 6) / 3;
  // Bit 0 toggles every entry, bits 1 and 2 stay 0.
  for (int i = 0; i < 800; ++i) {
    echantillon(30000, uint16_t(i & 1));
    if (i % 40 == 39) AFF_SCROLL();
  }
  AFF_SCROLL();
  // These are the two colours the test expects for logic traces 0 and 1.
  const uint32_t c0 = 0x0100, c1 = 0x0101;
  for (int t = 2; t < 300; ++t) {
    for (int y = DebutLog; y <= DebutLog + h; ++y)
      if (!position_reticule(y)) {
      ASSERT_EQ(ecran_pixel(t, y), c0) << t << " " << y;
    }
  }
  // Steady 0: one pixel thicker every second column.
  int epais = 0, fins = 0;
  for (int t = 2; t < 300; ++t) {
    int n = 0;
    const int y1 = DebutLog + h + 2;
    for (int y = y1; y <= y1 + h + 2; ++y) n += ecran_pixel(t, y) == c1;
    epais += n == 3;
    fins += n == 2;
  }
  EXPECT_GT(epais, 100);
  EXPECT_GT(fins, 100);
  // The analog zone lies beside the band, not over it.
  EXPECT_GE(TabEcranLCD[0], DebutLog + HauteurLog);
}

// The zone count, the limits (bytes +1 and +43) and the zone byte (+85) are written with
// out-of-range values. The zone count must end between 1 and 42 and every zone within the graph
// height, then full-scale and zero entries are drawn in that layout.
TEST(ChartPicture, ZoneSettingsNeverIndexOutsideTheTables) {
  struct Cas {
    uint8_t n, lo, up, zone;
  };
  const Cas cas[] = {{0, 0, 250, 0}, {200, 0, 250, 99}, {1, 200, 50, 1}, {3, 250, 250, 0}, {1, 255, 255, 1}};
  for (const Cas& k : cas) {
    regler_config({});
    Config.set_u8(cfg::ZonesPapier, k.n);
    Config.set_u8(cfg::ZonesPapier + 1, k.lo);
    Config.set_u8(cfg::ZonesPapier + 43, k.up);
    Config.set_u8(cfg::ZonesPapier + 85, k.zone);
    cfg::ValidLogique.set(1);
    cfg::NbVoiesLogiques.set(0);
    demarrer({});
    EXPECT_GE(NbEcranLCD, 1);
    EXPECT_LE(NbEcranLCD, 42);
    EXPECT_GE(EcranLCD[0], 0);
    EXPECT_LT(EcranLCD[0], NbEcranLCD);
    for (int z = 0; z < NbEcranLCD; ++z) {
      EXPECT_GE(HautEcranLCD[z], 1);
      EXPECT_LE(TabEcranLCD[z] + HautEcranLCD[z], HauteurGraphTot);
    }
    remplir(300, 65535, 37, 0xFFFF);
    remplir(300, 0, 37, 0);
  }
}

// The canary fills both images before the chart starts, in every orientation and ring mode. After
// 20000 random entries on 36 channels with thickness 8 and logic on, a single refresh must draw
// between 1 and 999 entries and touch no pixel outside ScrollX by ScrollY.
TEST(ChartPicture, CatchUpDrawsAtMostTheRingAndNothingOutsideTheChart) {
  for (bool vertical : {false, true})
    for (bool anneau : {false, true}) {
      regler_config({.vertical = vertical, .anneau = anneau});
      INIT_DEM_SCROLL();
      // Canary everywhere; the chart may only touch its rectangle.
      vecteur_scroll.remplir(0, 0, ScrollXMax - 1, ScrollYMax - 1, kCanary);
      image_scroll.remplir(0, 0, ScrollXMax - 1, ScrollYMax - 1, kCanary);
      demarrer({.vertical = vertical, .anneau = anneau});
      for (int c = 0; c < 36; ++c) onoff_change(cfg::OnOffEcran, c, true);
      cfg::EpaisseurVoie.set(0, 8);
      cfg::ValidLogique.set(1);
      INIT_SCROLLING();
      std::mt19937 rng(7);
      uint16_t in[36];
      for (int i = 0; i < 20000; ++i) {
        for (auto& v : in) v = uint16_t(rng());
        cyc_sample(in, uint16_t(rng()));
      }
      // The difference in this counter across the one AFF_SCROLL call is the number of entries
      // that refresh drew.
      const uint64_t avant = chart_entrees_dessinees;
      AFF_SCROLL();
      EXPECT_LE(chart_entrees_dessinees - avant, 999u);
      EXPECT_GT(chart_entrees_dessinees - avant, 0u);
      for (auto* img : {&vecteur_scroll, &image_scroll})
        for (int y = 0; y < ScrollYMax; ++y)
          for (int x = 0; x < ScrollXMax; ++x)
            if (x >= ScrollX || y >= ScrollY) {
      ASSERT_EQ(img->pixel(x, y), kCanary) << x << "," << y;
    }
    }
}

// Runs random batches of v1, and every seventh round (r % 7 == 3) adds v2 until two entries hold
// it. Column 0, the newest edge, must show v2 after one refresh. After 6 + 4*BDT_Pixel/periode
// more entries of v1, it must show v1 only.
TEST(ChartPicture, NewestColumnIsAtTheNewestEdgeAfterAnyNumberOfRefreshes) {
  std::mt19937 rng(3);
  for (bool vertical : {false, true})
    for (bool anneau : {false, true})
      for (float periode : {200.0f, 600.0f, 1000.0f}) {
        regler_config({.vertical = vertical, .anneau = anneau});
        demarrer({.vertical = vertical, .anneau = anneau, .periode = periode});
        const uint16_t v1 = valeur_libre(0, 20000);
        const uint16_t v2 = valeur_libre(0, 55000);
        const int p1 = position(0, v1), p2 = position(0, v2);
        for (int r = 0; r < 60; ++r) {
          const int n = int(rng() % 700);
          for (int i = 0; i < n; ++i) echantillon(v1);
          AFF_SCROLL();
          if (r % 7 != 3) continue;
          // The second level until two entries hold it (an entry keeps the
          // extreme opposite to the last slope), then one refresh.
          const uint64_t avant = cyc_total_ecrit();
          while (cyc_total_ecrit() < avant + 2) echantillon(v2);
          AFF_SCROLL();
          ASSERT_EQ(ecran_pixel(0, p2), couleur_voie(0))
              << "vertical " << vertical << " ring " << anneau << " period " << periode << " round " << r;
          // A few columns later the newest column holds the old level only.
          while (cyc_total_ecrit() < avant + 6 + uint64_t(4 * BDT_Pixel / periode)) echantillon(v1);
          AFF_SCROLL();
          ASSERT_EQ(ecran_pixel(0, p1), couleur_voie(0));
          ASSERT_NE(ecran_pixel(0, p2), couleur_voie(0))
              << "vertical " << vertical << " ring " << anneau << " period " << periode << " round " << r;
        }
      }
}

// xy_point only queues the point; the image changes when AFFICH_GRAPH_XY_DIRECT runs. Y is
// inverted: with ScrollY = 400, code 49152 maps to (65536-49152)*400/65536 = 100.
TEST(ChartPicture, XYPointsFromTheTickAreDrawnByTheMainThread) {
  regler_config({});
  cfg::TypeAffichage.set(1);
  cfg::EntreeX.set(0);
  cfg::EntreeY.set(1);
  demarrer({});
  ASSERT_EQ(TypeEcran, 1);
  XYActif.store(1);
  INIT_XY();
  uint16_t in[36] = {};
  in[0] = 16384;
  in[1] = 49152;
  xy_point(in);
  // Nothing is drawn until the main thread takes the point.
  const int x = 16384 * ScrollX / 65536, y = (65536 - 49152) * ScrollY / 65536;
  EXPECT_NE(image_scroll.pixel(x, y), couleur_voie(1));
  AFFICH_GRAPH_XY_DIRECT();
  EXPECT_EQ(image_scroll.pixel(x, y), couleur_voie(1));
  // Segments join successive points column by column.
  cfg::XYVecteurs.set(1);
  in[0] = 32768;
  in[1] = 16384;
  xy_point(in);
  AFFICH_GRAPH_XY_DIRECT();
  const int x2 = 32768 * ScrollX / 65536, y2 = (65536 - 16384) * ScrollY / 65536;
  for (int xx = x; xx <= x2; ++xx) {
    int n = 0;
    for (int yy = 0; yy < ScrollY; ++yy) n += image_scroll.pixel(xx, yy) == couleur_voie(1);
    EXPECT_GE(n, 1) << xx;
  }
  EXPECT_EQ(image_scroll.pixel(x2, y2), couleur_voie(1));
  // The pen lifted: points are taken but not drawn.
  PenUpDown = 1;
  in[0] = 60000;
  in[1] = 60000;
  xy_point(in);
  AFFICH_GRAPH_XY_DIRECT();
  EXPECT_NE(image_scroll.pixel(60000 * ScrollX / 65536, (65536 - 60000) * ScrollY / 65536), couleur_voie(1));
  PenUpDown = 0;
  XYActif.store(0);
}

// A mode 1 reference line at LigneScroll 5 is drawn at x = ScrollX-6 in
// ecran_change_couleur(white, 500). A mode 2 template at LigneScroll 4 goes one column right in
// CouleurGabarit, joined vertically to its previous position so the midpoint is coloured too.
TEST(ChartPicture, ReferenceAndTemplateTraces) {
  regler_config({});
  cfg::CouleurGabarit.set(0x0ABC);
  cfg::CouleurVoie.set(0, 0xFFFF);  // white: half is mid-grey
  demarrer({});
  uint16_t codes[kMotsCyc] = {};
  codes[0] = valeur_libre(0, 30000);
  LigneScroll = 5;
  CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(codes, 1);
  const int x = ScrollX - 6, p = position(0, codes[0]);
  EXPECT_EQ(vecteur_scroll.pixel(x, p), ecran_change_couleur(0xFFFF, 500));
  codes[0] = valeur_libre(0, 40000);
  LigneScroll = 4;
  CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(codes, 2);
  // The template joins its single previous position, in its own colour.
  EXPECT_EQ(vecteur_scroll.pixel(x + 1, position(0, codes[0])), 0x0ABCu);
  EXPECT_EQ(vecteur_scroll.pixel(x + 1, (p + position(0, codes[0])) / 2), 0x0ABCu);
}

// The test repeats for screen types 0 to 3. The normal chart starts at 2*maxy/15+2 (66 for maxy =
// 480), ends one font height above the bottom, and its width stops LongueurBorne short of the menu
// keys; the full-screen, vertical and XY layouts are checked after it.
TEST(ChartPicture, GeometryOfEachPage) {
  for (int type : {0, 1, 2, 3}) {
    regler_config({.type_ecran = type});
    demarrer({.type_ecran = type});
    const int maxx = MaxEcranX, maxy = MaxEcranY, deb = cDebToucheMenu;
    const int h1 = HauteurPolice[1];
    // Normal horizontal chart: below the header, left of the scale labels,
    // above the time line.
    Valid_Aff_Numerique = 0;
    INIT_VECTEUR_LCD();
    EXPECT_EQ(PosScrollX, 0);
    EXPECT_EQ(PosScrollY, 2 * maxy / 15 + 2);
    EXPECT_EQ(ScrollX, deb - LongueurBorne);
    EXPECT_EQ(PosScrollY + ScrollY, maxy - h1);
    EXPECT_EQ(NbLigneReticScroll, ScrollX);
    EXPECT_EQ(HauteurGraphTot, ScrollY);
    EXPECT_EQ(HauteurGraph % 8, 0);
    // Full screen.
    GraphiqueComplet = 1;
    INIT_VECTEUR_LCD();
    EXPECT_EQ(PosScrollY, 0);
    EXPECT_EQ(ScrollX, maxx - LongueurBorne);
    EXPECT_EQ(ScrollY, maxy - h1);
    GraphiqueComplet = 0;
    // Vertical: time runs down the screen.
    cfg::AffOptions.set(0, 1);
    INIT_VECTEUR_LCD();
    EXPECT_EQ(HauteurGraphTot, ScrollX);
    EXPECT_EQ(NbLigneReticScroll, ScrollY);
    EXPECT_EQ(PosScrollX + ScrollX, deb);
    cfg::AffOptions.set(0, 0);
    // XY: from x = 10, 5/6 of the screen height in multiples of 8, one zone.
    cfg::TypeAffichage.set(1);
    INIT_VECTEUR_LCD();
    EXPECT_EQ(PosScrollX, 10);
    // The XY height is 5/6 of maxy rounded down to a multiple of 8, capped by the room below the
    // header: for maxy = 480, 400 against 414 gives 400.
    EXPECT_EQ(ScrollY, std::min(5 * maxy / 6 / 8 * 8, maxy - (2 * maxy / 15 + 2)));
    EXPECT_EQ(NbEcranLCD, 1);
    EXPECT_LE(PosScrollX + ScrollX, deb);
    cfg::TypeAffichage.set(0);
  }
}

// Each of 60 trials fills the chart's settings with random bytes, feeds random entries and XY
// points with periodic refreshes, and requires every pixel outside ScrollX by ScrollY to keep the
// canary.
TEST(ChartPicture, AnySettingsStayInsideTheChart) {
  std::mt19937 rng(11);
  for (int essai = 0; essai < 60; ++essai) {
    regler_config({});
    demarrer({.periode = float(1 + rng() % 3000)});
    // Every byte of the settings the chart reads, at random.
    for (size_t off : {size_t(cfg::ValidFonctions), size_t(cfg::OnOffEcran)})
      for (size_t i = 0; i < 8; ++i) Config.set_u8(off + i, uint8_t(rng()));
    for (size_t i = 0; i < 127; ++i) Config.set_u8(cfg::ZonesPapier + i, uint8_t(rng()));
    for (size_t i = 0; i < 42; ++i) cfg::EpaisseurVoie.set(i, uint8_t(rng()));
    for (size_t i = 0; i < 84; ++i) cfg::ValidSeuil.set(i, uint8_t(rng()));
    for (size_t i = 0; i < 84; ++i) cfg::SeuilVoie.set(i, float(int(rng() % 40) - 20));
    for (size_t off : {size_t(cfg::AffOptions), size_t(cfg::NbVoiesLogiques), size_t(cfg::ValidLogique),
                       size_t(cfg::HauteurLogique), size_t(cfg::LogiqueOption), size_t(cfg::InitReticules),
                       size_t(cfg::TypeAffichage), size_t(cfg::EntreeX), size_t(cfg::EntreeY), size_t(cfg::XYOption)})
      Config.set_u8(off, uint8_t(rng() % 4 == 0 ? rng() : rng() % 3));
    cfg::ValidFonctions.set(0);
    GraphiqueComplet = uint8_t(rng() & 1);
    Valid_Aff_Numerique = uint8_t(rng() & 1);
    INIT_SCROLLING();
    // Canary around the chart.
    for (auto* img : {&vecteur_scroll, &image_scroll}) {
      // The canary is laid only after INIT_SCROLLING, since ScrollX and ScrollY are known only
      // once the random settings have been applied.
      img->remplir(ScrollX, 0, ScrollXMax - 1, ScrollYMax - 1, kCanary);
      img->remplir(0, ScrollY, ScrollXMax - 1, ScrollYMax - 1, kCanary);
    }
    XYActif.store(1);
    uint16_t in[36];
    for (int i = 0; i < 3000; ++i) {
      for (auto& v : in) v = uint16_t(rng());
      cyc_sample(in, uint16_t(rng()));
      xy_point(in);
      if (i % 500 == 0) {
        AFF_SCROLL();
        AFFICH_GRAPH_XY_DIRECT();
      }
    }
    AFF_SCROLL();
    AFFICH_GRAPH_XY_DIRECT();
    XYActif.store(0);
    for (auto* img : {&vecteur_scroll, &image_scroll})
      for (int y = 0; y < ScrollYMax; ++y)
        for (int x = 0; x < ScrollXMax; ++x)
          if (x >= ScrollX || y >= ScrollY) {
            ASSERT_EQ(img->pixel(x, y), kCanary) << essai << ": " << x << "," << y;
          }
  }
  // GraphiqueComplet is a shared global; the trials leave it random, so it is cleared here.
  GraphiqueComplet = 0;
}
