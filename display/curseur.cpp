// Measuring cursors and their readouts.
#include "display/curseur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/mescalib.h"
#include "config/modif_en.h"
#include "config/varconf.h"
#include "core/touche.h"
#include "display/memoire.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"
#include "display/vue_memoire.h"
#include "ui/afftxtc.h"

// Declares every message listed in messages_vue.h as an extern tMess.
#define MSG(n) extern tMess n;
#include "ui/messages_vue.h"
#undef MSG

// Starting positions, later kept in range by COHER_CURSEURS.
uint16_t CursRetX[2] = {100, 200};
uint16_t CursRetY[2] = {333, 666};
uint8_t TypeCurseur = 0;
uint8_t NumeroCurseur = 0;
uint8_t CurseurActif = 0;
uint8_t AffCurseurTotal = 0;
// Set by texte_delta_t; 0 for externally clocked blocks.
float Temps_Delta = 0;
uint16_t DebutLigneCurseurV = 0;
uint8_t NbLigneCurseur = 1;
// Page of the values table being shown, reset to 0 when past the last page.
uint8_t PosPremEntree = 0;
uint8_t UniteTemps = 0;
uint32_t TempsComprime = 0;

namespace {
constexpr int L = kLongueurCycMax;

// At least 1, so the divisions by the column count never divide by zero.
int colonnes_graphe() { return std::max(NbLigneReticScroll, 1); }

const char* unite_periode(int u) {
  const char* t = POS_MESS_N(M_TabPeriodeUnite, u);
  return t ? t : "";
}

// Removes leading spaces (and zeros when asked, keeping one digit).
std::string sans_tete(const std::string& s, bool zeros) {
  // With zeros, a 0 is skipped only when a digit follows it. "00" becomes "0", "0.5" stays "0.5",
  // and "02min" becomes "2min".
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (zeros && s[i] == '0' && i + 1 < s.size() &&
                                          std::isdigit(static_cast<unsigned char>(s[i + 1])))))
    ++i;
  return s.substr(i);
}

// Table entry shown at chart column `col`.
int entree_brute(int col) {
  const int n = colonnes_graphe();
  col = std::clamp(col, 0, n - 1);
  // Scales the column to the table in 64 bits, so column 250 of 500 maps to entry L / 2; the
  // result stays within 0 .. L - 1.
  return std::clamp(int(int64_t(col) * L / n), 0, L - 1);
}

// The same, clamped to the filled entries.
int entree_de_colonne(int col) {
  // On the memory view only entries up to PointeurCycliqueMem hold data (a negative pointer counts
  // as 0); live, the whole table counts.
  const int dernier = VueMemoireActive ? std::max(PointeurCycliqueMem, 0) : L - 1;
  return std::min(entree_brute(col), dernier);
}

uint16_t mot_table(int e, int w) {
  // An atomic relaxed load, so a word written at the same moment is read whole, with no ordering
  // against other words.
  return std::atomic_ref<uint16_t>(TabCyclique[size_t(e) * kMotsCyc + size_t(w)]).load(std::memory_order_relaxed);
}

// A memory-view block with no positive period is clocked externally and is measured in frames, not
// time.
bool bloc_externe() { return VueMemoireActive && periode_bloc_us() <= 0; }

// Frames of the block per chart column (external clock: the only time unit).
// Time of one chart column, microseconds: the block's on the memory view.
double bdt_pixel() {
  if (VueMemoireActive) return BDT_CurseurMem * L / colonnes_graphe();
  return double(BDT_Pixel);
}

double trames_par_colonne() { return double(fenetre_trames()) / double(colonnes_graphe()); }
}  // namespace

