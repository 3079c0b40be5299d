/*
 * Serves two settings pages. The alarms page has one line per alarm, each with a mode key and a
 * Condition key, and a fourth line that edits the condition of the alarm selected by
 * NumeroAlarmeModifier. The template page covers the template's geometry, compute, save and load,
 * the rule and the tested channels. Keys edit page-local copies, and the handlers write those
 * copies to the configuration, run coherence checks, save, and redraw through T_ALARME or
 * T_GABARIT. Because charge_alarmes reloads the copies from the configuration on each alarm
 * redraw, any value that the checks changed shows up at once. fin_page ends both pages.
 */
#include "ui/talarme.h"

#include <algorithm>

#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "trigger/alarme.h"
#include "trigger/gabarit.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {
uint8_t CursIHMAlarme[1 + kLignesMenu] = {};
uint8_t CursIHMGabarit[1 + kLignesMenu] = {};

// --- Alarms ------------------------------------------------------------------

// Page copies of the three alarms' modes and of the condition of the alarm
// being edited.
uint8_t mode_alarme[3] = {};
// voie_menu is 1-based; the stored channel is 0-based.
uint8_t condition_menu = 0, voie_menu = 1, seuil_menu = 0, front_menu = 0, niveau_menu = 0;

void charge_alarmes() {
  for (int a = 0; a < 3; ++a) mode_alarme[a] = cfg::ModeAlarme.get(size_t(a));
  const tTrigger t = cfg::TrigAlarme.get(NumeroAlarmeModifier);
  // Condition codes: 4 when Logique is 1, 0 when Combine is 0, otherwise 1 + Operation capped at
  // 2. For example, Combine 1 with Operation 5 gives 3.
  condition_menu = t.Logique == 1 ? 4 : (t.Combine == 0 ? 0 : uint8_t(1 + std::min<int>(t.Operation, 2)));
  voie_menu = uint8_t(t.Voie + 1);
  seuil_menu = t.Seuil & 1;
  front_menu = t.Front & 1;
  niveau_menu = t.Niveau & 1;
}

// The paper-error mode needs the internal paper: not offered in memory
// modes or with an external printer.
bool mode_permis(uint8_t m) {
  // Modes above kAlarmeErreurPapier are never allowed.
  if (m > kAlarmeErreurPapier) return false;
  return m != kAlarmeErreurPapier || (cfg::ModeMemoire.get() == 0 && ImprimanteExterne == 0);
}
void applique_mode(int a) {
  NumeroAlarmeModifier = uint8_t(a);
  // A mode that is not allowed reverts to the stored one before it is applied.
  if (!mode_permis(mode_alarme[a])) mode_alarme[a] = cfg::ModeAlarme.get(size_t(a));
  CHANGER_MODE_ALARME(mode_alarme[a]);
  T_ALARME();
}
void mode_a() { applique_mode(0); }
void mode_b() { applique_mode(1); }
void mode_c() { applique_mode(2); }
// Only the alarm shown on the fourth line changes; the redraw loads its condition.
void edite_a() { NumeroAlarmeModifier = 0, T_ALARME(); }
void edite_b() { NumeroAlarmeModifier = 1, T_ALARME(); }
void edite_c() { NumeroAlarmeModifier = 2, T_ALARME(); }

void applique_condition() {
  const size_t a = NumeroAlarmeModifier;
  tTrigger t = cfg::TrigAlarme.get(a);
  // This is the inverse of charge_alarmes. Operation is left as stored when the condition is not
  // combined.
  t.Logique = condition_menu == 4 ? 1 : 0;
  t.Combine = (condition_menu >= 1 && condition_menu <= 3) ? 1 : 0;
  if (t.Combine) t.Operation = uint8_t(condition_menu - 1);
  // The channel is kept to 1..42 and stored 0-based.
  voie_menu = uint8_t(std::clamp<int>(voie_menu, 1, 42));
  t.Voie = uint8_t(voie_menu - 1);
  t.Seuil = seuil_menu;
  t.Front = front_menu;
  t.Niveau = niveau_menu;
  cfg::TrigAlarme.set(a, t);
  // Byte offset of this alarm's trigger in the configuration, which is what the coherence check
  // needs.
  const size_t off = cfg::TrigAlarme.offset + a * sizeof(tTrigger);
  COHER_TRIGGER(off, 2);
  CHANGER_MODE_ALARME(cfg::ModeAlarme.get(a));  // saves the whole alarm area
  // The alarm's arming state starts over after any change of condition.
  ArmementAlarme = tArmDecl{};
  // The copies are reloaded so that values changed by the coherence check are shown.
  charge_alarmes();
}

void retour_menu() { T_MENU(); }

