// Chart refresh: new history entries become chart columns; the live XY
// display; the cyclic display pass.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <cstdio>
#include <string>

#include "config/calfonc.h"
#include "config/mescalib.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "analysis/math.h"
#include "ui/t_declen.h"
#include "display/t_sortie.h"
#include "display/textelcd.h"
#include "display/vue_memoire.h"
#include "display/vecteurlcd.h"
#include "ui/ihmvisu.h"
#include "platform/relaxed.h"
#include "ui/t_entree.h"
#include "acquisition/t_acquis.h"
#include "ui/afftxtc.h"

#define MSG(n) extern tMess n;
#define HELP(n) extern tMess n;
#include "ui/messages_etat.h"
#undef HELP
#undef MSG

std::atomic<uint8_t> XYActif{0};
uint8_t PenUpDown = 0;
uint64_t chart_entrees_dessinees = 0;

namespace {
uint16_t lus[kLongueurCycMax * kMotsCyc];
uint16_t codes[kMotsCyc];
std::vector<int> premier_pas, dernier_pas;

constexpr int kMaxEntrees = 10000;
constexpr int kMaxColonnes = 10000;

bool vertical() { return VerticScroll && !TypeEcran; }
bool page_graphique() { return TypeIHM.load(std::memory_order_relaxed) == 11; }

// Scrolling graticule: a new write column clears the oldest data and gets
// its graticule.
void RESET_LIGNE() {
  if (!DefilementReticule || LigneScroll == AncienneLigne) return;
  AncienneLigne = LigneScroll;
  const uint32_t fond = cfg::CouleurFond.get();
  if (!vertical()) {
    // The column just opened held the oldest data: it is cleared as it is
    // reused, so that the oldest column shown keeps its data.
    const int x = ScrollX - LigneScroll - 1;
    image_scroll.remplir(x, 0, x, ScrollY - 1, fond);
    RETICULE_SCROLLER(x);
  } else {
    image_scroll.remplir(0, LigneScroll, ScrollX - 1, LigneScroll, fond);
    RETICULE_SCROLLER(LigneScroll);
  }
}

void copier_vecteur_vers_image() {
  const size_t n = size_t(ScrollX) * size_t(vecteur_scroll.bpp);
  for (int y = 0; y < ScrollY; ++y) std::memcpy(image_scroll.ligne(y), vecteur_scroll.ligne(y), n);
}
}  // namespace

void DEMARRAGE_SCROLL() {
  cyc_relire_tout();
  RESET_ANCIENNE_VALEUR_GRAPHE();
  TempsReelAcqu = 0;
  TempsReelReticule = 0;
  NumeroLigneScroll = 0;
  CompteurDivision = SavDebutCompteurDivision;
  CompteurSubDivision = SavDebutCompteurSubDivision;
}

void INIT_SCROLLING() {
  INIT_VECTEUR_LCD();
  DefilementReticule = TypeEcran ? 0 : (cfg::AffOptions.get(2) ? 1 : 0);
  CALCUL_RETICULE();
  CALCUL_TEMPS_RETICULE();
  LigneScroll = 0;
  PositionScroll = 0;
  AncienneLigne = -1;
  RESET_VECTEUR_ECRAN();
  AJOUT_RETICULE();
  if (TypeEcran) INIT_XY();
}

bool chart_draws_offscreen = true;

namespace {
bool chart_drawing_wanted() { return chart_draws_offscreen || screen_available(); }

// Display codes of entry i of the n just read, kept in the remote copy of
// the chart at that entry's place in the history.
void calcul_codes_entree(int i, int n) {
  CALCUL_VALEUR_GRAPHIQUE_SCROLL(&lus[size_t(i) * kMotsCyc], codes);
  const int len = longueur_cyc();
  const int slot = int((AncienPointeurCyclique + uint32_t(len) * 2 - uint32_t(n) + uint32_t(i)) % uint32_t(len));
  for (int w = 0; w < kMotsCyc; ++w) cyc_tcpip(slot, w) = codes[w];
}
}  // namespace

