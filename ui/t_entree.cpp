// The inputs page and the channel on/off page. Every change goes through
// the same setters as the remote channel commands (APPLIQUE_ENTREE,
// APPLIQUE_RANGE, the cfg:: fields written through with SAUVE_CONFIG), so
// the front panel and the remote language leave the same settings.
#include "ui/t_entree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/mescalib.h"
#include "config/modif_en.h"
#include "config/savconf.h"
#include "config/types.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/graphbas.h"
#include "display/t_sortie.h"
#include "display/textelcd.h"
#include "ui/afftxtc.h"
#include "ui/editeur.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {

// Item identities, kept in the descriptor's spare byte so that the page's
// text hook and shared handlers know which setting an item stands for.
enum Id : uint8_t {
  // Items built without an identity carry 0, and texte_item and texte_onoff then return false, so
  // the engine draws their text itself.
  kIdAucun = 0,
  kIdVoie,
  kIdSpan,
  kIdDecal,
  kIdPos,
  kIdResis,
  kIdFacteur,
  kIdCoefA,
  kIdCoefB,
  kIdCoefC,
  kIdCoefD,
  kIdSeuil1,
  kIdSeuil2,
  kIdNom,
  kIdUnite,
  // On/off page.
  kIdNbZones,
  kIdVoieZone,
  kIdZone,
  kIdNbLog,
  kIdSourceX,  // + function 0..5 in the second spare byte
  kIdSourceY,
  kIdOnOff,    // + channel in the second spare byte
};

// A null descriptor gives 0, so a handler reached with no item selected falls into its default
// case.
uint8_t id_of(const DescMenu* d) { return d ? d->unused[0] : 0; }
uint8_t arg_of(const DescMenu* d) { return d ? d->unused[1] : 0; }

uint8_t* octet_config(size_t offset) { return &Config.raw[offset]; }

// A selected line that is gone or a separator: the first real line instead.
void premiere_ligne(uint8_t* curseur) {
  // The selected line is kept while it is below LigneMax, has a title and is not a separator.
  // Otherwise the first such line is taken; if there is none, the record is left unchanged.
  const int l = curseur[0];
  if (l < LigneMax && pTabMesMenu[l] && pTabMesMenu[l] != &M_SeparCentre) return;
  for (int k = 0; k < LigneMax; ++k)
    if (pTabMesMenu[k] && pTabMesMenu[k] != &M_SeparCentre) {
      curseur[0] = uint8_t(k);
      return;
    }
}

int voie() { return Entree_Courante; }
bool est_entree(int c) { return c < kNbEntrees; }

// ---- Items built for the current channel -------------------------------

std::array<DescMenu, 120> items{};
size_t nb_items = 0;

const DescMenu* item(void (*h)(), void* var, uint8_t type, uint8_t param, const tMess* label, const tMess* aux,
                     uint8_t id = 0, uint8_t arg = 0, const tMess* help = nullptr) {
  if (nb_items >= items.size()) return nullptr;
  DescMenu& d = items[nb_items++];
  // The help defaults to the inputs help.
  d = DescMenu{h, var, type, param, {id, arg}, label, aux, nullptr, help ? help : &Help_Entrees};
  return &d;
}

// ---- Editing of numbers ----------------------------------------------------

double pas = 0;  // step of the value item being edited
const DescMenu* pas_item = nullptr;

double decade(double v) {
  // Returns the power of ten at or below |v|: 0.037 gives 0.01 and 250 gives 100. Zero, NaN and
  // infinities give 0.1.
  v = std::fabs(v);
  if (!(v > 0) || !std::isfinite(v)) return 0.1;
  return std::pow(10.0, std::floor(std::log10(v)));
}

double lire(uint8_t id, int c) {
  switch (id) {
    case kIdDecal: return cfg::DecalFloat.get(c);
    // The resistance is stored in hundredths of an ohm (1234 is 12.34 Ω). The gauge factor is
    // stored in thousandths around 2, so a stored 50 reads 2.05.
    case kIdResis: return cfg::ResisFilPT100.get(c) / 100.0;
    case kIdFacteur: return (cfg::FacteurJauge.get(c) + 2000) / 1000.0;
    case kIdCoefA: return cfg::CoefA.get(c);
    case kIdCoefB: return cfg::CoefB.get(c);
    case kIdCoefC: return cfg::CoefC.get(c);
    case kIdCoefD: return cfg::CoefD.get(c);
    // Each channel has two thresholds, stored at indexes 2c and 2c + 1.
    case kIdSeuil1: return cfg::SeuilVoie.get(2 * c);
    case kIdSeuil2: return cfg::SeuilVoie.get(2 * c + 1);
    default: return 0;
  }
}

double pas_defaut(uint8_t id, int c) {
  const double v = lire(id, c);
  switch (id) {
    case kIdResis: return 0.1;
    case kIdFacteur: return 0.01;
    case kIdDecal:
    case kIdSeuil1:
    case kIdSeuil2:
      // One tenth of a division of the channel's span when at zero.
      return v == 0 ? decade(cfg::CalibreFloat.get(c)) / 10 : decade(v) / 10;
    default: return v == 0 ? 0.1 : decade(v) / 10;
  }
}

