/*
 * Lays out and draws the full-page value display. lister fills the entry list from the channels
 * shown, plus the logic word. CALCUL_PAGE_TEXTE turns the entry count into the column, box and
 * font globals, and position_boite maps an entry index to the corner of its box. AFF_GRA_TEXTE
 * recomputes the layout and draws every box with its name and label. AFF_VALEUR_VOIE_TOT then
 * rewrites only the values, reusing the entry list and layout left by the last draw. AFF_NOM_VOIE
 * must run before AFF_VALEUR_VOIE, because it sets PositTextEnt, the x where the current channel's
 * value starts.
 */
#include "display/t_sortie.h"

#include <algorithm>
#include <string>

#include "config/modif_en.h"
#include "config/varconf.h"
#include "display/chart_ecran.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"

uint8_t NombreDeColonneTXT = 1, NombreEntPremiereColonne = 1, NombreDeLigneMaxTXT = 8;
int16_t LargeurTexteGraphique = 0, HauteurTexteGraphique = 0;
int16_t DemarrageTexteGraphiqueX = 0, DemarrageTexteGraphiqueY = 0;
// Top y of the first box of each column; CALCUL_PAGE_TEXTE gives all three the same start.
int16_t DebutCol[3] = {0, 0, 0};
uint8_t PoliceTXT = 5, PoliceTXT_NOM = 3;
int16_t CursYTTXT = 0, PositTextEnt = 0;

namespace {
// Entries of the page: the channels shown, then 42 for the logic word.
int entrees[kNbVoiesChart + 1];
// Count of valid slots in entrees; it stays 0 until lister first runs, which AFF_VALEUR_VOIE_TOT
// uses to build the list on demand.
int nb_entrees = 0;

// Rebuilds the list from scratch in channel order; the array holds kNbVoiesChart + 1 slots, so
// every channel plus the logic word fits.
void lister() {
  nb_entrees = 0;
  for (int c = 0; c < kNbVoiesChart; ++c)
    if (voie_affichee(c)) entrees[nb_entrees++] = c;
  if (cfg::ValidLogique.get()) entrees[nb_entrees++] = 42;
}

// Y offset of the value line inside a box for the given font; for a font 20 high: 62 / 2 - 10 - 4
// = 17.
int ligne_valeur(int police) {
  const int h = ecran_hauteur_police(police);
  return (3 * h + 2) / 2 - h / 2 - 4;
}
}  // namespace

void CALCUL_PAGE_TEXTE() {
  lister();
  const int maxx = ecran_max_x(), maxy = ecran_max_y();
  // Header height, 2/15 of the screen height, the same header that ligne_entete measures from.
  const int t = 2 * maxy / 15;
  const int n = nb_entrees;
  LargeurTexteGraphique = int16_t(ecran_deb_touche_menu() / 2);
  HauteurTexteGraphique = int16_t((maxy - t - 2) / 8);
  NombreDeLigneMaxTXT = 8;
  DemarrageTexteGraphiqueX = 0;
  PoliceTXT = 5;
  PoliceTXT_NOM = 3;
  // Up to 8 entries use one centred column; for n = 5 the first box starts (8 - 5) / 2 = 1.5 box
  // heights below the header.
  if (n <= 8) {
    NombreDeColonneTXT = 1;
    NombreEntPremiereColonne = uint8_t(n);
    DemarrageTexteGraphiqueX = int16_t(LargeurTexteGraphique / 2);
    DemarrageTexteGraphiqueY = int16_t(t + (8 - n) * HauteurTexteGraphique / 2 + 2);
  } else if (n <= 16) {
    NombreDeColonneTXT = 2;
    // Two columns, with the first taking the larger half: n = 11 gives 6 on the left and 5 on the
    // right.
    NombreEntPremiereColonne = uint8_t((n + 1) / 2);
    DemarrageTexteGraphiqueY = int16_t(t + (8 - NombreEntPremiereColonne) * HauteurTexteGraphique / 2 + 2);
  } else {
    // Three columns may hold more than 8 rows; n = 20 gives 7 per column, boxes a third of the
    // screen wide and 80% of its height split over the rows.
    NombreDeColonneTXT = 3;
    NombreEntPremiereColonne = uint8_t((n + 2) / 3);
    NombreDeLigneMaxTXT = NombreEntPremiereColonne;
    LargeurTexteGraphique = int16_t(maxx / 3);
    HauteurTexteGraphique = int16_t((8 * maxy / 10) / std::max<int>(NombreEntPremiereColonne, 1));
    DemarrageTexteGraphiqueY = int16_t(maxy / 5);
  }
  for (int k = 0; k < 3; ++k) DebutCol[k] = DemarrageTexteGraphiqueY;
  // Past 23 entries the value line moves up 4 pixels; past 27 the name font shrinks and the value
  // line sits just under it; past 29 and 35 the value font shrinks further.
  CursYTTXT = int16_t(ligne_valeur(PoliceTXT) - (n > 23 ? 4 : 0));
  if (n > 27) {
    PoliceTXT_NOM = 1;
    CursYTTXT = int16_t(ecran_hauteur_police(1) + 8);
    PoliceTXT = 6;
  }
  if (n > 29) PoliceTXT = 2;
  if (n > 35) PoliceTXT = 1;
}