// Below 60 s the value is shown in us, ms or s. With flag 0 it keeps three significant digits,
// e.g. 0.0125 s gives 12.5 ms printed " 12.50" and stripped to "12.50". With any other flag it
// shows one decimal, or none when whole. From 60 s up it is written as days, hours, minutes and
// seconds. Each call also leaves the unit and the whole value in UniteTemps and TempsComprime.
void CALCUL_TEMPS(char* texte, double t, int drapeau) {
  std::string s = drapeau == 0 ? " T=" : "";
  if (!std::isfinite(t)) t = 0;
  const double a = std::fabs(t);
  if (a < 60.0) {
    int u;
    double v;
    if (a < 0.001) {
      u = 0;
      v = t * 1e6;
    } else if (a < 1.0) {
      u = 1;
      v = t * 1e3;
    } else {
      u = 2;
      v = t;
    }
    const double av = std::fabs(v);
    UniteTemps = uint8_t(u);
    TempsComprime = uint32_t(av);
    int p;
    if (drapeau == 0)
      p = av >= 100 ? 1 : av >= 10 ? 2 : 3;
    else
      p = (av - std::floor(av)) < 0.001 ? 0 : 1;
    char b[40];
    std::snprintf(b, sizeof b, "%6.*f", p, v);
    s += sans_tete(b, false);
    s += unite_periode(u);
  } else {
    double r = a;
    // So 119.995 s becomes 120.005 and is shown as 2min00s rather than 1min59.9s.
    if (r - std::floor(r) >= 0.99) r += 0.01;  // hundredths round up
    const uint64_t tot = uint64_t(r);
    const unsigned dixiemes = unsigned((r - std::floor(r)) * 10.0) % 10;
    // For 3725 s: j = 0, h = 1, m = 2, sec = 5, giving "01H02min05s" and then "1H02min05s". Tenths
    // are shown only when there are no hours or days.
    const uint64_t j = tot / 86400, h = (tot / 3600) % 24, m = (tot / 60) % 60, sec = tot % 60;
    if (j > 0) {
      UniteTemps = 5;
      TempsComprime = uint32_t(j);
    } else if (h > 0) {
      UniteTemps = 4;
      TempsComprime = uint32_t(h);
    } else {
      UniteTemps = 3;
      TempsComprime = uint32_t(m);
    }
    char b[64];
    std::string n;
    if (j > 0) {
      std::snprintf(b, sizeof b, "%3u%s", unsigned(j), "D");
      n += b;
    }
    if (h > 0 || j > 0) {
      // The precision on an integer pads it with zeros to two digits.
      std::snprintf(b, sizeof b, "%2.2uH", unsigned(h));
      n += b;
    }
    if (m > 0 || h > 0 || j > 0) {
      std::snprintf(b, sizeof b, "%2.2umin", unsigned(m));
      n += b;
    }
    if (j == 0) {
      std::snprintf(b, sizeof b, "%2.2u", unsigned(sec));
      n += b;
      if (h == 0 && dixiemes != 0) {
        std::snprintf(b, sizeof b, ".%u", dixiemes);
        n += b;
      }
      n += "s";
    }
    // The sign goes before the stripped text, so leading zeros are removed after it.
    if (t < 0) s += "-";
    s += sans_tete(n, true);
  }
  // texte must have room for the whole text and its terminator.
  std::strcpy(texte, s.c_str());
}

void CALCUL_FREQUENCE(char* texte, double t) {
  // Zero, non-finite and periods over 10 s show dashes. For 0.0004 s, f = 2500, which is shown as
  // " 2.500 KHz".
  if (std::isfinite(t) && t != 0 && std::fabs(t) <= 10.0) {
    double f = 1.0 / std::fabs(t);
    const char* prefixe = "";
    if (f >= 1000) {
      f /= 1000;
      prefixe = "K";
      if (f >= 1000) {
        f /= 1000;
        prefixe = "M";
      }
    }
    const int p = f >= 100 ? 1 : f >= 10 ? 2 : 3;
    // Writes at most 40 bytes, so texte must hold 40.
    std::snprintf(texte, 40, "%6.*f %sHz", p, f, prefixe);
  } else {
    std::strcpy(texte, "  ---- Hz");
  }
}

