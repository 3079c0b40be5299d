#include "records/recup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/memoire.h"
#include "display/vue_memoire.h"
#include "display/vecteurlcd.h"
#include "platform/root.h"
#include "platform/safe_open.h"
#include "platform/snapshot.h"
#include "records/entete.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

int HandleFicRECUP = -1;
uint64_t LongueurFicRECUP = 0;
uint16_t LongEnteteRecup = 0;
uint64_t LongFichierSansEntete = 0;
std::atomic<int64_t> PtrFicRECUP{0};
uint16_t TabFichierLecture[kMotsPage];
int64_t VraiPageFichier = -1;
int64_t PositionDansleFichier = 0;

tBlocCourant BlocFichierRecuperer;
uint8_t SavRecupSetupRec = 0;
uint8_t ConfigDunFichier = 0;
std::string CheminFichierRecup;
std::string NomFichierRecupREC;
int StatusFloppyRecup = 1;
int64_t LigneFtAnnot = 0;

namespace {
constexpr auto rlx = std::memory_order_relaxed;

// Guards the open file and its page (main and remote threads read memory).
std::mutex page_mutex;
tCompteursRecup compteurs{0, 0};

// The record the summary was shown for (the confirming key loads it).
rec::InfoRecord info_resume;
std::string nom_resume;


std::string nom_sans_repertoire(const std::string& chemin) {
  const auto p = chemin.find_last_of('/');
  return p == std::string::npos ? chemin : chemin.substr(p + 1);
}

bool mode_puissance() { return cfg::ModeAnalyseReseau.get() == 1; }

// Closes the open record; the caller holds page_mutex.
void fermer_record() {
  if (HandleFicRECUP >= 0) ::close(HandleFicRECUP);
  HandleFicRECUP = -1;
  VraiPageFichier = -1;
  PositionDansleFichier = 0;
}

void copie_bloc(tBlocCourant& dst, const tBlocCourant& src) {
  for (size_t i = 0; i < kTailleBloc; ++i) dst.set_u8(i, src.u8(i));
}
}  // namespace

// ---- Paged reader ----------------------------------------------------------

namespace {
// Takes fd as the open record and switches memory reads to it.
void installer_pages(int fd, uint64_t entete, uint64_t mots) {
  {
    std::lock_guard<std::mutex> lock(page_mutex);
    fermer_record();
    HandleFicRECUP = fd;
    LongEnteteRecup = uint16_t(entete);
    LongFichierSansEntete = mots;
    LongueurFicRECUP = entete + 2 * mots;
    PtrFicRECUP.store(int64_t(mots), rlx);
    compteurs = {0, 0};
  }
  ModeRecuperationFichierREC.store(2, std::memory_order_release);
}
}  // namespace

bool ouvrir_pages_record(const std::string& chemin, uint64_t entete, uint64_t mots) {
  const int fd = open_regular_file(chemin);
  if (fd < 0) return false;
  installer_pages(fd, entete, mots);
  return true;
}

tCompteursRecup compteurs_recup() {
  std::lock_guard<std::mutex> lock(page_mutex);
  return compteurs;
}

