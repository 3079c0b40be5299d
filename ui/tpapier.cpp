// The paper page: chart start/stop, paper speed, external drive, base
// speed, chart kind, listing period, title block, memory plot; annotations
// (mode, names, numbers, values, background picture), title date and
// boundary.
#include <algorithm>

#include "config/varconf.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "core/unbuilt.h"
#include "display/unbuilt.h"
#include "paper/unbuilt.h"
#include "records/unbuilt.h"
#include "trigger/unbuilt.h"
#include "ui/unbuilt.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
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

#define MSG(n) extern tMess n;
#define LIST(n) extern tMess n;
#include "ui/messages_papier.h"
#undef MSG
#undef LIST

namespace {
uint8_t CursIHMPapier[1 + kLignesMenu] = {};
// Page copies of the settings that are not plain bytes of Config.
uint8_t vitesse_page = 0, base_page = 0, periode_page = 0;
constexpr uint8_t kPremierePeriodeTexte = 18;  // 1 s
constexpr uint8_t kNbPeriodesTexte = 12;       // up to 1 h

void sauver(size_t offset) { SAUVE_CONFIG(offset, 1); }

void mod_vitesse() {
  if (vitesse_page > VitMax) vitesse_page = VitMax;
  MOD_VITESSE_LOG(vitesse_page);
}
void mod_externe() {
  sauver(cfg::VitessePapierExt);
  INIT_CPT_EXT();
  CHANGER_VITESSE_EN_COURS();
}
void mod_base() {
  if (base_page > VitMax) base_page = VitMax;
  Config.set_u8(cfg::VitBase, base_page);
  sauver(cfg::VitBase);
  CHANGER_VITESSE_EN_COURS();
}
void mod_type() {
  // The kind of chart changes only while no chart runs.
  if (ConfBase.u8(cfb::TracerEnCours) != 0) Config.set_u8(cfg::TracerTexte, Config.u8(cfg::TracerTexte) ? 0 : 1);
  sauver(cfg::TracerTexte);
}
void mod_annotation() {
  sauver(cfg::ModeAnnotation);
  CalculAnnot.store(1, std::memory_order_relaxed);
}
void mod_date() {
  sauver(cfg::DateChart);
  CalculTitre.store(1, std::memory_order_relaxed);
}
void mod_bordure() { sauver(cfg::BordureChart); }
void mod_periode() {
  if (periode_page >= kNbPeriodesTexte) periode_page = kNbPeriodesTexte - 1;
  Config.set_u8(cfg::VitesseTexte, uint8_t(kPremierePeriodeTexte + periode_page));
  sauver(cfg::VitesseTexte);
}
void mod_annot_texte() {
  sauver(cfg::AnnotParam3);
  sauver(cfg::TypeAnnotation);
  if (Config.u8(cfg::AnnotParam4) > 4) Config.set_u8(cfg::AnnotParam4, 0);
  sauver(cfg::AnnotParam4);
  CalculAnnot.store(1, std::memory_order_relaxed);
}
void mod_image() { sauver(cfg::BMPDirect); }
void bloc_titre() { IMPRIME_BLOC_TITRE(); }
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
void tracer() {
  T_TRACER();
  T_PAPIER();
}
void retour() { T_GRAPHIQUE(); }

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
const DescMenu Men_RetourPapier{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
}  // namespace

void T_PAPIER() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMPapier;
  TypeIHM.store(7);
  Contexte_Touche = 2;
  vitesse_page = Config.u8(cfg::VitessePapier) <= VitMax ? Config.u8(cfg::VitessePapier) : 0;
  base_page = Config.u8(cfg::VitBase) <= VitMax ? Config.u8(cfg::VitBase) : 0;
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
  place_item(1, 9, &Men_RetourPapier);
  LigneMax = 2;
  for (int l = 0; l < LigneMax; ++l)
    if (CursIHMPapier[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) CursIHMPapier[1 + l] = kAucun;
  Fonc_Retour = retour;
  draw_page_background(POS_MESS(M_Papier));
  AFF_MENU();
}
