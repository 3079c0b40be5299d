/*
 * Runs the save page. The user picks drive, folder, name, text format and source, and the save key
 * hands the work to SAVE_FICHIER, which reports its progress through DemandeSauveFileAuxil. While
 * g_en_cours is set, page() offers only Abort. SUIVI_SAUVEGARDE, called from the background loop,
 * redraws the percent figure during step 2; when the request returns to 0 it clears the flag,
 * redraws the page and shows sauve::MessageSauve. Name and folder are edited in the text editor:
 * its accept callbacks check and store the text, and its close callback redraws the page. fenetre,
 * installed as AffSupMenu, draws the summary of saved channels and frame count over the list.
 */
#include "ui/t_sauve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/graphbas.h"
#include "display/memoire.h"
#include "display/scroll.h"
#include "display/vue_memoire.h"
#include "records/record_format.h"
#include "records/sauvemem.h"
#include "ui/afftxtc.h"
#include "ui/editeur.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace page_sauve {
uint8_t Source = 0;
}

using namespace page_sauve;

namespace {
constexpr auto rlx = std::memory_order_relaxed;

uint8_t CursIHMSauve[1 + kLignesMenu] = {};
bool g_en_cours = false;       // a save started from the page runs
// -1 until the first figure is drawn; the figure is redrawn only when it changes.
int g_progression = -1;
bool g_depuis_vue = false;     // the page was opened from the memory view
// page() copies this from cfg::RepertoireEnreg each time it draws.
char g_dossier[256] = {};      // the folder as the centre list shows it

void retour();
void page();
void editer_nom();
void editer_dossier();
void sauve_disque() { cfb::DisqueCopie.save_all(); }
void change_source() {
  // Choosing the block when none is valid moves the source to the screen history.
  if (Source == 0 && Valid_Bloc.load(rlx) == 0) Source = 1;  // no block to save
  page();
}

const DescMenu Men_Sauver{valider, nullptr, 11, 1, {}, &M_Sauver, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_AbortSauve{ABORT_SAVE_FICHIER, nullptr, 11, 1, {}, &M_AbortSauve, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_RetourSauve{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
DescMenu Men_DisqueSauve{sauve_disque, nullptr, 5, 2, {}, &M_Disque, &M_TypeDisque, nullptr, &Help_nohelp};
const DescMenu Men_DossierSauve{editer_dossier, g_dossier, 14, 40, {}, &M_Dossier, nullptr, nullptr, &Help_nohelp};
const DescMenu Men_NomSauve{editer_nom, sauve::BufferNom, 14, 16, {}, &M_Nom, nullptr, nullptr, &Help_nohelp};
DescMenu Men_RecText{CHG_RECTEXT, nullptr, 0, 3, {}, &M_Format, &M_TabRecText, nullptr, &Help_nohelp};
const DescMenu Men_SourceSauve{change_source, &Source, 5, 2, {}, &M_Source, &M_TabSource, nullptr, &Help_nohelp};

void retour() {
  if (g_en_cours) {
    // Escape during a save stops it.
    ABORT_SAVE_FICHIER();
    return;
  }
  // An open editor is closed before the page is left.
  if (editeur_ouvert()) FERME_EDITEUR();
  // Opened from the memory view, Return goes to T_SORTIE while a block is valid and to the chart
  // otherwise; opened from anywhere else, it goes to the general menu.
  if (g_depuis_vue && Valid_Bloc.load(rlx)) T_SORTIE();
  else if (g_depuis_vue) T_GRAPHIQUE();
  else T_MENU();
}

// Frames the save would write: the memory block, or the screen history.
int64_t trames_source() {
  // For the block, the count comes from the block reader over its whole range.
  if (Source == 0) return sauve::lecteur_bloc((uint64_t(1) << 36) - 1, false).trames;
  const uint32_t p = PointeurCyclique.load(std::memory_order_acquire);
  // A wrapped history counts its full cyclic length. Otherwise the count is the write pointer, but
  // never below 1.
  return DepassementCyclique.load(rlx) ? longueur_cyc() : std::max<int64_t>(p, 1);
}

// The save window: the channels saved and the frame count.
void fenetre() {
  // The sizes below come from HauteurCarac, so font 3 must be set first.
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  const int h = HauteurCarac + 2;
  const int x0 = MaxEcranX / 4, x1 = std::min<int>(cDebToucheMenu - 8, MaxEcranX * 3 / 4 + 40);
  // The window opens LigneMax + 3 text lines below the top of the list and is at most nine lines
  // tall, stopping four lines above the bottom of the screen.
  const int y0 = 2 * MaxEcranY / 15 + 4 + (LigneMax + 3) * h, y1 = std::min<int>(MaxEcranY - 4 * h, y0 + 9 * h);
  // Nothing is drawn when there is room for two lines or fewer.
  if (y1 <= y0 + 2 * h) return;
  CoulCar = cCoulFondEcran;
  bar(x0, y0, x1, y1);
  CoulCar = WHITE;
  rectangle(x0, y0, x1, y1);
  const uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  outtextxy(x0 + 6, y0 + 3, POS_MESS(M_Voies_A_Sauver));
  tOnOff b{};
  if (Source == 0) {
    // The block's own on/off words tell which channels it holds. For the history, PLEIN_ONOFF
    // fills the set.
    for (int i = 0; i < 4; ++i) b.Mot[i] = BlocCourant.get<uint16_t>(bloc::OnOff + 2 * size_t(i));
  } else {
    PLEIN_ONOFF(b);
  }
  const tOnOff ecran = cfg::OnOffEcran.get();
  std::string ligne;
  int y = y0 + 3 + h;
  for (int c = 0; c < rec::kNbAnalog && y < y1 - 2 * h; ++c) {
    // A channel is listed only when it is both in the saved set and shown on screen.
    if (!onoff_has(b, c) || !onoff_has(ecran, c)) continue;
    std::string t = std::to_string(c + 1);
    if (!ligne.empty()) ligne += ' ';
    ligne += t;
    // A text line is written once it passes 40 characters. The loop stops early so that two lines
    // stay free for the frame count.
    if (ligne.size() > 40) {
      outtextxy(x0 + 6, y, ligne.c_str());
      y += h;
      ligne.clear();
    }
  }
  if (!ligne.empty() && y < y1 - 2 * h) outtextxy(x0 + 6, y, ligne.c_str());
  char n[64];
  // The count is right-aligned in nine characters, then the unit text follows.
  std::snprintf(n, sizeof n, "%9lld%s", static_cast<long long>(trames_source()), POS_MESS(Mes_Nb_Mots));
  outtextxy(x0 + 6, y1 - h, n);
  TexteSansFond = sans;
}

void dessiner_progression(int pc) {
  // Called from the background loop too, so it draws nothing unless this page is shown.
  if (TypeIHM.load() != kPageSauve) return;
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  char t[16];
  std::snprintf(t, sizeof t, "%3d%%", pc);
  // Width is estimated at two thirds of the character height per character (at least 6 pixels) and
  // centred in the area left of the soft keys.
  const int largeur = int(std::strlen(t)) * std::max<int>(HauteurCarac * 2 / 3, 6);
  const int x = std::max(0, (cDebToucheMenu - largeur) / 2);
  const int y = MaxEcranY - 3 * (HauteurCarac + 2);
  CoulCar = cCoulFondEcran;
  bar(x - 4, y - 2, x + largeur + 4, y + HauteurCarac + 2);
  CoulCar = WHITE;
  TexteSansFond = 1;
  outtextxy(x, y, t);
  TexteSansFond = 0;
  FLUSH_ECRAN();
}

void page() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMSauve;
  TypeIHM.store(kPageSauve);
  Contexte_Touche = 2;
  Fonc_Retour = retour;
  if (g_en_cours) {
    // While the save runs only "Abort" is offered.
    titre_ligne(0, &M_SauvePage);
    place_item(0, 0, &Men_AbortSauve);
    LigneMax = 1;
    CursIHMSauve[0] = 0;
    CursIHMSauve[1] = kAucun;
  } else {
    Men_DisqueSauve.variable = &ConfBase.raw[cfb::DisqueCopie];
    Men_RecText.variable = &Config.raw[cfg::TypeFichierTexte.offset];
    std::snprintf(g_dossier, sizeof g_dossier, "%s", cfg::RepertoireEnreg.text(0).c_str());
    const DescMenu* items[] = {&Men_DisqueSauve, &Men_DossierSauve, &Men_NomSauve, &Men_RecText, &Men_SourceSauve};
    const tMess* titres[] = {&M_Disque, &M_Dossier, &M_Nom, &M_Format, &M_Source};
    // An acquisition running: the block cannot be read, the keys only.
    const bool acquisition = etat_acquisition() != 0 && etat_acquisition() != 5;
    for (int l = 0; l < 5; ++l) {
      titre_ligne(l, titres[l]);
      if (!acquisition) place_item(l, 0, items[l]);
      if (!acquisition) place_item(l, 1, &Men_Sauver);
      place_item(l, 9, &Men_RetourSauve);
    }
    LigneMax = 5;
    // A remembered cursor that points at a slot now empty (for example after keys were dropped
    // during acquisition) is reset to kAucun.
    for (int l = 0; l < LigneMax; ++l)
      if (CursIHMSauve[1 + l] != kAucun && !Tab_Menu_Fi[l * kSlotsLigne + CursIHMSauve[1 + l]])
        CursIHMSauve[1 + l] = kAucun;
  }
  draw_page_background(POS_MESS(M_SauvePage));
  CoulCar = WHITE;
  TexteSansFond = 1;
  if (cfg::TypeFichierTexte.get() == 1) outtextxy(MaxEcranX / 4 + 16 * HauteurCarac, MaxEcranY / 15,
                                                  POS_MESS(M_FichierTexte));
  TexteSansFond = 0;
  // Over the page's list, and again whenever the keys are redrawn.
  AffSupMenu = fenetre;
  AFF_MENU();
  // The page background wipes the figure, so it is drawn again over the redraw.
  if (g_en_cours && g_progression >= 0) dessiner_progression(g_progression);
}

void nom_accepte_editeur(const std::string& t) { saisir_nom(t); }
void dossier_accepte_editeur(const std::string& t) { saisir_dossier(t); }
void redessiner() { page(); }

void editer_nom() {
  // The buffer is space-padded; trailing spaces are trimmed before editing so they do not count
  // against the editor's length.
  std::string n(sauve::BufferNom, strnlen(sauve::BufferNom, sauve::kLongueurNom));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  OUVRIR_EDITEUR(&M_Nom, n, sauve::kLongueurNom, nom_accepte_editeur, redessiner);
}
void editer_dossier() { OUVRIR_EDITEUR(&M_Dossier, cfg::RepertoireEnreg.text(0), 200, dossier_accepte_editeur, redessiner); }

void refus() {
  TabMessage = &Tab_Erreur_FileName;
  AFF_MESS_SANS_MALLOC();
}
}  // namespace

namespace page_sauve {

// Also refuses control bytes and any name that is empty or all spaces.
bool nom_accepte(std::string_view nom) {
  if (nom.size() > size_t(sauve::kLongueurNom)) return false;
  if (nom.find('/') != std::string_view::npos || nom.find('\\') != std::string_view::npos) return false;
  if (nom.find("..") != std::string_view::npos) return false;
  if (sauve::has_control_bytes(nom)) return false;
  return nom.find_first_not_of(' ') != std::string_view::npos;
}

bool saisir_nom(const std::string& nom) {
  if (!nom_accepte(nom)) {
    refus();
    return false;
  }
  std::memset(sauve::BufferNom, ' ', sauve::kLongueurNom);
  // nom_accepte limits the size to kLongueurNom, so the text fits; the rest of the buffer stays
  // spaces.
  std::memcpy(sauve::BufferNom, nom.data(), nom.size());
  sauve::BufferNom[sauve::kLongueurNom] = 0;
  return true;
}

bool saisir_dossier(const std::string& dossier) {
  // The folder must also yield a non-empty save path for drive 0 when a probe name is used.
  if (!sauve::dossier_valide(dossier) || sauve::chemin_sauvegarde(0, dossier, "x", ".rec").empty()) {
    refus();
    return false;
  }
  cfg::RepertoireEnreg.set_text(0, dossier);
  cfg::RepertoireEnreg.save_all();
  return true;
}

void valider() {
  // Ignored while a page save runs or a save request is still pending.
  if (g_en_cours || DemandeSauveFileAuxil.load(std::memory_order_acquire) != 0) return;
  // The screen history is the view's own table while a block is viewed.
  if ((Source == 0 && Valid_Bloc.load(rlx) == 0) || (Source == 1 && VueMemoireActive)) {
    TabMessage = &Tab_NonDisponible;
    AFF_MESS_SANS_MALLOC();
    return;
  }
  // The chosen source must be set before SAVE_FICHIER reads it.
  sauve::ChoixSourceHistorique = Source;
  SAVE_FICHIER();
  if (DemandeSauveFileAuxil.load(std::memory_order_acquire) == 0) return;  // refused: its message is shown
  // From here the page shows only Abort until SUIVI_SAUVEGARDE sees the end.
  g_en_cours = true;
  g_progression = -1;
  page();
}

bool affichee() { return TypeIHM.load() == kPageSauve; }
bool en_cours() { return g_en_cours; }
int progression() { return g_progression; }

}  // namespace page_sauve

void APPEL_FLOPPY() {
  // Remembered so that Return knows where to go.
  g_depuis_vue = vue_memoire_affichee();
  // While a save runs, the name, source and cursors are kept as they are.
  if (!g_en_cours) {
    std::memset(sauve::BufferNom, ' ', sauve::kLongueurNom);
    sauve::BufferNom[sauve::kLongueurNom] = 0;
    // The block is the default source when one is valid.
    Source = Valid_Bloc.load(rlx) ? 0 : 1;
    std::memset(CursIHMSauve, 0, sizeof CursIHMSauve);
    for (int l = 1; l <= kLignesMenu; ++l) CursIHMSauve[l] = kAucun;
  }
  page();
}

void APPEL_NAME_DAT() { APPEL_FLOPPY(); }

void CHG_RECTEXT() {
  // Values above 2 wrap to 0.
  if (cfg::TypeFichierTexte.get() > 2) cfg::TypeFichierTexte.set(0);
  cfg::TypeFichierTexte.save_all();
  if (affichee()) page();
}

void SUIVI_SAUVEGARDE() {
  if (!g_en_cours) return;
  const uint8_t etape = DemandeSauveFileAuxil.load(std::memory_order_acquire);
  if (etape == 2) {
    if (sauve::StatusSauve != 1 || sauve::LongueurAcq <= 0) return;
    // Percent done: with LongueurAcq 1000 and TramesRestantes 250, pc = 100 - 25 = 75. A value
    // above 100 or equal to the last one is not drawn.
    const int pc = 100 - int(std::lround(double(sauve::TramesRestantes) * 100.0 / double(sauve::LongueurAcq)));
    if (pc > 100 || pc == g_progression) return;
    g_progression = pc;
    dessiner_progression(pc);
    return;
  }
  // Other steps are still running; nothing changes yet.
  if (etape != 0) return;
  // The save ended: the page's keys come back with the result message.
  g_en_cours = false;
  g_progression = -1;
  // The flag is cleared even when the page is not shown; then nothing is drawn.
  if (!affichee()) return;
  page();
  if (sauve::MessageSauve) {
    TabMessage = sauve::MessageSauve;
    AFF_MESS_SANS_MALLOC();
  }
}
