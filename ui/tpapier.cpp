// The paper page: chart start/stop, paper speed, external drive, base
// speed, chart kind, listing period, title block, memory plot; annotations
// (mode, names, numbers, values, background picture), title date and
// boundary.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/graphbas.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "remote/itf_papier.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"
#include "paper/tracemem.h"
#include "paper/tracetexte.h"
#include "acquisition/t_acquis.h"
#include "ui/tpapier.h"
#include "ui/editeur.h"

// Each entry of messages_papier.h becomes an extern tMess declaration here. Both macros are
// undefined right after the include, so they don't leak into the rest of the file.
#define MSG(n) extern tMess n;
#define LIST(n) extern tMess n;
#include "ui/messages_papier.h"
#undef MSG
#undef LIST

namespace {
// PtrLigneIHM points here while the page is shown. Element 1+l holds the cursor of menu line l;
// T_PAPIER and page_tracer_mem set it to kAucun for lines with nothing to select.
uint8_t CursIHMPapier[1 + kLignesMenu] = {};
// Page copies of the settings that are not plain bytes of Config.
uint8_t vitesse_page = 0, base_page = 0, periode_page = 0;
// The period menu works on an index 0..11; VitesseTexte stores that index plus 18. For example,
// index 3 is stored as 21.
constexpr uint8_t kPremierePeriodeTexte = 18;  // 1 s
constexpr uint8_t kNbPeriodesTexte = 12;       // up to 1 h

void sauver(size_t offset) { SAUVE_CONFIG(offset, 1); }

// Only the page copy is clamped to VitMax; the speed is passed to MOD_VITESSE_LOG rather than
// written to Config here.
void mod_vitesse() {
  if (vitesse_page > VitMax) vitesse_page = VitMax;
  MOD_VITESSE_LOG(vitesse_page);
}
// Men_Externe edits Config.raw in place, so the byte only has to be saved before the external
// counter is reset and the running speed is changed.
void mod_externe() {
  sauver(cfg::VitessePapierExt);
  INIT_CPT_EXT();
  CHANGER_VITESSE_EN_COURS();
}
// Unlike the paper speed, the base speed is written back to Config from its page copy, then saved
// and applied to the running chart.
void mod_base() {
  if (base_page > VitMax) base_page = VitMax;
  Config.set_u8(cfg::VitBase, base_page);
  sauver(cfg::VitBase);
  CHANGER_VITESSE_EN_COURS();
}
// Men_TypeTrace writes straight into Config.raw[TracerTexte]. Flipping between 0 and 1 while a
// chart runs therefore puts the old kind back before it is saved.
void mod_type() {
  // The kind of chart changes only while no chart runs.
  if (ConfBase.u8(cfb::TracerEnCours) != 0) Config.set_u8(cfg::TracerTexte, Config.u8(cfg::TracerTexte) ? 0 : 1);
  sauver(cfg::TracerTexte);
}
// Raising CalculAnnot asks for the annotations to be computed again with the new mode.
void mod_annotation() {
  sauver(cfg::ModeAnnotation);
  CalculAnnot.store(1, std::memory_order_relaxed);
}
void mod_date() {
  sauver(cfg::DateChart);
  CalculTitre.store(1, std::memory_order_relaxed);
}
void mod_bordure() { sauver(cfg::BordureChart); }
// The index is clamped to 11 before being stored. For example, periode_page 5 becomes VitesseTexte
// 23.
void mod_periode() {
  if (periode_page >= kNbPeriodesTexte) periode_page = kNbPeriodesTexte - 1;
  Config.set_u8(cfg::VitesseTexte, uint8_t(kPremierePeriodeTexte + periode_page));
  sauver(cfg::VitesseTexte);
}
// Shared by the name, number and value items, so all three bytes are saved whichever one changed.
// A value above 4 falls back to 0, since the value list has 5 entries.
void mod_annot_texte() {
  sauver(cfg::AnnotParam3);
  sauver(cfg::TypeAnnotation);
  if (Config.u8(cfg::AnnotParam4) > 4) Config.set_u8(cfg::AnnotParam4, 0);
  sauver(cfg::AnnotParam4);
  CalculAnnot.store(1, std::memory_order_relaxed);
}
void mod_image() { sauver(cfg::BMPDirect); }
void bloc_titre() { IMPRIME_BLOC_TITRE(); }
// The same key aborts a memory chart that is already requested. Otherwise it starts one only when
// tete_libre() allows it, taking the block when memory mode is on and Valid_Bloc is set, and the
// history in every other case.
void tracer_memoire() {
  if (DemandeTracerMem.load(std::memory_order_acquire) != 0) {
    ArretForceTracerMem.store(1, std::memory_order_relaxed);
    return;
  }
  if (!tete_libre()) return;
  if (Config.u8(cfg::ModeMemoire) && Valid_Bloc.load(std::memory_order_relaxed)) {
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  } else {
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
  }
}
// After T_TRACER the page is rebuilt, so it reflects the new chart state.
void tracer() {
  T_TRACER();
  T_PAPIER();
}
// While a memory chart runs the page offers only its abort key.
bool g_page_tracer_mem = false;
// A value of -1 means no percentage is on screen yet. SUIVI_TRACER_MEM compares against it so it
// redraws only on change.
int g_pourcent_affiche = -1;
void abandon_tracer_mem() {
  if (DemandeTracerMem.load(std::memory_order_acquire) != 0) ArretForceTracerMem.store(1, std::memory_order_relaxed);
}
// The old figure is wiped with a background-coloured bar at least 48 pixels wide before the new
// one is drawn. For example, pc 7 is drawn as "  7%".
void dessiner_pourcent(int pc) {
  char t[16];
  std::snprintf(t, sizeof t, "%3d%%", pc);
  const int x = MaxEcranX / 4 + 219;
  const int y = HauteurCarac + 260;
  CoulCar = cCoulFondEcran;
  bar(x - 2, y - 2, x + 6 * std::max<int>(HauteurCarac, 8), y + HauteurCarac + 2);
  CoulCar = WHITE;
  TexteSansFond = 1;
  outtextxy(x, y, t);
  TexteSansFond = 0;
  FLUSH_ECRAN();
}
void retour() { T_GRAPHIQUE(); }
// The chart title, edited on the page (shown on its first 40 characters).
char g_titre[41] = {};
// The title is cut to 123 characters, stored and saved as a whole. CalculTitre then asks for the
// title block to be recomputed.
void titre_accepte(const std::string& t) {
  cfg::TitreChart.set_text(0, t.substr(0, 123));
  cfg::TitreChart.save_all();
  CalculTitre.store(1, std::memory_order_relaxed);
}
void redessiner_page() { T_PAPIER(); }
// Trailing spaces and NULs of the stored title are dropped before editing. Accepting calls
// titre_accepte; closing redraws the page.
void editer_titre() {
  std::string t = cfg::TitreChart.text();
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  OUVRIR_EDITEUR(&M_TitrePapier, t, 123, titre_accepte, redessiner_page);
}

DescMenu Men_TracerPapier{tracer, nullptr, 11, 1, {}, &M_Tracer, nullptr, nullptr, &Help_Papier};
DescMenu Men_VitessePapier{mod_vitesse, &vitesse_page, 0, kNbVitesses, {}, &M_Vitesse, &M_TabVitPapier, nullptr, &Help_Papier};
DescMenu Men_Externe{mod_externe, nullptr, 5, 2, {}, &M_VitesseExt, &M_Sans, nullptr, &Help_Papier};
DescMenu Men_Base{mod_base, &base_page, 0, kNbVitesses, {}, &M_VitesseBase, &M_TabVitPapier, nullptr, &Help_Papier};
DescMenu Men_TypeTrace{mod_type, nullptr, 5, 2, {}, &M_TypeTrace, &M_TabTypeTrace, nullptr, &Help_Papier};
DescMenu Men_AnnotPapier{mod_annotation, nullptr, 0, 4, {}, &M_Annotation, &M_TabAnnotPapier, nullptr, &Help_Papier};
DescMenu Men_DatePapier{mod_date, nullptr, 5, 2, {}, &M_DateTrace, &M_TabDateTrace, nullptr, &Help_Papier};
DescMenu Men_Bordure{mod_bordure, nullptr, 5, 2, {}, &M_Bordure, &M_Sans, nullptr, &Help_Papier};
DescMenu Men_PeriodeTexte{mod_periode, &periode_page, 0, kNbPeriodesTexte, {}, &M_PeriodeTexte, &M_TabPeriodeTexte, nullptr, &Help_Papier};
DescMenu Men_BlocTitre{bloc_titre, nullptr, 11, 1, {}, &M_TitreBloc, nullptr, nullptr, &Help_Papier};
DescMenu Men_TracerMemoire{tracer_memoire, nullptr, 11, 1, {}, &M_TracerMemoire, nullptr, nullptr, &Help_Papier};
DescMenu Men_NomAnnot{mod_annot_texte, nullptr, 5, 2, {}, &M_NomVoieAnnot, &M_Sans, nullptr, &Help_Papier};
DescMenu Men_NumeroAnnot{mod_annot_texte, nullptr, 5, 2, {}, &M_NumeroVoie, &M_Sans, nullptr, &Help_Papier};
DescMenu Men_ValeurAnnot{mod_annot_texte, nullptr, 0, 5, {}, &M_ValeurAnnot, &M_TabAnnotValeur, nullptr, &Help_Papier};
DescMenu Men_ImageFond{mod_image, nullptr, 5, 2, {}, &M_ImageFond, &M_Sans, nullptr, &Help_Papier};
// Shows g_titre, which T_PAPIER refills from the stored title before placing the item.
const DescMenu Men_TitrePapier{editer_titre, g_titre, 14, 40, {}, &M_TitrePapier, nullptr, nullptr, &Help_Papier};
const DescMenu Men_RetourPapier{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
const DescMenu Men_AbortTracerMem{abandon_tracer_mem, nullptr, 11, 1, {}, &M_AbortSauve, nullptr, nullptr, &Help_Papier};

// One line with one item: the cursor is on the abort key. The area left of the menu keys is
// cleared and the message is centred using an estimated character width of max(2/3 of
// HauteurCarac, 6).
void page_tracer_mem() {
  titre_ligne(0, &M_TracerMemoire);
  place_item(0, 0, &Men_AbortTracerMem);
  LigneMax = 1;
  CursIHMPapier[0] = 0;
  CursIHMPapier[1] = kAucun;
  CoulCar = cCoulFondEcran;
  bar(0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = WHITE;
  TexteSansFond = 1;
  const char* m = POS_MESS(M_TracerMemoire);
  const int largeur = int(std::strlen(m)) * std::max<int>(HauteurCarac * 2 / 3, 6);
  outtextxy(std::max(0, (cDebToucheMenu - largeur) / 2), MaxEcranY / 2, m);
  TexteSansFond = 0;
  AFF_MENU();
  if (g_pourcent_affiche >= 0) dessiner_pourcent(g_pourcent_affiche);
}
}  // namespace

// Acts only while TypeIHM is 7, the value T_PAPIER sets. On any other page it just forgets the
// abort-page state.
void SUIVI_TRACER_MEM() {
  const bool en_cours = DemandeTracerMem.load(std::memory_order_acquire) != 0;
  if (TypeIHM.load() != 7) {
    g_page_tracer_mem = false;
    return;
  }
  // A chart has started while the full page is shown. T_PAPIER sees the request and rebuilds the
  // page as the abort page.
  if (en_cours && !g_page_tracer_mem) {
    g_pourcent_affiche = -1;
    T_PAPIER();
    return;
  }
  if (!en_cours && g_page_tracer_mem) {
    // The chart is over: back to the graph page.
    g_page_tracer_mem = false;
    g_pourcent_affiche = -1;
    T_GRAPHIQUE();
    return;
  }
  if (!en_cours) return;
  // The percentage is capped at 100 and drawn only when it differs from the last one shown.
  const int pc = std::min<int>(PourcentTracerMem.load(std::memory_order_relaxed), 100);
  if (pc == g_pourcent_affiche) return;
  g_pourcent_affiche = pc;
  dessiner_pourcent(pc);
}

void T_PAPIER() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMPapier;
  TypeIHM.store(7);
  Contexte_Touche = 2;
  // While a memory chart is requested, the page is built with only its abort key and the settings
  // are left untouched.
  g_page_tracer_mem = DemandeTracerMem.load(std::memory_order_acquire) != 0;
  if (g_page_tracer_mem) {
    page_tracer_mem();
    return;
  }
  // Out-of-range stored speeds show as entry 0. Config keeps its value until the user changes the
  // item.
  vitesse_page = Config.u8(cfg::VitessePapier) <= VitMax ? Config.u8(cfg::VitessePapier) : 0;
  base_page = Config.u8(cfg::VitBase) <= VitMax ? Config.u8(cfg::VitBase) : 0;
  // The stored period is mapped back to an index in 0..11. For example, VitesseTexte 10 gives 0
  // and 40 gives 11.
  periode_page = uint8_t(std::clamp<int>(Config.u8(cfg::VitesseTexte) - kPremierePeriodeTexte, 0, kNbPeriodesTexte - 1));
  Men_NomAnnot.variable = &Config.raw[cfg::AnnotParam3];
  Men_NumeroAnnot.variable = &Config.raw[cfg::TypeAnnotation];
  Men_ValeurAnnot.variable = &Config.raw[cfg::AnnotParam4];
  Men_ImageFond.variable = &Config.raw[cfg::BMPDirect];
  Men_Externe.variable = &Config.raw[cfg::VitessePapierExt];
  Men_TypeTrace.variable = &Config.raw[cfg::TracerTexte];
  Men_AnnotPapier.variable = &Config.raw[cfg::ModeAnnotation];
  Men_DatePapier.variable = &Config.raw[cfg::DateChart];
  Men_Bordure.variable = &Config.raw[cfg::BordureChart];
  titre_ligne(0, &M_Papier);
  place_item(0, 0, &Men_TracerPapier);
  place_item(0, 1, &Men_VitessePapier);
  place_item(0, 2, &Men_Externe);
  place_item(0, 3, &Men_Base);
  place_item(0, 4, &Men_TypeTrace);
  place_item(0, 5, &Men_PeriodeTexte);
  place_item(0, 6, &Men_BlocTitre);
  place_item(0, 7, &Men_TracerMemoire);
  place_item(0, 9, &Men_RetourPapier);
  titre_ligne(1, &M_Annotation);
  place_item(1, 0, &Men_AnnotPapier);
  place_item(1, 1, &Men_DatePapier);
  place_item(1, 2, &Men_Bordure);
  place_item(1, 3, &Men_NomAnnot);
  place_item(1, 4, &Men_NumeroAnnot);
  place_item(1, 5, &Men_ValeurAnnot);
  place_item(1, 6, &Men_ImageFond);
  {
    // snprintf keeps only the first 40 characters of the title in g_titre.
    std::string t = cfg::TitreChart.text();
    std::snprintf(g_titre, sizeof g_titre, "%s", t.c_str());
  }
  place_item(1, 7, &Men_TitrePapier);
  place_item(1, 9, &Men_RetourPapier);
  LigneMax = 2;
  // A line whose cursor is 0 but whose first slot is empty gets kAucun.
  for (int l = 0; l < LigneMax; ++l)
    if (CursIHMPapier[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) CursIHMPapier[1 + l] = kAucun;
  // Fonc_Retour is set so the return action leads to the graph page.
  Fonc_Retour = retour;
  draw_page_background(POS_MESS(M_Papier));
  AFF_MENU();
}