void position_boite(int j, int& x, int& y) {
  // par_col is at least 1, so an empty list cannot divide by zero; the column is capped at 2, so
  // any excess stacks in the third. With par_col = 6, j = 7 gives column 1, row 1.
  const int par_col = std::max<int>(NombreEntPremiereColonne, 1);
  const int col = std::min(j / par_col, 2);
  x = DemarrageTexteGraphiqueX + col * LargeurTexteGraphique;
  y = DebutCol[col] + (j % par_col) * HauteurTexteGraphique;
}

void AFF_GRA_TEXTE() {
  CALCUL_PAGE_TEXTE();
  const uint32_t gris = ecran_gris_tres_clair();
  // The whole screen is painted light gray first; each box is then drawn over it.
  ecran_barre(0, 0, ecran_max_x() - 1, ecran_max_y() - 1, gris);
  const uint32_t fond = cfg::CouleurFond.get();
  for (int j = 0; j < nb_entrees; ++j) {
    int x, y;
    position_boite(j, x, y);
    ecran_carre_3d(x, y, HauteurTexteGraphique, LargeurTexteGraphique, 6, 4, fond);
    const int c = entrees[j];
    const int xmax = x + LargeurTexteGraphique - 10;
    if (c == 42) {
      // The logic box gets only its heading, and only when the value line lies at least 9 pixels
      // down the box.
      if (CursYTTXT >= 9) NORMER_MESSAGE_LCD("Voies Logiques ", PoliceTXT_NOM, x + 10, y + 9, xmax, cfg::CouleurReticule.get(), fond);
      continue;
    }
    // Trailing spaces and NUL bytes of the stored name are dropped before it is fitted to the box.
    std::string nom = cfg::NomVoie.text(size_t(c));
    while (!nom.empty() && (nom.back() == ' ' || nom.back() == 0)) nom.pop_back();
    NORMER_MESSAGE_LCD(nom, PoliceTXT_NOM, x + 10, y + 8, xmax, cfg::CouleurVoie.get(c), fond);
    // Only the channel label is written at the value line; AFF_VALEUR_VOIE_TOT later writes the
    // value to the right of it.
    ecran_texte(PoliceTXT, x + 10, y + CursYTTXT, Mess_Voie(c).c_str(), ecran_noir(), gris);
  }
}

void AFF_VALEUR_VOIE_TOT() {
  if (nb_entrees == 0) lister();
  // Values start after the width of a three-character label plus 14 pixels, clearing the label
  // written by AFF_GRA_TEXTE.
  const int dx = ecran_largeur_texte(PoliceTXT, "A1:") + 14;
  for (int j = 0; j < nb_entrees; ++j) {
    int x, y;
    position_boite(j, x, y);
    const int c = entrees[j];
    if (c == 42) {
      // The logic word starts three "Z" widths to the left of the value column, plus 2 pixels.
      ecrire_mot_logique(PoliceTXT, x + dx - 3 * ecran_largeur_texte(PoliceTXT, "Z") + 2, y + CursYTTXT,
                         cfg::CouleurFond.get());
    } else {
      AFF_VALEUR_INST(c, PoliceTXT, x + dx, y + CursYTTXT, x + LargeurTexteGraphique - 16);
    }
  }
}

// Value line of the channel page header in font 5, measured from the same 2/15 header height that
// CALCUL_PAGE_TEXTE uses.
static int ligne_entete() {
  const int h = ecran_hauteur_police(5);
  const int ascent = h * 3 / 4;
  return 2 * ecran_max_y() / 15 + (3 * h + 2) / 2 - h / 2 - (3 * ascent) / 4 + 2;
}

void AFF_NOM_VOIE() {
  const int x = ecran_max_x() / 4 + 8;
  ecran_texte(5, x, ligne_entete(), Mess_Voie(Entree_Courante).c_str(), ecran_noir(), ecran_gris_tres_clair());
  // The value is placed just past the width of a three-character label.
  PositTextEnt = int16_t(x + ecran_largeur_texte(5, "A12"));
}

void AFF_VALEUR_VOIE() {
  AFF_VALEUR_INST(Entree_Courante, 5, PositTextEnt, ligne_entete(), ecran_deb_touche_menu() - 18);
}

void MOD_FILTRE_DMM() {
  // Saves the filter setting, then redraws the whole value page.
  cfg::FiltreDMM.save_all();
  AFF_GRA_TEXTE();
}