const DescMenu Men_ModeA{mode_a, &mode_alarme[0], 0, 4, {}, &M_ModeAlarme, &M_TabModeAlarme, nullptr, &Help_Sorties};
const DescMenu Men_ModeB{mode_b, &mode_alarme[1], 0, 4, {}, &M_ModeAlarme, &M_TabModeAlarme, nullptr, &Help_Sorties};
const DescMenu Men_ModeC{mode_c, &mode_alarme[2], 0, 4, {}, &M_ModeAlarme, &M_TabModeAlarme, nullptr, &Help_Sorties};
const DescMenu Men_EditeA{edite_a, nullptr, 11, 1, {}, &M_Condition, nullptr, nullptr, &Help_Sorties};
const DescMenu Men_EditeB{edite_b, nullptr, 11, 1, {}, &M_Condition, nullptr, nullptr, &Help_Sorties};
const DescMenu Men_EditeC{edite_c, nullptr, 11, 1, {}, &M_Condition, nullptr, nullptr, &Help_Sorties};
const DescMenu Men_CondAl{applique_condition, &condition_menu, 0, 5, {}, &M_Condition, &M_TabCondition, nullptr,
                          &Help_Sorties};
const DescMenu Men_VoieAl{applique_condition, &voie_menu, 9, 0, {}, &M_Voie, nullptr, nullptr, &Help_Sorties};
const DescMenu Men_SeuilAl{applique_condition, &seuil_menu, 0, 2, {}, &M_SeuilTrig, &M_TabSeuilTrig, nullptr,
                           &Help_Sorties};
const DescMenu Men_FrontAl{applique_condition, &front_menu, 0, 2, {}, &M_Front, &M_TabFront, nullptr, &Help_Sorties};
const DescMenu Men_NiveauAl{applique_condition, &niveau_menu, 0, 2, {}, &M_Sensibilite, &M_TabSensibilite, nullptr,
                            &Help_Sorties};
const DescMenu Men_RetourMenu{retour_menu, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};

void titre(const char* texte) { draw_page_background(texte); }

void fin_page(uint8_t* curseurs) {
  // A line whose cursor sits on slot 0 with no key there gets kAucun.
  for (int l = 0; l < LigneMax; ++l)
    if (curseurs[1 + l] == 0 && !Tab_Menu_Fi[l * kSlotsLigne]) curseurs[1 + l] = kAucun;
  Fonc_Retour = retour_menu;
  AFF_MENU();
}

// --- Template ----------------------------------------------------------------

uint8_t voie_ref_menu = 1, voie_test_menu = 1, regle_menu = 0;

void modif_gabarit() {
  COHER_GEOMETRIE_GABARIT();
  // The reference channel is kept to 1..36 and stored 0-based in VoieGabarit.
  voie_ref_menu = uint8_t(std::clamp<int>(voie_ref_menu, 1, 36));
  VoieGabarit = uint8_t(voie_ref_menu - 1);
  T_GABARIT();
}
void calcul() {
  // The geometry is checked and the channel applied before the template is computed.
  modif_gabarit();
  CALCUL_GABARIT();
  T_GABARIT();
}
void sauve() {
  // A failed save shows the file error; the page is redrawn either way.
  if (!SAUVER_FICHIER_GABARIT()) {
    TabMessage = &Tab_ErreurFile;
    AFF_MESSAGE();
  }
  T_GABARIT();
}
void lire() {
  OUVRIR_GABARIT();
  // A template file that is there but unusable (a link, a pipe) is said so.
  if (template_file_error() != 0) {
    TabMessage = &Tab_ErreurFile;
    AFF_MESSAGE();
  }
  T_GABARIT();
}
void regle() {
  // Any nonzero choice is stored as 1.
  cfg::GabaritEt.set(regle_menu ? 1 : 0);
  cfg::GabaritEt.save_all();
  T_GABARIT();
}
// Puts the chosen channel in or out of the tested set.
void bascule_voie() {
  // Each press flips the chosen channel's bit in the tested set.
  voie_test_menu = uint8_t(std::clamp<int>(voie_test_menu, 1, 42));
  const int c = voie_test_menu - 1;
  const tOnOff s = cfg::OnOffGabarit.get();
  onoff_change(cfg::OnOffGabarit, c, !onoff_has(s, c));
  cfg::OnOffGabarit.save_all();
  T_GABARIT();
}

