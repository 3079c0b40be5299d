// The record chooser: the records of the internal drive or the USB key,
// one selected with the arrows or the wheel, opened with a soft key.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/screen_audit.h"
#include "display/graphbas.h"
#include "platform/root.h"
#include "records/recup.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

int DisqueChoix = 0;
int IndexFichierChoix = 0;
std::string DossierChoix;

namespace {
constexpr uint8_t kPageFichierRec = 20;
const char* const kDisques[2] = {"/var/ftp/HD", "/cle"};

uint8_t CursIHMFichier[1 + kLignesMenu] = {};
uint8_t disque_page = 0;
std::vector<std::string> liste;

bool nom_accepte(const std::string& nom) {
  if (nom.empty() || nom.size() > 255) return false;
  if (nom.find('/') != std::string::npos || nom.find("..") != std::string::npos) return false;
  for (unsigned char c : nom)
    if (c < 32) return false;
  return true;
}

bool extension_rec(const std::string& nom) {
  if (nom.size() < 5) return false;
  std::string e = nom.substr(nom.size() - 4);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e == ".rec";
}

// The folder shown as "/FolderREC/" under the title.
void dessiner_dossier() {
  const int h = HauteurCarac + 2;
  const int y = 2 * MaxEcranY / 15 + 4;
  CoulCar = cCoulFondEcran;
  bar(0, y, cDebToucheMenu - 1, y + 2 * h - 1);
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  CoulCar = WHITE;
  TexteSansFond = 1;
  const std::string d = std::string(DisqueChoix ? "USB: /" : "/") + (DossierChoix.empty() ? "" : DossierChoix + "/");
  outtextxy(MaxEcranX / 8, y, d.c_str());
  TexteSansFond = 0;
}

void dessiner_liste() {
  // Under the page's centre line (its title and the folder).
  const int haut = 2 * MaxEcranY / 15 + 4 + 2 * (HauteurCarac + 2);
  CoulCar = cCoulFondEcran;
  bar(0, haut, cDebToucheMenu - 1, MaxEcranY - 1);
  dessiner_dossier();
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  const int h = HauteurCarac + 2;
  const int x = MaxEcranX / 8;
  TexteSansFond = 1;
  if (liste.empty()) {
    CoulCar = WHITE;  // on the page's black, as the entries
    outtextxy(x, haut + h, POS_MESS(M_pas_de_fichier));
    TexteSansFond = 0;
    FLUSH_ECRAN();
    return;
  }
  const int lignes = std::max(1, (MaxEcranY - haut - h) / h);
  const int premier = std::max(0, IndexFichierChoix - lignes + 1);
  for (int k = 0; k < lignes && premier + k < int(liste.size()); ++k) {
    const int i = premier + k;
    const int y = haut + h + k * h;
    if (i == IndexFichierChoix) {
      CoulCar = cCoulFondCentreON;
      bar(x - 4, y - 1, cDebToucheMenu - 20, y + h - 2);
      CoulCar = cCoulCentreTxtLigne;
    } else {
      CoulCar = WHITE;
    }
    outtextxy(x, y, liste[size_t(i)].c_str());
  }
  TexteSansFond = 0;
  FLUSH_ECRAN();
}

void relister() {
  liste = lister_dossier(DisqueChoix, DossierChoix);
  // A folder that went away: back to the drive's root.
  if (liste.empty() && !DossierChoix.empty() && chemin_dans_dossier(DisqueChoix, DossierChoix, "").empty()) {
    DossierChoix.clear();
    liste = lister_dossier(DisqueChoix, DossierChoix);
  }
  IndexFichierChoix = std::clamp(IndexFichierChoix, 0, std::max(0, int(liste.size()) - 1));
}

// "Open": a folder is entered (".." goes up), a record is opened.
void ouvrir() {
  if (liste.empty() || IndexFichierChoix >= int(liste.size())) return;
  const std::string nom = liste[size_t(IndexFichierChoix)];
  if (nom == "..") {
    const auto p = DossierChoix.rfind('/');
    const std::string quitte = p == std::string::npos ? DossierChoix : DossierChoix.substr(p + 1);
    DossierChoix = p == std::string::npos ? std::string() : DossierChoix.substr(0, p);
    relister();
    // The selection stays on the folder just left.
    const auto it = std::find(liste.begin(), liste.end(), quitte + "/");
    IndexFichierChoix = it == liste.end() ? 0 : int(it - liste.begin());
    dessiner_liste();
    return;
  }
  if (nom.back() == '/') {
    const std::string sous = nom.substr(0, nom.size() - 1);
    if (chemin_dans_dossier(DisqueChoix, DossierChoix, sous).empty()) return;
    DossierChoix = DossierChoix.empty() ? sous : DossierChoix + "/" + sous;
    IndexFichierChoix = 0;
    relister();
    dessiner_liste();
    return;
  }
  const std::string chemin = chemin_dans_dossier(DisqueChoix, DossierChoix, nom);
  if (chemin.empty()) return;
  CheminFichierRecup = chemin;
  RECUP_MEM_EXTERNE();
}
void changer_disque() {
  DisqueChoix = disque_page ? 1 : 0;
  DossierChoix.clear();
  IndexFichierChoix = 0;
  relister();
  // The chooser draws its keys itself (its key context leaves them alone).
  AFF_TOUCHE_MENU();
  dessiner_liste();
  screen_audit_shown(TypeIHM.load());
}
void retour() { T_MENU(); }

const DescMenu Men_OuvrirRec{ouvrir, nullptr, 11, 1, {}, &M_Ouvrir, nullptr, nullptr, &Help_Relire};
DescMenu Men_DisqueRec{changer_disque, &disque_page, 5, 2, {}, &M_Fichier, &M_TypeDisque, nullptr, &Help_Relire};
const DescMenu Men_RetourRec{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};

// The entries of one folder: sub-folders ("name/") then records, each
// sorted; only regular files and real folders, never links.
void lire_dossier(const std::string& dir, std::vector<std::string>* dossiers, std::vector<std::string>* records) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string nom = e->d_name;
    if (!nom_accepte(nom) || nom == ".") continue;
    struct stat st {};
    if (::lstat((dir + "/" + nom).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && dossiers) dossiers->push_back(nom + "/");
    else if (S_ISREG(st.st_mode) && extension_rec(nom)) records->push_back(nom);
  }
  ::closedir(d);
  if (dossiers) std::sort(dossiers->begin(), dossiers->end());
  std::sort(records->begin(), records->end());
}

