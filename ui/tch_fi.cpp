/*
 * Runs the soft-key menus. Pages fill Tab_Menu_Fi, a grid of item descriptors by line and slot,
 * and give lines their titles. This code lists every titled line with its values in the centre
 * area and shows the current line's items in the key column on the right. CursIHMGraphique holds
 * the current line in its first byte and each line's selected slot after it. Key presses and the
 * key redraw map key rows to slots through CALCUL_TOUCHE_MENU. A press selects an item, steps its
 * value on a second press, or calls its handler, and AFF_MENU then redraws and flushes.
 * AFFICH_VALID swaps the current line's first ten slots for validation keys, and REVENIR_VALID
 * puts them back.
 */
#include "ui/tch_fi.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/varconf.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "display/screen_audit.h"
#include "platform/clock.h"
#include "ui/afftxtc.h"
#include "platform/relaxed.h"

// Line l, slot s is entry l*kSlotsLigne+s; a null entry is an empty slot.
const DescMenu* Tab_Menu_Fi[kLignesMenu * kSlotsLigne] = {};
const tMess* pTabMesMenu[31] = {};
// Byte 0 is the current line, and byte 1+l is the selected slot of line l (kAucun when none).
uint8_t CursIHMGraphique[1 + kLignesMenu] = {};
// Every read or write of the current line and its selected slot goes through this pointer;
// RESET_MENU_TOTAL points it back at CursIHMGraphique.
uint8_t* PtrLigneIHM = CursIHMGraphique;
// Number of lines in use; 0 means only the grid's own size limits ligne_courante and AFF_MENU_TOT.
uint8_t LigneMax = 0;
// Slot shown on each key row, rebuilt by CALCUL_TOUCHE_MENU; only the first kRangeesTouches
// entries are filled.
uint8_t Tab_Touche_Men[kSlotsLigne] = {};
// 1 while validation keys replace the current line; REVENIR_VALID restores the saved slots only
// then.
uint8_t MenuValidOn = 0;
const DescMenu* SavTabMen1[10] = {};
void (*Fonc_Valid)() = nullptr;
void (*Fonc_Abort)() = nullptr;
void (*Fonc_Retour)() = nullptr;
// Extra drawing that AFF_TOUCHE_MENU runs after each key redraw, in the page part of the screen.
void (*AffSupMenu)() = nullptr;
uint8_t MarqueLigneCentre[20] = {};
int DelaiAffMenuMs = 50;
int8_t SensTouche = 1;
bool (*TexteItemPage)(const DescMenu* d, char* out, size_t size) = nullptr;

namespace {
void retour_page() {
  REVENIR_VALID();
  if (Fonc_Retour) Fonc_Retour();
}
void retour_remote() { RECEP_LOC(); }
int ligne_centre = 0;  // LIGNE_MENU_SUIV's text row

// Variables are settings bytes read by other threads: every write is a
// relaxed atomic one.
uint8_t lire8(void* p) { return load_relaxed(*static_cast<uint8_t*>(p)); }
void ecrire8(void* p, uint8_t v) { store_relaxed(*static_cast<uint8_t*>(p), v); }
// Little-endian: low byte at p, high byte at p+1, each read on its own.
uint16_t lire16(void* p) {
  auto* b = static_cast<uint8_t*>(p);
  return uint16_t(lire8(b) | lire8(b + 1) << 8);
}
void ecrire16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  ecrire8(b, uint8_t(v));
  ecrire8(b + 1, uint8_t(v >> 8));
}

// Type code without the hidden and key-only bits; -1 for a null item, which matches no case.
int type_of(const DescMenu* d) { return d ? d->type & 0x3F : -1; }
// Choice types: their variable byte is an index into the aux list.
bool is_enum(int t) { return (t >= 0 && t <= 5) || t == 23; }

// A reference into CursIHMGraphique, so callers can assign the selection through it.
uint8_t& slot_selectionne() { return PtrLigneIHM[1 + ligne_courante()]; }