const DescMenu Men_VoieRef{modif_gabarit, &voie_ref_menu, 9, 0, {}, &M_VoieRefGab, nullptr, nullptr, &Help_Mode};
const DescMenu Men_GabDX{modif_gabarit, &GabDX, 9, 0, {}, &M_GabDX, nullptr, nullptr, &Help_Mode};
const DescMenu Men_GabDY{modif_gabarit, &GabDY, 9, 0, {}, &M_GabDY, nullptr, nullptr, &Help_Mode};
const DescMenu Men_GabDebut{modif_gabarit, &GabDebut, 9, 0, {}, &M_GabDebut, nullptr, nullptr, &Help_Mode};
const DescMenu Men_GabFin{modif_gabarit, &GabFin, 9, 0, {}, &M_GabFin, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Calcul{calcul, nullptr, 11, 1, {}, &M_GabCalcul, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Sauve{sauve, nullptr, 11, 1, {}, &M_GabSauve, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Lire{lire, nullptr, 11, 1, {}, &M_GabLire, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Regle{regle, &regle_menu, 0, 2, {}, &M_GabRegle, &M_TabGabRegle, nullptr, &Help_Mode};
// No handler: this key only chooses the channel that Bascule flips.
const DescMenu Men_VoieTest{nullptr, &voie_test_menu, 9, 0, {}, &M_Voie, nullptr, nullptr, &Help_Mode};
const DescMenu Men_Bascule{bascule_voie, nullptr, 11, 1, {}, &M_GabBascule, nullptr, nullptr, &Help_Mode};
}  // namespace

void T_ALARME() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMAlarme;
  TypeIHM.store(16);
  Contexte_Touche = 2;
  // An index past the number of alarms shown falls back to alarm 0.
  if (NumeroAlarmeModifier >= NbAlarmeVisu) NumeroAlarmeModifier = 0;
  charge_alarmes();
  const tMess* noms[3] = {&M_AlarmeA, &M_AlarmeB, &M_AlarmeC};
  const DescMenu* modes[3] = {&Men_ModeA, &Men_ModeB, &Men_ModeC};
  const DescMenu* edites[3] = {&Men_EditeA, &Men_EditeB, &Men_EditeC};
  for (int a = 0; a < 3; ++a) {
    titre_ligne(a, noms[a]);
    place_item(a, 0, modes[a]);
    place_item(a, 1, edites[a]);
    place_item(a, 9, &Men_RetourMenu);
  }
  // The condition of the alarm chosen with its "Condition" key.
  titre_ligne(3, noms[NumeroAlarmeModifier]);
  place_item(3, 0, &Men_CondAl);
  place_item(3, 1, &Men_VoieAl);
  place_item(3, 2, &Men_SeuilAl);
  place_item(3, 3, &Men_FrontAl);
  place_item(3, 4, &Men_NiveauAl);
  place_item(3, 9, &Men_RetourMenu);
  LigneMax = 4;
  titre(POS_MESS(M_Alarmes));
  fin_page(CursIHMAlarme);
}

const char* TEXTE_ETAT_GABARIT() {
  // Checked in order: no template loaded; any function channel 36..41 in the tested set; then
  // TEST_VOIE_GABARIT codes 2 and 1. Otherwise the text is empty.
  if (!GabaritCharge) return POS_MESS(M_PasDeGabarit);
  const tOnOff g = cfg::OnOffGabarit.get();
  for (int c = 36; c < 42; ++c)
    if (onoff_has(g, c)) return POS_MESS(M_GabFonctions);
  switch (TEST_VOIE_GABARIT()) {
    case 2: return POS_MESS(M_GabAucuneVoie);
    case 1: return POS_MESS(M_GabNonEnreg);
    default: return "";
  }
}

namespace {
void ligne_etat_gabarit() {
  const int y = 2 * MaxEcranY / 15 + 1 - HauteurCarac;
  CoulCar = cCoulFondEcran;
  // The strip is cleared first so that an old message goes away when the state text is empty.
  bar(MaxEcranX / 4, y, cDebToucheMenu - 2, y + HauteurCarac - 1);
  const char* etat = TEXTE_ETAT_GABARIT();
  if (!*etat) return;
  CoulCar = YELLOW;
  const uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  outtextxy(MaxEcranX / 4, y, etat);
  TexteSansFond = sans;
}
}  // namespace

void T_GABARIT() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMGabarit;
  TypeIHM.store(17);
  Contexte_Touche = 2;
  COHER_GEOMETRIE_GABARIT();
  // The copies are reloaded from the checked geometry and the configuration on each redraw.
  voie_ref_menu = uint8_t(VoieGabarit + 1);
  regle_menu = cfg::GabaritEt.get() ? 1 : 0;
  titre_ligne(0, &M_VoieRefGab);
  place_item(0, 0, &Men_VoieRef);
  place_item(0, 1, &Men_GabDX);
  place_item(0, 2, &Men_GabDY);
  place_item(0, 3, &Men_GabDebut);
  place_item(0, 4, &Men_GabFin);
  place_item(0, 5, &Men_Calcul);
  place_item(0, 9, &Men_RetourMenu);
  titre_ligne(1, &M_GabSauve);
  place_item(1, 0, &Men_Sauve);
  place_item(1, 1, &Men_Lire);
  place_item(1, 2, &Men_Regle);
  place_item(1, 9, &Men_RetourMenu);
  titre_ligne(2, &M_GabBascule);
  place_item(2, 0, &Men_VoieTest);
  place_item(2, 1, &Men_Bascule);
  place_item(2, 9, &Men_RetourMenu);
  LigneMax = 3;
  titre(POS_MESS(M_Gabarit));
  // The template's state under the title, drawn after the menu list (which
  // would otherwise paint over it) and again whenever the keys are redrawn.
  AffSupMenu = ligne_etat_gabarit;
  fin_page(CursIHMGabarit);
}
