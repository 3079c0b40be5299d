// The paper page: chart start/stop, paper speed, external drive, base
// speed, chart kind, annotations, title date and boundary.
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

namespace {
uint8_t CursIHMPapier[1 + kLignesMenu] = {};
// Page copies of the settings that are not plain bytes of Config.
uint8_t vitesse_page = 0, base_page = 0;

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
  place_item(0, 9, &Men_RetourPapier);
  titre_ligne(1, &M_Annotation);
  place_item(1, 0, &Men_AnnotPapier);
  place_item(1, 1, &Men_DatePapier);
  place_item(1, 2, &Men_Bordure);
  place_item(1, 9, &Men_RetourPapier);
  LigneMax = 2;
  for (int l = 0; l < LigneMax; ++l)
    if (CursIHMPapier[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) CursIHMPapier[1 + l] = kAucun;
  Fonc_Retour = retour;
  CoulCar = cCoulFondEcran;
  bar(0, 0, MaxEcranX - 1, 2 * MaxEcranY / 15 + 1);
  CoulCar = WHITE;
  TexteSansFond = 1;
  outtextxy(MaxEcranX / 4, MaxEcranY / 15, POS_MESS(M_Papier));
  TexteSansFond = 0;
  AFF_MENU();
}