void CALCUL_TEMPS_EXTERNE(char* texte, double compte) {
  if (!std::isfinite(compte)) compte = 0;
  // From 10000 frames up an exponent form is used, e.g. 12345 becomes "1.2E+04"; below that, a
  // rounded integer.
  if (std::fabs(compte) >= 10000)
    std::snprintf(texte, 40, "%7.1E", compte);
  else
    std::snprintf(texte, 40, "%4d", int(std::lround(compte)));
}

double colonne_trigger() {
  const int64_t n = std::max<int64_t>(AdrFinVue - AdrDebutVue, 1);
  // With circular flag 2 the trigger counts as entry 0. Otherwise PosTrig, as a fraction of the
  // view's span, is placed in window units (cMaxFenetre), shifted by the window start and divided
  // by the window width. The result is then scaled to columns.
  const double p = drapeau_circulaire() == 2 ? 0.0 : double(int64_t(bloc_vue().get<uint64_t>(bloc::PosTrig)));
  double w = cfb::LargeurFenetre.get();
  // A zero or non-finite window width is taken as 1 to avoid a division by zero.
  if (!std::isfinite(w) || w == 0) w = 1;
  return (p / double(n) * cMaxFenetre - cfb::DebutFenetre.get()) / w * colonnes_graphe();
}

// Columns right of the trigger give positive times, left of it negative.
double CALCUL_POS_TEMPS(int colonne) { return (colonne - colonne_trigger()) * bdt_pixel(); }

void COHER_CURSEURS() {
  // No chart laid out yet (no screen): the positions wait for one.
  if (NbLigneReticScroll > 0) {
    const int n = NbLigneReticScroll;
    for (auto& c : CursRetX)
      if (c > n - 1) c = uint16_t(n - 1);
  }
  for (auto& c : CursRetY)
    if (c > 1000) c = 1000;
}

std::string texte_delta_t() {
  char a[64], b[64];
  // Signed, so C2 left of C1 gives a negative interval and its frequency uses the absolute value.
  const int d = int(CursRetX[1]) - int(CursRetX[0]);  // signed
  if (bloc_externe()) {
    CALCUL_TEMPS_EXTERNE(a, d * trames_par_colonne());
    Temps_Delta = 0;
    return std::string("=") + a;
  }
  const double t = double(d) * bdt_pixel() / 1e6;
  Temps_Delta = std::isfinite(t) ? float(t) : 0.0f;
  CALCUL_TEMPS(a, t, 0);
  CALCUL_FREQUENCE(b, t);
  // Drops the leading " T", so the caller's "dT" prefix reads "dT=…".
  const char* e = std::strchr(a, '=');
  return std::string(e ? e : a) + "   Fr=" + b;
}

