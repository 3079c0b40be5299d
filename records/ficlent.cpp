// The record chooser: the records of the internal drive or the USB key,
// one selected with the arrows or the wheel, opened with a soft key.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/root.h"
#include "records/recup.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

int DisqueChoix = 0;
int IndexFichierChoix = 0;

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

void dessiner_liste() {
  // Under the page's centre line (its title and the drive).
  const int haut = 2 * MaxEcranY / 15 + 4 + 2 * (HauteurCarac + 2);
  CoulCar = cCoulFondEcran;
  bar(0, haut, cDebToucheMenu - 1, MaxEcranY - 1);
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  const int h = HauteurCarac + 2;
  const int x = MaxEcranX / 8;
  TexteSansFond = 1;
  if (liste.empty()) {
    CoulCar = cCoulCentreTxt;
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
      CoulCar = cCoulCentreTxt;
    }
    outtextxy(x, y, liste[size_t(i)].c_str());
  }
  TexteSansFond = 0;
  FLUSH_ECRAN();
}

void relister() {
  liste = lister_records(DisqueChoix);
  IndexFichierChoix = std::clamp(IndexFichierChoix, 0, std::max(0, int(liste.size()) - 1));
}

void ouvrir() {
  if (liste.empty() || IndexFichierChoix >= int(liste.size())) return;
  const std::string chemin = chemin_record(DisqueChoix, liste[size_t(IndexFichierChoix)]);
  if (chemin.empty()) return;
  CheminFichierRecup = chemin;
  RECUP_MEM_EXTERNE();
}
void changer_disque() {
  DisqueChoix = disque_page ? 1 : 0;
  IndexFichierChoix = 0;
  relister();
  dessiner_liste();
}
void retour() { T_MENU(); }

const DescMenu Men_OuvrirRec{ouvrir, nullptr, 11, 1, {}, &M_Ouvrir, nullptr, nullptr, &Help_Relire};
DescMenu Men_DisqueRec{changer_disque, &disque_page, 5, 2, {}, &M_Fichier, &M_TypeDisque, nullptr, &Help_Relire};
const DescMenu Men_RetourRec{retour, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};
}  // namespace

std::vector<std::string> lister_records(int disque) {
  std::vector<std::string> noms;
  const std::string dir = root_path(kDisques[disque ? 1 : 0]);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return noms;
  while (const dirent* e = ::readdir(d)) {
    const std::string nom = e->d_name;
    if (!nom_accepte(nom) || !extension_rec(nom)) continue;
    struct stat st {};
    // Only what the reader will open: regular files, not links.
    if (::lstat((dir + "/" + nom).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    noms.push_back(nom);
  }
  ::closedir(d);
  std::sort(noms.begin(), noms.end());
  return noms;
}

std::string chemin_record(int disque, const std::string& nom) {
  if (!nom_accepte(nom)) return {};
  return std::string(kDisques[disque ? 1 : 0]) + "/" + nom;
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
  CoulCar = cCoulFondEcran;
  bar(0, 0, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = WHITE;
  TexteSansFond = 1;
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  outtextxy(MaxEcranX / 4, MaxEcranY / 15, POS_MESS(M_Relire));
  TexteSansFond = 0;
  AFF_MENU();
  dessiner_liste();
}