void AFF_SCROLL() {
  const int n = cyc_lire_nouvelles(lus, kLongueurCycMax);
  if (n <= 0) return;
  if (!chart_drawing_wanted()) {
    // No screen: keep only the remote copy of the chart's codes.
    for (int i = 0; i < n && i < kMaxEntrees; ++i) calcul_codes_entree(i, n);
    return;
  }
  const int nb = std::max(NbLigneReticScroll, 1);
  // Column advances of every entry, counted exactly as the drawing loop will
  // make them, so that the newest entry lands in the newest column.
  premier_pas.resize(size_t(n));
  dernier_pas.resize(size_t(n));
  float ta = TempsReelAcqu, tr = TempsReelReticule;
  int a = 0;
  for (int i = 0; i < n && i < kMaxEntrees; ++i) {
    ta += BDT_Curseur;
    premier_pas[size_t(i)] = a;
    while (ta > tr && a < kMaxColonnes) {
      tr += BDT_Pixel;
      ++a;
    }
    dernier_pas[size_t(i)] = a;
  }
  const int total = a;
  const int l0 = LigneScroll;
  if (!DefilementReticule) DECAL_IMAGE(std::min(total, nb - 1));
  for (int i = 0; i < n && i < kMaxEntrees; ++i) {
    const int q0 = premier_pas[size_t(i)], q1 = dernier_pas[size_t(i)];
    const int qs = (q1 == q0) ? q0 : q0 + 1;
    bool calcule = false;
    for (int q = qs; q <= q1; ++q) {
      if (!DefilementReticule) {
        // Fixed graticule: the column q advances before the newest one;
        // columns beyond the chart's left edge are not drawn.
        if (total - q > nb - 1) continue;
        LigneScroll = total - q;
      } else {
        LigneScroll = ((l0 - q) % nb + nb) % nb;
        RESET_LIGNE();
      }
      if (!calcule) {
        calcul_codes_entree(i, n);
        calcule = true;
        ++chart_entrees_dessinees;
      }
      CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(codes, 0);
    }
  }
  LigneScroll = DefilementReticule ? ((l0 - total) % nb + nb) % nb : 0;
  TempsReelAcqu = ta;
  TempsReelReticule = tr;
  const float m = std::min(TempsReelAcqu, TempsReelReticule);
  TempsReelAcqu -= m;
  TempsReelReticule -= m;
  // Keep the division counters in the same time frame.
  PositionScroll = LigneScroll;
  if (DefilementReticule) {
    AFFICH_IMAGE2();
  } else {
    copier_vecteur_vers_image();
    AJOUT_RETICULE();
    AFFICH_IMAGE();
  }
}

void AFF_ECRAN_TOTAL() {
  RESET_ANCIENNE_VALEUR_GRAPHE();
  LigneScroll = 0;
  PositionScroll = 0;
  AncienneLigne = -1;
  RESET_VECTEUR_ECRAN();
  AJOUT_RETICULE();
  cyc_relire_tout();
  TempsReelAcqu = 0;
  TempsReelReticule = 0;
  AFF_SCROLL();
}

// ---- Live XY display --------------------------------------------------------

namespace {
struct PointXY {
  uint16_t codes[kMotsCyc];
};
constexpr uint32_t kFileXY = 128;
PointXY file_xy[kFileXY];
std::atomic<uint32_t> tete_xy{0};   // written by the 5 ms tick
std::atomic<uint32_t> queue_xy{0};  // written by the main thread
uint16_t AncPosXY_X = 65535;
uint16_t AncPosXY_Y[kNbVoiesChart];
}  // namespace

void xy_point(const uint16_t* in) {
  if (!XYActif.load(std::memory_order_acquire)) return;
  const uint32_t t = tete_xy.load(std::memory_order_relaxed);
  if (t - queue_xy.load(std::memory_order_acquire) >= kFileXY) return;  // main thread behind: drop
  PointXY& p = file_xy[t % kFileXY];
  for (int c = 0; c < 36; ++c) {
    uint16_t v = ConversionChart(c, in[c]);
    p.codes[c] = v == 65535 ? 65534 : v;
  }
  for (int c = 36; c < kMotsCyc; ++c) p.codes[c] = 0;
  if (cfg::ValidFonctions.get() && FonctionsChart) FonctionsChart(p.codes);
  tete_xy.store(t + 1, std::memory_order_release);
}

void INIT_XY() {
  AncPosXY_X = 65535;
  for (auto& v : AncPosXY_Y) v = 65535;
  queue_xy.store(tete_xy.load(std::memory_order_acquire), std::memory_order_release);
}

bool xy_dernier_point(int c, int& x, int& y) {
  if (c < 0 || c >= kNbVoiesChart || AncPosXY_X == 65535 || AncPosXY_Y[c] == 65535) return false;
  x = AncPosXY_X;
  y = AncPosXY_Y[c];
  return true;
}