// Every part of a folder path under the drive is a plain name of a real
// folder: the chooser never leaves the drive.
bool dossier_accepte(int disque, const std::string& dossier) {
  std::string chemin = root_path(kDisques[disque ? 1 : 0]);
  size_t debut = 0;
  while (debut < dossier.size()) {
    const size_t fin = std::min(dossier.find('/', debut), dossier.size());
    const std::string part = dossier.substr(debut, fin - debut);
    if (!nom_accepte(part)) return false;
    chemin += "/" + part;
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    debut = fin + 1;
  }
  return true;
}
}  // namespace

std::vector<std::string> lister_records(int disque) {
  std::vector<std::string> noms;
  lire_dossier(root_path(kDisques[disque ? 1 : 0]), nullptr, &noms);
  return noms;
}

std::vector<std::string> lister_dossier(int disque, const std::string& dossier) {
  std::vector<std::string> dossiers, records;
  if (!dossier_accepte(disque, dossier)) return dossiers;
  const std::string base = root_path(kDisques[disque ? 1 : 0]);
  lire_dossier(dossier.empty() ? base : base + "/" + dossier, &dossiers, &records);
  if (!dossier.empty()) dossiers.insert(dossiers.begin(), "..");
  dossiers.insert(dossiers.end(), records.begin(), records.end());
  return dossiers;
}

std::string chemin_record(int disque, const std::string& nom) {
  if (!nom_accepte(nom)) return {};
  return std::string(kDisques[disque ? 1 : 0]) + "/" + nom;
}

std::string chemin_dans_dossier(int disque, const std::string& dossier, const std::string& nom) {
  if (!dossier_accepte(disque, dossier) || (!nom.empty() && !nom_accepte(nom))) return {};
  std::string c = kDisques[disque ? 1 : 0];
  if (!dossier.empty()) c += "/" + dossier;
  if (!nom.empty()) c += "/" + nom;
  return c;
}

void DEFILE_FICHIERS(int direction) {
  if (TypeIHM.load() != kPageFichierRec || liste.empty()) return;
  const int n = int(liste.size());
  IndexFichierChoix = std::clamp(IndexFichierChoix + (direction > 0 ? 1 : -1), 0, n - 1);
  dessiner_liste();
}

void T_FICHIER_REC() {
  REAFFICHE_WARNING();
  ModeAide = 0;
  RESET_MENU_TOTAL();
  PtrLigneIHM = CursIHMFichier;
  TypeIHM.store(kPageFichierRec);
  Contexte_Touche = 4;  // arrows and wheel move through the list
  disque_page = uint8_t(DisqueChoix ? 1 : 0);
  titre_ligne(0, &M_Relire);
  place_item(0, 0, &Men_OuvrirRec);
  place_item(0, 1, &Men_DisqueRec);
  place_item(0, 9, &Men_RetourRec);
  LigneMax = 1;
  CursIHMFichier[0] = 0;
  CursIHMFichier[1] = kAucun;
  Fonc_Retour = retour;
  relister();
  draw_page_background(POS_MESS(M_Relire));
  TexteSansFond = 0;
  // Its own keys (the general menu's would stay: AFF_MENU leaves the keys
  // alone in the list's key context).
  AFF_TOUCHE_MENU();
  dessiner_liste();
  screen_audit_shown(TypeIHM.load());
}