uint16_t RECUP_VAL_FIC(int64_t position) {
  // Nothing at or past the data words: the rest of the last page may hold
  // trailer bytes or an older page.
  if (position < 0 || position >= PtrFicRECUP.load(rlx)) return 0;
  std::lock_guard<std::mutex> lock(page_mutex);
  // Checked again under the lock: another record may have been opened since.
  if (HandleFicRECUP < 0 || position >= PtrFicRECUP.load(rlx)) return 0;
  const int64_t page = position >> 14;
  if (page != VraiPageFichier) {
    const int64_t offset = int64_t(LongEnteteRecup) + page * kOctetsPage;
    const int64_t fin = int64_t(LongEnteteRecup) + 2 * PtrFicRECUP.load(rlx);
    const size_t voulu = size_t(std::clamp<int64_t>(fin - offset, 0, kOctetsPage));
    VraiPageFichier = -1;
    if (PositionDansleFichier != offset) {
      ++compteurs.deplacements;
      if (::lseek(HandleFicRECUP, offset, SEEK_SET) != offset) {
        PositionDansleFichier = -1;
        return 0;
      }
      PositionDansleFichier = offset;
    }
    auto* dst = reinterpret_cast<uint8_t*>(TabFichierLecture);
    size_t lu = 0;
    while (lu < voulu) {
      ++compteurs.lectures;
      const ssize_t n = ::read(HandleFicRECUP, dst + lu, voulu - lu);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      lu += size_t(n);
    }
    PositionDansleFichier = offset + int64_t(lu);
    std::memset(dst + lu, 0, size_t(kOctetsPage) - lu);
    if (lu < voulu) return 0;  // read error: the page is read again next time
    VraiPageFichier = page;
  }
  const uint16_t w = TabFichierLecture[position & (kMotsPage - 1)];
  return uint16_t(rec::get_u16(reinterpret_cast<const uint8_t*>(&w)));
}

void RESET_TAB_RECUP_REC() {
  ModeRecuperationFichierREC.store(0, std::memory_order_release);
  std::lock_guard<std::mutex> lock(page_mutex);
  fermer_record();
  PtrFicRECUP.store(0, rlx);
}

// ---- Summary and loading ------------------------------------------------------

std::vector<std::string> lignes_recapitulatif(const rec::InfoRecord& info, const std::string& nom) {
  std::vector<std::string> l;
  if (info.entete.variante == 'E') {
    l.push_back(POS_MESS_C(M_ValidModeEPA, 0));
    l.push_back(POS_MESS_C(M_ValidModeEPA, 1));
    return l;
  }
  l.push_back(POS_MESS(M_Voies_A_Sauver));
  std::string marques;
  for (int c = 0; c < rec::kNbVoiesRec; ++c)
    if (info.entete.voies & (uint64_t(1) << c)) {
      if (!marques.empty()) marques += ' ';
      marques += c < rec::kNbAnalog ? std::to_string(c + 1) : "F" + std::to_string(c - rec::kNbAnalog + 1);
    }
  if (info.entete.logique) {
    if (!marques.empty()) marques += ' ';
    marques += "L1-L" + std::to_string(int(info.entete.nb_logiques));
  }
  l.push_back(marques);
  const uint64_t n = info.mots_par_trame ? info.mots_par_trame : 1;
  const uint64_t mots = (info.fin_donnees - std::min(info.fin_donnees, info.longueur_entete)) / 2;
  l.push_back(std::to_string(mots / n) + POS_MESS(Mes_Nb_Mots));
  l.push_back(std::string(POS_MESS(M_File)) + " " + nom);
  if (info.scelle) l.push_back(std::string(POS_MESS(M_File)) + " " + POS_MESS(M_Secure));
  return l;
}

void AFF_RECAPITUL_FICHIER(int sans_cadre) {
  const auto lignes = lignes_recapitulatif(info_resume, nom_resume);
  const int sauve = PoliceCourante;
  if (PoliceCourante != 1) CHANGE_POLICE(1);
  int largeur = 0;
  for (const auto& t : lignes) largeur = std::max(largeur, LongMessX(t.c_str()));
  const int h = HauteurCarac + 2;
  const int w = largeur + 4 * LongBlanc + 8;
  const int x = std::max(0, (cDebToucheMenu - w) / 2);
  const int y = std::max(0, (MaxEcranY - h * int(lignes.size())) / 3);
  CoulCar = cCoulFondCentre;
  bar(x, y, x + w, y + h * int(lignes.size()) + 8);
  if (!sans_cadre) {
    CoulCar = cCoulCentreTxt;
    rectangle(x, y, x + w, y + h * int(lignes.size()) + 8);
  }
  CoulCar = cCoulCentreTxt;
  TexteSansFond = 1;
  for (size_t k = 0; k < lignes.size(); ++k) outtextxy(x + 2 * LongBlanc + 4, y + 4 + int(k) * h, lignes[k].c_str());
  TexteSansFond = 0;
  if (sauve != PoliceCourante) CHANGE_POLICE(sauve);
  FLUSH_ECRAN();
}