// The change of an item's value by one increment (+1) or decrement (-1).
// Returns true when the handler may run.
bool appliquer_pas(const DescMenu* d, int sens) {
  const int t = type_of(d);
  // A held key repeats with a larger step: Cpte_Repeat when positive, else 1.
  const int step = Cpte_Repeat > 0 ? Cpte_Repeat : 1;
  void* v = d->variable;
  SensTouche = int8_t(sens > 0 ? 1 : -1);
  if (is_enum(t)) {
    const int n = d->param;
    // Two-valued choices are toggled only by INC_ENUM2, and a choice without a variable has
    // nothing to change.
    if (n == 2 || !v) return false;
    // Type 23 only steps downwards.
    if (t == 23 && sens > 0) return false;
    int cur = lire8(v);
    int next;
    if (sens > 0) {
      // Upwards, the last index wraps to 0 and the others move by step without passing n-1. With
      // n=5, cur=3 and step 4 the result is 7, kept at 4; cur=4 gives 0.
      next = cur >= n - 1 ? 0 : cur + step;
      if (next > n - 1) next = n - 1;
    } else {
      // Downwards, 0 wraps to n-1. Otherwise a step past 0 wraps the byte, and any result of 101
      // or more becomes 0. With cur=2 and step 5 the byte is 253, then 0.
      next = cur == 0 ? n - 1 : uint8_t(cur - step);
      if (next >= 101) next = 0;
    }
    ecrire8(v, uint8_t(next));
    return true;
  }
  switch (t) {
    case 7:
    case 18:
    case 19:
      // 16-bit values change by sens×step modulo 65536, with no bound.
      if (v) ecrire16(v, uint16_t(lire16(v) + sens * step));
      return true;
    case 9:
    case 10:
      // 8-bit values change modulo 256.
      if (v) ecrire8(v, uint8_t(lire8(v) + sens * step));
      return true;
    case 6:
    case 11:
    case 15:
    case 16:
    case 17:
      return true;  // the handler does the work
    // Any other type is not stepped and its handler is not called.
    default:
      return false;
  }
}

void appeler(const DescMenu* d) {
  if (d && d->handler) d->handler();
}

void pas_touche(int sens) {
  const DescMenu* d = item_selectionne();
  if (!d) return;
  if (appliquer_pas(d, sens)) appeler(d);
  // After an increment of a type-11 item the screen its handler left stays as is; every other case
  // redraws through AFF_MENU.
  if (sens > 0 && type_of(d) == 11) return;
  AFF_MENU();
}

// Line `line` of the item's label text, or "" when the item has no label.
const char* label_of(const DescMenu* d, int line = 0) { return d && d->label ? POS_MESS_C(*d->label, line) : ""; }
}  // namespace