namespace {
// Clock time at cursor k of a dated block: its trigger date plus the
// cursor's time from the trigger, with the block's milliseconds when it has
// them. Empty when the block carries no date.
std::string heure_absolue_curseur(int k) {
  const tBlocCourant& b = bloc_vue();
  uint8_t o[6];
  b.read_bytes(bloc::Date, o, 6);
  // The six date bytes are seconds, minutes, hours, day, month from 0 and year since 100 in
  // tm_year terms. Any byte out of range means the block is undated.
  if (o[3] < 1 || o[3] > 31 || o[4] > 11 || o[2] > 23 || o[1] > 59 || o[0] > 60 || o[5] > 99) return {};
  struct tm t {};
  t.tm_sec = o[0];
  t.tm_min = o[1];
  t.tm_hour = o[2];
  t.tm_mday = o[3];
  t.tm_mon = o[4];
  t.tm_year = o[5] + 100;
  // -1 lets mktime decide daylight saving, so the date is read as local time.
  t.tm_isdst = -1;
  const time_t base = mktime(&t);
  if (base == time_t(-1)) return {};
  const uint16_t ms = b.get<uint16_t>(bloc::Millis);
  // A milliseconds field of 1000 or more means the block has none, and the text then stops at
  // seconds.
  const bool avec_ms = ms < 1000;
  const double us = (avec_ms ? ms * 1000.0 : 0.0) + CALCUL_POS_TEMPS(CursRetX[k]);
  if (!std::isfinite(us) || std::fabs(us) > 1e15) return {};
  // Whole milliseconds, rounded, then split into seconds and the rest.
  const int64_t total_ms = int64_t(base) * 1000 + int64_t(std::llround(us / 1000.0));
  // Floor division, so negative totals split correctly: -1500 ms gives sec = -2 and reste = 500.
  const int64_t sec = total_ms >= 0 ? total_ms / 1000 : -((-total_ms + 999) / 1000);
  const int reste = int(total_ms - sec * 1000);
  const time_t ts = time_t(sec);
  struct tm l {};
  if (!localtime_r(&ts, &l)) return {};
  char out[48];
  if (avec_ms)
    std::snprintf(out, sizeof out, "%02d/%02d/%02d %02d:%02d:%02d.%03d", l.tm_mday, l.tm_mon + 1, l.tm_year % 100,
                  l.tm_hour, l.tm_min, l.tm_sec, reste);
  else
    std::snprintf(out, sizeof out, "%02d/%02d/%02d %02d:%02d:%02d", l.tm_mday, l.tm_mon + 1, l.tm_year % 100,
                  l.tm_hour, l.tm_min, l.tm_sec);
  return out;
}
}  // namespace

std::string texte_curseur_trigger(int k) {
  char a[64];
  k &= 1;
  if (bloc_externe()) {
    // For external clocks the position is a frame count from the trigger, labelled C1 or C2.
    CALCUL_TEMPS_EXTERNE(a, (CursRetX[k] - colonne_trigger()) * trames_par_colonne());
    return std::string("C") + char('1' + k) + ":" + a;
  }
  if (cfg::HeureAbsolue.get() == 1) {
    std::string h = heure_absolue_curseur(k);
    if (!h.empty()) return h;
  }
  CALCUL_TEMPS(a, CALCUL_POS_TEMPS(CursRetX[k]) / 1e6, 0);
  std::string s = a;
  const size_t p = s.find('T');
  // " T=" becomes " 1=" or " 2=", naming the cursor.
  if (p != std::string::npos) s[p] = char('1' + k);
  return s;
}

std::string texte_ligne_logique(int colonne) {
  const uint16_t mot = mot_table(entree_de_colonne(colonne), kMotLogique);
  std::string s = POS_MESS(M_VoiesLogiquesCurs);
  const int n = std::clamp<int>(cfg::NbVoiesLogiques.get(), 0, 16);
  // Bit 0 comes first, with a space before each group of four; six channels with word 0b101101
  // give " 1011 01".
  for (int b = 0; b < n; ++b) {
    if (b % 4 == 0) s += ' ';
    s += ((mot >> b) & 1) ? '1' : '0';
  }
  return s;
}

namespace {
// Value text of channel c at table entry e; empty when it has none there.
std::string valeur(int c, int e) {
  if (c < 0 || c >= 36 || !ConversionChart) return {};
  // On the memory view a channel switched off in the block has no value.
  if (VueMemoireActive && !TST_B_ONOFF(bloc_vue().get<tOnOff>(bloc::OnOff), unsigned(c))) return {};
  const uint16_t code = ConversionChart(c, mot_table(e, c));
  if (code == kAucuneValeur) return {};
  char t[64];
  const uint8_t sans = AffSansUnite;
  // Forces values without units for the table, restoring the previous setting afterwards.
  AffSansUnite = 1;
  CALCUL_MESSAGE(t, sizeof t, RECUP_FLOAT(code, c), c, 1);
  AffSansUnite = sans;
  return t;
}
}  // namespace