void ecrire(uint8_t id, int c, double v) {
  switch (id) {
    case kIdDecal:
      // The offset goes through APPLIQUE_RANGE together with the current span and zero position,
      // the same path as the span and position keys.
      APPLIQUE_RANGE(c, cfg::CalibreFloat.get(c), float(v), cfg::PosZeroVoie.get(c));
      APPLIQUE_ENTREE(c);
      return;
    case kIdResis:
      // The resistance is held to 0..30.00 Ω. The factor is held to -200..200 thousandths, that is
      // 1.8 to 2.2; for example 2.35 gives 350 and is held at 200.
      cfg::ResisFilPT100.set(c, uint16_t(std::clamp(std::lround(v * 100.0), 0L, 3000L)));
      break;
    case kIdFacteur:
      cfg::FacteurJauge.set(c, int16_t(std::clamp(std::lround(v * 1000.0 - 2000.0), -200L, 200L)));
      break;
    case kIdCoefA: cfg::CoefA.set(c, COHER_FLOAT(float(v))); break;
    case kIdCoefB: cfg::CoefB.set(c, COHER_FLOAT(float(v))); break;
    case kIdCoefC: cfg::CoefC.set(c, COHER_FLOAT(float(v))); break;
    case kIdCoefD: cfg::CoefD.set(c, COHER_FLOAT(float(v))); break;
    // Thresholds are saved one by one and return before APPLIQUE_ENTREE; the other values fall
    // through to it after the switch.
    case kIdSeuil1:
    case kIdSeuil2: {
      const int k = 2 * c + (id == kIdSeuil2 ? 1 : 0);
      cfg::SeuilVoie.set(k, COHER_FLOAT(float(v)));
      cfg::SeuilVoie.save(k);
      return;
    }
    default: return;
  }
  APPLIQUE_ENTREE(c);
}

void texte_nombre(double v, char* out, size_t n) {
  std::snprintf(out, n, "%.6g", v);
}

// ---- Following changes made elsewhere (remote commands) --------------------

// The settings a page shows; the page is rebuilt when they change.
std::string signature_entree() {
  // The signature starts with the channel number and then copies the raw bytes, so changing
  // channel or any shown byte makes it differ. The fields only inputs have are left out for
  // function channels.
  const int c = voie();
  std::string sig(1, char(c));
  auto octets = [&](size_t off, size_t n) { for (size_t k = 0; k < n; ++k) sig.push_back(char(Config.u8(off + k))); };
  if (est_entree(c)) {
    for (size_t off : {cfg::TypeVoie.at(c), cfg::ModeVoie.at(c), cfg::ShuntVoie.at(c), cfg::TypePT100.at(c),
                       cfg::TypeThermo.at(c), cfg::SoudureThermo.at(c), cfg::UniteTemp.at(c), cfg::FiltreVoie.at(c),
                       cfg::FonctionVoie.at(c), cfg::AlimJauge.at(c), cfg::PontJauge.at(c)})
      octets(off, 1);
    octets(cfg::FacteurJauge.at(c), 2);
    octets(cfg::ResisFilPT100.at(c), 2);
  }
  octets(cfg::CalibreFloat.at(c), 4);
  octets(cfg::DecalFloat.at(c), 4);
  octets(cfg::PosZeroVoie.at(c), 1);
  for (size_t off : {cfg::CoefA.at(c), cfg::CoefB.at(c), cfg::CoefC.at(c), cfg::CoefD.at(c)}) octets(off, 4);
  octets(cfg::NomVoie.at(c), 26);
  octets(cfg::UniteVoie.at(c), 6);
  octets(cfg::ValidSeuil.at(2 * c), 2);
  octets(cfg::SeuilVoie.at(2 * c), 8);
  return sig;
}

// The screen set, the logic and function switches, the 127 zone bytes and the function sources are
// copied as they stand.
std::string signature_onoff() {
  std::string sig;
  auto octets = [&](size_t off, size_t n) { for (size_t k = 0; k < n; ++k) sig.push_back(char(Config.u8(off + k))); };
  octets(cfg::OnOffEcran.offset, 8);
  octets(cfg::ValidLogique.offset, 1);
  octets(cfg::NbVoiesLogiques.offset, 1);
  octets(cfg::ValidFonctions.offset, 1);
  octets(cfg::ZonesPapier.offset, 127);
  octets(cfg::FoncVoieX.offset, 18);
  return sig;
}

// Shared by both pages: each builder stores the signature of the page it has just built, and
// SUIVI_PAGES compares against it.
std::string signature_montree;

// ---- The inputs page -------------------------------------------------------

uint8_t CursIHMEntree[1 + kLignesMenu] = {};

void construire_entree();
void redessiner_entree();

void retour_graphique() { T_GRAPHIQUE(); }

