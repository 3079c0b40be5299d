/*
 * Keeps the state of a single one-line editor in file-scope variables. OUVRIR_EDITEUR saves the
 * key context, switches to context 3, installs accepter as the validation and abandonner as the
 * abort, then draws. APPEL_CARAC changes the text and redraws. Both ways out go through fermer,
 * which clears the handlers, restores the saved context and calls the page's redraw function.
 */
#include "ui/editeur.h"

#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/graphbas.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

namespace {
bool ouvert = false;
std::string texte;
size_t longueur_max = 0;
const tMess* titre = nullptr;
void (*fin_accepte)(const std::string&) = nullptr;
void (*fin_redessine)() = nullptr;
// The key context that fermer restores; OUVRIR_EDITEUR never stores 3 here.
uint16_t contexte_avant = 2;

// The edit box, in the page header right of the title.
void dessiner() {
  const uint8_t police = PoliceCourante;
  if (police != 3) CHANGE_POLICE(3);
  // The box runs from a quarter of the screen width to 4 pixels left of the soft keys. It is two
  // character lines high: the title, then the text.
  const int x0 = MaxEcranX / 4, x1 = cDebToucheMenu - 4;
  const int y0 = MaxEcranY / 15 - 2 + HauteurCarac, y1 = y0 + 2 * HauteurCarac + 3;
  uint32_t car = CoulCar, fond = CoulFond;
  CoulCar = WHITE;
  bar(x0, y0, x1, y1);
  CoulCar = DARKGRAY;
  rectangle(x0, y0, x1, y1);
  uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  CoulCar = BLACK;
  if (titre) outtextxy(x0 + 4, y0 + 1, POS_MESS_C(*titre, 0));
  // The trailing "_" stands as the cursor after the last character.
  const std::string ligne = texte + "_";
  outtextxy(x0 + 4, y0 + 1 + HauteurCarac, ligne.c_str());
  // How to leave, under the accept key.
  CHANGE_POLICE(1);
  CoulCar = BLUE_SOMBRE;
  for (int k = 0; k < nombre_lignes(M_Edition); ++k)
    outtextxy(cDebToucheMenu + 6, haut_rangee(1) + 6 + k * (HauteurCarac + 2), POS_MESS_C(M_Edition, k));
  CHANGE_POLICE(police);
  TexteSansFond = sans;
  CoulCar = car;
  CoulFond = fond;
  FLUSH_ECRAN();
}

void fermer() {
  ouvert = false;
  Fonc_Valid = nullptr;
  Fonc_Abort = nullptr;
  REVENIR_VALID();
  Contexte_Touche = contexte_avant;
  if (fin_redessine) fin_redessine();
}

void accepter() {
  if (!ouvert) return;
  // The text and callback are copied first. During the callback the editor reports itself closed,
  // so editeur_ouvert() is false and a second accept or any typed key is ignored. fermer then runs
  // the close.
  const std::string t = texte;
  auto f = fin_accepte;
  ouvert = false;
  if (f) f(t);
  ouvert = true;
  fermer();
}

void abandonner() {
  if (ouvert) fermer();
}
}  // namespace

bool editeur_ouvert() { return ouvert; }
const std::string& texte_editeur() { return texte; }

void OUVRIR_EDITEUR(const tMess* title, const std::string& initial, size_t max,
                    void (*accept)(const std::string& text), void (*redraw)()) {
  titre = title;
  // An initial text longer than max is cut, so a string of 10 characters with max 8 keeps its
  // first 8.
  texte = initial.substr(0, max);
  longueur_max = max;
  fin_accepte = accept;
  fin_redessine = redraw;
  // If the editor is opened while context 3 is already active, 2 is remembered instead, so closing
  // never leaves the keys in the editor's context.
  contexte_avant = Contexte_Touche == 3 ? 2 : Contexte_Touche;
  ouvert = true;
  Contexte_Touche = 3;
  // The first soft key (and Enter, which is that key) accepts; Escape
  // cancels through the validation's abort.
  AFFICH_VALID(accepter, 0);
  Fonc_Abort = abandonner;
  TabMessage = nullptr;
  dessiner();
}

// Characters typed while the editor is open.
void APPEL_CARAC(uint16_t code) {
  if (!ouvert) return;
  // Code 8 (backspace) removes the last character and does nothing on an empty text.
  if (code == 8) {
    if (!texte.empty()) texte.pop_back();
  } else if ((code >= 32 && code < 127) || (code >= 160 && code <= 255)) {
    if (texte.size() < longueur_max) texte.push_back(char(code));
  } else {
    return;
  }
  dessiner();
}

void FERME_EDITEUR() { abandonner(); }