std::string texte_valeurs_curseurs(int c) {
  char t[64];
  // The channel by its name (its number when it has none) and its unit.
  std::string nom = cfg::NomVoie.text(size_t(c));
  while (!nom.empty() && nom.back() == ' ') nom.pop_back();
  // A name of spaces only is replaced by the one-based channel number.
  if (nom.empty()) nom = std::to_string(c + 1);
  char u[64] = "";
  AJOUTER_UNITE(u, sizeof u, c);
  std::string unite = u;
  while (!unite.empty() && unite.back() == ' ') unite.pop_back();
  while (!unite.empty() && unite.front() == ' ') unite.erase(unite.begin());
  // Short enough for the values to fit beside it in the small font.
  std::string s = nom.substr(0, 8) + " " + unite.substr(0, 3);
  while (s.size() < 12) s += ' ';
  // A cursor past the end of the block's data has no value.
  auto a = [](int k) {
    // An entry past the block's last filled one gives -1, shown as " xxxxx ".
    const int e = entree_brute(CursRetX[k]);
    return VueMemoireActive && e > PointeurCycliqueMem ? -1 : e;
  };
  const int e1 = a(0), e2 = a(1);
  const std::string v1 = e1 < 0 ? std::string() : valeur(c, e1);
  const std::string v2 = e2 < 0 ? std::string() : valeur(c, e2);
  auto champ = [](const std::string& v) {
    if (v.empty()) return std::string(" xxxxx ");
    std::string r = v.substr(0, 7);
    while (r.size() < 7) r = " " + r;
    return r;
  };
  s += champ(v1) + " | " + champ(v2);
  if (!v1.empty() && !v2.empty()) {
    // Second minus first, as dT.
    std::snprintf(t, sizeof t, " |  %+5.3f", std::atof(v2.c_str()) - std::atof(v1.c_str()));
    s += t;
  }
  return s;
}

// ---- Keys ------------------------------------------------------------------

void BOUGER_CURSEUR(int code) {
  // 2104 steps forward and 2105 back, by the wheel acceleration or at least 1.
  if (code != 2104 && code != 2105) return;
  int s = std::max<int>(AccelerateurRoue, 1);
  if (code == 2105) s = -s;
  // Type 2 scrolls the window, but only on the memory view; elsewhere it falls back to time
  // cursors.
  if (TypeCurseur == 2) {
    if (VueMemoireActive)
      SCROLLING(s);
    else
      TypeCurseur = 0;
    return;
  }
  const int k = CurseurActif & 3;
  // Erased before moving so the chart under the old line is restored.
  CURSEUR_OFF(k);
  if (k < 2) {
    CursRetX[k] = uint16_t(std::clamp(int(CursRetX[k]) + s, 0, colonnes_graphe() - 1));
  } else {
    // Subtracted, because CursRetY grows downwards, so a forward step moves a value cursor up.
    CursRetY[k - 2] = uint16_t(std::clamp(int(CursRetY[k - 2]) - s, 0, 1000));
  }
  AFF_NEW_CURS();
  Auto_Repeat = 1;
}

int CURSEUR_ROUE(uint16_t code) {
  // Returns 0 whenever the memory view is not shown, leaving the code to other handlers.
  if (!vue_memoire_affichee()) return 0;
  // A left click on the chart places the active cursor there.
  if (code == 1001) return SOURIS_CURSEUR_GRAPHE(PositionSourisX, PositionSourisY);
  if (code != 2104 && code != 2105) return 0;
  BOUGER_CURSEUR(code);
  return 1;
}

void MOD_CURSEUR(uint16_t code) {
  // Step codes pick type and number from CurseurActif before moving; other codes rebuild
  // CurseurActif from them and redraw.
  if (TypeCurseur == 2 && !VueMemoireActive) TypeCurseur = 0;
  if (code == 2104 || code == 2105) {
    NumeroCurseur = CurseurActif & 1;
    TypeCurseur = uint8_t(CurseurActif >> 1);
    BOUGER_CURSEUR(code);
    return;
  }
  EFFACE_CURSEURS();
  CurseurActif = uint8_t(2 * TypeCurseur + NumeroCurseur);
  AFF_NEW_CURS();
}

