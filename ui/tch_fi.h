// The soft-key menu engine: a grid of menu lines of item descriptors, the
// centre list of the lines with their values, and the soft-key column that
// shows the items of the selected line.
//
// The screen has ten soft-key rows (keys 2000..2009). A line's non-empty
// items are packed from the top onto positions 0..9; the grid keeps eleven
// slots per line, and an eleventh visible item is listed in the centre but
// gets no key (see docs/softkeys.md).
#pragma once
#include <cstddef>
#include <cstdint>

struct tMess;
struct tXicone;

struct DescMenu {
  void (*handler)();
  void* variable;
  uint8_t type;       // bits 0-5 type code, bit 6 hidden, bit 7 key only (not listed)
  uint8_t param;
  uint8_t unused[2];
  const tMess* label;
  const tMess* aux;
  tXicone* icon;
  const tMess* help;
};

inline constexpr int kLignesMenu = 32;
inline constexpr int kSlotsLigne = 11;
inline constexpr int kRangeesTouches = 10;
inline constexpr uint8_t kAucun = 255;
inline constexpr uint8_t kTypeCache = 0x40;
inline constexpr uint8_t kTypeToucheSeule = 0x80;

extern const DescMenu* Tab_Menu_Fi[kLignesMenu * kSlotsLigne];
extern const tMess* pTabMesMenu[31];
extern uint8_t* PtrLigneIHM;
extern uint8_t CursIHMGraphique[1 + kLignesMenu];
extern uint8_t LigneMax;
extern uint8_t Tab_Touche_Men[kSlotsLigne];
extern uint8_t MenuValidOn;
extern const DescMenu* SavTabMen1[10];
extern void (*Fonc_Valid)();
extern void (*Fonc_Abort)();
extern void (*Fonc_Retour)();
extern void (*AffSupMenu)();
extern uint8_t MarqueLigneCentre[20];

extern const DescMenu Men_Valid, Men_Abort, Men_Retour, Men_RetourRemote, Men_Valid_Sauve;

void TOUCHE_MENU(int k);
void TOUCHE_MENU_OU_SOURIS(int k, int down);
void INC_TOUCHE();
void DEC_TOUCHE();
int INC_ENUM2(int slot);
void AFF_MENU();
void AFF_MENU_TOT();
void AFF_TOUCHE_MENU();
void AFF_MENU_DROITE();
void AFF_Fi(int position, const DescMenu* d, int selected);
void EFFACE_TOUCHE_MENU(int position);
void AFF_TCH_LOCAL();
// Escape: one level back (help box, pending validation, then the page's
// way back, Fonc_Retour).
void TOUCHE_ECHAP();
void RESET_MENU_TOTAL();
void RESET_TAB_MENU();
void RESET_TAB_LIGNE(int l);
void LIGNE_MENU_SUIV();
void AFFICH_VALID(void (*fn)(), int kind);
void APPEL_VALID();
void APPEL_ABORT();
void REVENIR_VALID();
void SAUVE_LIGNE();
// Mouse on the soft keys: left button = press, right button = press "down".
void SOURIS_GAUCHE();
void SOURIS_DROITE();
void SOURIS_MENU(int down);

// Helpers.
// Recomputes Tab_Touche_Men for the selected line.
void CALCUL_TOUCHE_MENU();
int ligne_courante();
// Item in slot s of the current line (nullptr if empty).
const DescMenu* item_ligne(int slot);
// The selected item of the current line, or nullptr.
const DescMenu* item_selectionne();
// Places an item at line l, slot s, and the line's title.
void place_item(int l, int s, const DescMenu* d);
// A page's background: clears everything left of the soft keys (the page owns
// that area; nothing of the chart or of an earlier page stays beside it) and
// writes the page's title at the top.
void draw_page_background(const char* title);
void titre_ligne(int l, const tMess* title);
// Key row geometry.
int haut_rangee(int r);
int bas_rangee(int r);
// Text of an item's value as shown (empty when the type shows none).
void texte_valeur(const DescMenu* d, char* out, size_t size);
// Delay of AFF_MENU when no message is pending (ms); tests set it to 0.
extern int DelaiAffMenuMs;
// Direction of the increment or decrement being applied (+1 / -1): the
// handlers of the types that change their value themselves (15, 16, 17)
// read it together with Cpte_Repeat.
extern int8_t SensTouche;
// The page's own value texts: when set and it returns true for an item,
// its text is the item's value (keys and centre list). Cleared by
// RESET_MENU_TOTAL.
extern bool (*TexteItemPage)(const DescMenu* d, char* out, size_t size);