// The channel of the page: existing inputs, then the function channels.
void h_voie() {
  // The keys run through the existing inputs (up to entree_maximum) and then through every
  // function channel, wrapping around. With 4 inputs the list holds 10 channels; from position 0
  // one step back gives ((0 - 1) % 10 + 10) % 10 = 9, the last function channel.
  const int n = entree_maximum();
  std::array<int, kNbVoies> liste{};
  int k = 0, pos = 0;
  for (int c = 0; c < n && c < kNbEntrees; ++c) liste[size_t(k++)] = c;
  for (int c = kNbEntrees; c < kNbVoies; ++c) liste[size_t(k++)] = c;
  for (int i = 0; i < k; ++i)
    if (liste[size_t(i)] == voie()) pos = i;
  // A held key (Cpte_Repeat) moves several channels at once.
  const int pas_voie = std::max<int>(1, Cpte_Repeat);
  pos = ((pos + SensTouche * pas_voie) % k + k) % k;
  Entree_Courante = uint8_t(liste[size_t(pos)]);
  construire_entree();
}

void h_reglage() {
  // The list items have already written their Config byte; the input is applied, and the page is
  // rebuilt because its items depend on the type, the mode and the function.
  APPLIQUE_ENTREE(voie());
  construire_entree();
}

// The type: a type the input's board cannot take is skipped in the
// direction of the change.
void h_type() {
  const int c = voie();
  if (!est_entree(c)) return;
  int voulu = cfg::TypeVoie.get(c);
  // COHER_ENTREE can replace a type the board cannot take, and the next type in the key's
  // direction is then tried. After 8 tries at most, whatever coherence kept stays.
  for (int essai = 0; essai < 8; ++essai) {
    cfg::TypeVoie.set(c, uint8_t(voulu));
    // Type 1 offers only two modes (see its item), so a higher mode is brought back to 1 before
    // the check.
    if (voulu == 1 && cfg::ModeVoie.get(c) > 1) cfg::ModeVoie.set(c, 1);
    COHER_ENTREE(uint8_t(c));
    if (cfg::TypeVoie.get(c) == voulu) break;
    voulu = ((voulu + SensTouche) % 8 + 8) % 8;
  }
  h_reglage();
}

// A user function ends the derivative and integral modes, as the remote
// FUNCMATH does.
void h_fonction() {
  const int c = voie();
  // This applies only to type 0, in mode 2 or above, with a function chosen.
  if (cfg::TypeVoie.get(c) == 0 && cfg::ModeVoie.get(c) >= 2 && cfg::FonctionVoie.get(c) != 0) cfg::ModeVoie.set(c, 0);
  h_reglage();
}

void h_seuil() {
  const int c = voie();
  // The list item has already written the byte it shows; both bytes of the channel are saved,
  // since the handler does not know which of them changed.
  cfg::ValidSeuil.save(2 * c);
  cfg::ValidSeuil.save(2 * c + 1);
}

// The span steps along the 1-2-5 ladder.
void h_span() {
  const int c = voie();
  const float s = cfg::CalibreFloat.get(c);
  int k = 1;
  while (k < 46 && TabCalNorm[k] < s * 0.9999f) ++k;
  if (SensTouche < 0 && TabCalNorm[k] > s * 1.0001f) ++k;  // between two steps: the lower one first
  k += SensTouche * std::max<int>(1, Cpte_Repeat);
  // The result stays within steps 1..46, so repeated presses stop at either end.
  k = std::clamp(k, 1, 46);
  APPLIQUE_RANGE(c, TabCalNorm[k], cfg::DecalFloat.get(c), cfg::PosZeroVoie.get(c));
  APPLIQUE_ENTREE(c);
}

void h_pos() {
  const int c = voie();
  int p = cfg::PosZeroVoie.get(c) + SensTouche * std::max<int>(1, Cpte_Repeat);
  // The zero position is a percentage held to -100..100.
  p = std::clamp(p, -100, 100);
  APPLIQUE_RANGE(c, cfg::CalibreFloat.get(c), cfg::DecalFloat.get(c), int8_t(p));
  APPLIQUE_ENTREE(c);
}

void h_valeur() {
  const DescMenu* d = item_selectionne();
  const uint8_t id = id_of(d);
  const int c = voie();
  if (d != pas_item) {
    pas_item = d;
    pas = pas_defaut(id, c);
  }
  // New value = stored value + direction × repeat × step. It is then rounded to a thousandth of
  // the step: with a step of 0.1, 1.2300000004 gives round(12300.000004) / 1000 × 0.1 = 1.23.
  double v = lire(id, c) + SensTouche * std::max<int>(1, Cpte_Repeat) * pas;
  // Rounding noise away, the digits below the step kept.
  v = std::round(v / pas * 1000.0) / 1000.0 * pas;
  // Values within a thousandth of a step of zero are set to exactly 0.
  if (std::fabs(v) < pas / 1000.0) v = 0;
  ecrire(id, c, v);
}

void accepte_nom(const std::string& t) {
  const int c = voie();
  // The name is cut to 26 characters and padded with spaces to 27 bytes, all of which are written:
  // "Tank" is written as "Tank" plus 23 spaces. The coherence check covers the first 26.
  std::string s = t.substr(0, 26);
  s.resize(27, ' ');
  for (size_t k = 0; k < 27; ++k) Config.set_u8(cfg::NomVoie.at(c) + k, uint8_t(s[k]));
  COHER_STRING(Block::config, cfg::NomVoie.at(c), 26);
  cfg::NomVoie.save(c);
}