void AFFICH_GRAPH_XY_DIRECT() {
  const uint32_t h = tete_xy.load(std::memory_order_acquire);
  uint32_t q = queue_xy.load(std::memory_order_relaxed);
  const int ex = cfg::EntreeX.get();
  const bool tous = cfg::XYOption.get() != 0;
  const int ey = cfg::EntreeY.get();
  const bool vecteurs = cfg::XYVecteurs.get() != 0;
  const uint8_t sauve = DefilementReticule;
  DefilementReticule = 1;
  for (; q != h; ++q) {
    const PointXY& p = file_xy[q % kFileXY];
    if (PenUpDown) continue;
    const int x = int(uint32_t(p.codes[std::min(ex, kNbVoiesChart - 1)]) * uint32_t(ScrollX) / 65536u);
    for (int c = 0; c < kNbVoiesChart; ++c) {
      const bool est_y = tous ? (c != ex && onoff_has(cfg::OnOffPapierConf.get(), c)) : c == ey;
      if (!est_y) continue;
      if (c >= 36 && !cfg::ValidFonctions.get()) continue;
      const int y = int((65536u - p.codes[c]) * uint32_t(ScrollY) / 65536u);
      const uint32_t col = cfg::CouleurVoie.get(c);
      if (vecteurs && AncPosXY_X != 65535 && AncPosXY_Y[c] != 65535)
        LineScrollXY(AncPosXY_X, AncPosXY_Y[c], x, y, col);
      else
        PixelScroll(x, y, col);
      AncPosXY_Y[c] = uint16_t(std::min(y, ScrollY - 1));
    }
    AncPosXY_X = uint16_t(std::min(x, ScrollX - 1));
  }
  queue_xy.store(q, std::memory_order_release);
  DefilementReticule = sauve;
}

// A cross at each Y channel's latest point (two 3-pixel-wide lines reaching
// 6 pixels each way, kept inside the chart) and, with a single Y channel, the
// X and Y values at the right of the chart.
void AFF_CROIX_XY() {
  if (AncPosXY_X == 65535) return;
  const int x = std::clamp<int>(AncPosXY_X, 8, ScrollX - 9) + PosScrollX;
  for (int c = 0; c < kNbVoiesChart; ++c) {
    if (AncPosXY_Y[c] == 65535) continue;
    const int y = std::clamp<int>(AncPosXY_Y[c], 8, ScrollY - 9) + PosScrollY;
    const uint32_t col = cfg::CouleurVoie.get(c);
    ecran_barre(x - 6, y - 1, x + 6, y + 1, col);
    ecran_barre(x - 1, y - 6, x + 1, y + 6, col);
  }
  if (cfg::XYOption.get()) return;
  const int ex = cfg::EntreeX.get(), ey = cfg::EntreeY.get();
  const uint32_t fond = cfg::CouleurFond.get();
  const int x0 = PosScrollX + ScrollX + 8, x1 = ecran_deb_touche_menu() - 2;
  const int h = ecran_hauteur_police(1);
  char t[80];
  MESSAGE_INSTANTANE(t, sizeof t, ex);
  NORMER_MESSAGE_LCD(std::string("X") + t, 1, x0, PosScrollY, x1, cfg::CouleurVoie.get(ex), fond);
  MESSAGE_INSTANTANE(t, sizeof t, ey);
  NORMER_MESSAGE_LCD(std::string("Y") + t, 1, x0, PosScrollY + h, x1, cfg::CouleurVoie.get(ey), fond);
}

// ---- Cyclic display pass ------------------------------------------------------

namespace {
// Settings that shape the chart: a change rebuilds it, whoever made it (a
// page, a remote command, a setup file).
uint32_t signature_chart() {
  struct Plage {
    size_t off, n;
  };
  static const Plage plages[] = {
      {cfg::ValidFonctions.offset, 1},   {cfg::OnOffEcran.offset, 8},     {cfg::TypeVoie.offset, 36},
      {cfg::CalibreFloat.offset, 168},   {cfg::DecalFloat.offset, 168},   {cfg::PosZeroVoie.offset, 42},
      {cfg::SeuilVoie.offset, 336},      {cfg::ValidSeuil.offset, 84},    {cfg::ZonesPapier.offset, 127},
      {cfg::TypeReticule.offset, 2},     {cfg::TypeAffichage.offset, 5},  {cfg::NbVoiesLogiques.offset, 4},
      {cfg::CouleurFond.offset, 8},      {cfg::AffNumerique.offset, 1},   {cfg::EntreeX.offset, 3},
      {cfg::NbFonctionsMath.offset, 1},
  };
  uint32_t h = 2166136261u;
  for (const Plage& p : plages)
    for (size_t i = 0; i < p.n; ++i) h = (h ^ Config.u8(p.off + i)) * 16777619u;
  h = (h ^ GraphiqueComplet) * 16777619u;
  return h;
}
uint32_t signature_page = 0;
uint8_t base_temps_page = 0;
bool sans_redemarrage = false;
}  // namespace

