/*
 * Builds a one-page PostScript chart from the scrolling history and hands it to a print spooler or
 * to lpr, as a step machine that PRINTER_MEMOIRE_AUXIL advances one step per call. Step 1 takes
 * the history snapshot and layout and opens the page file, step 2 draws and closes it, step 3
 * submits it, and step 4 polls the job until it ends, is cancelled or times out. ImpressionFtKVR
 * arms step 1 and ABORT_PRINTER jumps to step 4. The file-scope page holds the snapshot and zone
 * geometry, fixed when the page starts and read by every drawing routine.
 */
#include "paper/envoietete.h"
#include "paper/make_ps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/calfonc.h"
#include "config/mescalib.h"
#include "acquisition/unbuilt.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "config/types.h"
#include "config/varconf.h"
#include "display/graphbas.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "paper/ps_function.h"
#include "paper/ps_spool.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

// Step of the print machine: 0 idle, 1 start, 2 draw, 3 submit, 4 wait for the job.
uint8_t ImprimePrinter = 0;
// Set by ABORT_PRINTER; in step 4 it makes the outcome annulee and is cleared once spool_annuler
// succeeds.
uint8_t AbortPrinter = 0;
// Spool job number; 0 for none (lpr path or failed submission), and step 4 ends at once when it is
// not positive.
int jobid = 0;
std::string mydest;
// When 0, FIN_CALCUL runs lpr and keeps no job to follow; otherwise the page goes through
// spool_soumettre.
uint8_t OnLanceAutoMatiquement = 1;
// Step 4 gives up with delai_depasse once this many microseconds have passed since submission or
// abort.
int64_t AttenteMaxJobUs = 120'000'000;
// Page geometry in centimetres; calcul_disposition recomputes all but HAUTEUR_GRAPH's fixed 20,
// and x_factor is the width of one history column.
float GRAPH_X0 = 0, GRAPH_Y0 = 0.5f, HAUTEUR_GRAPH = 20, LARGEUR_GRAPH = 26.3f, LargeurLegende = 0, x_factor = 0;
tFinImpression FinImpression = tFinImpression::aucune;
std::string TexteErreurImpression;
std::vector<std::string> LegendesImpression;

