/*
 * Builds channel value texts and draws them, either alone or in the numeric panel above the chart.
 * MESSAGE_INSTANTANE picks a frequency, count or scaled-value text for each channel; the scaled
 * value goes through MESSAGE_ENTREE_APRES_ETAL_BORNER, which maps a 16-bit display code onto the
 * channel window. AFF_VALEUR_INST and AFF_DMM_GRAPHIQUE place these texts, fitted to their fields
 * by couper_texte, NORMER_MESSAGE_LCD and NORMER_MESSAGE_LCD_2. CAL_AFF_NUMERIQUE must run before
 * INIT_AFF_NUMERIQUE and AFF_DMM_GRAPHIQUE, because it sets the column count and panel height they
 * read.
 */
#include "display/textelcd.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/freq.h"
#include "config/mescalib.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "display/chart_ecran.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "platform/relaxed.h"
#include "display/screen_audit.h"

uint8_t Valid_Aff_Numerique = 1;
uint8_t NbColonneDMM = 2;
int16_t Hauteur_Num = 0;
int16_t HauteurMath = 0;
uint8_t Valid_Option_Math = 0;


// Leaves the text empty when the size is zero or the channel is out of range. Codes above 65534
// get '>' and are clamped to 65536, the window maximum; code 0 gets '<'. With window 0 to 10, k =
// 32768 gives 5.0.
void MESSAGE_ENTREE_APRES_ETAL_BORNER(char* texte, size_t taille, int c, uint32_t k) {
  if (taille == 0) return;
  texte[0] = 0;
  if (c < 0 || c >= kNbVoies) return;
  char rel = '=';
  if (k > 65534) {
    rel = '>';
    k = 65536;
  } else if (k < 1) {
    rel = '<';
  }
  const double mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
  const double v = mn + double(k) * (mx - mn) / 65536.0;
  char corps[64];
  CALCUL_MESSAGE(corps, sizeof corps, v, c, 0);
  std::snprintf(texte, taille, "%c%s", rel, corps);
}

void MESSAGE_INSTANTANE(char* texte, size_t taille, int c) {
  if (taille == 0) return;
  texte[0] = 0;
  if (c < 0 || c >= kNbVoies) return;
  // The channel type is read only for inputs below 36; function channels get -1, so they always
  // take the scaled-value path.
  const int type = c < 36 ? cfg::TypeVoie.get(c) : -1;
  if (type == 4 && !voie_a_fonction(c)) {
    double f = load_relaxed(FrequenceDMM[c]);
    int precision = 3;
    char prefixe = ' ';
    // Frequency scaling: 1500 Hz shows as 1.500 KHz with 3 decimals, 250 Hz as 250.00 Hz with 2
    // decimals, and below 100 Hz with 3 decimals.
    if (f >= 1000) {
      f /= 1000;
      prefixe = 'K';
    } else if (f >= 100) {
      precision = 2;
    }
    std::snprintf(texte, taille, "= %6.*f %cHz", precision, f, prefixe);
    return;
  }
  if (type == 6 && !voie_a_fonction(c)) {
    std::snprintf(texte, taille, "= %6d", int(load_relaxed(CompteurImpuls[c])));
    return;
  }
  MESSAGE_ENTREE_APRES_ETAL_BORNER(texte, taille, c, TabEntDMM[c].load(std::memory_order_relaxed));
}

std::string Mess_Voie(int c) {
  char s[8];
  // Function channels from 36 up are labelled "F" plus a letter from A; the clamp keeps the letter
  // between A and F.
  if (c >= 36) {
    std::snprintf(s, sizeof s, "F %c", char('A' + std::clamp(c - 36, 0, 5)));
  } else {
    // The letter of the input's board and its number on that board.
    int debut = 0, carte = 0;
    // Walks the channel counts of the two boards; a channel past both gets the third letter. With
    // counts 12 and 12, c = 14 stops at board 1 and gives "B 3".
    for (; carte < 2; ++carte) {
      const int n = NbVoieParCarte[carte].load(std::memory_order_relaxed);
      if (c < debut + n) break;
      debut += n;
    }
    std::snprintf(s, sizeof s, "%c%2d", char('A' + carte), std::clamp(c - debut + 1, 1, 99));
  }
  return s;
}

