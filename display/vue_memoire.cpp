// The memory view page.
#include "display/vue_memoire.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/carvert.h"
#include "display/curseur.h"
#include "display/memoire.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/screen_audit.h"
#include "records/recup.h"
#include "trigger/gabarit.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"
#include "ui/t_sauve.h"

#define MSG(n) extern tMess n;
#include "ui/messages_vue.h"
#undef MSG

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr int L = kLongueurCycMax;
constexpr uint8_t kPageGraphe = 11;
constexpr uint16_t kContexteVue = 5;  // wheel codes go to the cursors

const DescMenu Men_ZoomPlus{ZOOM_PLUS, nullptr, 11, 1, {}, &M_ZoomPlus, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_ZoomMoins{ZOOM_MOINS, nullptr, 11, 1, {}, &M_ZoomMoins, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_ZoomCurs{ZOOM_ENTRE_CURSEUR, nullptr, 11, 1, {}, &M_ZoomCurseurs, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Pleine{RETOUR_BLOC, nullptr, 11, 1, {}, &M_PleinePage, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Curseur{VUE_CHANGE_CURSEUR, nullptr, 11, 1, {}, &M_Curseur, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Suivant{VUE_BLOC_SUIVANT, nullptr, 11, 1, {}, &M_BlocSuivant, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Precedent{VUE_BLOC_PRECEDENT, nullptr, 11, 1, {}, &M_BlocPrecedent, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Valeurs{VUE_PAGE_VALEURS, nullptr, 11, 1, {}, &M_PageValeurs, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_SauveFichier{APPEL_FLOPPY, nullptr, 11, 1, {}, &M_Sauver, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_Retour{QUITTE_VUE_MEMOIRE, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};

uint16_t entree[kMotsCyc];
uint16_t codes[kMotsCyc];

void lire_entree(const uint16_t* t, int e, bool atomique) {
  for (int w = 0; w < kMotsCyc; ++w) {
    uint16_t& m = const_cast<uint16_t&>(t[size_t(e) * kMotsCyc + size_t(w)]);
    entree[w] = atomique ? std::atomic_ref<uint16_t>(m).load(rlx) : m;
  }
}

// Draws table t over the chart picture, one chart column per pixel column.
void tracer_table(const uint16_t* t, int mode, int dernier) {
  RESET_ANCIENNE_VALEUR_GRAPHE();
  const int n = std::max(NbLigneReticScroll, 1);
  const int largeur = VerticScroll && !TypeEcran ? ScrollY : ScrollX;
  for (int x = 0; x < std::min(n, largeur); ++x) {
    const int e = int(int64_t(x) * L / n);
    if (e > dernier) break;
    lire_entree(t, e, t == TabCyclique);
    CALCUL_VALEUR_GRAPHIQUE_SCROLL(entree, codes);
    LigneScroll = largeur - 1 - x;
    CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(codes, mode);
  }
  LigneScroll = 0;
}

// One limit (0 low, 1 high) of the template on every channel of its set;
// an inactive column breaks the line.
void tracer_limite_gabarit(int limite, const tOnOff& g) {
  const int n = std::max(NbLigneReticScroll, 1);
  const int largeur = VerticScroll && !TypeEcran ? ScrollY : ScrollX;
  for (auto& v : AncienneValGraphGabarit) v = kAucuneValeur;
  for (int x = 0; x < std::min(n, largeur); ++x) {
    const int e = std::min(int(int64_t(x) * kNbColGabarit / n), kNbColGabarit - 1);
    if (TabGabarit[e][0] == kGabaritInactif) {
      for (auto& v : AncienneValGraphGabarit) v = kAucuneValeur;
      continue;
    }
    const uint16_t v = std::min<uint16_t>(TabGabarit[e][limite], kGabaritHautMax);
    for (int c = 0; c < kMotsCyc; ++c) codes[c] = c < 42 && TST_B_ONOFF(g, unsigned(c)) ? v : kAucuneValeur;
    LigneScroll = largeur - 1 - x;
    CALCUL_AFF_LIGNE_GRAPHE_SCROLL_0(codes, 2);
  }
  LigneScroll = 0;
}
}  // namespace

void TRACER_GABARIT_VUE() {
  if (!AffGabarit || !GabaritCharge) return;
  const tOnOff g = cfg::OnOffGabarit.get();
  tracer_limite_gabarit(0, g);
  tracer_limite_gabarit(1, g);
}

namespace {
void copier_vecteur_vers_image() {
  if (vecteur_scroll.vide() || image_scroll.vide()) return;
  const size_t n = size_t(ScrollX) * size_t(vecteur_scroll.bpp);
  for (int y = 0; y < ScrollY; ++y) std::memcpy(image_scroll.ligne(y), vecteur_scroll.ligne(y), n);
}

// Status line under the chart: block number and the window's duration.
void aff_etiquette() {
  if (TypeEcran) return;
  char d[64];
  std::string t = "Block " + std::to_string(int(BanqueASortirIHM));
  if (periode_bloc_us() > 0) {
    CALCUL_TEMPS(d, BDT_CurseurMem * L / 1e6, 1);
    t += "   Window: ";
    t += d;
  } else {
    t += "   Window: " + std::to_string(fenetre_trames()) + " frames";
  }
  NORMER_MESSAGE_LCD(t, 1, PosScrollX + 2, PosScrollY + ScrollY, PosScrollX + ScrollX + LongueurBorne,
                     cfg::CouleurReticule.get(), cfg::CouleurFond.get());
}

// The time of each division of the view from the trigger, written along
// the bottom of the chart as the live chart writes its times.
void etiquettes_temps() {
  if ((VerticScroll && !TypeEcran) || periode_bloc_us() <= 0 || NbLigneReticScroll < 20) return;
  const int nb = NbLigneReticScroll;
  auto colonne = [nb](int k) { return (k * nb + 9) / 10; };  // first column of division k
  const double pas = CALCUL_POS_TEMPS(colonne(2)) - CALCUL_POS_TEMPS(colonne(1));
  const uint32_t ret = cfg::CouleurReticule.get();
  for (int k = 1; k < 10; ++k) {
    const int x = colonne(k);
    const std::string texte = texte_temps_division(CALCUL_POS_TEMPS(x), pas);
    AFF_DANS_SCROLL(texte.c_str(), x - HauteurCaracVer - 1, HauteurGraphTot - 3, 1, ret);
  }
}

void page_vue() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  TypeIHM.store(kPageGraphe);
  Contexte_Touche = kContexteVue;
  Fonc_Retour = QUITTE_VUE_MEMOIRE;  // Escape leaves the view as "Back" does
  place_item(0, 0, &Men_ZoomPlus);
  place_item(0, 1, &Men_ZoomMoins);
  place_item(0, 2, &Men_ZoomCurs);
  place_item(0, 3, &Men_Pleine);
  place_item(0, 4, &Men_Curseur);
  place_item(0, 5, &Men_Suivant);
  place_item(0, 6, &Men_Precedent);
  place_item(0, 7, &Men_Valeurs);
  place_item(0, 8, &Men_Retour);
  place_item(0, 9, &Men_SauveFichier);
  LigneMax = 1;
  screen_audit_page(TypeIHM.load(), 0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = cCoulFondEcran;
  bar(0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
}
}  // namespace

bool vue_memoire_affichee() { return VueMemoireActive && TypeIHM.load(rlx) == kPageGraphe; }

void AFF_VUE_MEMOIRE() {
  if (!VueMemoireActive) return;
  INIT_SCROLLING();
  COHER_FENETRE();  // the time per column is the block's
  // The view keeps its graticule still: the cursors put back the pixels of
  // one picture column.
  DefilementReticule = 0;
  RESET_VECTEUR_ECRAN();
  if (cfg::TypeAffichage.get() == 0 && Valid_Bloc.load(rlx) && ColonneGrosFichier < 0) {
    if (AffReference && Reference.load(rlx) >= 0) tracer_table(TabCycRef, 1, L - 1);
    tracer_table(TabCyclique, 0, PointeurCycliqueMem);
    TRACER_GABARIT_VUE();  // over the block, in the template colour
  }
  copier_vecteur_vers_image();
  AJOUT_RETICULE();
  etiquettes_temps();
  AFFICH_IMAGE();
  AFF_BORNE_LCD();
  aff_etiquette();
  // Cursor rows in the header: one font-3 line below its top.
  DebutLigneCurseurV = uint16_t(std::max(ecran_hauteur_police(3), 0));
  COHER_CURSEURS();
  AFF_NEW_CURS();
  AJOUT_ANNOT_IMAGE();  // the notes of a replayed record
}

void T_SORTIE() {
  if (ERREUR_ACQUIS()) return;
  // A block just ended whose header the end sequence has not stored yet.
  if (SuiteAcquisition.load(std::memory_order_acquire) == 1) return;
  // No block to view: say so and change nothing. Loading a bank never
  // written would put its empty header in the current block (no channels,
  // no date) and take every channel off the screen.
  if (!Valid_Bloc.load(rlx)) {
    TabMessage = &Tab_pas_d_acquisition;
    AFF_MESSAGE();
    return;
  }
  FreezeEcran.store(1, rlx);
  VueMemoireActive = 1;
  if (cfb::DebutFenetre.get() == cMaxFenetre / 1000 - 1 && cfb::LargeurFenetre.get() >= cMaxFenetre) {
    cfb::DebutFenetre.set(0);
  }
  if (cfg::TypeAffichage.get() >= 2) cfg::TypeAffichage.set(0);
  if (TypeCurseur == 2) TypeCurseur = 0;
  // The block and its window: the window kept from the last view, within
  // the block's recorded part.
  const double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  INIT_MEM(1);
  CALCUL_PLEINE_PAGE();
  if (std::isfinite(d) && std::isfinite(w) && w >= 1 && w < Duree_Fenetre_Max && d + w <= Duree_Fenetre_Max) {
    cfb::DebutFenetre.set(d);
    cfb::LargeurFenetre.set(w);
    COHER_FENETRE();
    DEBUT_DANS_MEMOIRE();
  }
  page_vue();
  if (cfg::TypeAffichage.get() == 0 && Valid_Bloc.load(rlx)) CALCUL_GRAPHIQUE_MEM();
  AFF_VUE_MEMOIRE();
  AFF_MENU();
}

void FIN_VUE_MEMOIRE() {
  if (!VueMemoireActive) return;
  VueMemoireActive = 0;
  ColonneGrosFichier = -1;
  // The view wrote its table over the history: the live chart starts again.
  FreezeEcran.store(0, rlx);
}

void QUITTE_VUE_MEMOIRE() { T_GRAPHIQUE(); }

void VUE_MEMOIRE_PASSE() { CALCUL_GRAPH_FT_MEM(); }

void VUE_BLOC_SUIVANT() {
  if (ModeRecuperationFichierREC.load(rlx) == 2) return;
  if (NbBanqueSortie.load(rlx) < DerniereBanque.load(rlx)) NbBanqueSortie.fetch_add(1, rlx);
  RETOUR_BLOC();
}

void VUE_BLOC_PRECEDENT() {
  if (ModeRecuperationFichierREC.load(rlx) == 2) return;
  if (NbBanqueSortie.load(rlx) > 0) NbBanqueSortie.fetch_sub(1, rlx);
  RETOUR_BLOC();
}

void VUE_CHANGE_CURSEUR() {
  EFFACE_CURSEURS();
  // Time 1, time 2, value 1, value 2, then window scrolling.
  CurseurActif = uint8_t((CurseurActif + 1) % 5);
  TypeCurseur = uint8_t(CurseurActif >> 1);
  NumeroCurseur = uint8_t(CurseurActif & 1);
  AFF_VUE_MEMOIRE();
}

void VUE_PAGE_VALEURS() {
  ++PosPremEntree;
  AFF_CURS_TRIGGER();
}

// ---- Remote output choices ----------------------------------------------------

namespace {
constexpr int kSerieSortie[13] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int kHauteurXY[3] = {100, 200, 250};
}  // namespace

void SORTIE_BLOC_ITF(int bloc, double debut_pc, double fin_pc) {
  NbBanqueSortie.store(uint8_t(std::clamp(bloc, 1, 128) - 1), rlx);
  if (!std::isfinite(debut_pc)) debut_pc = 0;
  if (!std::isfinite(fin_pc)) fin_pc = 100;
  debut_pc = std::clamp(debut_pc, 0.0, 100.0);
  fin_pc = std::clamp(fin_pc, 0.0, 100.0);
  if (fin_pc < debut_pc) std::swap(debut_pc, fin_pc);
  cfb::DebutFenetre.set(debut_pc * cMaxFenetre / 100);
  cfb::LargeurFenetre.set(std::max((fin_pc - debut_pc) * cMaxFenetre / 100, 1.0));
  COHER_FENETRE();
  SAUVE_CONFIG(cfb::DebutFenetre);
  SAUVE_CONFIG(cfb::LargeurFenetre);
  // The block is reloaded now unless an acquisition fills the memory.
  if (etat_acquisition() != 0) return;
  const double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  INIT_MEM(1);
  CALCUL_PLEINE_PAGE();
  cfb::DebutFenetre.set(d);
  cfb::LargeurFenetre.set(w);
  COHER_FENETRE();
  DEBUT_DANS_MEMOIRE();
  SAUVE_CONFIG(cfb::DebutFenetre);
  SAUVE_CONFIG(cfb::LargeurFenetre);
  if (vue_memoire_affichee()) {
    if (cfg::TypeAffichage.get() == 0 && Valid_Bloc.load(rlx)) CALCUL_GRAPHIQUE_MEM();
    AFF_VUE_MEMOIRE();
  }
}

int BLOC_SORTIE_ITF(double& debut_pc, double& fin_pc) {
  const double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  debut_pc = std::isfinite(d) ? d * 100 / cMaxFenetre : 0;
  fin_pc = std::isfinite(d + w) ? (d + w) * 100 / cMaxFenetre : 100;
  return NbBanqueSortie.load(rlx) + 1;
}

bool SORTIE_TYPE_ITF(int choix, int valeur) {
  if (choix == 0) {
    int pos = -1;
    for (int i = 0; i < 13; ++i)
      if (kSerieSortie[i] == valeur) pos = i;
    if (pos < 0) return false;
    cfg::TypeAffichage.store(0);
    cfg::TypeEcranPapier.store(0);
    cfg::SousEchantSortie.store(uint8_t(pos));
    return true;
  }
  if (choix == 1) {
    int t = -1;
    for (int i = 0; i < 3; ++i)
      if (kHauteurXY[i] == valeur) t = i;
    if (t < 0) return false;
    cfg::TypeAffichage.store(1);
    cfg::TypeEcranPapier.store(1);
    cfg::TypeXY.store(uint8_t(t));
    return true;
  }
  return false;  // text output of a block is not offered here
}

int SORTIE_TYPE_LU_ITF(int& valeur) {
  if (cfg::TypeEcranPapier.get() == 1) {
    valeur = kHauteurXY[std::min<int>(cfg::TypeXY.get(), 2)];
    return 1;
  }
  const uint8_t pos = cfg::SousEchantSortie.get();
  valeur = kSerieSortie[pos < 13 ? pos : 0];
  return 0;
}