namespace {
// One page column per history entry, so a full history spans the whole chart width.
constexpr int kColonnesPage = kLongueurCycMax;  // history entries across the chart
// Upper bounds that keep the chart at least 14 cm wide whatever the texts.
constexpr double kLegendeMax = 8.0;
constexpr double kBornesMax = 4.0;
constexpr double kMargeMax = 2.0;  // the header must stay on the sheet
constexpr double kInterligne = 0.3175;

struct tZonePS {
  double bas = 0, haut = 0;  // page y of the zone's bottom and top
  // Replaced by the zone's NombreIntervalle when that is above 0.
  int intervalles = 8;
};

// Scale labels of one zone: the top and bottom values of the first printed channel in it, drawn in
// that channel's colour.
struct tBorne {
  int zone;
  uint32_t couleur;
  std::string haut, bas;
};

// Everything a page needs, fixed when it starts: the history snapshot in
// display codes (oldest first) and the layout.
struct tPage {
  // Entries follow each other, kMotsCyc words each, so channel c of entry i is codes[i * kMotsCyc
  // + c].
  std::vector<uint16_t> codes;  // n entries x 43
  int n = 0;
  int nb_zones = 1;
  tZonePS zones[kNbVoiesChart];
  // Zone of each chart channel, always within 0..nb_zones-1.
  int zone_voie[kNbVoiesChart] = {};
  std::vector<tBorne> bornes;
  double largeur_bornes = 0;
  double largeur_legende = 0;
  double hauteur_papier = 250;
  char date[80] = {};
  int64_t instant_us = 0;  // wall-clock time of the newest entry
  float periode_us = 0;    // time per entry
} page;

// Monotonic time step 4 measures its timeout from.
int64_t debut_attente_us = 0;
// The chart page's soft keys were replaced by the cancel key.
bool menu_remplace = false;

// Paper height in millimetres, 250 when the configured one is not positive.
int hauteur_papier() {
  int h = VraiHautReticPap;
  return h > 0 ? h : 250;
}

// Local time, "dd/mm/yyyy hh:mm:ss" or, without the year, "dd/mm hh:mm:ss".
void texte_date(int64_t us, char* out, size_t n, bool avec_annee) {
  time_t t = time_t(us / 1000000);
  struct tm tmv {};
  localtime_r(&t, &tmv);
  if (avec_annee)
    std::snprintf(out, n, "%02d/%02d/%04d %02d:%02d:%02d", tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_year + 1900,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  else
    std::snprintf(out, n, "%02d/%02d %02d:%02d:%02d", tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_hour, tmv.tm_min,
                  tmv.tm_sec);
}

// Relative time label: "250us", "12.5ms", "3.2s", "1h02m03s" style.
std::string texte_temps(double us) {
  std::string s;
  if (us < 1000) {
    ajout_num(s, us, 1);
    s += "us";
  } else if (us < 1e6) {
    ajout_num(s, us / 1000, 2);
    s += "ms";
  } else if (us < 60e6) {
    ajout_num(s, us / 1e6, 2);
    s += "s";
  } else {
    // Hours are not wrapped: 3723 s gives "1h02m03s", 90000 s gives "25h00m00s".
    const long long sec = (long long)(us / 1e6);
    char b[40];
    std::snprintf(b, sizeof b, "%lldh%02lldm%02llds", sec / 3600, sec / 60 % 60, sec % 60);
    s = b;
  }
  return s;
}

// Chart layout: zones, GRAPH_Y0, the scale labels and legends measured.
void calcul_disposition() {
  // The zone block: its byte 0 is the zone count, bytes 1+z and 43+z the bounds of zone z in mm,
  // bytes 85+c the 1-based zone of channel c.
  const size_t z0 = cfg::ZonesPapier.offset;
  const double h = page.hauteur_papier = hauteur_papier();
  page.nb_zones = std::clamp<int>(Config.u8(z0), 1, kNbVoiesChart);
  double bas_mm[kNbVoiesChart], haut_mm[kNbVoiesChart];
  for (int z = 0; z < page.nb_zones; ++z) {
    double lo = std::min<double>(Config.u8(z0 + 1 + size_t(z)), h);
    double up = std::min<double>(Config.u8(z0 + 43 + size_t(z)), h);
    if (lo > up) std::swap(lo, up);
    // Bounds 40 and 40 become 40..41; at the top, 250 and 250 with h 250 become 249..250.
    if (up - lo < 1) {  // an empty zone still gets a line's height
      up = std::min(lo + 1, h);
      lo = up - 1;
    }
    bas_mm[z] = lo;
    haut_mm[z] = up;
  }
  // s is the span from the first zone's bottom to the last zone's top, in centimetres of the 20 cm
  // chart height.
  const double s = std::clamp(std::fabs(haut_mm[page.nb_zones - 1] - bas_mm[0]) / h * 20.0, 0.0, 20.0);
  GRAPH_Y0 = float(s <= 19.5 ? 0.5 : 0.5 - (20.0 - s) / 2.0);
  HAUTEUR_GRAPH = 20;
  for (int z = 0; z < page.nb_zones; ++z) {
    // Millimetres from the paper's bottom map downward on the page: with h 250 and GRAPH_Y0 0.5, a
    // zone 0..125 mm gives bas 10.5 and haut 20.5.
    page.zones[z].bas = 20.0 - haut_mm[z] / h * 20.0 + GRAPH_Y0;
    page.zones[z].haut = page.zones[z].bas + (haut_mm[z] - bas_mm[z]) / h * 20.0;
    const int i = NombreIntervalle[z];
    page.zones[z].intervalles = i > 0 ? i : 8;
  }
  for (int c = 0; c < kNbVoiesChart; ++c)
    page.zone_voie[c] = std::clamp(int(Config.u8(z0 + 85 + size_t(c))) - 1, 0, page.nb_zones - 1);

  // Scale labels: the first printed channel of each zone, its window.
  page.bornes.clear();
  page.largeur_bornes = 0;
  const int voies = LA_VOIE_MAX();
  for (int z = 0; z < page.nb_zones; ++z) {
    for (int c = 0; c < voies; ++c) {
      if (!onoff_has(cfg::OnOffPapierConf.get(), c) || page.zone_voie[c] != z) continue;
      tBorne b{z, cfg::CouleurVoie.get(c), {}, {}};
      char t[64];
      // Labels are formatted without units; the previous AffSansUnite is put back after both
      // calls.
      const uint8_t sans = AffSansUnite;
      AffSansUnite = 1;
      CALCUL_MESSAGE(t, sizeof t, double(std::atomic_ref<float>(MaxVoie[c]).load(std::memory_order_relaxed)), c, 1);
      b.haut = t;
      CALCUL_MESSAGE(t, sizeof t, double(std::atomic_ref<float>(MinVoie[c]).load(std::memory_order_relaxed)), c, 1);
      b.bas = t;
      AffSansUnite = sans;
      CAL_TAILLE_MAX(page.largeur_bornes, b.haut);
      CAL_TAILLE_MAX(page.largeur_bornes, b.bas);
      page.bornes.push_back(std::move(b));
      // Only the first printed channel of each zone gets labels.
      break;
    }
  }
  page.largeur_bornes = std::min(page.largeur_bornes, kBornesMax);

  double legende = 0;
  for (const auto& l : LegendesImpression) CAL_TAILLE_MAX(legende, l);
  page.largeur_legende = std::min(legende, kLegendeMax);
  LargeurLegende = float(page.largeur_legende);

  GRAPH_X0 = float(std::clamp(double(cfb::MargePage.get()) / 10.0, 0.0, kMargeMax));
  // Never 0 or below: the texts right of the chart are cut to their bounds.
  LARGEUR_GRAPH = float(26.4 - page.largeur_legende - 0.1 - page.largeur_bornes);
  // Column 0 lies at GRAPH_X0 and column kColonnesPage-1 on the chart's right edge.
  x_factor = LARGEUR_GRAPH / float(kColonnesPage - 1);
}

// The history as it stands, oldest entry first, in display codes.
void instantane_historique() {
  // Once the history has wrapped, all longueur entries are read from the write pointer on:
  // longueur 100 and p 30 read 30..99 then 0..29; before wrapping only 0..p-1.
  const int longueur = std::clamp(longueur_cyc(), 1, kLongueurCycMax);
  const uint32_t p = PointeurCyclique.load(std::memory_order_acquire) % uint32_t(longueur);
  const bool plein = DepassementCyclique.load(std::memory_order_acquire) != 0;
  page.n = plein ? longueur : int(p);
  const int debut = plein ? int(p) : 0;
  page.codes.resize(size_t(page.n) * kMotsCyc);
  uint16_t e[kMotsCyc];
  for (int i = 0; i < page.n; ++i) {
    cyc_lire_entree((debut + i) % longueur, e);
    CALCUL_VALEUR_GRAPHIQUE_SCROLL(e, &page.codes[size_t(i) * kMotsCyc]);
  }
  // The newest entry's time is taken as now; absolute time labels count back from it one period
  // per column.
  page.instant_us = to_micros(clock_now());
  page.periode_us = BDT_Curseur;
  texte_date(page.instant_us, page.date, sizeof page.date, true);
}

// Keeps the error text for the remote side, logs it and shows the file error message.
void montrer_erreur_fichier(int err) {
  TexteErreurImpression = std::strerror(err);
  std::fprintf(stderr, "xx57: page file %s: %s\n", kFichierPostscript, TexteErreurImpression.c_str());
  TabMessage = &Tab_ErreurFile;
  AFF_MESS_SANS_MALLOC();
}

// On the chart page the cancel key is the only soft key while printing; a
// print started remotely from another page leaves that page's keys alone.
void menu_impression() {
  if (TypeIHM.load() != 11) return;
  menu_remplace = true;
  static const DescMenu men_abort{ABORT_PRINTER, nullptr, 11, 1, {}, &M_Abort, nullptr, nullptr, &Help_nohelp};
  RESET_MENU_TOTAL();
  place_item(0, 0, &men_abort);
  LigneMax = 1;
  AFF_MENU();
}

void ligne_ecran(const tMess& m, int x, int y) {
  if (!ecran_ouvert()) return;
  CoulCar = WHITE;
  CoulFond = cCoulFondEcran;
  outtextxy(x, y, POS_MESS(m));
  FLUSH_ECRAN();
}

// Returns the machine to idle; passing aucune keeps whatever outcome an earlier step recorded,
// such as soumise.
void fin_impression(tFinImpression fin) {
  ImprimePrinter = 0;
  AbortPrinter = 0;
  jobid = 0;
  if (fin != tFinImpression::aucune) FinImpression = fin;
  if (menu_remplace && TypeIHM.load() == 11) T_GRAPHIQUE();  // back to the chart page's menu
  menu_remplace = false;
  if (fin == tFinImpression::delai_depasse) {
    TabMessage = &Tab_PrinterTimeout;
    AFF_MESS_SANS_MALLOC();
  }
}

void segment_temps(double x, double y0, double y1) {
  ps_num(x);
  ps_num(y0);
  ps_num(y1);
  ps_ecr("draw_vline\n");
}
}  // namespace

void ImpressionFtKVR() {
  // A request while a print is under way is ignored.
  if (ImprimePrinter != 0) return;
  ImprimePrinter = 1;
  AbortPrinter = 0;
}

void ABORT_PRINTER() {
  if (ImprimePrinter == 0) return;
  // A page already started is closed and neither completed nor submitted.
  if (ps_file) ps_abandonner();
  // Step 4 then tries to cancel any submitted job, with its timeout restarted here.
  ImprimePrinter = 4;
  AbortPrinter = 1;
  debut_attente_us = clock_monotonic_us();
}

// The snapshot and layout are taken before the file opens; on a failure the error is shown and
// false makes step 1 end the print.
bool INIT_ECRAN_FT() {
  instantane_historique();
  calcul_disposition();
  const std::string chemin = root_path(kFichierPostscript);
  make_parent_dirs(chemin);
  if (int err = ps_ouvrir(chemin); err != 0) {
    montrer_erreur_fichier(err);
    return false;
  }
  PROC_DEF();
  SHOW_A4();
  menu_impression();
  return true;
}

void TRACE_ECRAN_FT() {
  const uint32_t fond = cfg::CouleurFond.get();
  const uint32_t ret = cfg::CouleurReticule.get();
  const double x0 = GRAPH_X0, larg = LARGEUR_GRAPH;
  // The legend column stays on plain paper: its texts are black and would
  // vanish on a dark chart background.
  COULEUR_VERS_RVB(fond);
  // Background under the chart and bounds column, stopping at the legend column.
  ps_num(x0);
  ps_num(0.5);
  ps_num(26.4 - page.largeur_legende);
  ps_num(19.5);
  ps_ecr("rectfill\n");
  for (int z = 0; z < page.nb_zones; ++z) {
    const tZonePS& zn = page.zones[z];
    const double hz = zn.haut - zn.bas;
    COULEUR_VERS_RVB(fond);
    ps_num(x0);
    ps_num(zn.bas);
    ps_num(larg);
    ps_num(hz);
    ps_ecr("rectfill\n");
    COULEUR_VERS_RVB(ret);
    ps_ecr("0.5 pt setlinewidth [0.2 0.1] 0 setdash\n");
    ps_num(x0);
    ps_num(zn.bas);
    ps_num(larg);
    ps_num(hz);
    ps_ecr("box\ngsave\n");
    ps_num(x0);
    ps_num(zn.bas + hz / 2);
    ps_ecr("translate [0.4 0.2] 0 setdash 0 0 ");
    ps_num(larg);
    ps_ecr("draw_hline\n0.1 pt setlinewidth [0.05] 0 setdash\n");
    // Dashed lines between the centre line and the borders: 8 intervals give 3 on each side, 4
    // give 1, since lines at or past half the height are skipped.
    const double pas = hz / zn.intervalles;
    for (int k = -4; k <= 4; ++k) {
      if (k == 0 || std::fabs(k * pas) >= hz / 2 - 1e-6) continue;
      ps_num(k * pas);
      ps_ecr("0 ");
      ps_num(larg);
      ps_ecr("draw_hline\n");
    }
    ps_ecr("grestore\n");
  }

  // Vertical time lines and their labels.
  const double periode = page.periode_us;
  // Columns per time division: a 1 s division with 10 ms entries gives 100; an unknown period or a
  // value outside 1..kColonnesPage also falls back to 100.
  double pas = (periode > 0 && BDT_Division > 0) ? double(BDT_Division) / periode : 0;
  if (!(pas >= 1 && pas <= kColonnesPage)) pas = 100;
  // Offset of the first time line so that lines keep their place on the division counter.
  double premier = periode > 0 ? std::fmod(SavDebutCompteurDivision / periode, pas) : 0;
  if (!(premier >= 0 && premier < pas)) premier = 0;
  COULEUR_VERS_RVB(ret);
  ps_ecr("0.1 pt setlinewidth [0.05] 0 setdash\n");
  ps_police(true, 7);
  const bool absolu = cfg::HeureAbsolue.get() != 0;
  for (double e = premier; e <= kColonnesPage - 1 + 1e-9; e += pas) {
    const double x = x0 + e * x_factor;
    for (int z = 0; z < page.nb_zones; ++z) {
      segment_temps(x, page.zones[z].bas, page.zones[z].haut);
      // With more than three zones only the last one is labelled; no label goes within 1.5 cm of
      // the right edge or without a known period.
      if (page.nb_zones > 3 && z != page.nb_zones - 1) continue;
      if (e * x_factor > larg - 1.5 || periode <= 0) continue;
      std::string t;
      if (absolu) {
        char b[80];
        // Column e is kColonnesPage-1-e periods older than the newest entry.
        texte_date(page.instant_us - int64_t((kColonnesPage - 1 - e) * periode), b, sizeof b, false);
        t = b;
      } else {
        t = texte_temps(e * periode);
      }
      // Top of the text 0.05 cm under the zone, never below the sheet.
      const double y = std::max(page.zones[z].bas - 0.05 - 7 * kPointCm * 0.8, 0.1);
      ps_num(x);
      ps_num(y);
      ps_ecr("moveto ");
      ps_ecr(ps_chaine(t, 24));
      ps_ecr(" show\n");
    }
  }
  ps_ecr("[] 0 setdash\n");
}

void TRACE_COURBE_FT(const uint16_t* valeurs, int voie, int index) {
  if (index <= 0) return;
  const tZonePS& zn = page.zones[page.zone_voie[voie]];
  // Codes 0..65535 span the zone's height, 32768 on its centre line.
  const double y_factor = (zn.haut - zn.bas) / 65536.0;
  ps_ecr("gsave\n");
  ps_num(GRAPH_X0);
  ps_num((zn.bas + zn.haut) / 2);
  ps_ecr("translate\n");
  const int ep = cfg::EpaisseurVoie.get(voie);
  // Thicknesses 0 and 1 are kept, larger ones halved.
  ps_num(ep < 2 ? ep : ep / 2);
  ps_ecr("pt setlinewidth 1 setlinejoin\n");
  COULEUR_VERS_RVB(cfg::CouleurVoie.get(voie));
  // The newest entry lies on the right edge.
  for (int i = 0; i < index; ++i) {
    // Entries are right-aligned: with index 10, entry 0 sits at column kColonnesPage-10 and entry
    // 9 at the last column.
    const double x = double(kColonnesPage - index + i) * x_factor;
    const double y = (double(valeurs[size_t(i) * kMotsCyc + size_t(voie)]) - 32768.0) * y_factor;
    ps_num(x);
    ps_num(y);
    ps_ecr(i == 0 ? "M\n" : "L\n");
  }
  // A second point on the same spot gives the stroke a length so the dot prints.
  if (index == 1) {  // a single entry is a dot
    ps_num(double(kColonnesPage - 1) * x_factor);
    ps_num((double(valeurs[size_t(voie)]) - 32768.0) * y_factor);
    ps_ecr("L\n");
  }
  ps_ecr("stroke\ngrestore\n");
}

void TRACE_VOIES_LOG(const uint16_t* valeurs, double bas, double haut, uint32_t couleur, int bit) {
  if (page.n <= 0) return;
  COULEUR_VERS_RVB(couleur);
  ps_ecr("1 pt setlinewidth [] 0 setdash\n");
  for (int i = 0; i < page.n; ++i) {
    // Each logic channel is one bit of the entry's logic word.
    const bool b = (valeurs[size_t(i) * kMotsCyc + kMotLogique] >> bit) & 1;
    ps_num(GRAPH_X0 + double(kColonnesPage - page.n + i) * x_factor);
    ps_num(b ? haut : bas);
    ps_ecr(i == 0 ? "M\n" : "L\n");
  }
  if (page.n == 1) {
    ps_num(GRAPH_X0 + double(kColonnesPage - 1) * x_factor);
    ps_num(((valeurs[kMotLogique] >> bit) & 1) ? haut : bas);
    ps_ecr("L\n");
  }
  ps_ecr("stroke\n");
}

void ECR_BORNE_IMP() {
  const double x = GRAPH_X0 + LARGEUR_GRAPH + 0.05;
  // Characters that fit the bounds column at about 5.5 points each.
  const size_t max_car = size_t(page.largeur_bornes / (5.5 * kPointCm) + 1e-6);
  ps_police(false, 7);
  for (const tBorne& b : page.bornes) {
    const tZonePS& zn = page.zones[b.zone];
    COULEUR_VERS_RVB(b.couleur);
    ps_num(x);
    ps_num(zn.haut - 7 * kPointCm);
    ps_ecr("moveto ");
    ps_ecr(ps_chaine(b.haut, max_car));
    ps_ecr(" show\n");
    // The bottom label is drawn only where the zone holds two 7-point lines.
    if (zn.haut - zn.bas >= 2 * 7 * kPointCm) {
      ps_num(x);
      ps_num(zn.bas + 0.05);
      ps_ecr("moveto ");
      ps_ecr(ps_chaine(b.bas, max_car));
      ps_ecr(" show\n");
    }
  }
}

void IMPRIM_ANNOT() {
  if (cfg::ModeAnnotation.get() == 0) return;
  ps_police(false, 7);
  const double h = page.hauteur_papier;
  for (int c = 0; c < LA_VOIE_MAX(); ++c) {
    if (!onoff_has(cfg::OnOffPapierConf.get(), c)) continue;
    const std::string nom = cfg::NomVoie.text(size_t(c));
    if (nom.empty()) continue;
    // The annotation height is in millimetres like the zones, clamped to the paper and then inside
    // the chart.
    const double pos = std::min<double>(cfg::PosAnnotVoie.get(size_t(c)), h);
    const double y = std::clamp(GRAPH_Y0 + 20.0 - pos / h * 20.0, 0.6, 19.7);
    COULEUR_VERS_RVB(cfg::CouleurVoie.get(c));
    ps_num(GRAPH_X0 + 0.1);
    ps_num(y);
    ps_ecr("moveto ");
    ps_ecr(ps_chaine(nom, 26));
    ps_ecr(" show\n");
  }
}

void CALCUL_FT() {
  TRACE_ECRAN_FT();
  const int voies = LA_VOIE_MAX();
  for (int c = 0; c < voies; ++c)
    if (onoff_has(cfg::OnOffPapierConf.get(), c)) TRACE_COURBE_FT(page.codes.data(), c, page.n);

  if (cfg::ValidLogique.get()) {
    const int n = std::clamp<int>(cfg::NbVoiesLogiques.get(), 1, 16);
    // HauteurLogique in mm turns into centimetres split into n bands with 0.1 cm gaps: 4 cm and n
    // 4 give bands of 0.9 cm.
    const double total = std::min(double(cfg::HauteurLogique.get()) / page.hauteur_papier * 20.0, 20.0);
    const double bande = total / n;
    const bool depuis_bas = cfg::LogiqueOption.get() != 0;
    for (int i = 0; i < n; ++i) {
      // Band i is counted up from the bottom or down from the top, as LogiqueOption chooses.
      const double bas = depuis_bas ? GRAPH_Y0 + (n - 1 - i) * bande : GRAPH_Y0 + 20.0 - (i + 1) * bande;
      const double haut = bas + std::max(bande - 0.1, 0.0);
      TRACE_VOIES_LOG(page.codes.data(), bas, haut, cfg::CouleurLogique.get(i), i);
    }
  }
  ECR_BORNE_IMP();
  IMPRIM_ANNOT();
  if (!LegendesImpression.empty()) {
    PLACE_LEGEND(GRAPH_X0 + LARGEUR_GRAPH + 0.1 + page.largeur_bornes, 19.5, page.largeur_legende);
    double y = 19.5;
    for (const auto& l : LegendesImpression) {
      // Legends stop before going under 0.6 cm.
      if (y < 0.6) break;
      ADD_LEGEND(l);
      y -= kInterligne;
    }
    END_LEGEND();
  }
  ADD_ENTETE(page.date);
}

void ADD_ENTETE(const char* date) {
  // Header along the long edge, rotated, in black.
  ps_ecr("-90 rotate -21 0 translate 0 0 0 setrgbcolor\n");
  ps_num(0.7);
  ps_num(27 + GRAPH_X0);
  ps_ecr("translate\n");
  ps_police(false, 10);
  std::string l1 = date ? date : "";
  if (cfb::EtatSetup.get() == kEtatSetupCharge) {
    std::string nom = cfb::NomSetupCourant.text();
    // The setup name is cut to 16 characters before ".cnf".
    if (nom.size() > 16) nom.resize(16);
    l1 += " (" + nom + ".cnf)";
  }
  ps_ecr("0 0 moveto ");
  ps_ecr(ps_chaine(l1, 80));
  ps_ecr(" show\n0 ");
  ps_num(-kInterligne);
  ps_ecr("moveto ");
  ps_ecr(ps_chaine(cfg::TitreChart.text(), 62));
  ps_ecr(" show\n_R\ngsave showpage grestore\n");
}

// Rebuilds the whole page from a fresh snapshot, abandoning any open one, without opening the page
// file or changing ImprimePrinter.
void page_postscript_en_memoire() {
  instantane_historique();
  calcul_disposition();
  ps_abandonner();
  PROC_DEF();
  SHOW_A4();
  CALCUL_FT();
}

void FIN_CALCUL() {
  const std::string chemin = root_path(kFichierPostscript);
  TexteErreurImpression.clear();
  if (!OnLanceAutoMatiquement) {
    // Fixed arguments, no shell: the path is the instrument's own.
    const int rc = run_argv({"lpr", "-T", kTitreJob, chemin});
    jobid = 0;
    mydest.clear();
    // lpr leaves no job number, so step 4 ends on its first pass.
    FinImpression = rc == 0 ? tFinImpression::soumise : tFinImpression::erreur_spooler;
    if (rc != 0) TexteErreurImpression = "lpr failed";
    return;
  }
  // Returns a job number above 0, 0 when there is no destination, or below 0 on an error with its
  // text filled in.
  const int job = spool_soumettre(chemin, kTitreJob, mydest, TexteErreurImpression);
  if (job > 0) {
    jobid = job;
    FinImpression = tFinImpression::soumise;
  } else {
    jobid = 0;
    FinImpression = job == 0 ? tFinImpression::sans_destination : tFinImpression::erreur_spooler;
    if (job < 0) std::fprintf(stderr, "xx57: print: %s\n", TexteErreurImpression.c_str());
  }
}

void PRINTER_MEMOIRE_AUXIL() {
  // Each call runs one step; step 4 repeats until the job is gone, cancelled or out of time.
  switch (ImprimePrinter) {
    case 1:
      FinImpression = tFinImpression::aucune;
      if (!INIT_ECRAN_FT()) {
        FinImpression = tFinImpression::erreur_fichier;
        ImprimePrinter = 0;
        return;
      }
      ImprimePrinter = 2;
      break;
    case 2: {
      CALCUL_FT();
      ImprimePrinter = 3;
      if (int err = ps_fermer(); err != 0) {
        montrer_erreur_fichier(err);
        fin_impression(tFinImpression::erreur_fichier);
        return;
      }
      // Centred on the screen while the page is submitted.
      ligne_ecran(M_TraceEnCours, MaxEcranX / 2 - LongMessX(POS_MESS(M_TraceEnCours)) / 2, MaxEcranY / 2);
      RELANCE_AUXIL();  // the next step follows at once
      break;
    }
    case 3:
      FIN_CALCUL();
      ImprimePrinter = 4;
      debut_attente_us = clock_monotonic_us();
      break;
    case 4: {
      // A page still open, as after an abort during drawing, is closed unsent.
      if (ps_file) ps_abandonner();
      const bool annule = AbortPrinter != 0;
      if (jobid <= 0) {
        fin_impression(annule ? tFinImpression::annulee : tFinImpression::aucune);
        return;
      }
      // Cancellation is tried on every pass until the spooler accepts it.
      if (annule && spool_annuler(mydest, jobid)) AbortPrinter = 0;
      if (!spool_job_actif(mydest, jobid)) {
        fin_impression(annule ? tFinImpression::annulee : tFinImpression::aucune);
        return;
      }
      // A job still active past AttenteMaxJobUs ends the print with the timeout message.
      if (clock_monotonic_us() - debut_attente_us > AttenteMaxJobUs) {
        fin_impression(tFinImpression::delai_depasse);
        return;
      }
      ligne_ecran(M_PrinterWait, MaxEcranX / 4 + 219, HauteurCarac + 260);
      break;
    }
    default:
      break;
  }
}