std::string couper_texte(const std::string& texte, int police, int largeur) {
  // Drops one character at a time from the end and measures again, so the result may be empty; a
  // negative width is treated as 0.
  std::string t = texte;
  largeur = std::max(largeur, 0);
  while (!t.empty() && ecran_largeur_texte(police, t.c_str()) > largeur) t.pop_back();
  return t;
}

void NORMER_MESSAGE_LCD_2(std::string& texte, int largeur, int police) {
  // Text already narrower than the field is left unchanged, as is a field under 1 pixel wide.
  if (largeur < 1 || ecran_largeur_texte(police, texte.c_str()) < largeur) return;
  const int n = int(texte.size());
  // Keeps h characters at each end around a dot, shrinking h until the text fits or only "."
  // remains; for 10 characters the first try keeps 4 + 4, as in "abcd.ghij".
  for (int k = 2; k <= n + 1; ++k) {
    const int h = std::max((n - k) / 2, 0);
    std::string cand = texte.substr(0, size_t(h)) + "." + texte.substr(size_t(n - h));
    if (ecran_largeur_texte(police, cand.c_str()) <= largeur || h == 0) {
      screen_audit_fit(true, texte, cand);
      texte = cand;
      return;
    }
  }
}

// The return value is never below xmax, even when the text ends short of the field.
int NORMER_MESSAGE_LCD(const std::string& texte, int police, int x, int y, int xmax, uint32_t fg, uint32_t bg) {
  const std::string t = couper_texte(texte, police, xmax - x);
  screen_audit_fit(true, texte, t);
  int fin = ecran_texte(police, x, y, t.c_str(), fg, bg);
  if (fin < xmax) ecran_barre(fin, y, xmax - 1, y + ecran_hauteur_police(police) - 1, bg);
  return std::max(fin, xmax);
}

void AFF_VALEUR_INST(int c, int police, int x, int y, int xmax) {
  const uint32_t fg = ecran_noir(), bg = ecran_gris_tres_clair();
  char txt[80];
  MESSAGE_INSTANTANE(txt, sizeof txt, c);
  // Function 9 channels get their text in one piece, without the aligned relation and sign cells.
  if (c < 36 && cfg::FonctionVoie.get(c) == 9) {
    NORMER_MESSAGE_LCD(txt, police, x, y, xmax, fg, bg);
    return;
  }
  // Relation character in a cell as wide as the widest of ">", "<", "=", and
  // the sign in a cell as wide as "-", so that the digits stay in place.
  const int h = ecran_hauteur_police(police);
  // txt[0] is the relation character and txt[1] the sign or a space; the digits start at txt + 2,
  // and the txt[0] && txt[1] test keeps an empty text from being read past its end.
  const char rel[2] = {txt[0], 0};
  const int cell = std::max({ecran_largeur_texte(police, ">"), ecran_largeur_texte(police, "<"),
                             ecran_largeur_texte(police, "=")});
  int px = ecran_texte(police, x, y, rel, fg, bg);
  if (px < x + cell) ecran_barre(px, y, x + cell - 1, y + h - 1, bg);
  px = x + cell;
  const int moins = ecran_largeur_texte(police, "-");
  if (txt[0] && txt[1] == '-')
    ecran_texte(police, px, y, "-", fg, bg);
  else
    ecran_barre(px, y, px + moins - 1, y + h - 1, bg);
  px += moins;
  NORMER_MESSAGE_LCD(txt[0] && txt[1] ? txt + 2 : "", police, px, y, xmax, fg, bg);
}

int nb_entrees_numeriques() {
  int n = cfg::ValidLogique.get() ? 1 : 0;
  for (int c = 0; c < kNbVoiesChart; ++c)
    if (voie_affichee(c)) ++n;
  return n;
}

int CAL_AFF_NUMERIQUE() {
  if (!Valid_Aff_Numerique) return 0;
  const int n = nb_entrees_numeriques();
  // Under 5 entries use 2 columns, 5 or 6 use 3, more use 4; the height is the rows plus one in
  // font-1 lines, so n = 9 gives 3 rows and 4 lines.
  NbColonneDMM = n < 5 ? 2 : (n < 7 ? 3 : 4);
  const int lignes = (n + NbColonneDMM - 1) / NbColonneDMM;
  Hauteur_Num = int16_t((lignes + 1) * ecran_hauteur_police(1));
  return Hauteur_Num;
}