void APPEL_CURSEUR_X() {
  EFFACE_CURSEURS();
  TypeCurseur = 0;
  CurseurActif = uint8_t(NumeroCurseur & 1);
  AFF_NEW_CURS();
}

void APPEL_CURSEUR_Y() {
  // Value cursors are refused while acquisition runs in memory mode 1.
  if (etat_acquisition() != 0 && cfg::ModeMemoire.get() == 1) return;
  EFFACE_CURSEURS();
  TypeCurseur = 1;
  CurseurActif = uint8_t(2 + (NumeroCurseur & 1));
  AFF_NEW_CURS();
}

// ---- Drawing -----------------------------------------------------------------

namespace {
// Nothing is drawn without a memory view and a chart picture of non-zero size.
bool dessin_possible() { return VueMemoireActive && !image_scroll.vide() && ScrollX > 0 && ScrollY > 0; }

// Uses the current channel, or the first one shown if it is hidden, and returns its zone's top s
// and height h.
int zone_courante(int& s, int& h) {
  int c = std::clamp<int>(Entree_Courante, 0, kNbVoiesChart - 1);
  if (!voie_affichee(c)) {
    for (int k = 0; k < kNbVoiesChart; ++k)
      if (voie_affichee(k)) {
        c = k;
        break;
      }
  }
  const int z = std::clamp(EcranLCD[c], 0, kNbVoiesChart - 1);
  s = TabEcranLCD[z];
  h = HautEcranLCD[z];
  return c;
}

// All cursors are shown when AffCurseurTotal is set or when the active type is 2; otherwise only
// those of the active type.
bool visible(int k) { return AffCurseurTotal || (k >> 1) == (CurseurActif >> 1) || (CurseurActif >> 1) == 2; }

void ligne_v(int x, int y0, int y1, bool plein, uint32_t col) {
  if (plein) {
    ecran_barre(x, y0, x, y1, col);
    return;
  }
  // Nine-pixel dashes every 16 pixels; a dash that would reach the end is left out.
  for (int y = y0; y + 8 < y1; y += 16) ecran_barre(x, y, x, y + 8, col);
}

void ligne_h(int y, int x0, int x1, bool plein, uint32_t col) {
  if (plein) {
    ecran_barre(x0, y, x1, y, col);
    return;
  }
  for (int x = x0; x + 8 < x1; x += 16) ecran_barre(x, y, x + 8, y, col);
}

int y_valeur(int k) {
  int s = 0, h = 0;
  zone_courante(s, h);
  // With s = 40, h = 200 and CursRetY 500, the line is at 140.
  return s + h * CursRetY[k & 1] / 1000;
}
}  // namespace

namespace {
// With vertical scrolling time runs up the chart (the newest row at the
// top) and values across it: the two kinds of cursor exchange directions.
bool curseurs_verticaux() { return VerticScroll && !TypeEcran; }
// Column 0 is the bottom row: with ScrollY = 300, it is row 299.
int ligne_temps(int k) { return ScrollY - 1 - std::clamp<int>(CursRetX[k & 1], 0, ScrollY - 1); }
}  // namespace

void CURSEUR_ON(int k, int plein) {
  if (!dessin_possible() || !visible(k)) return;
  const uint32_t col = cfg::CouleurCurseur.get();
  if (curseurs_verticaux()) {
    if (k < 2)
      ligne_h(PosScrollY + ligne_temps(k), PosScrollX, PosScrollX + ScrollX - 1, plein != 0, col);
    else
      ligne_v(PosScrollX + std::clamp(y_valeur(k - 2), 0, ScrollX - 1), PosScrollY, PosScrollY + ScrollY - 1,
              plein != 0, col);
    return;
  }
  if (k < 2) {
    const int x = std::clamp<int>(CursRetX[k], 0, ScrollX - 1);
    ligne_v(PosScrollX + x, PosScrollY, PosScrollY + ScrollY - 1, plein != 0, col);
  } else {
    const int y = std::clamp(y_valeur(k - 2), 0, ScrollY - 1);
    ligne_h(PosScrollY + y, PosScrollX, PosScrollX + ScrollX - 1, plein != 0, col);
  }
}

