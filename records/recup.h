// Replay of record files: the summary shown before a record is opened, the
// load of a record as the block on view, the paged reader behind LEC_MEM,
// and the notes and title of the replayed record on the chart and paper.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/t_acquis.h"
#include "records/record_format.h"

inline constexpr int64_t kMotsPage = 16384;     // words of one file page
inline constexpr int64_t kOctetsPage = 32768;   // bytes of one file page

// The open record and its one-page cache. The page fields are guarded by a
// mutex inside the reader (the main and remote threads both read memory);
// the lengths are set before replay is switched on (ModeRecuperationFichierREC
// stored with release) and not changed while it is on.
extern int HandleFicRECUP;                 // -1: no record open
extern uint64_t LongueurFicRECUP;          // file length minus the trailer
extern uint16_t LongEnteteRecup;                // header length in bytes
extern uint64_t LongFichierSansEntete;     // data words (the summary's figure)
extern std::atomic<int64_t> PtrFicRECUP;   // data words: nothing at or past it is returned
extern uint16_t TabFichierLecture[kMotsPage];
extern int64_t VraiPageFichier;            // page held, -1 none
extern int64_t PositionDansleFichier;      // file offset after the last read

extern tBlocCourant BlocFichierRecuperer;  // block header of the loaded record
extern uint8_t SavRecupSetupRec;           // restore the record's setup on load
extern uint8_t ConfigDunFichier;           // the setup came from a record
extern std::string CheminFichierRecup;  // path of the chosen record (instrument path)
extern std::string NomFichierRecupREC;     // name shown with the replayed chart
extern int StatusFloppyRecup;              // status of the last read of a record


// The paged file reader (word position in the data, from 0).
uint16_t RECUP_VAL_FIC(int64_t position);
// Leaves replay: memory reads come from the acquisition memory again.
void RESET_TAB_RECUP_REC();
// The file menu chose CheminFichierRecup: check it, show the summary.
void RECUP_MEM_EXTERNE();
// Soft key "Load" / "Setup".
void RECUP_SETUPFILE();
// Soft key "Valid" after the summary: loads the record for display.
void LANCER_RECUP_MEM_EXTERNE();
// Shows the error of a failed read, or finishes a successful load.
void RETOUR_OK_LEC_FICHIER(int status);
// The summary box (sans_cadre 1: without the surrounding box).
void AFF_RECAPITUL_FICHIER(int sans_cadre);
// Notes of the replayed record on the chart (TabAnnotMem, Tab_AnnotMemOld).
void AJOUT_ANNOT_IMAGE();
void AJOUT_ANNOT_IMAGE_OLD();
// Paper output of memory: prints the note due on this dot line.
void APPEL_FT_ANNOT_FICHIER();

// Loads the record at `chemin` (instrument path) as the block on view and
// shows it, as the confirming key does (used for the record just written by
// a file-mode acquisition). Returns the read status (0 shown).
int AFFICHE_RECORD(const char* chemin);

// ---- Helpers (tests, the view, paper) ----

// Switches memory reads to the record at `chemin` (resolved path): data from
// byte `entete` on, `mots` data words. Returns false when it cannot be opened.
bool ouvrir_pages_record(const std::string& chemin, uint64_t entete, uint64_t mots);
// Counters of the paged reader: read and seek system calls since the record
// was opened.
struct tCompteursRecup {
  uint64_t lectures;
  uint64_t deplacements;
};
tCompteursRecup compteurs_recup();

// Summary lines (without box) of a record read with the header-only read.
std::vector<std::string> lignes_recapitulatif(const rec::InfoRecord& info, const std::string& nom);

// Horizontal place of a note on the chart, 0..1 across the time axis, or a
// negative value when it is not drawn (outside 0 < f < 1). `premier_mot` is
// the first data word shown, `trames` the frames shown, `mots_par_trame` N.
// Titles: `largeur_texte` and `largeur_chart` in pixels place a centred one.
double place_annotation(const rec::Annotation& a, int64_t premier_mot, int64_t trames, uint32_t mots_par_trame,
                        int largeur_texte, int largeur_chart);

// Paper output of the notes: the charted span and the paper length (main
// thread: lists the notes with their dot lines and texts and publishes the
// list whole); then one call per dot line (print head) gives the note due on
// it (nullptr when none), from the list it took.
struct NotePapier {
  int64_t ligne = 0;
  char texte[32] = {};
};
void init_annot_papier(int64_t premier_mot, int64_t trames, uint32_t mots_par_trame, int64_t long_papier);
const NotePapier* annot_papier_ligne(int64_t ligne);
extern int64_t LigneFtAnnot;  // dot line APPEL_FT_ANNOT_FICHIER was last called for
// What APPEL_FT_ANNOT_FICHIER leaves for the line composer: the note's text
// (at most 31 characters) and 2 (double-thickness marker) when one is due on
// this line, else 0.
extern char TexteAnnotFichierFt[32];
extern uint8_t AnnotFichierFtDue;

// The file chooser: the records (.rec) of the internal drive or the USB key.
// Names only, sorted; names with ".." or a "/" are never listed.
std::vector<std::string> lister_records(int disque);  // 0 "/var/ftp/HD", 1 "/cle"
// Instrument path of a chosen name, "" when the name is refused.
std::string chemin_record(int disque, const std::string& nom);
// One folder of a drive ("" its root, "FolderREC", "a/b"): ".." first when
// not at the root, then its folders ("name/"), then its records; empty when
// the folder is refused (a link, a name with "..", not a folder).
std::vector<std::string> lister_dossier(int disque, const std::string& dossier);
// Instrument path of a name in a folder of a drive, "" when refused.
std::string chemin_dans_dossier(int disque, const std::string& dossier, const std::string& nom);
extern std::string DossierChoix;  // folder of the chooser under the drive's root
void T_FICHIER_REC();  // the chooser page
// Arrow keys and wheel on the chooser: moves the selection.
void DEFILE_FICHIERS(int direction);
extern int DisqueChoix;          // 0 internal drive, 1 USB key
extern int IndexFichierChoix;    // selected entry of the list
