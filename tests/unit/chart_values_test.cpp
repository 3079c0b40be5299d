// Value texts, the value panel, the value page layout and the chart's own
// bitmap font.
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "chart_support.h"
#include "config/freq.h"
#include "config/mescalib.h"
#include "display/carvert.h"
#include "display/t_sortie.h"

using namespace chart_test;

namespace {
// One text draw as caught by noter while it is installed as ecran_texte_hook: font, position,
// string and colour.
struct Texte {
  int police, x, y;
  std::string s;
  uint32_t fg;
};
std::vector<Texte> textes;
void noter(int police, int x, int y, const char* s, uint32_t fg) { textes.push_back({police, x, y, s, fg}); }

// Fresh settings, then only the first n of the 36 channels shown, with the logic word on or off.
void montrer(int n, bool logique = false) {
  regler_config({});
  for (int c = 0; c < 36; ++c) onoff_change(cfg::OnOffEcran, c, c < n);
  cfg::ValidLogique.set(logique ? 1 : 0);
}
}  // namespace

TEST(ChartValues, FrequencyTexts) {
  struct Cas {
    float f;
    const char* texte;
  };
  // Channel type 4 shows FrequenceDMM: 1500 Hz switches to KHz with three decimals, while lower
  // values stay in Hz with fewer decimals as the integer part grows.
  const Cas cas[] = {{1500.0f, "=  1.500 KHz"}, {123.4f, "= 123.40  Hz"}, {50.0f, "= 50.000  Hz"}};
  regler_config({});
  cfg::TypeVoie.set(3, 4);
  for (const Cas& k : cas) {
    FrequenceDMM[3] = k.f;
    char t[64];
    MESSAGE_INSTANTANE(t, sizeof t, 3);
    EXPECT_STREQ(t, k.texte);
  }
}

TEST(ChartValues, CounterText) {
  regler_config({});
  cfg::TypeVoie.set(2, 6);
  CompteurImpuls[2] = 1234;
  char t[64];
  MESSAGE_INSTANTANE(t, sizeof t, 2);
  EXPECT_STREQ(t, "=   1234");
}

TEST(ChartValues, OutOfRangeCodesShowTheWindowLimits) {
  regler_config({});
  MinVoie[0] = -5.0f;
  MaxVoie[0] = 5.0f;
  char haut[64], bas[64], ref_haut[64], ref_bas[64], mid[64];
  // Codes 65535 and 0 lie outside the -5 .. 5 window, so they show the limit as CALCUL_MESSAGE
  // formats it, prefixed > or <; code 32768 is inside and starts with '='.
  MESSAGE_ENTREE_APRES_ETAL_BORNER(haut, sizeof haut, 0, 65535);
  MESSAGE_ENTREE_APRES_ETAL_BORNER(bas, sizeof bas, 0, 0);
  MESSAGE_ENTREE_APRES_ETAL_BORNER(mid, sizeof mid, 0, 32768);
  CALCUL_MESSAGE(ref_haut, sizeof ref_haut, 5.0, 0, 0);
  CALCUL_MESSAGE(ref_bas, sizeof ref_bas, -5.0, 0, 0);
  EXPECT_EQ(std::string(haut), ">" + std::string(ref_haut));
  EXPECT_EQ(std::string(bas), "<" + std::string(ref_bas));
  EXPECT_EQ(mid[0], '=');
  // The instant text of an ordinary channel follows TabEntDMM, so the raw code 65535 yields the
  // same text as above.
  TabEntDMM[0].store(65535);
  char inst[64];
  MESSAGE_INSTANTANE(inst, sizeof inst, 0);
  EXPECT_STREQ(inst, haut);
}

TEST(ChartValues, PanelColumnsAndHeight) {
  struct Cas {
    int n;
    bool logique;
    int colonnes, lignes;
  };
  // The logic word takes one entry, so 4 channels with logic lay out like 5 without; lines are the
  // entry rows plus one, e.g. 36 over 4 columns is 9 rows, giving 10.
  const Cas cas[] = {{1, false, 2, 2}, {4, false, 2, 3}, {5, false, 3, 3}, {6, false, 3, 3},
                     {7, false, 4, 3}, {4, true, 3, 3},  {36, false, 4, 10}, {6, true, 4, 3}};
  for (const Cas& k : cas) {
    montrer(k.n, k.logique);
    Valid_Aff_Numerique = 1;
    EXPECT_EQ(CAL_AFF_NUMERIQUE(), k.lignes * ecran_hauteur_police(1)) << k.n;
    EXPECT_EQ(NbColonneDMM, k.colonnes) << k.n;
  }
  // With the panel off the height is 0 and Hauteur_Num keeps its last value.
  Valid_Aff_Numerique = 0;
  const int16_t avant = Hauteur_Num;
  EXPECT_EQ(CAL_AFF_NUMERIQUE(), 0);
  EXPECT_EQ(Hauteur_Num, avant);
}

TEST(ChartValues, PanelMakesRoomAboveTheChart) {
  montrer(8);
  Valid_Aff_Numerique = 1;
  // The chart starts lower by exactly the panel height when the panel is on.
  INIT_VECTEUR_LCD();
  const int avec = PosScrollY;
  const int panneau = CAL_AFF_NUMERIQUE();
  Valid_Aff_Numerique = 0;
  INIT_VECTEUR_LCD();
  EXPECT_EQ(avec - PosScrollY, panneau);
}