void CURSEUR_OFF(int k) {
  if (!dessin_possible()) return;
  // The chart picture under the line comes back, traces included.
  if (curseurs_verticaux()) {
    if (k < 2) {
      const int y = ligne_temps(k);
      // Puts back the one-pixel strip of image_scroll from under the line, so no saved copy is
      // needed.
      ecran_put_image(image_scroll, 0, y, PosScrollX, PosScrollY + y, ScrollX, 1);
    } else {
      const int x = std::clamp(y_valeur(k - 2), 0, ScrollX - 1);
      ecran_put_image(image_scroll, x, 0, PosScrollX + x, PosScrollY, 1, ScrollY);
    }
    return;
  }
  if (k < 2) {
    const int x = std::clamp<int>(CursRetX[k], 0, ScrollX - 1);
    ecran_put_image(image_scroll, x, 0, PosScrollX + x, PosScrollY, 1, ScrollY);
  } else {
    const int y = std::clamp(y_valeur(k - 2), 0, ScrollY - 1);
    ecran_put_image(image_scroll, 0, y, PosScrollX, PosScrollY + y, ScrollX, 1);
  }
}

void EFFACE_CURSEURS() {
  // Erases all four cursors, including hidden ones; that is harmless, since it only repaints the
  // chart.
  for (int k = 0; k < 4; ++k) CURSEUR_OFF(k);
}

void AFF_CURS_DELTA_TEMPS() {
  if (!VueMemoireActive || TypeCurseur == 1) return;
  const int mx = ecran_max_x();
  const int x = 5 * mx / 16 + 41, xmax = 10 * mx / 16;
  const uint32_t fg = ecran_noir(), bg = ecran_gris_tres_clair();
  NORMER_MESSAGE_LCD(std::string("dT") + texte_delta_t(), 3, x, DebutLigneCurseurV, xmax, fg, bg);
}

void AFF_CURS_TRIGGER() {
  if (!VueMemoireActive) return;
  const int mx = ecran_max_x();
  const int x = 5 * mx / 16 + 41, xmax = 10 * mx / 16;
  const uint32_t fg = ecran_noir(), bg = ecran_gris_tres_clair();
  const int h3 = ecran_hauteur_police(3);
  for (int k = 0; k < 2; ++k)
    NORMER_MESSAGE_LCD(texte_curseur_trigger(k), 3, x, DebutLigneCurseurV + (k + 1) * h3, xmax, fg, bg);
  // The values table, one page of NbLigneCurseur lines.
  const int h1 = std::max(ecran_hauteur_police(1), 1);
  // Rows fit between DebutLigneCurseurV and 2/15 of the screen height. With a height of 600, a
  // start of 20 and 12-pixel rows: (80 - 20 + 2) / 12 = 5.
  int n = (2 * ecran_max_y() / 15 - DebutLigneCurseurV + 2) / h1;
  NbLigneCurseur = uint8_t(std::clamp(n, 1, 255));
  int lignes[kNbVoiesChart + 1];
  int nb = 0;
  for (int c = 0; c < 36; ++c)
    if (voie_affichee(c)) lignes[nb++] = c;
  // 42 marks the logic-channels line, drawn after the analogue ones.
  if (cfg::ValidLogique.get()) lignes[nb++] = 42;
  // Rounds up; when channels are removed and the page no longer exists, it returns to the first
  // page.
  const int pages = std::max((nb + NbLigneCurseur - 1) / NbLigneCurseur, 1);
  if (PosPremEntree >= pages) PosPremEntree = 0;
  const int xt = 5 * mx / 16 + 40;
  // The values in their channels' colours on the chart's own background,
  // which those colours are chosen to stand out on.
  const uint32_t fond = cfg::CouleurFond.get();
  for (int i = 0; i < NbLigneCurseur; ++i) {
    const int j = PosPremEntree * NbLigneCurseur + i;
    const int y = DebutLigneCurseurV + i * h1;
    if (j >= nb) {
      // Rows past the list are blanked so lines from a longer page disappear.
      ecran_barre(0, y, xt, y + h1 - 1, fond);
      continue;
    }
    const int c = lignes[j];
    if (c == 42)
      NORMER_MESSAGE_LCD(texte_ligne_logique(CursRetX[CurseurActif & 1]), 1, 0, y, xt, cfg::CouleurReticule.get(), fond);
    else
      NORMER_MESSAGE_LCD(texte_valeurs_curseurs(c), 1, 0, y, xt, cfg::CouleurVoie.get(c), fond);
  }
}

