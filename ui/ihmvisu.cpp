#include "paper/t_trace.h"
#include "ui/ihmvisu.h"

#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/it_5ms.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "display/screen_audit.h"
#include "display/vue_memoire.h"
#include "paper/make_ps.h"
#include "platform/card.h"
#include "remote/itf_pars.h"
#include "ui/afftxtc.h"
#include "ui/t_declen.h"
#include "ui/t_entree.h"
#include "ui/t_math.h"
#include "ui/t_sauve.h"
#include "ui/talarme.h"
#include "ui/tch_fi.h"
#include "records/recup.h"

// The macros turn each entry of the message list into an extern tMess declaration.
#define MSG(n) extern tMess n;
#define HELP(n) extern tMess n;
#include "ui/messages_etat.h"
#undef MSG
#undef HELP

std::atomic<uint8_t> BufferLumiere{0};
void (*AffPageGraphique)() = nullptr;

void T_TRACER_OU_ARRET();
void T_DECLEN_MENU();

namespace {
// Element 0 and then one cursor per menu line; T_MENU hands this array to the menu through
// PtrLigneIHM.
uint8_t CursIHMMenu[1 + kLignesMenu] = {};
uint8_t langue_menu = 0;

// The delay is restored before T_MENU rebuilds the page, so the rebuild follows the normal timing
// and uses the new language.
void change_langue() {
  const int keep = DelaiAffMenuMs;
  DelaiAffMenuMs = 0;  // the page is drawn again at once
  MOD_LANGUE(langue_menu);
  DelaiAffMenuMs = keep;
  T_MENU();
}
void retour_graphique() { T_GRAPHIQUE(); }
// The paper speed: saved, and applied to a running chart.
void sauve_vitesse() {
  cfg::VitessePapier.save_all();
  CHANGER_VITESSE_EN_COURS();
}
void sauve_eclairage() {
  cfb::EclairageEcran.save_all();
  INIT_LUMIERE();
}
void sauve_niveau() {
  // The level is kept in 1..30, so 0 becomes 1 and 45 becomes 30. INIT_LUMIERE then waits level ×
  // 12000, which is 360000 at most.
  uint8_t v = cfb::NiveauEclairage.get();
  if (v < 1) v = 1;
  if (v > 30) v = 30;
  cfb::NiveauEclairage.set(v);
  cfb::NiveauEclairage.save_all();
  INIT_LUMIERE();
}

// Items of the two pages.
const DescMenu Men_Tracer{T_TRACER_OU_ARRET, nullptr, 11, 1, {}, &M_Tracer, nullptr, &XIconetracer, &Help_Tracer};
const DescMenu Men_Mode{T_MODE, nullptr, 11, 1, {}, &M_Mode, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Entrees{T_ENTREE, nullptr, 11, 1, {}, &M_Entrees, nullptr, nullptr, &Help_Entrees};
const DescMenu Men_Declen{T_DECLEN_MENU, nullptr, 11, 1, {}, &M_Declenchement, nullptr, nullptr, &Help_Declenchement};
const DescMenu Men_Papier{T_PAPIER, nullptr, 11, 1, {}, &M_Papier, nullptr, nullptr, &Help_Papier};
const DescMenu Men_Sorties{T_SORTIE, nullptr, 11, 1, {}, &M_Sorties, nullptr, nullptr, &Help_VueMemoire};
const DescMenu Men_MenuGen{T_MENU, nullptr, 11, 1, {}, &M_MenuGeneral, nullptr, nullptr, &Help_MenuGeneral};
const DescMenu Men_Mesures{T_MATH, nullptr, 11, 1, {}, &M_Mesures, nullptr, nullptr, &Help_Mesures};
const DescMenu Men_Aide{MODE_AIDE, nullptr, 11, 1, {}, &M_Aide, nullptr, &XIconeaide, &Help_Aide};
const DescMenu Men_Langue{change_langue, &langue_menu, 0, 6, {}, &M_Langue, &M_TabLangue, nullptr, &Help_Langue};
const DescMenu Men_Vitesse{sauve_vitesse, nullptr, 1, 19, {}, &M_Vitesse, &M_TabVitPapier, nullptr, &Help_Papier};
const DescMenu Men_Eclairage{sauve_eclairage, nullptr, 5, 2, {}, &M_Eclairage, &M_Sans, nullptr, &Help_Eclairage};
const DescMenu Men_Minutes{sauve_niveau, nullptr, 9, 0, {}, &M_Minutes, &M_Minutes, nullptr, &Help_Eclairage};
const DescMenu Men_ImpressionFt{ImpressionFtKVR, nullptr, 11, 1, {}, &M_ImprimerPage, nullptr, &XIconeprinter, &Help_nohelp};
const DescMenu Men_Alarmes{T_ALARME, nullptr, 11, 1, {}, &M_Alarmes, nullptr, nullptr, &Help_Sorties};
const DescMenu Men_Gabarit{T_GABARIT, nullptr, 11, 1, {}, &M_Gabarit, nullptr, &XIconegonogo, &Help_Mode};
const DescMenu Men_Relire{T_FICHIER_REC, nullptr, 11, 1, {}, &M_Relire, nullptr, nullptr, &Help_Relire};
const DescMenu Men_Sauvegarde{APPEL_FLOPPY, nullptr, 11, 1, {}, &M_Sauver, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_RetourGraph{retour_graphique, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
}  // namespace


void RAZ_PAGE() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  CoulCar = cCoulFondEcran;
  bar(0, 0, MaxEcranX - 1, MaxEcranY - 1);
  FLUSH_ECRAN();
}

void AFFICHE_BLOCAGE_CLAVIER() { AFF_TOUCHE_MENU(); }
void INIT_TOOLBAR() {}
void RESET_LED_LCD() {}

// With screen lighting off, AttenteLumiere is set to -1 instead of a delay.
void INIT_LUMIERE() {
  BufferLumiere.store(1);
  MemCPLD.wr8(kCpldLight, 4);
  if (cfb::EclairageEcran.get())
    AttenteLumiere.store(int32_t(cfb::NiveauEclairage.get()) * 12000);
  else
    AttenteLumiere.store(-1);
}

void MOD_VITEXT() {
  // After saving, the page where the speed was changed is drawn again: the paper page when TypeIHM
  // is 7, otherwise the trigger menu. The new speed is then applied to a running chart.
  SAUVE_CONFIG(3843, 1);
  if (TypeIHM.load() == 7)
    T_PAPIER();
  else
    T_DECLEN_MENU();
  CHANGER_VITESSE_EN_COURS();
}

void T_GRAPHIQUE() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  TypeIHM.store(11);
  Contexte_Touche = 2;
  // The chart page starts with no line-1 cursor.
  CursIHMGraphique[1] = kAucun;
  place_item(0, 0, &Men_Tracer);
  place_item(0, 1, &Men_Mode);
  place_item(0, 2, &Men_Entrees);
  place_item(0, 3, &Men_Declen);
  place_item(0, 4, &Men_Papier);
  place_item(0, 5, &Men_Sorties);
  place_item(0, 6, &Men_MenuGen);
  if (ImprimanteExterne) place_item(0, 7, &Men_ImpressionFt);  // the page on the office printer
  place_item(0, 9, &Men_Aide);
  // After help, which keeps its key.
  place_item(0, 10, &Men_Mesures);
  // The chart page has a single line of soft keys.
  LigneMax = 1;
  screen_audit_page(TypeIHM.load(), 0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = cCoulFondEcran;
  // Only the area left of the soft keys is cleared; the chart itself is drawn by the hook, when
  // one is set.
  bar(0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  if (AffPageGraphique) AffPageGraphique();
  AFF_MENU();
}

void T_GRAPHIQUE_PAR_TOUCHE() { T_GRAPHIQUE(); }

void T_MENU() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMMenu;
  TypeIHM.store(1);
  Contexte_Touche = 2;
  // Reloaded each time so the language item shows the current language (0..5).
  langue_menu = uint8_t(LangueIHM());
  // These items cannot edit the const originals, so static copies are used. Each build points them
  // at the current configuration bytes, and being static they stay valid after the function
  // returns.
  static DescMenu eclairage = Men_Eclairage;
  static DescMenu minutes = Men_Minutes;
  static DescMenu vitesse = Men_Vitesse;
  eclairage.variable = &ConfBase.raw[cfb::EclairageEcran];
  minutes.variable = &ConfBase.raw[cfb::NiveauEclairage];
  vitesse.variable = &Config.raw[cfg::VitessePapier.offset];
  titre_ligne(0, &M_Langue);
  place_item(0, 0, &Men_Langue);
  place_item(0, 9, &Men_RetourGraph);
  titre_ligne(1, &M_SeparCentre);
  titre_ligne(2, &M_Ecran);
  place_item(2, 0, &eclairage);
  place_item(2, 1, &minutes);
  place_item(2, 9, &Men_RetourGraph);
  titre_ligne(3, &M_Papier);
  place_item(3, 0, &vitesse);
  place_item(3, 9, &Men_RetourGraph);
  titre_ligne(4, &M_Sorties);
  place_item(4, 0, &Men_Alarmes);
  place_item(4, 1, &Men_Gabarit);
  place_item(4, 9, &Men_RetourGraph);
  titre_ligne(5, &M_Fichier);
  place_item(5, 0, &Men_Relire);
  place_item(5, 1, &Men_Sauvegarde);
  place_item(5, 9, &Men_RetourGraph);
  LigneMax = 6;
  for (int l = 0; l < LigneMax; ++l)
    if (CursIHMMenu[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) CursIHMMenu[1 + l] = kAucun;
  // The return key leads back to the chart page.
  Fonc_Retour = retour_graphique;
  draw_page_background(POS_MESS(M_MenuGeneral));
  AFF_MENU();
}

// The start/stop soft key of the chart page and the trigger key.
void T_TRACER_OU_ARRET() { TOUCHE_PRINCIPAL(3); }
void T_DECLEN_MENU() { TOUCHE_PRINCIPAL(24); }

void PAGE_NON_DISPONIBLE() {
  REAFFICHE_WARNING();
  TabMessage = &Tab_NonDisponible;
  // Without the message pause: a key that follows at once is not lost.
  VRAI_AFF_MESSAGE(TypeIHM.load() == 11 ? 0 : 1);
}

void STATUS_INTERFACE() {
  static uint8_t montre = 0;  // the remote state the screen shows
  // Any Remote value other than 1 counts as not remote. Nothing is redrawn unless this differs
  // from what the screen last showed.
  const uint8_t r = Remote.load(std::memory_order_relaxed) == 1 ? 1 : 0;
  if (r == montre) return;
  montre = r;
  if (TypeIHM.load() == 0) return;  // the start page has no soft keys
  // On leaving remote mode, the normal validation keys come back before the soft keys are redrawn.
  if (!r) REVENIR_VALID();
  AFF_TOUCHE_MENU();
  FLUSH_ECRAN();
}
