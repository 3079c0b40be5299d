// The trigger page (start and stop kinds, the start condition, the delay)
// and the mode page (mode, memory sampling, banks, pre-trigger, rearm, the
// slow recording beside memory acquisitions).
#include "ui/t_declen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/grtouche.h"
#include "core/depart.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

// MSG and LIST turn each entry of the X-macro lists into an extern declaration of a tMess, and
// HELP is defined only for messages_etat.h, the list that uses it; all three are undefined
// afterwards so the expansion does not leak into later code.
#define MSG(n) extern tMess n;
#define LIST(n) extern tMess n;
#include "ui/messages_lent.h"
#define HELP(n) extern tMess n;
#include "ui/messages_etat.h"
#undef HELP
#undef MSG
#undef LIST

namespace {
// Cursor records of the two pages, passed to the menu engine through PtrLigneIHM: entry 1 + l
// holds the selected key of line l. Being file-level, they keep the selection between two openings
// of a page.
uint8_t CursIHMDecl[1 + kLignesMenu] = {};
uint8_t CursIHMMode[1 + kLignesMenu] = {};

// Page copies of settings that are not one byte of Config as shown.
uint8_t mode_menu = 0;
// Index into kPreTrig, so 2 stands for a pre-trigger of 0.
uint8_t pretrig_menu = 0;
// 0 is a single condition, 1 to 3 a combined condition with Operation 0 to 2, and 4 the logic
// condition; see charge_condition and applique_condition.
uint8_t condition_menu = 0;
// One-based channel number shown on the page; the stored trigger channel is voie_menu - 1.
uint8_t voie_menu = 1;
uint8_t seuil_menu = 0;
uint8_t front_menu = 0;
uint8_t niveau_menu = 0;
uint8_t periode_lent_menu = 0;  // PeriodeFichierPlus - kPremierePeriodeLente
// The slow-file periods are the codes 12 to 26 of PeriodeFichierPlus, and the page shows them as
// indexes 0 to 14.
constexpr uint8_t kPremierePeriodeLente = 12;  // 10 ms
constexpr uint8_t kNbPeriodesLentes = 15;      // to 10 min

// Pre-trigger percentages in menu order; the 13 entries match the 13 choices of Men_PreTrig.
constexpr int8_t kPreTrig[13] = {-100, -50, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// Address of a Config byte, so that a menu item edits the setting in place and its handler only
// saves it.
uint8_t* octet(size_t off) { return &Config.raw[off]; }

void retour_graphique() { T_GRAPHIQUE(); }

// --- Mode page ------------------------------------------------------------------

int mode_courant() {
  // The checks run in priority order: with both ModeFichier and ModeMemoire at 1 the result is 3,
  // not 1.
  if (cfg::ModeFichier.get() == 1) return 3;
  if (cfg::ModeGabarit.get() == 1) return 2;
  return cfg::ModeMemoire.get() == 1 ? 1 : 0;
}
// "12 s", "55 min 55 s", "2 h 05 min".
std::string texte_duree_bloc(double s) {
  // Example: 12.34 gives "12.3 s", 3330 gives "55 min 30 s", and 7500 gives "2 h 05 min" (7500 /
  // 3600 = 2, and 7500 / 60 % 60 = 5).
  char b[40];
  if (s < 60) std::snprintf(b, sizeof b, "%.3g s", s);
  else if (s < 3600) std::snprintf(b, sizeof b, "%d min %02d s", int(s) / 60, int(s) % 60);
  else std::snprintf(b, sizeof b, "%d h %02d min", int(s) / 3600, int(s) / 60 % 60);
  return b;
}

// The block the settings make, under the page's title: its frames, its
// duration and the pre-trigger fill's (a long block is not a surprise).
void aff_longueur_bloc() {
  // The handlers that call this can run when another page is shown, so drawing is limited to the
  // mode page.
  if (TypeIHM.load() != kPageMode) return;
  const int x = MaxEcranX / 4, y = MaxEcranY / 15 + MaxEcranY / 30;
  CoulCar = cCoulFondEcran;
  // The band is cleared before anything else so that a shorter text leaves no trace of the
  // previous one; outside memory mode it stays blank.
  bar(x, y, cDebToucheMenu - 1, 2 * MaxEcranY / 15 + 1);
  if (cfg::ModeMemoire.get() != 1) return;
  const BlockPlan p = planned_block();
  std::string t = std::string(POS_MESS(M_LongueurBloc)) + " " + std::to_string(p.frames) + " " + POS_MESS(M_Trames);
  if (p.period_us > 0) {
    // The duration is frames × period_us / 1e6 seconds; for example 10000 frames at 1000 µs give
    // "10 s".
    t += ", " + texte_duree_bloc(double(p.frames) * p.period_us / 1e6);
    if (p.fill_frames > 0) {
      const std::string r = std::string(", ") + POS_MESS(M_DureeRemplissage) + " " +
                            texte_duree_bloc(double(p.fill_frames) * p.period_us / 1e6);
      // The fill duration is added only when the whole line still ends 4 pixels left of the soft
      // keys; otherwise it is left out.
      if (x + LongMessX((t + r).c_str()) < cDebToucheMenu - 4) t += r;
    }
  }
  CoulCar = WHITE;
  TexteSansFond = 1;
  outtextxy(x, y, t.c_str());
  TexteSansFond = 0;
}

void applique_mode() {
  // While the acquisition reports an error, the mode is not changed, and the page copy goes back
  // to the current mode so the key shows what is really set.
  if (ERREUR_ACQUIS()) {
    mode_menu = uint8_t(mode_courant());
    return;
  }
  T_MODE_DM(mode_menu);
  aff_longueur_bloc();
}
void applique_pretrig() {
  // The index is capped at 12 so that a page copy out of range cannot read past kPreTrig.
  cfg::PosTrigger.store(kPreTrig[std::min<int>(pretrig_menu, 12)]);
  aff_longueur_bloc();
}
void sauve_octet_mode() {
  // The four memory items share this handler and do not say which byte they changed, so all four
  // bytes are saved; the block length is then redrawn because the period and the banks change it.
  SAUVE_CONFIG(cfg::NbBlocsLog.offset, 1);
  SAUVE_CONFIG(cfg::PeriodeMemoire.offset, 1);
  SAUVE_CONFIG(cfg::InhibTrigger.offset, 1);
  SAUVE_CONFIG(cfg::ModeRearm.offset, 1);
  aff_longueur_bloc();
}

void sauve_fichier_lent() {
  // The switch byte is brought back to 0 or 1. The period index is capped and shifted back to its
  // code: index 3 stores 15.
  cfg::ValidFichierPlus.store(std::min<uint8_t>(cfg::ValidFichierPlus.get(), 1));
  const int p = std::min<int>(periode_lent_menu, kNbPeriodesLentes - 1);
  cfg::PeriodeFichierPlus.store(uint8_t(kPremierePeriodeLente + p));
}

// The fourth field is the number of choices of the list item (4 modes, 13 pre-trigger values). The
// return key stands at slot 9 of each line.
const DescMenu Men_ModeChoix{applique_mode, &mode_menu, 0, 4, {}, &M_Mode, &M_TabMode, nullptr, &Help_Mode};
const DescMenu Men_PreTrig{applique_pretrig, &pretrig_menu, 0, 13, {}, &M_PreTrig, &M_TabPreTrig, nullptr, &Help_Mode};
const DescMenu Men_RetourGraph{retour_graphique, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};

// --- Trigger page ------------------------------------------------------------------

void charge_condition() {
  const tTrigger t = cfg::TrigDepart.get();
  // Example: Logique 0, Combine 1 and Operation 5 give 1 + min(5, 2) = 3; Logique 1 gives 4
  // whatever the other fields hold.
  condition_menu = t.Logique == 1 ? 4 : (t.Combine == 0 ? 0 : uint8_t(1 + std::min<int>(t.Operation, 2)));
  voie_menu = uint8_t(t.Voie + 1);
  seuil_menu = t.Seuil & 1;
  front_menu = t.Front & 1;
  niveau_menu = t.Niveau & 1;
}
void applique_condition() {
  tTrigger t = cfg::TrigDepart.get();
  // This is the inverse of charge_condition; when the choice is not a combined one, the stored
  // Operation is left as it was.
  t.Logique = condition_menu == 4 ? 1 : 0;
  t.Combine = (condition_menu >= 1 && condition_menu <= 3) ? 1 : 0;
  if (t.Combine) t.Operation = uint8_t(condition_menu - 1);
  // The channel number is held to 1..42 before it is made zero-based.
  voie_menu = uint8_t(std::clamp<int>(voie_menu, 1, 42));
  t.Voie = uint8_t(voie_menu - 1);
  t.Seuil = seuil_menu;
  t.Front = front_menu;
  t.Niveau = niveau_menu;
  cfg::TrigDepart.set(t);
  // The coherence check can alter the trigger, so it runs before the save, and charge_condition
  // then reloads the page copies from what was kept.
  COHER_TRIGGER(cfg::TrigDepart.offset, 2);
  cfg::TrigDepart.save_all();
  charge_condition();
}
void sauve_decl() {
  SAUVE_CONFIG(cfg::TypeDeclDepart.offset, 1);
  SAUVE_CONFIG(cfg::TypeDeclArret.offset, 1);
  // The start time is three bytes (hours, minutes, seconds), each edited by its own item.
  SAUVE_CONFIG(cfg::HeureDepart.offset, 3);
}

const DescMenu Men_Condition{applique_condition, &condition_menu, 0, 5, {}, &M_Condition, &M_TabCondition, nullptr,
                             &Help_Declenchement};
const DescMenu Men_VoieTrig{applique_condition, &voie_menu, 9, 0, {}, &M_Voie, nullptr, nullptr, &Help_Declenchement};
const DescMenu Men_SeuilTrig{applique_condition, &seuil_menu, 0, 2, {}, &M_SeuilTrig, &M_TabSeuilTrig, nullptr,
                             &Help_Declenchement};
const DescMenu Men_Front{applique_condition, &front_menu, 0, 2, {}, &M_Front, &M_TabFront, nullptr, &Help_Declenchement};
const DescMenu Men_Niveau{applique_condition, &niveau_menu, 0, 2, {}, &M_Sensibilite, &M_TabSensibilite, nullptr,
                          &Help_Declenchement};

void titre(const tMess& m) { draw_page_background(POS_MESS(m)); }

// On a line whose record still points at slot 0 while slot 0 holds no item, the selection becomes
// kAucun. The loop relies on LigneMax and the items being set first, so this call comes last in
// each page.
void fin_page(uint8_t* curseurs) {
  for (int l = 0; l < LigneMax; ++l)
    if (curseurs[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) curseurs[1 + l] = kAucun;
  Fonc_Retour = retour_graphique;
  AFF_MENU();
}
}  // namespace

void T_MODE() {
  // The mode page does not open at all while the acquisition reports an error.
  if (ERREUR_ACQUIS()) return;
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMMode;
  TypeIHM.store(kPageMode);
  Contexte_Touche = 2;
  mode_menu = uint8_t(mode_courant());
  const int8_t p = cfg::PosTrigger.get();
  // When the stored pre-trigger is not in the table, 0 % (index 2) is shown.
  pretrig_menu = 2;
  for (int i = 0; i < 13; ++i)
    if (kPreTrig[i] == p) pretrig_menu = uint8_t(i);
  // The descriptors are built once, and their variable pointers into Config are set again at each
  // opening (see below), before the items are placed.
  static DescMenu periode{sauve_octet_mode, nullptr, 0, 27, {}, &M_PeriodeMem, &M_TabPeriodeMem, nullptr, &Help_Mode};
  static DescMenu blocs{sauve_octet_mode, nullptr, 0, 8, {}, &M_Blocs, &M_TabBlocs, nullptr, &Help_Mode};
  static DescMenu inhib{sauve_octet_mode, nullptr, 5, 2, {}, &M_AttentePreTrig, &M_Sans, nullptr, &Help_Mode};
  static DescMenu rearm{sauve_octet_mode, nullptr, 0, 3, {}, &M_Rearm, &M_TabRearm, nullptr, &Help_Mode};
  static DescMenu lent{sauve_fichier_lent, nullptr, 5, 2, {}, &M_FichierLent, &M_Sans, nullptr, &Help_Mode};
  static DescMenu periode_lent{sauve_fichier_lent, &periode_lent_menu, 0, kNbPeriodesLentes, {}, &M_PeriodeMem,
                               &M_TabPeriodeLent, nullptr, &Help_Mode};
  lent.variable = octet(cfg::ValidFichierPlus.offset);
  // Example: a stored code of 5 shows index 0, and a code of 30 shows index 14.
  periode_lent_menu = uint8_t(std::clamp<int>(cfg::PeriodeFichierPlus.get() - kPremierePeriodeLente, 0,
                                              kNbPeriodesLentes - 1));
  periode.variable = octet(cfg::PeriodeMemoire.offset);
  blocs.variable = octet(cfg::NbBlocsLog.offset);
  inhib.variable = octet(cfg::InhibTrigger.offset);
  rearm.variable = octet(cfg::ModeRearm.offset);
  // There are three lines (mode, memory acquisition, slow file), each with the return key at slot
  // 9.
  titre_ligne(0, &M_Mode);
  place_item(0, 0, &Men_ModeChoix);
  place_item(0, 9, &Men_RetourGraph);
  titre_ligne(1, &M_Memoire);
  place_item(1, 0, &periode);
  place_item(1, 1, &blocs);
  place_item(1, 2, &Men_PreTrig);
  place_item(1, 3, &inhib);
  place_item(1, 4, &rearm);
  place_item(1, 9, &Men_RetourGraph);
  titre_ligne(2, &M_FichierLent);
  place_item(2, 0, &lent);
  place_item(2, 1, &periode_lent);
  place_item(2, 9, &Men_RetourGraph);
  LigneMax = 3;
  titre(M_Mode);
  // The block length is drawn after the page background, so that the background does not cover it.
  aff_longueur_bloc();
  fin_page(CursIHMMode);
}

void T_DECLEN() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMDecl;
  // 4 is the TypeIHM of the trigger page.
  TypeIHM.store(4);
  Contexte_Touche = 2;
  // The page copies must be loaded before the items that point at them are placed.
  charge_condition();
  static DescMenu depart{sauve_decl, nullptr, 0, 4, {}, &M_Depart, &M_TabDepart, nullptr, &Help_Declenchement};
  static DescMenu arret{sauve_decl, nullptr, 0, 4, {}, &M_Arret_Decl, &M_TabArret, nullptr, &Help_Declenchement};
  static DescMenu heures{sauve_decl, nullptr, 9, 0, {}, &M_Heures, nullptr, nullptr, &Help_Declenchement};
  static DescMenu minutes{sauve_decl, nullptr, 9, 0, {}, &M_MinutesDelai, nullptr, nullptr, &Help_Declenchement};
  static DescMenu secondes{sauve_decl, nullptr, 9, 0, {}, &M_Secondes, nullptr, nullptr, &Help_Declenchement};
  depart.variable = octet(cfg::TypeDeclDepart.offset);
  arret.variable = octet(cfg::TypeDeclArret.offset);
  heures.variable = octet(cfg::HeureDepart.at(0));
  minutes.variable = octet(cfg::HeureDepart.at(1));
  secondes.variable = octet(cfg::HeureDepart.at(2));
  titre_ligne(0, &M_Depart);
  place_item(0, 0, &depart);
  place_item(0, 1, &heures);
  place_item(0, 2, &minutes);
  place_item(0, 3, &secondes);
  place_item(0, 9, &Men_RetourGraph);
  titre_ligne(1, &M_Condition);
  place_item(1, 0, &Men_Condition);
  place_item(1, 1, &Men_VoieTrig);
  place_item(1, 2, &Men_SeuilTrig);
  place_item(1, 3, &Men_Front);
  place_item(1, 4, &Men_Niveau);
  place_item(1, 9, &Men_RetourGraph);
  titre_ligne(2, &M_Arret_Decl);
  place_item(2, 0, &arret);
  place_item(2, 9, &Men_RetourGraph);
  LigneMax = 3;
  titre(M_Declenchement);
  fin_page(CursIHMDecl);
}

const char* TEXTE_ETAT_ACQUISITION() {
  uint8_t e = etat_acquisition();
  // State 6 uses the text of state 3, and any other state above 5 uses text 0: for example 7 shows
  // text 0.
  if (e == 6) e = 3;  // a trigger being recorded
  if (e > 5) e = 0;
  return POS_MESS_C(M_EtatAcq, e);
}