namespace {
void abandon_recup() { T_FICHIER_REC(); }

const DescMenu Men_RecupCharge{RECUP_SETUPFILE, nullptr, 11, 1, {}, &M_Recup_Config, nullptr, nullptr, &Help_RecupConfig};
const DescMenu Men_RecupSetup{RECUP_SETUPFILE, nullptr, 11, 1, {}, &M_Recup_Config1, nullptr, nullptr, &Help_RecupConfig};
const DescMenu Men_RetourChart{T_GRAPHIQUE, nullptr, 11, 1, {}, &M_Retour, nullptr, nullptr, &Help_Retour};

void place_toggle() {
  place_item(ligne_courante(), 2, SavRecupSetupRec ? &Men_RecupSetup : &Men_RecupCharge);
}
}  // namespace

void RECUP_SETUPFILE() {
  SavRecupSetupRec = SavRecupSetupRec ? 0 : 1;
  cfb::SetupDansRecord.store(SavRecupSetupRec);
  if (MenuValidOn) {
    place_toggle();
    AFF_TOUCHE_MENU();
  }
}

void RECUP_MEM_EXTERNE() {
  // The summary read has no side effect: Abort leaves everything as it was.
  info_resume = rec::InfoRecord{};
  nom_resume = nom_sans_repertoire(CheminFichierRecup);
  const std::string chemin = root_path(CheminFichierRecup);
  StatusFloppyRecup = rec::lire_record(chemin, false, mode_puissance(), &info_resume);
  if (StatusFloppyRecup == 0 && info_resume.scelle) {
    // A sealed record whose checksum differs is refused before the summary.
    rec::SourceFichier f(chemin);
    uint32_t somme = 0;
    if (!f.ouvert() || !rec::somme_octets(f, rec::kEnteteFixe, &somme)) StatusFloppyRecup = rec::kErreurLecture;
    else if (uint16_t(somme) != info_resume.entete.somme) StatusFloppyRecup = rec::kCryptageFaux;
  }
  if (StatusFloppyRecup != 0) {
    RETOUR_OK_LEC_FICHIER(StatusFloppyRecup);
    return;
  }
  AFF_RECAPITUL_FICHIER(0);
  const bool donnees = info_resume.fin_donnees > info_resume.longueur_entete && info_resume.mots_par_trame > 0;
  if (donnees) {
    SavRecupSetupRec = cfb::SetupDansRecord.get() ? 1 : 0;
    AFFICH_VALID(LANCER_RECUP_MEM_EXTERNE, 1);
    Fonc_Abort = abandon_recup;
    place_toggle();
  } else {
    SAUVE_LIGNE();
    place_item(ligne_courante(), 0, &Men_RetourChart);
  }
  AFF_TOUCHE_MENU();
  FLUSH_ECRAN();
}

