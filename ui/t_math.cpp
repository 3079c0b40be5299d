/*
 * Builds the measurements page: a header line with the number of measurements and a return key,
 * then one line per pair with a channel key and a measurement-kind key. Each pair takes two bytes
 * of cfg::FonctionsMath, the channel at 2k and the kind at 2k + 1. Every handler saves the byte it
 * changed and then calls CALCUL_MATH_TOUT, so the results follow each edit. T_MATH fills the
 * per-line descriptors and brings stored values back into range, so it must run before any of the
 * line handlers.
 */
#include "ui/t_math.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "analysis/math.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/textelcd.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {
// Cursor table handed to PtrLigneIHM; entry 1 + l belongs to menu line l.
uint8_t CursIHMMath[1 + kLignesMenu] = {};
// Tag put in DescMenu::unused[0] of the channel keys; unused[1] carries the pair index, which
// texte_math reads.
constexpr uint8_t kIdVoieMath = 1;

// Line l (1..5) edits pair l - 1.
int paire_courante() { return std::clamp(ligne_courante() - 1, 0, kNbPairesMath - 1); }

void sauver_nombre() {
  SAUVE_CONFIG(cfg::NbFonctionsMath, 1);
  CALCUL_MATH_TOUT();
}

void sauver_mesure() {
  SAUVE_CONFIG(cfg::FonctionsMath.at(2 * size_t(paire_courante()) + 1), 1);
  CALCUL_MATH_TOUT();
}

// The channel steps over the inputs present, the function channels and the
// logic word.
void h_voie_math() {
  // Sized for at most 36 inputs plus the seven codes 36..42. With entree_maximum() = 8 the list is
  // 0..7 then 36..42, so k = 15.
  std::array<int, 43> liste{};
  int k = 0, pos = 0;
  for (int c = 0; c < entree_maximum() && c < 36; ++c) liste[size_t(k++)] = c;
  for (int c = 36; c <= 42; ++c) liste[size_t(k++)] = c;
  const size_t at = cfg::FonctionsMath.at(2 * size_t(paire_courante()));
  // When the stored channel is not in the list (an input past entree_maximum()), pos stays 0.
  const int actuelle = Config.u8(at);
  for (int i = 0; i < k; ++i)
    if (liste[size_t(i)] == actuelle) pos = i;
  // A held key moves several entries at once; the step is never less than one.
  const int pas = std::max<int>(1, Cpte_Repeat);
  // The double modulo wraps backward steps too: pos 0, SensTouche -1, step 1, k 15 gives 14, the
  // last entry (42).
  pos = ((pos + SensTouche * pas) % k + k) % k;
  Config.set_u8(at, uint8_t(liste[size_t(pos)]));
  SAUVE_CONFIG(at, 1);
  CALCUL_MATH_TOUT();
}

bool texte_math(const DescMenu* d, char* out, size_t n) {
  // False for any key that is not a channel key, so the caller keeps its own text.
  if (d->unused[0] != kIdVoieMath) return false;
  const int c = Config.u8(cfg::FonctionsMath.at(2 * size_t(d->unused[1])));
  // Codes 42 and above read LOG, inputs below 36 show their number and name, and 36..41 show the
  // name only.
  if (c >= 42)
    std::snprintf(out, n, "LOG");
  else if (c < 36)
    std::snprintf(out, n, "%d (%s)", c + 1, Mess_Voie(c).c_str());
  else
    std::snprintf(out, n, "%s", Mess_Voie(c).c_str());
  return true;
}

void retour() { T_GRAPHIQUE(); }

DescMenu Men_NbMesures{sauver_nombre, nullptr, 0, 6, {}, &M_NbMesures, &M_TabNbMesures, nullptr, &Help_Mesures};
std::array<DescMenu, kNbPairesMath> Men_VoieMath{};
std::array<DescMenu, kNbPairesMath> Men_GrandeurMath{};
const DescMenu Men_RetourMath{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
const tMess* const TitresMath[kNbPairesMath] = {&M_Mesure1, &M_Mesure2, &M_Mesure3, &M_Mesure4, &M_Mesure5};
}  // namespace

void T_MATH() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMMath;
  TypeIHM.store(kPageMath);
  Contexte_Touche = 2;
  // Values out of range would index past the lists.
  if (Config.u8(cfg::NbFonctionsMath) > kNbPairesMath) Config.set_u8(cfg::NbFonctionsMath, 0);
  // The count key edits the configuration byte in place, not a copy.
  Men_NbMesures.variable = &Config.raw[cfg::NbFonctionsMath];
  titre_ligne(0, &M_Mesures);
  place_item(0, 0, &Men_NbMesures);
  place_item(0, 9, &Men_RetourMath);
  for (int k = 0; k < kNbPairesMath; ++k) {
    const size_t mesure = cfg::FonctionsMath.at(2 * size_t(k) + 1);
    // A stored kind at or past kNbMesuresMath would index past M_TabMesureMath, so it falls back
    // to 0.
    if (Config.u8(mesure) >= kNbMesuresMath) Config.set_u8(mesure, 0);
    Men_VoieMath[size_t(k)] =
        DescMenu{h_voie_math, nullptr, 16, 0, {kIdVoieMath, uint8_t(k)}, &M_Voie, nullptr, nullptr, &Help_Mesures};
    Men_GrandeurMath[size_t(k)] = DescMenu{sauver_mesure,     &Config.raw[mesure], 0,       kNbMesuresMath, {},
                                           &M_GrandeurMath,   &M_TabMesureMath,    nullptr, &Help_Mesures};
    titre_ligne(1 + k, TitresMath[k]);
    place_item(1 + k, 0, &Men_VoieMath[size_t(k)]);
    place_item(1 + k, 1, &Men_GrandeurMath[size_t(k)]);
    place_item(1 + k, 9, &Men_RetourMath);
  }
  // One header line plus one line per pair.
  LigneMax = 1 + kNbPairesMath;
  TexteItemPage = texte_math;
  Fonc_Retour = retour;
  draw_page_background(POS_MESS(M_Mesures));
  AFF_MENU();
}