// Validation keys placed by AFFICH_VALID: type 11 with param 1 and no variable, so a press just
// calls the handler.
const DescMenu Men_Valid{APPEL_VALID, nullptr, 11, 1, {}, &M_Valid, nullptr, nullptr, &Help_Valid};
const DescMenu Men_Abort{APPEL_ABORT, nullptr, 11, 1, {}, &M_Abort, nullptr, nullptr, &Help_Abort};
const DescMenu Men_Retour{retour_page, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
const DescMenu Men_RetourRemote{retour_remote, nullptr, 11, 1, {}, &M_RetourRemote, nullptr, nullptr, &Help_Local};
const DescMenu Men_Valid_Sauve{APPEL_VALID, nullptr, 11, 1, {}, &M_Valid_Sauve, nullptr, nullptr, &Help_Valid};

// Clamps byte 0 to LigneMax-1 when LigneMax is set, then to the grid: a stored 40 with LigneMax 0
// gives 31.
int ligne_courante() {
  int l = PtrLigneIHM[0];
  if (LigneMax > 0 && l >= LigneMax) l = LigneMax - 1;
  if (l >= kLignesMenu) l = kLignesMenu - 1;
  return l;
}

const DescMenu* item_ligne(int slot) {
  if (slot < 0 || slot >= kSlotsLigne) return nullptr;
  return Tab_Menu_Fi[ligne_courante() * kSlotsLigne + slot];
}

const DescMenu* item_selectionne() {
  uint8_t s = slot_selectionne();
  // kAucun means the current line has no selection.
  return s == kAucun ? nullptr : item_ligne(s);
}

void place_item(int l, int s, const DescMenu* d) {
  // Out-of-range positions are ignored; only the descriptor is stored.
  if (l < 0 || l >= kLignesMenu || s < 0 || s >= kSlotsLigne) return;
  Tab_Menu_Fi[l * kSlotsLigne + s] = d;
}

void titre_ligne(int l, const tMess* title) {
  if (l >= 0 && l < 31) pTabMesMenu[l] = title;
}

// Splits MaxEcranY+2 pixels into kRangeesTouches rows: with MaxEcranY 480, row 0 spans 0..47, row
// 1 starts at 48 and row 9 at 433.
int haut_rangee(int r) { return r * (MaxEcranY + 2) / kRangeesTouches; }
// Keeps the last row on screen: row 9 would end at 481 and is clamped to 479.
int bas_rangee(int r) { return std::min((r + 1) * (MaxEcranY + 2) / kRangeesTouches - 1, MaxEcranY - 1); }

void CALCUL_TOUCHE_MENU() {
  for (auto& t : Tab_Touche_Men) t = kAucun;
  int pos = 0;
  // Non-empty slots are packed from row 0 in slot order, so items in slots 0, 3 and 4 land on rows
  // 0, 1 and 2; items past the last row get no key.
  for (int s = 0; s < kSlotsLigne && pos < kRangeesTouches; ++s) {
    const DescMenu* d = item_ligne(s);
    if (!d) continue;
    // A hidden item keeps its row, shown blank and without action.
    Tab_Touche_Men[pos++] = (d->type & kTypeCache) ? kAucun : uint8_t(s);
  }
}

void texte_valeur(const DescMenu* d, char* out, size_t size) {
  if (size == 0) return;
  // The buffer stays empty on every path that writes no text.
  out[0] = '\0';
  if (!d) return;
  // A page's own text takes precedence over the generic one.
  if (TexteItemPage && TexteItemPage(d, out, size)) return;
  const int t = type_of(d);
  void* v = d->variable;
  if (is_enum(t)) {
    // Entry at the stored index: aux lists of kind 2 are read with POS_MESS_N, other tables with
    // POS_MESS_C.
    if (v && d->aux)
      std::snprintf(out, size, "%s", d->aux->kind == 2 ? POS_MESS_N(*d->aux, lire8(v)) : POS_MESS_C(*d->aux, lire8(v)));
    return;
  }
  switch (t) {
    case 7:
      // Unsigned 16-bit value followed by the aux unit when there is one.
      if (v) std::snprintf(out, size, "%u %s", unsigned(lire16(v)), d->aux ? POS_MESS(*d->aux) : "");
      break;
    case 9:
    case 10:
      if (v) std::snprintf(out, size, "%u %s", unsigned(lire8(v)), d->aux ? POS_MESS(*d->aux) : "");
      break;
    case 14:
      if (v) {
        const char* s = static_cast<const char*>(v);
        // param is the width in characters, 16 when 0, and at most 256 bytes are scanned. A longer
        // text keeps n-1 characters plus ">": with param 6, "ABCDEFGH" shows "(ABCDE>)".
        size_t n = d->param ? d->param : 16;
        std::string txt(s, strnlen(s, 256));
        if (txt.size() > n) txt = txt.substr(0, n ? n - 1 : 0) + ">";
        if (d->param == 6) txt = "(" + txt + ")";
        std::snprintf(out, size, "%s", txt.c_str());
      }
      break;
    case 18:
      if (v) {
        // The low two bits of param give the decimals and bit 6 marks a signed value, in a field
        // of width 5: param 0x42 with raw 0xFFF6 shows "-0.10".
        int dec = d->param & 3;
        int raw = (d->param & 0x40) ? int(int16_t(lire16(v))) : int(lire16(v));
        int div = dec == 0 ? 1 : dec == 1 ? 10 : dec == 2 ? 100 : 1000;
        std::snprintf(out, size, "%*.*f", 5, dec, double(raw) / div);
      }
      break;
    case 19:
      if (v) {
        unsigned raw = lire16(v);
        // Bit 3 of param selects three decimals, else one: raw 12345 shows "12.345" or "1234.5".
        if (d->param & 8)
          std::snprintf(out, size, "%u.%03u", raw / 1000, raw % 1000);
        else
          std::snprintf(out, size, "%u.%u", raw / 10, raw % 10);
      }
      break;
    // Radio items show no value here; AFF_Fi lights them and AFF_MENU_TOT lists the chosen one.
    case 21:
      break;
    default:
      break;
  }
}

void draw_page_background(const char* title) {
  screen_audit_page(TypeIHM.load(), 0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  // bar fills with CoulCar, so the background colour is set there first.
  CoulCar = cCoulFondEcran;
  bar(0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = WHITE;
  // Only TexteSansFond is put back; the font stays at 3 and CoulCar at WHITE.
  const uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  outtextxy(MaxEcranX / 4, MaxEcranY / 15, title);
  TexteSansFond = sans;
}

// A label cut into lines of at most `largeur` pixels at its spaces; a word
// wider than a line is broken with a hyphen.
std::vector<std::string> key_label_lines(const std::string& label, int largeur) {
  std::vector<std::string> lines;
  std::string cur;
  size_t i = 0;
  // `<=` lets the word after the last space, or an empty label, still be handled.
  while (i <= label.size()) {
    size_t j = label.find(' ', i);
    if (j == std::string::npos) j = label.size();
    std::string word = label.substr(i, j - i);
    // Words of one or two bytes are never broken, even when too wide.
    while (LongMessX(word.c_str()) > largeur && word.size() > 2) {
      if (!cur.empty()) {
        lines.push_back(cur);
        cur.clear();
      }
      // Shortens from the longest proper prefix until prefix plus "-" fits, stopping at one byte.
      size_t n = word.size() - 1;
      // Not inside a UTF-8 sequence.
      while (n > 1 && ((static_cast<unsigned char>(word[n]) & 0xC0) == 0x80 ||
                       LongMessX((word.substr(0, n) + "-").c_str()) > largeur))
        --n;
      lines.push_back(word.substr(0, n) + "-");
      word = word.substr(n);
    }
    // Adds the word to the current line when it fits; otherwise the line is emitted and the word
    // starts the next one.
    const std::string cand = cur.empty() ? word : cur + " " + word;
    if (!cur.empty() && LongMessX(cand.c_str()) > largeur) {
      lines.push_back(cur);
      cur = word;
    } else {
      cur = cand;
    }
    i = j + 1;
  }
  // Always returns at least one line, which is empty for an empty label.
  if (!cur.empty() || lines.empty()) lines.push_back(cur);
  return lines;
}

// What a choice item shows for entry k of its list: lists are the same in
// every language, other tables hold one text per language.
const char* choice_text(const tMess& m, int k) { return m.kind == 2 ? POS_MESS_N(m, k) : POS_MESS_C(m, k); }

void EFFACE_TOUCHE_MENU(int position) {
  if (position < 0 || position >= kRangeesTouches) return;
  ScreenPartScope part(ScreenPart::keys);
  uint32_t fond = CoulFond;
  CoulFond = cCoulToucheVide;
  CARRE_3D(cDebToucheMenu, haut_rangee(position), bas_rangee(position) - haut_rangee(position) + 1,
           MaxEcranX - 1 - cDebToucheMenu, 2, 2);
  CoulFond = fond;
}

void AFF_Fi(int position, const DescMenu* d, int selected) {
  if (position < 0 || position >= kRangeesTouches) return;
  // A null or hidden item is drawn as an empty key.
  if (!d || (d->type & kTypeCache)) {
    EFFACE_TOUCHE_MENU(position);
    return;
  }
  ScreenPartScope part(ScreenPart::keys);
  const int t = type_of(d);
  const int x = cDebToucheMenu, y = haut_rangee(position);
  const int w = MaxEcranX - 1 - x, h = bas_rangee(position) - y + 1;
  uint32_t fond = selected ? cCoulFondTchMenuOn : cCoulFondTchMenuOff;
  // A radio item is lit whenever its variable holds its own param, selected or not.
  bool radio_on = t == 21 && d->variable && lire8(d->variable) == d->param;
  if (radio_on) fond = cCoulFondTchMenuOn;
  uint32_t keep = CoulFond;
  CoulFond = fond;
  CARRE_3D(x, y, h, w, 2, 2);
  int tx = x + 6;
  // The text moves right past the icon only when the icon loaded.
  if (d->icon) {
    CHARGER_ICONE(d->icon);
    if (d->icon->loaded()) {
      AFFICH_ICONE(fond, d->icon, x + 4, y + (h - d->icon->height) / 2);
      tx += d->icon->width + 2;
    }
  }
  uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  CoulCar = (selected || radio_on) ? cCoulMenuOnTxtOn : cCoulMenuOffTxt;
  const int line_h = HauteurCarac;
  char value[128];
  texte_valeur(d, value, sizeof value);
  // The label on as many lines as it needs within the key, the value (or the
  // choices) on the line under it.
  const bool second = t != 20 && ((t == 5 && d->aux && d->variable) || (t == 11 && d->param == 2 && d->aux) || value[0]);
  const std::vector<std::string> lines = key_label_lines(label_of(d), x + w - 4 - tx);
  const int n_lines = int(lines.size()) + (second ? 1 : 0);
  // Centres the text block vertically; a block taller than the key starts at its top.
  int ty = y + std::max((h - n_lines * line_h) / 2, 0);
  auto write_label = [&] {
    for (const std::string& l : lines) {
      outtextxy(tx, ty, l.c_str());
      ty += line_h;
    }
    // Leaves ty on the last label line, so the second line goes at ty+line_h.
    ty -= line_h;
  };
  // The audit gets the label, or the value when the label is empty, and whether the key has an
  // action.
  screen_audit_key(position, *label_of(d) ? std::string(label_of(d)) : std::string(value),
                   d->handler || d->variable || t == 22);
  if (t == 20) {
    // Icon only.
  } else if (t == 5 && d->aux && d->variable) {
    write_label();
    int cur = lire8(d->variable);
    int cx = tx;
    // Both choices side by side when they fit the key, else the current one.
    const int both = LongMessX(choice_text(*d->aux, 0)) + 2 * LongBlanc + LongMessX(choice_text(*d->aux, 1));
    const bool only_current = tx + both > x + w - 4;
    for (int k = 0; k < 2; ++k) {
      if (only_current && k != cur) continue;
      const char* c = choice_text(*d->aux, k);
      CoulCar = k == cur ? cCoulMenuOnTxtOff : cCoulMenuOffTxt;
      // The current choice is drawn in white on a bar whose colour depends on whether the key is
      // selected.
      if (k == cur) {
        uint32_t car = CoulCar;
        CoulCar = selected ? cCoulFondCentreON : BLUE_SOMBRE;
        bar(cx - 1, ty + line_h, cx + LongMessX(c), ty + 2 * line_h - 1);
        CoulCar = WHITE;
        (void)car;
      }
      outtextxy(cx, ty + line_h, c);
      cx += LongMessX(c) + 2 * LongBlanc;
    }
  } else if (t == 11 && d->param == 2 && d->aux) {
    write_label();
    outtextxy(tx, ty + line_h, POS_MESS(*d->aux));
  } else if (value[0]) {
    write_label();
    CoulCar = selected ? cCoulMenuOnTxtOff : cCoulCentreTxtVar;
    outtextxy(tx, ty + line_h, value);
  } else {
    write_label();
  }
  TexteSansFond = sans;
  CoulFond = keep;
}

void AFF_MENU_DROITE() {
  // The mapping is rebuilt first so the rows match the current line.
  CALCUL_TOUCHE_MENU();
  uint8_t sel = slot_selectionne();
  for (int p = 0; p < kRangeesTouches; ++p) {
    uint8_t s = Tab_Touche_Men[p];
    if (s == kAucun || !item_ligne(s))
      EFFACE_TOUCHE_MENU(p);
    else
      AFF_Fi(p, item_ligne(s), s == sel);
  }
}

void AFF_TCH_LOCAL() {
  ScreenPartScope part(ScreenPart::keys);
  // Only the pending-validation flag is cleared; the saved slots are not put back here.
  MenuValidOn = 0;
  for (int p = 0; p < kRangeesTouches; ++p) EFFACE_TOUCHE_MENU(p);
  // Type 22 with no handler; under remote control a click on row 0 reaches RECEP_LOC through
  // SOURIS_MENU.
  static const DescMenu kLocal{nullptr, nullptr, 22, 0, {}, &M_Local, nullptr, &XIconelocal, &Help_Local};
  AFF_Fi(0, &kLocal, 0);
  // Under the key, what the screen is in and how to leave it.
  uint8_t sans = TexteSansFond;
  uint32_t car = CoulCar;
  const uint8_t police = PoliceCourante;
  CHANGE_POLICE(1);
  TexteSansFond = 1;
  CoulCar = readable_colour(RED, cCoulToucheVide);
  int row = 0;
  // Each line of M_Telecommande is wrapped to the key width, with rows going down from the top of
  // key row 1.
  for (int k = 0; k < nombre_lignes(M_Telecommande); ++k)
    for (const std::string& l : key_label_lines(POS_MESS_C(M_Telecommande, k), MaxEcranX - 1 - 4 - (cDebToucheMenu + 6)))
      outtextxy(cDebToucheMenu + 6, haut_rangee(1) + 6 + row++ * (HauteurCarac + 2), l.c_str());
  CHANGE_POLICE(police);
  TexteSansFond = sans;
  CoulCar = car;
}

void TOUCHE_ECHAP() {
  if (ModeAide == 1) {
    ARRET_AIDE();
  } else if (MenuValidOn == 1) {
    APPEL_ABORT();
  } else if (Fonc_Retour) {
    Fonc_Retour();
  }
}

namespace {
// The menus are written in the general font whatever the page drew last;
// the caller's font comes back afterwards.
class PoliceMenu {
 public:
  PoliceMenu() : keep_(PoliceCourante) {
    if (keep_ != 3) CHANGE_POLICE(3);
  }
  ~PoliceMenu() {
    if (keep_ != 3) CHANGE_POLICE(keep_);
  }

 private:
  // Font in use at construction, restored on destruction only when it was not already 3.
  uint8_t keep_;
};
}  // namespace

void AFF_TOUCHE_MENU() {
  PoliceMenu police;
  ScreenPartScope part(ScreenPart::keys);
  // With VerrouClavier at 1941, every key row is blanked and XIconeclavier with M_BlocageClavier
  // is drawn; with Remote at 1, only the local key is shown.
  if (cfb::VerrouClavier.get() == 1941) {
    for (int p = 0; p < kRangeesTouches; ++p) EFFACE_TOUCHE_MENU(p);
    uint32_t keep = CoulFond;
    CoulFond = cCoulToucheVide;
    int y = haut_rangee(0);
    AFFICH_ICONE(cCoulToucheVide, &XIconeclavier, cDebToucheMenu + 6, y + 6);
    TexteSansFond = 1;
    CoulCar = RED;
    // The message goes under the icon, or at the icon's place when the icon did not load.
    outtextxy(cDebToucheMenu + 6, y + 6 + (XIconeclavier.loaded() ? XIconeclavier.height : 0) + 2,
              POS_MESS(M_BlocageClavier));
    TexteSansFond = 0;
    CoulFond = keep;
  } else if (Remote.load() == 1) {
    AFF_TCH_LOCAL();
  } else {
    AFF_MENU_DROITE();
  }
  if (AffSupMenu) {
    ScreenPartScope page(ScreenPart::page);
    AffSupMenu();
  }
}

void AFF_MENU_TOT() {
  PoliceMenu police;
  bool any = false;
  // Nothing is drawn when no line has a title.
  for (int l = 0; l < 31; ++l) any |= pTabMesMenu[l] != nullptr;
  if (!any) return;
  const int x0 = MaxEcranX / 4, x1 = cDebToucheMenu - 2;
  // Same top as LIGNE_MENU_SUIV; row r sits (r+2)*HauteurCarac below it.
  const int top = 2 * MaxEcranY / 15 + 2;
  uint32_t keepf = CoulFond, keepc = CoulCar;
  CoulCar = cCoulFondCentre;
  bar(x0, top, x1, MaxEcranY - 1);
  // Values wrap once the text would pass 4/5 of the screen width.
  const int limit = 4 * MaxEcranX / 5;
  int row = 0;
  const int cur = ligne_courante();
  uint8_t sans = TexteSansFond;
  // Lines up to LigneMax, or all 31 when LigneMax is 0.
  for (int l = 0; l < 31 && l < (LigneMax ? LigneMax : 31); ++l) {
    const tMess* title = pTabMesMenu[l];
    if (!title) continue;
    int y = (row + 2) * HauteurCarac + top;
    // A separator title draws a thin bar and takes a row, with no items.
    if (title == &M_SeparCentre) {
      CoulCar = cCoulSepar;
      bar(x0 + 4, y + HauteurCarac / 2 - 1, x1 - 4, y + HauteurCarac / 2);
      ++row;
      continue;
    }
    const bool sel = l == cur;
    if (sel) {
      CoulCar = cCoulFondCentreON;
      bar(x0, y, x1, y + HauteurCarac - 1);
    }
    TexteSansFond = 1;
    CoulCar = sel ? cCoulCentreTxtLigne : cCoulCentreTxt;
    outtextxy(x0 + 4, y, POS_MESS(*title));
    for (int s = 0; s < kSlotsLigne; ++s) {
      const DescMenu* d = Tab_Menu_Fi[l * kSlotsLigne + s];
      // Hidden and key-only items are not listed.
      if (!d || (d->type & (kTypeCache | kTypeToucheSeule))) continue;
      const int t = type_of(d);
      char value[128] = "";
      // A radio item shows the page's text, else its label when the variable holds its param, so
      // only the chosen one of a group appears.
      if (t == 21) {
        if (TexteItemPage && TexteItemPage(d, value, sizeof value)) {
        } else if (d->variable && lire8(d->variable) == d->param) {
          std::snprintf(value, sizeof value, "%s", label_of(d));
        }
      } else if (t == 20) {
        if (d->icon) {
          CHARGER_ICONE(d->icon);
          if (d->icon->loaded()) AFFICH_ICONE(sel ? cCoulFondCentreON : cCoulFondCentre, d->icon, x1 - d->icon->width, y);
        }
        continue;
      } else if (is_enum(t) || t == 7 || t == 9 || t == 10 || t == 14 || (t >= 15 && t <= 19)) {
        texte_valeur(d, value, sizeof value);
      }
      if (!value[0]) continue;
      std::string piece = std::string(" ") + value;
      // On wrapping, a new row starts, indented by four blanks and still highlighted when the line
      // is selected.
      if (CurseurX + LongMessX(piece.c_str()) > limit) {
        ++row;
        y = (row + 2) * HauteurCarac + top;
        if (sel) {
          CoulCar = cCoulFondCentreON;
          bar(x0, y, x1, y + HauteurCarac - 1);
        }
        moveto(x0 + 4 + 4 * LongBlanc, y);
      }
      CoulCar = sel ? cCoulCentreTxtLigne : cCoulCentreTxtVar;
      ECR_TEXTE(piece.c_str());
    }
    // Each listed line takes at least one row.
    ++row;
  }
  TexteSansFond = sans;
  CoulFond = keepf;
  CoulCar = keepc;
}

void AFF_MENU() {
  const uint16_t ctx = Contexte_Touche;
  // In contexts 1, 3, 4 and 7 the centre and keys are not redrawn, but the audit and the flush
  // still happen.
  if (ctx != 1 && ctx != 3 && ctx != 4 && ctx != 7) {
    AFF_MENU_TOT();
    AFF_TOUCHE_MENU();
  }
  screen_audit_shown(TypeIHM.load());
  // A pending message is shown instead of flushing. Otherwise the screen is flushed and the thread
  // sleeps for DelaiAffMenuMs: 50 ms becomes 50000 µs.
  if (TabMessage) {
    AFF_MESSAGE();
  } else {
    FLUSH_ECRAN();
    if (DelaiAffMenuMs > 0) clock_sleep_us(int64_t(DelaiAffMenuMs) * 1000);
  }
}

int INC_ENUM2(int slot) {
  const DescMenu* d = item_ligne(slot);
  // Only for two-valued choices with a variable; for anything else it returns 0 and changes
  // nothing.
  if (!d || !is_enum(type_of(d)) || d->param != 2 || !d->variable) return 0;
  // Any non-zero value becomes 0 and 0 becomes 1, so a stored 2 becomes 0.
  ecrire8(d->variable, lire8(d->variable) ? 0 : 1);
  appeler(d);
  return 1;
}

void INC_TOUCHE() { pas_touche(+1); }
void DEC_TOUCHE() { pas_touche(-1); }

void TOUCHE_MENU(int k) {
  // Key presses are ignored while TypeIHM is 15; the mouse path reaches TOUCHE_MENU_OU_SOURIS
  // without this check.
  if (TypeIHM.load() == 15) return;
  TOUCHE_MENU_OU_SOURIS(k, 0);
}

void TOUCHE_MENU_OU_SOURIS(int k, int down) {
  // k is a key row, mapped to a slot below.
  if (k < 0 || k >= kRangeesTouches) return;
  CALCUL_TOUCHE_MENU();
  const uint8_t s = Tab_Touche_Men[k];
  if (s == kAucun) return;
  const DescMenu* d = item_ligne(s);
  if (!d) return;
  if (ModeAide == 1) {
    // The help key itself ends help mode, as its help box says.
    if (d->handler == MODE_AIDE)
      MODE_AIDE();
    else
      AFFICH_AIDE(d->help);
    return;
  }
  const int t = type_of(d);
  // A two-valued choice toggles on every press and becomes the selection.
  if (is_enum(t) && d->param == 2) {
    INC_ENUM2(s);
    slot_selectionne() = s;
    AFF_MENU();
    return;
  }
  // A second press on the selected value item steps it, down decrementing and otherwise
  // incrementing; action, text, icon and radio types go to the switch.
  if (s == slot_selectionne() && t != 11 && t != 14 && t != 20 && t != 22 && t != 21 && t != 24) {
    if (down)
      DEC_TOUCHE();
    else
      INC_TOUCHE();
    return;
  }
  switch (t) {
    // The first press on a value item only selects it.
    case 0: case 1: case 2: case 3: case 4: case 5: case 23:
    case 6: case 7: case 9: case 10: case 15: case 16: case 17: case 18: case 19:
      slot_selectionne() = s;
      AFF_MENU();
      break;
    case 12:
    case 13:
      slot_selectionne() = s;
      appeler(d);
      AFF_MENU();
      break;
    // A radio item writes its own param into the shared variable, then runs its handler.
    case 21:
      if (d->variable) ecrire8(d->variable, d->param);
      appeler(d);
      AFF_MENU();
      break;
    // Actions run their handler with no redraw here.
    case 11:
    case 14:
    case 20:
    case 22:
      appeler(d);
      break;
    default:
      break;
  }
}

void RESET_MENU_TOTAL() {
  for (auto& e : Tab_Menu_Fi) e = nullptr;
  for (auto& t : pTabMesMenu) t = nullptr;
  MenuValidOn = 0;
  for (auto& s : SavTabMen1) s = nullptr;
  Fonc_Valid = Fonc_Abort = Fonc_Retour = nullptr;
  for (auto& t : Tab_Touche_Men) t = kAucun;
  LigneMax = 0;
  for (auto& m : MarqueLigneCentre) m = 0;
  AffSupMenu = nullptr;
  TexteItemPage = nullptr;
  // The per-line selected slots in CursIHMGraphique are kept; only the current line goes back to
  // 0.
  PtrLigneIHM = CursIHMGraphique;
  PtrLigneIHM[0] = 0;
  ligne_centre = 0;
}

void RESET_TAB_LIGNE(int l) {
  if (l < 0 || l >= kLignesMenu) return;
  // Clears all eleven slots, including the one with no key.
  for (int s = 0; s < kSlotsLigne; ++s) Tab_Menu_Fi[l * kSlotsLigne + s] = nullptr;
}

void RESET_TAB_MENU() { RESET_TAB_LIGNE(ligne_courante()); }

void LIGNE_MENU_SUIV() {
  // ligne_centre starts at 0 after RESET_MENU_TOTAL, with the same row geometry as AFF_MENU_TOT:
  // MaxEcranY 480, HauteurCarac 16 and row 1 give y = 3*16+64+2 = 114.
  ++ligne_centre;
  moveto(MaxEcranX / 4, (ligne_centre + 2) * HauteurCarac + 2 * MaxEcranY / 15 + 2);
}

void SAUVE_LIGNE() {
  const int l = ligne_courante();
  // Only slots 0..9 are saved and cleared; slot 10 keeps its item.
  for (int s = 0; s < 10; ++s) {
    SavTabMen1[s] = Tab_Menu_Fi[l * kSlotsLigne + s];
    Tab_Menu_Fi[l * kSlotsLigne + s] = nullptr;
  }
  MenuValidOn = 1;
  // No item is selected while the validation keys show.
  slot_selectionne() = kAucun;
}

void AFFICH_VALID(void (*fn)(), int kind) {
  SAUVE_LIGNE();
  const int l = ligne_courante();
  // Kinds 0, 1, 2 and 5 place keys; any other kind leaves the line empty.
  switch (kind) {
    case 0: place_item(l, 0, &Men_Valid); break;
    case 1:
      place_item(l, 0, &Men_Abort);
      place_item(l, 1, &Men_Valid);
      break;
    case 2: place_item(l, 0, &Men_RetourRemote); break;
    case 5:
      place_item(l, 0, &Men_Retour);
      place_item(l, 1, &Men_Valid_Sauve);
      break;
    default: break;
  }
  // A null fn keeps the previous Fonc_Valid.
  if (fn) Fonc_Valid = fn;
  // Only the keys are redrawn, not the centre list.
  AFF_TOUCHE_MENU();
}

void REVENIR_VALID() {
  // Acts only after SAUVE_LIGNE and clears the flag, so a second call cannot restore twice; the
  // slots go back into whichever line is current now.
  if (MenuValidOn != 1) return;
  const int l = ligne_courante();
  for (int s = 0; s < 10; ++s) Tab_Menu_Fi[l * kSlotsLigne + s] = SavTabMen1[s];
  MenuValidOn = 0;
}

void APPEL_VALID() {
  // The validation keys stay in place; REVENIR_VALID is not called here.
  if (Fonc_Valid) Fonc_Valid();
}

void APPEL_ABORT() {
  REVENIR_VALID();
  AFF_TOUCHE_MENU();
  // Cleared before the call, so it runs once and may install a new Fonc_Abort.
  if (auto f = Fonc_Abort) {
    Fonc_Abort = nullptr;
    f();
  }
}

void SOURIS_MENU(int down) {
  // Only clicks within the key column count.
  if (PositionSourisX < cDebToucheMenu || PositionSourisX >= MaxEcranX) return;
  for (int r = 0; r < kRangeesTouches; ++r)
    if (PositionSourisY >= haut_rangee(r) && PositionSourisY <= bas_rangee(r)) {
      // Under remote control the only key shown is "Local", in the first row.
      if (Remote.load() == 1) {
        if (r == 0) RECEP_LOC();
        return;
      }
      // down is 1 for the right button, which makes a second press on a value decrement it.
      TOUCHE_MENU_OU_SOURIS(r, down);
      return;
    }
}

void SOURIS_GAUCHE() { SOURIS_MENU(0); }
void SOURIS_DROITE() { SOURIS_MENU(1); }