namespace {
// Reads the record fully and switches memory reads to it. On failure the
// block on view, its header, its notes and the reads are left as they were.
int charger_record(const std::string& chemin_instrument) {
  const std::string chemin = root_path(chemin_instrument);
  const int fd = open_regular_file(chemin);
  if (fd < 0) return 1;
  // The header glue loads the channel records into the block header and the
  // notes into memory; a failed read changes nothing.
  const int status = OUVRIR_FICHIER_REC(chemin.c_str(), 1);
  if (status != 0) {
    ::close(fd);
    return status;
  }
  const rec::InfoRecord& info = RecordLu;
  const uint64_t mots = (info.fin_donnees - info.longueur_entete) / 2;
  installer_pages(fd, info.longueur_entete, mots);
  ConfigDunFichier = 1;
  Valid_Bloc.store(1, rlx);
  Nb_Voie_Enreg.store(info.mots_par_trame, rlx);
  NombreVoieFloppy.store(info.mots_par_trame, rlx);
  Longueur_Acquisition.store(uint32_t(std::min<uint64_t>(mots / std::max<uint32_t>(1, info.mots_par_trame), UINT32_MAX)),
                             rlx);
  NomFichierRecupREC = nom_sans_repertoire(chemin_instrument);
  BlocCourant.set_u8(bloc::Etat, 0);
  return 0;
}

void afficher_record(int status) {
  RETOUR_OK_LEC_FICHIER(status);
  if (status != 0) return;
  Config.set_u8(cfg::TypeAffichage, 0);
  SAUVE_CONFIG(cfg::TypeAffichage);
  INIT_MEM(0);
  CALCUL_PLEINE_PAGE();
  if (SavRecupSetupRec) RECUP_ENTETE_TOT();
  T_SORTIE();  // the view draws the record's notes
  FLUSH_ECRAN();
}
}  // namespace

void LANCER_RECUP_MEM_EXTERNE() {
  if (StatusFloppyRecup != 0) return;
  REVENIR_VALID();
  afficher_record(charger_record(CheminFichierRecup));
}

int AFFICHE_RECORD(const char* chemin) {
  if (!chemin) return 1;
  CheminFichierRecup = chemin;
  const uint8_t sauve = SavRecupSetupRec;
  SavRecupSetupRec = 0;  // a record just written has the current setup
  StatusFloppyRecup = charger_record(CheminFichierRecup);
  afficher_record(StatusFloppyRecup);
  SavRecupSetupRec = sauve;
  return StatusFloppyRecup;
}

void RETOUR_OK_LEC_FICHIER(int status) {
  StatusFloppyRecup = status;
  if (status != 0) {
    const tTabMessage* t = TAB_MESSAGE_LECTURE(status);
    TabMessage = t ? t : &Tab_Erreur_Lecture;
    VRAI_AFF_MESSAGE(TypeIHM.load() == 11 ? 0 : 1);
    return;
  }
  BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(PtrFicRECUP.load(rlx)));
  copie_bloc(BlocFichierRecuperer, BlocCourant);
  // The file name, centred on the line under the chart.
  const int sauve = PoliceCourante;
  if (PoliceCourante != 1) CHANGE_POLICE(1);
  const int y = MaxEcranY - HauteurCarac - 1;
  CoulCar = cCoulFondEcran;
  bar(0, y, cDebToucheMenu - 1, MaxEcranY - 1);
  CoulCar = WHITE;
  TexteSansFond = 1;
  outtextxy(std::max(0, (cDebToucheMenu - LongMessX(NomFichierRecupREC.c_str())) / 2), y,
            NomFichierRecupREC.c_str());
  TexteSansFond = 0;
  if (sauve != PoliceCourante) CHANGE_POLICE(sauve);
}

// ---- Notes on the chart and on paper -------------------------------------------

double place_annotation(const rec::Annotation& a, int64_t premier_mot, int64_t trames, uint32_t mots_par_trame,
                        int largeur_texte, int largeur_chart) {
  double f;
  if (a.genre == 2) {
    if (a.position >= 1000)
      f = largeur_chart > 0 ? double(largeur_chart - largeur_texte) / 2.0 / double(largeur_chart) : -1.0;
    else
      f = double(a.position) / 1000.0;
  } else {
    if (mots_par_trame == 0 || trames <= 0) return -1.0;
    const double trame = (double(int64_t(a.position)) - double(premier_mot)) / double(mots_par_trame);
    f = trame / double(trames);
  }
  return (f > 0.0 && f < 1.0) ? f : -1.0;
}