static int haut_panneau() {
  // The panel starts below the header, and also below the measurement panel when that is shown.
  return 2 * ecran_max_y() / 15 + 2 + (Valid_Option_Math ? HauteurMath : 0);
}

void INIT_AFF_NUMERIQUE() {
  if (!Valid_Aff_Numerique) return;
  const int t = haut_panneau();
  const uint32_t fond = cfg::CouleurFond.get();
  ecran_barre(0, t + 1, ecran_deb_touche_menu() - 1, t + Hauteur_Num - 1, fond);
  ecran_rectangle(0, t + 1, ecran_deb_touche_menu() - 1, t + Hauteur_Num - 1,
                  cfg::CouleurReticule.get());
}

// The 16 logic states from input 1, each in its input's colour, with half a
// blank after every fourth. Returns the x reached.
int ecrire_mot_logique(int police, int x, int y, uint32_t bg) {
  // Bit 0 is written first, from the left.
  const uint16_t mot = TabLecEntree[kMotLogique].load(std::memory_order_relaxed);
  const int demi = std::max(ecran_largeur_texte(police, "Z") / 2, 1);
  for (int i = 0; i < 16; ++i) {
    const char s[2] = {((mot >> i) & 1) ? '1' : '0', 0};
    x = ecran_texte(police, x, y, s, cfg::CouleurLogique.get(i), bg);
    if (i == 3 || i == 7 || i == 11) {
      ecran_barre(x, y, x + demi - 1, y + ecran_hauteur_police(police) - 1, bg);
      x += demi;
    }
  }
  return x;
}

void AFF_DMM_GRAPHIQUE() {
  if (!Valid_Aff_Numerique) return;
  const int cols = std::max<int>(NbColonneDMM, 1);
  const int deb = ecran_deb_touche_menu();
  const int h = ecran_hauteur_police(1);
  const int w = deb / cols;
  const int y0 = haut_panneau() + 2 + h / 2;
  const uint32_t fond = cfg::CouleurFond.get();
  int j = 0;
  // Cells are filled row by row from the shared counter j, so the logic word follows the last
  // channel; the column edges use i * deb / cols to spread the rounding across columns.
  auto place = [&](int& x, int& y, int& xfin) {
    const int i = j % cols;
    x = i * deb / cols + 2;
    y = y0 + (j / cols) * h;
    xfin = std::min((i + 1) * deb / cols, deb - 2);
    ++j;
  };
  for (int c = 0; c < kNbVoiesChart; ++c) {
    if (!voie_affichee(c)) continue;
    int x, y, xfin;
    place(x, y, xfin);
    const uint32_t fg = cfg::CouleurVoie.get(c);
    char val[80];
    MESSAGE_INSTANTANE(val, sizeof val, c);
    std::string nom = cfg::NomVoie.text(size_t(c));
    while (!nom.empty() && (nom.back() == ' ' || nom.back() == 0)) nom.pop_back();
    // The name is cut to the cell width minus the value width and one font height, so the value
    // still fits after it.
    NORMER_MESSAGE_LCD_2(nom, w - ecran_largeur_texte(1, val) - h, 1);
    nom += ' ';
    x = ecran_texte(1, x, y, nom.c_str(), fg, fond);
    NORMER_MESSAGE_LCD(val, 1, x, y, xfin, fg, fond);
  }
  if (cfg::ValidLogique.get()) {
    int x, y, xfin;
    place(x, y, xfin);
    x = ecrire_mot_logique(1, x, y, fond);
    if (x < xfin) ecran_barre(x, y, xfin - 1, y + h - 1, fond);
  }
}

void MOD_AFF_NUMERIQUE() {
  // Toggles between 0 and 1, stores the value in both the config and the global, then re-lays out
  // the chart through INIT_SCROLLING.
  const uint8_t v = uint8_t(1 - (cfg::AffNumerique.get() ? 1 : 0));
  cfg::AffNumerique.store(v);
  Valid_Aff_Numerique = v;
  INIT_SCROLLING();
}