void AFF_CURS_DELTA_V() {
  if (!VueMemoireActive || TypeCurseur != 1) return;
  int s = 0, h = 0;
  const int c = zone_courante(s, h);
  const uint32_t fg = ecran_noir(), bg = ecran_gris_tres_clair();
  const int hf = ecran_hauteur_police(1);
  double v[2];
  for (int k = 0; k < 2; ++k) {
    // Maps the cursor to a raw code, top to bottom: 0 gives 65536, clamped to 65535, 500 gives
    // 32768, and 1000 gives 0.
    const uint32_t code = 65536u - uint32_t(CursRetY[k]) * 65536u / 1000u;
    v[k] = RECUP_FLOAT(uint16_t(std::min<uint32_t>(code, 65535)), c);
    char t[64];
    CALCUL_MESSAGE(t, sizeof t, v[k], c, 1);
    NORMER_MESSAGE_LCD(std::string("V") + char('1' + k) + "=" + t, 1, 0, hf * (k + 1), 160, fg, bg);
  }
  char t[64];
  CALCUL_MESSAGE(t, sizeof t, v[1] - v[0], c, 1);  // second minus first, as dT
  NORMER_MESSAGE_LCD(std::string("dV=") + t, 1, 0, hf * 3, 160, fg, bg);
}

void AFF_NEW_CURS() {
  // Clamps first, then draws the other cursors dashed and the active one solid last, so it lies
  // over them.
  COHER_CURSEURS();
  const int actif = CurseurActif & 3;
  for (int k = 0; k < 4; ++k)
    if (k != actif) CURSEUR_ON(k, 0);
  CURSEUR_ON(actif, 1);
  AFF_CURS_DELTA_TEMPS();
  if (TypeCurseur == 1)
    AFF_CURS_DELTA_V();
  else
    AFF_CURS_TRIGGER();
}

int SOURIS_CURSEUR_GRAPHE(int x, int y) {
  if (!VueMemoireActive) return 0;
  const int cx = x - PosScrollX, cy = y - PosScrollY;
  // A click outside the chart changes nothing and returns 0.
  if (cx < 0 || cx >= ScrollX || cy < 0 || cy >= ScrollY) return 0;
  const int k = CurseurActif & 3;
  CURSEUR_OFF(k);
  // Along time and across values, whichever way the chart scrolls.
  const bool v = VerticScroll && !TypeEcran;
  const int le_long = v ? ScrollY - 1 - cy : cx, en_travers = v ? cx : cy;
  if (k < 2) {
    CursRetX[k] = uint16_t(std::clamp(le_long, 0, colonnes_graphe() - 1));
  } else {
    int s = 0, h = 0;
    zone_courante(s, h);
    // With s = 40 and h = 200, a click at 140 gives 500; a zone of height 0 leaves the cursor
    // where it was.
    if (h > 0) CursRetY[k - 2] = uint16_t(std::clamp((en_travers - s) * 1000 / h, 0, 1000));
  }
  AFF_NEW_CURS();
  return 1;
}