namespace {
// First word and frames of the window on view (a record starts at word 0).
void fenetre_vue(int64_t* premier, int64_t* trames) {
  const double F = double(Longueur_Acquisition.load(rlx));
  const uint32_t n = std::max<uint32_t>(1, Nb_Voie_Enreg.load(rlx));
  const double debut = cfb::DebutFenetre.get(), largeur = cfb::LargeurFenetre.get();
  const double s = std::isfinite(debut) ? std::trunc(F / cMaxFenetre * debut) : 0.0;
  const double l = std::isfinite(largeur) ? std::trunc(F / cMaxFenetre * largeur) : F;
  *premier = int64_t(std::max(0.0, s)) * n;
  *trames = std::max<int64_t>(1, int64_t(l > 0 ? l : F));
}

void dessiner_note(const rec::Annotation& a, double f) {
  const bool vertical = VerticScroll && !TypeEcran;
  const int temps = NbLigneReticScroll, travers = HauteurGraphTot;
  const int t = int(f * temps);
  CoulCar = a.couleur;
  TexteSansFond = 1;
  const int tw = LongMessX(a.texte.c_str()), h = HauteurCarac;
  if (a.trait || a.ancienne) {
    if (vertical) {
      const int y = PosScrollY + t;
      line(PosScrollX, y, PosScrollX + travers - 1, y);
      const int yt = (y - h >= PosScrollY) ? y - h : y + 1;
      outtextxy(PosScrollX + 2, yt, a.texte.c_str());
    } else {
      const int x = PosScrollX + t;
      line(x, PosScrollY, x, PosScrollY + travers - 1);
      int xt = x + 2;
      if (xt + tw > PosScrollX + temps) xt = std::max(PosScrollX, x - tw - h);
      outtextxy(xt, PosScrollY + 2, a.texte.c_str());
    }
  } else {
    const int v = std::clamp<int>(a.vertical, 0, 1000);
    if (vertical)
      outtextxy(PosScrollX + v * travers / 1000, PosScrollY + t, a.texte.c_str());
    else
      outtextxy(PosScrollX + t, PosScrollY + v * travers / 1000, a.texte.c_str());
  }
  TexteSansFond = 0;
}

void dessiner_annotations(bool anciennes) {
  if (ModeRecuperationFichierREC.load(rlx) != 2) return;
  int64_t premier = 0, trames = 1;
  fenetre_vue(&premier, &trames);
  const uint32_t n = std::max<uint32_t>(1, Nb_Voie_Enreg.load(rlx));
  const int sauve = PoliceCourante;
  if (PoliceCourante != 1) CHANGE_POLICE(1);
  const rec::Annotation* tab = anciennes ? Tab_AnnotMemOld : TabAnnotMem;
  const size_t nb = anciennes ? std::min<size_t>(Cpt_AnnotMemOld, kMaxAnnotAnciennes)
                              : std::min<size_t>(CptAnnotMem, rec::kMaxAnnotations);
  for (size_t i = 0; i < nb; ++i) {
    rec::Annotation a = tab[i];
    if (anciennes) a.ancienne = true;
    if (a.genre == 2 && !cfg::TitreDansFichier.get()) continue;
    const double f = place_annotation(a, premier, trames, n, LongMessX(a.texte.c_str()), NbLigneReticScroll);
    if (f > 0) dessiner_note(a, f);
  }
  if (sauve != PoliceCourante) CHANGE_POLICE(sauve);
}

// Paper output of the notes: the main thread lists the notes of the chart,
// with their dot lines and texts, and publishes the list whole; the print
// head (fast thread) takes it and follows it with its own cursor, so it never
// reads the notes table or a string the main thread may change.
struct NotesPapier {
  int64_t premier = 0, trames = 1, long_papier = 0;
  uint32_t n = 1;
  size_t nombre = 0;
  NotePapier notes[rec::kMaxAnnotations];  // in paper order
};
Snapshot<NotesPapier> notes_papier;
// Head side: the list it follows, the next dot line and the next note.
const NotesPapier* liste_suivie = nullptr;
int64_t ligne_papier_tete = 0;
size_t note_suivante = 0;

int64_t ligne_papier(const NotesPapier& p, const rec::Annotation& a) {
  const double t = (double(int64_t(a.position)) - double(p.premier)) / double(p.n) / double(p.trames);
  return int64_t(t * double(p.long_papier) / 2.0);
}
}  // namespace