bool affichage_cyclique_differable() {
  if (chart_drawing_wanted() || !page_graphique() || vue_memoire_affichee()) return false;
  // At most one entry per sample, and the ring holds twice the 40 ms.
  return cfg::TypeAffichage.get() == 0 && BDT_Curseur >= 200.0f && double(BDT_Curseur) * longueur_cyc() >= 80000.0;
}

void AFF_CYCLIQUE() {
  static unsigned passe = 0;
  ++passe;
  // The inputs and on/off pages follow their settings every 80 ms.
  const uint8_t page = TypeIHM.load(std::memory_order_relaxed);
  if (page == kPageEntree || page == kPageOnOff) {
    if ((passe & 3) == 0) SUIVI_PAGES();
    return;
  }
  if (!page_graphique()) return;
  if (vue_memoire_affichee()) {
    VUE_MEMOIRE_PASSE();  // the memory view: a long record's columns, a few per pass
    return;
  }
  if (cfg::BaseTempsEcran.get() != base_temps_page) {
    T_GRAPHIQUE();  // a new time base restarts the chart
    return;
  }
  if (signature_chart() != signature_page) {
    sans_redemarrage = true;
    T_GRAPHIQUE();
    sans_redemarrage = false;
    return;
  }
  // The status line follows the acquisition's state and the fill.
  if ((passe & 7) == 0) SUIVI_LIGNE_ETAT();
  const uint8_t type = cfg::TypeAffichage.get();
  if (type == 0) {
    AFF_SCROLL();
    if ((passe & 3) == 0 && chart_drawing_wanted()) AFF_DMM_GRAPHIQUE();
  } else if (type == 1) {
    AFFICH_GRAPH_XY_DIRECT();
    AFFICH_IMAGE_XY();
    AFF_CROIX_XY();
  } else if ((passe & 3) == 0) {
    AFF_VALEUR_VOIE_TOT();
  }
}

// ---- The chart page ---------------------------------------------------------

namespace {
}  // namespace

void chart_status(char lignes[4][65]) {
  const uint8_t type = cfg::TypeAffichage.get();
  static const char* const kTypes[3] = {"Chart", "XY", "Values"};
  std::snprintf(lignes[0], 65, "Display: %s", kTypes[std::min<int>(type, 2)]);
  std::snprintf(lignes[1], 65, "Time base: %s/div", texte_duree(double(cyc_temps_division())).c_str());
  if (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1)
    std::snprintf(lignes[2], 65, "Acquisition: %s", TEXTE_ETAT_ACQUISITION());
  else
    std::snprintf(lignes[2], 65, "Chart: %s", FreezeEcran.load(std::memory_order_relaxed) ? "frozen" : "running");
  int n = 0;
  for (int c = 0; c < kNbVoiesChart; ++c) n += voie_affichee(c);
  std::snprintf(lignes[3], 65, "Channels shown: %d%s", n, cfg::ValidLogique.get() ? " + logic" : "");
}

void AFF_BORNE_LCD() {
  if (TypeEcran || VerticScroll || LongueurBorne <= 0) return;
  const uint32_t fond = cfg::CouleurFond.get();
  const int x0 = PosScrollX + ScrollX;
  const int x1 = x0 + LongueurBorne - 1;
  const int h = ecran_hauteur_police(1);
  ecran_barre(x0, PosScrollY, x1, PosScrollY + ScrollY - 1, fond);
  for (int z = 0; z < NbEcranLCD; ++z) {
    int c = -1;
    for (int k = 0; k < kNbVoiesChart && c < 0; ++k)
      if (voie_affichee(k) && EcranLCD[k] == z) c = k;
    if (c < 0) continue;
    const uint32_t col = cfg::CouleurVoie.get(c);
    const float mx = load_relaxed(MaxVoie[c]);
    const float mn = load_relaxed(MinVoie[c]);
    char t[64];
    const uint8_t sans = AffSansUnite;
    AffSansUnite = 1;
    CALCUL_MESSAGE(t, sizeof t, double(mx), c, 1);
    NORMER_MESSAGE_LCD(t, 1, x0 + 2, PosScrollY + TabEcranLCD[z], x1, col, fond);
    if (HautEcranLCD[z] >= 2 * h) {
      CALCUL_MESSAGE(t, sizeof t, double(mn), c, 1);
      NORMER_MESSAGE_LCD(t, 1, x0 + 2, PosScrollY + TabEcranLCD[z] + HautEcranLCD[z] - h, x1, col, fond);
    }
    AffSansUnite = sans;
  }
}