void accepte_unite(const std::string& t) {
  const int c = voie();
  std::string s = t.substr(0, 6);
  s.resize(6, ' ');
  for (size_t k = 0; k < 6; ++k) Config.set_u8(cfg::UniteVoie.at(c) + k, uint8_t(s[k]));
  COHER_STRING(Block::config, cfg::UniteVoie.at(c), 6);
  cfg::UniteVoie.save(c);
  // The unit changes how the channel's values are shown, so the whole input is refreshed.
  MOD_TOTAL_ENTREE(c);
}

std::string sans_blancs_fin(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The editor gets the trimmed name and a 26-character limit; on acceptance accepte_nom stores it,
// and redessiner_entree then redraws the page.
void h_nom() { OUVRIR_EDITEUR(&M_Nom, sans_blancs_fin(cfg::NomVoie.text(voie(), true).substr(0, 26)), 26, accepte_nom, redessiner_entree); }
void h_unite() {
  OUVRIR_EDITEUR(&M_UniteVoie, sans_blancs_fin(cfg::UniteVoie.text(voie(), true).substr(0, 6)), 6, accepte_unite,
                 redessiner_entree);
}

bool texte_item(const DescMenu* d, char* out, size_t n) {
  const uint8_t id = id_of(d);
  const int c = voie();
  switch (id) {
    case kIdVoie:
      // An input shows its one-based number with its label; a function channel shows its label
      // only.
      if (est_entree(c))
        std::snprintf(out, n, "%d (%s)", c + 1, Mess_Voie(c).c_str());
      else
        std::snprintf(out, n, "%s", Mess_Voie(c).c_str());
      return true;
    // The span, position, channel, name and unit return early, so only the value items can get the
    // step suffix below.
    case kIdSpan: CALCUL_MESSAGE(out, n, cfg::CalibreFloat.get(c), c, 1); return true;
    case kIdDecal: CALCUL_MESSAGE(out, n, cfg::DecalFloat.get(c), c, 1); break;
    case kIdSeuil1:
    case kIdSeuil2: CALCUL_MESSAGE(out, n, lire(id, c), c, 1); break;
    case kIdPos: std::snprintf(out, n, "%d %%", int(cfg::PosZeroVoie.get(c))); return true;
    case kIdResis: std::snprintf(out, n, "%.2f Ohm", lire(id, c)); break;
    case kIdFacteur: std::snprintf(out, n, "%.3f", lire(id, c)); break;
    case kIdCoefA: case kIdCoefB: case kIdCoefC: case kIdCoefD: texte_nombre(lire(id, c), out, n); break;
    case kIdNom: std::snprintf(out, n, "%s", sans_blancs_fin(cfg::NomVoie.text(c, true).substr(0, 26)).c_str()); return true;
    case kIdUnite: std::snprintf(out, n, "%s", sans_blancs_fin(cfg::UniteVoie.text(c, true).substr(0, 6)).c_str()); return true;
    default: return false;
  }
  // The value being edited shows its step.
  if (d == item_selectionne() && d == pas_item && pas > 0) {
    const size_t l = std::strlen(out);
    std::snprintf(out + l, n - l, " (+-%g)", pas);
  }
  return true;
}

// The header: page title, then the channel's label and live value.
void entete_entree() {
  // The header is not drawn while the editor is open.
  if (editeur_ouvert()) return;
  AFF_NOM_VOIE();
  AFF_VALEUR_VOIE();
}

void construire_entree() {
  const int c = voie();
  // The cursor record, the hooks and the spare items survive the rebuild.
  RESET_MENU_TOTAL();
  nb_items = 0;
  PtrLigneIHM = CursIHMEntree;
  TypeIHM.store(kPageEntree);
  Contexte_Touche = 2;
  Fonc_Retour = retour_graphique;
  AffSupMenu = entete_entree;
  TexteItemPage = texte_item;
  static const DescMenu retour{retour_graphique, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
  int l = 0;
  // This lambda puts the title and the return key on line l but does not move to the next line;
  // the caller advances l after placing its items. sep titles a separator line and advances.
  auto ligne = [&](const tMess* titre) {
    titre_ligne(l, titre);
    place_item(l, 9, &retour);
    return l;
  };
  auto sep = [&] { titre_ligne(l++, &M_SeparCentre); };

  sep();  // under the header's channel label and value
  ligne(&M_Voie);
  place_item(l, 0, item(h_voie, nullptr, 16, 0, &M_Voie, nullptr, kIdVoie));
  place_item(l, 1, item(h_nom, nullptr, 14, 16, &M_Nom, nullptr, kIdNom));
  static const DescMenu onoff{T_ONOFF, nullptr, 11, 1, {}, &M_PageOnOff, nullptr, nullptr, &Help_Entrees};
  place_item(l, 2, &onoff);
  ++l;
  sep();
  if (est_entree(c)) {
    const uint8_t t = cfg::TypeVoie.get(c);
    ligne(&M_TypeEntree);
    int s = 0;
    // The type comes first on its line; the keys after it depend on the type read above.
    place_item(l, s++, item(h_type, octet_config(cfg::TypeVoie.at(c)), 0, 8, &M_TypeEntree, &M_TabTypeVoie));
    switch (t) {
      case 0:
        place_item(l, s++, item(h_reglage, octet_config(cfg::ModeVoie.at(c)), 0, 4, &M_Mesure, &M_TabModeVoie));
        break;
      case 1:
        place_item(l, s++, item(h_reglage, octet_config(cfg::ModeVoie.at(c)), 0, 2, &M_Mesure, &M_TabModeVoie));
        place_item(l, s++, item(h_reglage, octet_config(cfg::ShuntVoie.at(c)), 0, 6, &M_Shunt, &M_TabShunt));
        break;
      case 2:
      case 7:
        place_item(l, s++, item(h_reglage, octet_config(cfg::TypePT100.at(c)), 0, 3, &M_Fils, &M_TabFils));
        place_item(l, s++, item(h_valeur, nullptr, 17, 0, &M_ResisLigne, nullptr, kIdResis));
        place_item(l, s++, item(h_reglage, octet_config(cfg::UniteTemp.at(c)), 0, 3, &M_UniteTemp, &M_TabUniteTemp));
        break;
      case 3:
        place_item(l, s++, item(h_reglage, octet_config(cfg::TypeThermo.at(c)), 0, 9, &M_Thermo, &M_TabThermo));
        place_item(l, s++, item(h_reglage, octet_config(cfg::SoudureThermo.at(c)), 0, 2, &M_Soudure, &M_TabSoudure));
        place_item(l, s++, item(h_reglage, octet_config(cfg::UniteTemp.at(c)), 0, 3, &M_UniteTemp, &M_TabUniteTemp));
        break;
      case 5:
        place_item(l, s++, item(h_reglage, octet_config(cfg::PontJauge.at(c)), 0, 2, &M_Pont, &M_TabPont));
        place_item(l, s++, item(h_reglage, octet_config(cfg::AlimJauge.at(c)), 0, 2, &M_Alim, &M_TabAlim));
        place_item(l, s++, item(h_valeur, nullptr, 17, 0, &M_Facteur, nullptr, kIdFacteur));
        break;
      default:
        break;
    }
    ++l;
  }
  ligne(&M_Echelle);
  place_item(l, 0, item(h_span, nullptr, 15, 0, &M_Etendue, nullptr, kIdSpan));
  place_item(l, 1, item(h_valeur, nullptr, 17, 0, &M_Decalage, nullptr, kIdDecal));
  place_item(l, 2, item(h_pos, nullptr, 16, 0, &M_PosZero, nullptr, kIdPos));
  ++l;
  if (est_entree(c)) {
    ligne(&M_Filtre);
    place_item(l, 0, item(h_reglage, octet_config(cfg::FiltreVoie.at(c)), 0, 8, &M_Filtre, &M_TabFiltre));
    ++l;
    ligne(&M_Fonction);
    const uint8_t f = cfg::FonctionVoie.get(c);
    int s = 0;
    place_item(l, s++, item(h_fonction, octet_config(cfg::FonctionVoie.at(c)), 0, 9, &M_Fonction, &M_TabFonctionMath));
    // The coefficients the function uses, with the names of the remote COEFf.
    struct Coef {
      uint8_t id;
      const tMess* nom;
    };
    // For function 1 the coefficients are shown as two points: X1 is CoefB, Y1 CoefC, X2 CoefA and
    // Y2 CoefD.
    static const Coef points[] = {{kIdCoefB, &M_CoefX1}, {kIdCoefC, &M_CoefY1}, {kIdCoefA, &M_CoefX2}, {kIdCoefD, &M_CoefY2}};
    static const Coef abcd[] = {{kIdCoefA, &M_CoefA}, {kIdCoefB, &M_CoefB}, {kIdCoefC, &M_CoefC}, {kIdCoefD, &M_CoefD}};
    const Coef* liste = f == 1 ? points : abcd;
    // Function 0 shows no coefficient, functions 1 and 6 show four, functions 4 and 7 three, and
    // any other function two (A and B); for example function 3 shows CoefA and CoefB.
    const int n = f == 0 ? 0 : f == 1 ? 4 : f == 4 || f == 7 ? 3 : f == 6 ? 4 : 2;
    for (int k = 0; k < n; ++k) place_item(l, s++, item(h_valeur, nullptr, 17, 0, liste[k].nom, nullptr, liste[k].id));
    // The unit key is shown only when a function is chosen.
    if (f != 0) place_item(l, s++, item(h_unite, nullptr, 14, 6, &M_UniteVoie, nullptr, kIdUnite));
    ++l;
  }
  ligne(&M_Seuils);
  place_item(l, 0, item(h_seuil, octet_config(cfg::ValidSeuil.at(2 * c)), 0, 2, &M_Seuil1, &M_Sans));
  place_item(l, 1, item(h_valeur, nullptr, 17, 0, &M_Niveau, nullptr, kIdSeuil1));
  place_item(l, 2, item(h_seuil, octet_config(cfg::ValidSeuil.at(2 * c + 1)), 0, 2, &M_Seuil2, &M_Sans));
  place_item(l, 3, item(h_valeur, nullptr, 17, 0, &M_Niveau, nullptr, kIdSeuil2));
  ++l;
  LigneMax = uint8_t(l);
  // The signature is taken after the build, so SUIVI_PAGES sees only changes made afterwards.
  signature_montree = signature_entree();
  // A line whose selected slot no longer holds an item selects nothing.
  for (int k = 0; k < l; ++k) {
    uint8_t& s = CursIHMEntree[1 + k];
    if (s != kAucun && (s >= kSlotsLigne || !Tab_Menu_Fi[k * kSlotsLigne + s])) s = kAucun;
  }
  premiere_ligne(CursIHMEntree);
}

// The page's background: everything left of the soft keys, and the title.
void fond_page(const tMess& titre) {
  draw_page_background(POS_MESS(titre));
  CoulCar = cCoulFondCentre;
  // The area between the quarter-width column and the soft keys, below the title band, is filled
  // with the centre colour.
  bar(MaxEcranX / 4, 2 * MaxEcranY / 15 + 2, cDebToucheMenu - 2, MaxEcranY - 1);
}

void redessiner_entree() {
  // The order matters: the items are built first, then the background is drawn, then the menu on
  // top of it.
  construire_entree();
  fond_page(M_Entrees);
  AFF_MENU();
}

// ---- The on/off page -------------------------------------------------------

uint8_t CursIHMOnOff[1 + kLignesMenu] = {};
// These are the bytes the on/off keys show, rebuilt from OnOffEcran at each page build. The
// toggles read the configuration, not these bytes.
uint8_t etat_voie[kNbVoies] = {};  // mirrors of the channel set for the keys
// This is not a setting: it chooses which byte of the zone table (at ZonesPapier + 85) the zone
// key edits, and it is not saved.
uint8_t voie_zone = 0;             // the channel whose zone the page sets

void construire_onoff();

void apres_onoff(tOnOff s) {
  // The set passes the coherence check, is copied to both the screen set and the paper set and
  // saved, and the page is then rebuilt to show it.
  COHER_ONOFF(s);
  cfg::OnOffEcran.set(s);
  cfg::OnOffEcran.save_all();
  cfg::OnOffPapierConf.set(s);
  cfg::OnOffPapierConf.save_all();
  construire_onoff();
}

// Handlers take no argument, so each channel gets its own instance. kBascules holds one per
// channel (0 to kNbVoies - 1), built at compile time and indexed by channel.
template <int C>
void bascule() {
  tOnOff s = cfg::OnOffEcran.get();
  if (TST_B_ONOFF(s, C))
    ENLEVE_ONOFF(s, C);
  else
    AJOUT_ONOFF(s, C);
  apres_onoff(s);
}

template <size_t... I>
constexpr std::array<void (*)(), sizeof...(I)> table_bascules(std::index_sequence<I...>) {
  return {bascule<int(I)>...};
}
constexpr auto kBascules = table_bascules(std::make_index_sequence<kNbVoies>{});

void toutes_on() {
  tOnOff s{};
  PLEIN_ONOFF(s);
  // The function channels 36 to 41 are added only while the functions are enabled.
  if (cfg::ValidFonctions.get())
    for (unsigned f = 36; f < 42; ++f) AJOUT_ONOFF(s, f);
  apres_onoff(s);
}
void toutes_off() { apres_onoff(tOnOff{}); }

void h_logique() {
  cfg::ValidLogique.save_all();
  construire_onoff();
}

// The function channels leave the set when they are switched off.
void h_fonctions() {
  cfg::ValidFonctions.save_all();
  tOnOff s = cfg::OnOffEcran.get();
  if (!cfg::ValidFonctions.get()) ENLEVE_FONC_ONOFF(s);
  apres_onoff(s);
}

void zones_appliquer() {
  // COHERENCE runs before the zone table and the logic count are saved, so that what is stored has
  // been checked.
  COHERENCE();
  cfg::ZonesPapier.save_all();
  cfg::NbVoiesLogiques.save_all();
  construire_onoff();
}

// A zone count stored as 0 reads as 1.
int nb_zones() { return std::max<int>(Config.u8(cfg::ZonesPapier.offset), 1); }

// Numbers of the on/off page.
void h_nombre() {
  const DescMenu* d = item_selectionne();
  const int pas_n = SensTouche * std::max<int>(1, Cpte_Repeat);
  switch (id_of(d)) {
    case kIdNbZones: {
      // The limit is the number of inputs, plus 6 while the functions are enabled. The count stays
      // between 1 and limit - 1; with 8 inputs and functions on, that is up to 13.
      const int limite = entree_maximum() + 6 * (cfg::ValidFonctions.get() ? 1 : 0);
      const int n = std::clamp(nb_zones() + pas_n, 1, std::max(1, limite - 1));
      Config.set_u8(cfg::ZonesPapier.offset, uint8_t(n));
      zones_appliquer();
      break;
    }
    case kIdVoieZone: {
      int c = voie_zone;
      // The channel steps one at a time around every channel, skipping inputs that do not exist;
      // function channels are always accepted.
      do {
        c = ((c + SensTouche) % kNbVoies + kNbVoies) % kNbVoies;
      } while (c < kNbEntrees && !input_exists(c));
      voie_zone = uint8_t(c);
      break;
    }
    case kIdZone: {
      // A channel's zone stays between 1 and the number of zones.
      const int z = std::clamp(int(Config.u8(cfg::ZonesPapier.offset + 85 + voie_zone)) + pas_n, 1, nb_zones());
      Config.set_u8(cfg::ZonesPapier.offset + 85 + voie_zone, uint8_t(z));
      zones_appliquer();
      break;
    }
    case kIdNbLog:
      // The logic channel count stays between 1 and 16.
      cfg::NbVoiesLogiques.set(uint8_t(std::clamp(int(cfg::NbVoiesLogiques.get()) + pas_n, 1, 16)));
      zones_appliquer();
      break;
    case kIdSourceX:
    case kIdSourceY: {
      const int f = arg_of(d);
      const bool x = id_of(d) == kIdSourceX;
      int c = x ? cfg::FoncVoieX.get(f) : cfg::FoncVoieY.get(f);
      do {
        c = ((c + SensTouche) % kNbVoies + kNbVoies) % kNbVoies;
      } while (c < kNbEntrees && !input_exists(c));
      // The new source goes through VALID_VOIE_FXY before it is stored and saved, and the function
      // channel 36 + f is then refreshed.
      const uint8_t v = VALID_VOIE_FXY(uint8_t(f), uint8_t(c));
      if (x) {
        cfg::FoncVoieX.set(f, v);
        cfg::FoncVoieX.save(f);
      } else {
        cfg::FoncVoieY.set(f, v);
        cfg::FoncVoieY.save(f);
      }
      MOD_TOTAL_ENTREE(36 + f);
      break;
    }
    default: break;
  }
}

void h_oper() {
  // The operation items do not say which function they edit, so all six are saved and refreshed.
  for (int f = 0; f < 6; ++f) cfg::FoncOper.save(f);
  for (int f = 0; f < 6; ++f) MOD_TOTAL_ENTREE(36 + f);
}

bool texte_onoff(const DescMenu* d, char* out, size_t n) {
  switch (id_of(d)) {
    case kIdOnOff: {
      const int c = arg_of(d);
      // A trailing "*" marks a channel that is in the screen set.
      std::snprintf(out, n, "%s%s", Mess_Voie(c).c_str(), etat_voie[c] ? "*" : "");
      return true;
    }
    case kIdNbZones: std::snprintf(out, n, "%d", nb_zones()); return true;
    case kIdVoieZone: std::snprintf(out, n, "%s", Mess_Voie(voie_zone).c_str()); return true;
    case kIdZone: std::snprintf(out, n, "%d", int(Config.u8(cfg::ZonesPapier.offset + 85 + voie_zone))); return true;
    case kIdNbLog: std::snprintf(out, n, "%d", int(cfg::NbVoiesLogiques.get())); return true;
    case kIdSourceX:
    case kIdSourceY: {
      const int f = arg_of(d);
      const int c = id_of(d) == kIdSourceX ? cfg::FoncVoieX.get(f) : cfg::FoncVoieY.get(f);
      // The X source names its function channel first ("F = X"); the Y source shows its channel
      // only.
      if (id_of(d) == kIdSourceX)
        std::snprintf(out, n, "%s = %s", Mess_Voie(36 + f).c_str(), Mess_Voie(c).c_str());
      else
        std::snprintf(out, n, "%s", Mess_Voie(c).c_str());
      return true;
    }
    default: return false;
  }
}

void construire_onoff() {
  RESET_MENU_TOTAL();
  nb_items = 0;
  PtrLigneIHM = CursIHMOnOff;
  TypeIHM.store(kPageOnOff);
  Contexte_Touche = 2;
  Fonc_Retour = retour_graphique;
  TexteItemPage = texte_onoff;
  static const DescMenu retour{retour_graphique, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
  const tOnOff s = cfg::OnOffEcran.get();
  for (int c = 0; c < kNbVoies; ++c) etat_voie[c] = TST_B_ONOFF(s, unsigned(c)) ? 1 : 0;
  int l = 0;
  auto ligne = [&](const tMess* titre) {
    titre_ligne(l, titre);
    place_item(l, 9, &retour);
  };
  // The inputs, nine to a line (the tenth key is the way back).
  const int n = entree_maximum();
  // The inputs are laid out nine to a line: 20 inputs fill lines of 9, 9 and 2.
  for (int c0 = 0; c0 < n; c0 += 9) {
    ligne(&M_Entrees);
    for (int c = c0; c < std::min(n, c0 + 9); ++c)
      place_item(l, c - c0, item(kBascules[size_t(c)], &etat_voie[c], 21, 1, nullptr, nullptr, kIdOnOff, uint8_t(c),
                                 &Help_Entrees));
    ++l;
  }
  ligne(&M_PageOnOff);
  static const DescMenu on{toutes_on, nullptr, 11, 1, {}, &M_ToutesOn, nullptr, nullptr, &Help_Entrees};
  static const DescMenu off{toutes_off, nullptr, 11, 1, {}, &M_ToutesOff, nullptr, nullptr, &Help_Entrees};
  place_item(l, 0, &on);
  place_item(l, 1, &off);
  ++l;
  titre_ligne(l++, &M_SeparCentre);
  ligne(&M_Logique);
  place_item(l, 0, item(h_logique, octet_config(cfg::ValidLogique.offset), 0, 2, &M_Logique, &M_Sans));
  place_item(l, 1, item(h_nombre, nullptr, 16, 0, &M_Nombre, nullptr, kIdNbLog));
  ++l;
  ligne(&M_Zones);
  place_item(l, 0, item(h_nombre, nullptr, 16, 0, &M_Zones, nullptr, kIdNbZones));
  place_item(l, 1, item(h_nombre, nullptr, 16, 0, &M_Voie, nullptr, kIdVoieZone));
  place_item(l, 2, item(h_nombre, nullptr, 16, 0, &M_ZoneVoie, nullptr, kIdZone));
  ++l;
  titre_ligne(l++, &M_SeparCentre);
  ligne(&M_VoiesFonction);
  place_item(l, 0, item(h_fonctions, octet_config(cfg::ValidFonctions.offset), 0, 2, &M_VoiesFonction, &M_Sans));
  // The six function-channel toggles, at slots 1 to 6, appear only while the functions are
  // enabled; the six definition lines below are always built.
  if (cfg::ValidFonctions.get())
    for (int f = 0; f < 6; ++f)
      place_item(l, 1 + f, item(kBascules[size_t(36 + f)], &etat_voie[36 + f], 21, 1, nullptr, nullptr, kIdOnOff,
                                uint8_t(36 + f), &Help_Entrees));
  ++l;
  // The definition of each function channel: X, operation, Y.
  for (int f = 0; f < 6; ++f) {
    ligne(&M_Fonction);
    place_item(l, 0, item(h_nombre, nullptr, 16, 0, &M_SourceX, nullptr, kIdSourceX, uint8_t(f)));
    place_item(l, 1, item(h_oper, octet_config(cfg::FoncOper.at(f)), 0, 4, &M_Operation, &M_TabOper));
    place_item(l, 2, item(h_nombre, nullptr, 16, 0, &M_SourceY, nullptr, kIdSourceY, uint8_t(f)));
    ++l;
  }
  LigneMax = uint8_t(l);
  signature_montree = signature_onoff();
  for (int k = 0; k < l; ++k) {
    uint8_t& sl = CursIHMOnOff[1 + k];
    if (sl != kAucun && (sl >= kSlotsLigne || !Tab_Menu_Fi[k * kSlotsLigne + sl])) sl = kAucun;
  }
  premiere_ligne(CursIHMOnOff);
}

}  // namespace

// Gives other modules the step of the value being edited.
double pas_edition() { return pas; }

void T_ENTREE() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  // A channel out of range, or an input that does not exist, falls back to channel 0. pas_item is
  // cleared so the first value selected gets a fresh step.
  if (Entree_Courante >= kNbVoies || (Entree_Courante < kNbEntrees && !input_exists(Entree_Courante)))
    Entree_Courante = 0;
  pas_item = nullptr;
  redessiner_entree();
}

void AFF_PAGE_ENTREE() {
  if (TypeIHM.load() == kPageEntree) redessiner_entree();
}

void SUIVI_PAGES() {
  const uint8_t page = TypeIHM.load();
  if (page != kPageEntree && page != kPageOnOff) return;
  // Not over a help box, a message or the editor.
  if (ModeAide != 0 || TabMessage || editeur_ouvert() || MenuValidOn) return;
  if (page == kPageEntree) {
    if (signature_entree() != signature_montree) {
      // DelaiAffMenuMs is set to 0 for this redraw and restored afterwards. With no change, only
      // the live value of the header is refreshed.
      const int keep = DelaiAffMenuMs;
      DelaiAffMenuMs = 0;
      redessiner_entree();
      DelaiAffMenuMs = keep;
    } else {
      AFF_VALEUR_VOIE();
    }
  } else if (signature_onoff() != signature_montree) {
    const int keep = DelaiAffMenuMs;
    DelaiAffMenuMs = 0;
    T_ONOFF();
    DelaiAffMenuMs = keep;
  }
}

void T_ONOFF() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  construire_onoff();
  fond_page(M_PageOnOff);
  AFF_MENU();
}

// Left and right arrows on a number being edited: a ten times larger or
// smaller step.
namespace {
bool pas_du_selectionne() {
  const DescMenu* d = item_selectionne();
  // Only value items (type 17 in the low six bits) have a step; other items leave the arrows
  // without effect.
  if (!d || (d->type & 0x3F) != 17) return false;
  if (d != pas_item) {
    pas_item = d;
    pas = pas_defaut(id_of(d), voie());
  }
  return true;
}
}  // namespace

void MOD_COEFF_GAUCHE() {
  if (!pas_du_selectionne()) return;
  // The step is multiplied by ten only while it is below 1e11, and divided by ten only while it is
  // above 1e-8.
  if (pas < 1e11) pas *= 10;
  AFF_MENU();
}

void MOD_COEFF_DROITE() {
  if (!pas_du_selectionne()) return;
  if (pas > 1e-8) pas /= 10;
  AFF_MENU();
}