void AJOUT_ANNOT_IMAGE_OLD() { dessiner_annotations(true); }

void AJOUT_ANNOT_IMAGE() {
  AJOUT_ANNOT_IMAGE_OLD();
  dessiner_annotations(false);
}

char TexteAnnotFichierFt[32] = {};
uint8_t AnnotFichierFtDue = 0;

void init_annot_papier(int64_t premier_mot, int64_t trames, uint32_t mots_par_trame, int64_t long_papier) {
  NotesPapier& p = notes_papier.spare();
  p.premier = premier_mot;
  p.trames = std::max<int64_t>(1, trames);
  p.n = std::max<uint32_t>(1, mots_par_trame);
  p.long_papier = long_papier;
  std::vector<size_t> ordre;
  const size_t nb = std::min<size_t>(CptAnnotMem, rec::kMaxAnnotations);
  for (size_t i = 0; i < nb; ++i)
    if (TabAnnotMem[i].genre != 2 && ligne_papier(p, TabAnnotMem[i]) >= 0) ordre.push_back(i);
  std::stable_sort(ordre.begin(), ordre.end(), [&](size_t a, size_t b) {
    return ligne_papier(p, TabAnnotMem[a]) < ligne_papier(p, TabAnnotMem[b]);
  });
  for (size_t i : ordre) {
    NotePapier& n = p.notes[p.nombre++];
    n.ligne = ligne_papier(p, TabAnnotMem[i]);
    std::snprintf(n.texte, sizeof n.texte, "%.31s", TabAnnotMem[i].texte.c_str());
  }
  notes_papier.publish(p);
}

namespace {
// Head side: the latest list, followed from its start when it is a new one.
const NotesPapier& liste_tete() {
  const NotesPapier& p = notes_papier.take();
  if (&p != liste_suivie) {
    liste_suivie = &p;
    ligne_papier_tete = 0;
    note_suivante = 0;
  }
  return p;
}
}  // namespace

const NotePapier* annot_papier_ligne(int64_t ligne) {
  const NotesPapier& p = liste_tete();
  // Notes whose line was passed (two on one line) are taken on the next lines.
  if (note_suivante >= p.nombre || p.notes[note_suivante].ligne > ligne) return nullptr;
  return &p.notes[note_suivante++];
}

void APPEL_FT_ANNOT_FICHIER() {
  liste_tete();
  LigneFtAnnot = ligne_papier_tete++;
  AnnotFichierFtDue = 0;
  if (const NotePapier* n = annot_papier_ligne(LigneFtAnnot)) {
    std::memcpy(TexteAnnotFichierFt, n->texte, sizeof TexteAnnotFichierFt);
    AnnotFichierFtDue = 2;  // printed with a double-thickness marker
  }
}

// Memory reads come from the replayed record while one is loaded; new data
// in the acquisition memory leaves it; the record of a file-mode block is
// shown the way a replayed one is.
namespace {
const struct replay_reader_registration {
  replay_reader_registration() { set_replay_reader(RECUP_VAL_FIC); }
} on_load;
const acquisition_subscription on_memory_taken{AcquisitionEvent::memory_taken, RESET_TAB_RECUP_REC};
const acquisition_subscription on_record_to_show{AcquisitionEvent::record_to_show,
                                                 [] { (void)AFFICHE_RECORD(record_acquisition_ferme()); }};
}  // namespace