TEST(ChartValues, PanelWritesOneEntryPerChannelShownAndTheLogicWord) {
  montrer(5, true);
  Valid_Aff_Numerique = 1;
  CAL_AFF_NUMERIQUE();
  textes.clear();
  ecran_texte_hook = noter;
  // Values start with '=', '<' or '>', and the logic word is drawn as 16 one-character bit texts.
  AFF_DMM_GRAPHIQUE();
  ecran_texte_hook = nullptr;
  int valeurs = 0, bits = 0;
  for (const Texte& t : textes) {
    if (!t.s.empty() && (t.s[0] == '=' || t.s[0] == '<' || t.s[0] == '>')) ++valeurs;
    if (t.s == "0" || t.s == "1") ++bits;
  }
  EXPECT_EQ(valeurs, 5);
  EXPECT_EQ(bits, 16);
  // Entry j goes to column j mod 3.
  std::vector<int> xs;
  for (const Texte& t : textes)
    if (t.s[0] == '=' || t.s[0] == '<' || t.s[0] == '>') xs.push_back(t.x);
  ASSERT_EQ(xs.size(), 5u);
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);
  // Entry 3 starts a second row, back under entry 0.
  EXPECT_LT(xs[3], xs[1]);
}

TEST(ChartValues, LongNameLosesItsMiddle) {
  std::string nom = "Temperature of the left bearing";
  // The limit is the width of "Temperature.ng": the name is cut to fit, keeping its start and end
  // joined by a '.'; text that already fits is left unchanged.
  const int limite = ecran_largeur_texte(1, "Temperature.ng");
  NORMER_MESSAGE_LCD_2(nom, limite, 1);
  EXPECT_LE(ecran_largeur_texte(1, nom.c_str()), limite);
  EXPECT_NE(nom.find('.'), std::string::npos);
  EXPECT_EQ(nom.substr(0, 3), "Tem");
  EXPECT_EQ(nom.back(), 'g');
  std::string court = "Short";
  NORMER_MESSAGE_LCD_2(court, 1000, 1);
  EXPECT_EQ(court, "Short");
}

TEST(ChartValues, ValuePageLayout) {
  struct Cas {
    int n;
    int colonnes, par_colonne;
  };
  // The first column takes the most entries, e.g. 17 over 3 columns is 6, 6 and 5, and 9 over 2 is
  // 5 and 4.
  const Cas cas[] = {{8, 1, 8}, {9, 2, 5}, {16, 2, 8}, {17, 3, 6}, {36, 3, 12}};
  for (const Cas& k : cas) {
    montrer(k.n);
    CALCUL_PAGE_TEXTE();
    EXPECT_EQ(NombreDeColonneTXT, k.colonnes) << k.n;
    EXPECT_EQ(NombreEntPremiereColonne, k.par_colonne) << k.n;
  }
  montrer(8);
  CALCUL_PAGE_TEXTE();
  // One centred column.
  EXPECT_EQ(DemarrageTexteGraphiqueX, LargeurTexteGraphique / 2);
  montrer(17);
  CALCUL_PAGE_TEXTE();
  // Each column is a third of the screen width, rounded down.
  EXPECT_EQ(LargeurTexteGraphique * 3, ecran_max_x() / 3 * 3);
  int x, y;
  // Box 16 is the last of 17: after 6 and 6, it is the fifth box of column 3.
  position_boite(16, x, y);
  EXPECT_EQ(x, 2 * LargeurTexteGraphique);
  EXPECT_EQ(y, DebutCol[2] + 4 * HauteurTexteGraphique);  // column 3 holds 5
}

TEST(ChartValues, ChannelLabels) {
  // The board kinds set how many channels each letter holds: 12 on board A here, as "B 2" for 13
  // shows, and 6 in the second case; channels 36 to 41 read F A to F F.
  set_board_kinds(2, 2, 2);
  EXPECT_EQ(Mess_Voie(0), "A 1");
  EXPECT_EQ(Mess_Voie(11), "A12");
  EXPECT_EQ(Mess_Voie(13), "B 2");
  set_board_kinds(1, 3, 3);
  EXPECT_EQ(Mess_Voie(6), "B 1");
  EXPECT_EQ(Mess_Voie(13), "C 2");
  EXPECT_EQ(Mess_Voie(36), "F A");
  EXPECT_EQ(Mess_Voie(41), "F F");
}

TEST(ChartValues, BitmapFontAlongAndAcrossTheChart) {
  regler_config({});
  INIT_DEM_SCROLL();
  // Every pixel starts as the canary, so the clipping check below finds any write outside the
  // chart.
  image_scroll.remplir(0, 0, ScrollXMax - 1, ScrollYMax - 1, kCanary);
  demarrer({});
  // "1": column 2 is its stem, rows 0-6.
  AFF_DANS_SCROLL("1", 10, 20, 0, 0x1234);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(image_scroll.pixel(12, 20 + r), 0x1234u) << r;
  EXPECT_NE(image_scroll.pixel(10, 20), 0x1234u);
  // Rotated: the stem runs along x at y = 100 - 2.
  AFF_DANS_SCROLL("1", 50, 100, 1, 0x4321);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(image_scroll.pixel(50 + r, 98), 0x4321u) << r;
  // Text past the chart's edge is clipped.
  AFF_DANS_SCROLL("WWWWWWWWWW", ScrollX - 12, ScrollY - 3, 0, 0x5555);
  for (int y = 0; y < ScrollYMax; ++y)
    for (int x = 0; x < ScrollXMax; ++x)
      if (x >= ScrollX || y >= ScrollY) {
        ASSERT_EQ(image_scroll.pixel(x, y), kCanary) << x << "," << y;
      }
  // Lower case shares the first column of its upper-case glyph.
  EXPECT_EQ(TabCarVert('a')[0], TabCarVert('A')[0]);
}