namespace {
std::string ligne_etat_affichee;  // the status line as last drawn
}  // namespace

std::string ligne_etat_ecran() {
  std::string t = POS_MESS(M_LigneBaseTemps);
  t += " " + texte_duree(double(cyc_temps_division())) + "/div   ";
  if (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1) {
    t += POS_MESS(M_LigneAcquisition);
    t += " ";
    t += TEXTE_ETAT_ACQUISITION();
    if (const int p = pretrigger_fill_percent(); p >= 0) t += " " + std::to_string(p) + " %";
  } else {
    t += POS_MESS(M_LigneTrace);
    t += " ";
    t += POS_MESS_C(M_EtatTrace, FreezeEcran.load(std::memory_order_relaxed) ? 1 : 0);
  }
  return t;
}

void SUIVI_LIGNE_ETAT() {
  if (TypeEcran || !page_graphique() || vue_memoire_affichee()) return;
  if (ligne_etat_ecran() != ligne_etat_affichee) {
    AFF_TEMPS_LCD();
    FLUSH_ECRAN();
  }
}

void AFF_TEMPS_LCD() {
  if (TypeEcran) return;
  const uint32_t fond = cfg::CouleurFond.get();
  const uint32_t ret = cfg::CouleurReticule.get();
  const std::string t = ligne_etat_ecran();
  ligne_etat_affichee = t;
  if (!VerticScroll) {
    const int y = PosScrollY + ScrollY;
    NORMER_MESSAGE_LCD(t, 1, PosScrollX + 2, y, PosScrollX + ScrollX + LongueurBorne, ret, fond);
  } else {
    const int y = PosScrollY + ScrollY;
    NORMER_MESSAGE_LCD(t, 1, PosScrollX + 2, y, PosScrollX + ScrollX, ret, fond);
  }
}

void AFF_PAGE_GRAPHIQUE() {
  FIN_VUE_MEMOIRE();  // the chart page ends the memory view
  const uint8_t type = cfg::TypeAffichage.get();
  XYActif.store(type == 1 ? 1 : 0, std::memory_order_release);
  if (type == 2) {
    signature_page = signature_chart();
    base_temps_page = cfg::BaseTempsEcran.get();
    Valid_Aff_Numerique = 0;
    AFF_GRA_TEXTE();
    return;
  }
  Valid_Aff_Numerique = (type == 0 && !cfg::ModeAnalyseReseau.get()) ? cfg::AffNumerique.get() : 0;
  signature_page = signature_chart();
  base_temps_page = cfg::BaseTempsEcran.get();
  if (!FreezeEcran.load(std::memory_order_relaxed) && !sans_redemarrage) INIT_SCROLL();
  CALCUL_OPTION_MATH();
  INIT_SCROLLING();
  if (type == 0) {
    INIT_AFF_NUMERIQUE();
    CALCUL_MATH_TOUT();
    AFF_MATH();
    AFF_DMM_GRAPHIQUE();
    AFF_BORNE_LCD();
    AFF_TEMPS_LCD();
  }
  if (TypeEcran) {
    // The XY picture starts empty over its graticule; the points follow.
    RESET_VECTEUR_ECRAN();
    AJOUT_RETICULE();
    AFFICH_IMAGE_XY();
  } else {
    AFF_ECRAN_TOTAL();
    if (DefilementReticule) {
      AFFICH_IMAGE2();
    } else {
      copier_vecteur_vers_image();
      AJOUT_RETICULE();
      AFFICH_IMAGE();
    }
  }
}

// The chart page draws the chart area through this module.
static const bool page_enregistree = (AffPageGraphique = AFF_PAGE_GRAPHIQUE, true);
