// Real-time recording to disk: naming, the rate check, the ring from the
// sampling tick to the writer, the writer of the background loop, limits,
// statuses, text files, notes and the status line; the slow recording.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/t_acquis.h"  // AcquFichierEnCours
#include "records/file_status.h"

// Drive roots (instrument paths, resolved under the root directory).
inline constexpr int kNbDisques = 2;
extern const char RepertoireBase[kNbDisques][16];

// File status codes (StatusFloppy).
enum : uint8_t {
  kFicOk = 1,
  kFicProtege = 2,
  kFicErreur = 3,
  kFicExiste = 4,
  kFicNomFaux = 5,
  kFicPlein = 6,
  kFicDisquePlein = 7,
};

extern std::atomic<uint8_t> StatusFloppy;
extern std::atomic<uint8_t> ErreurFloppy;              // ring overrun seen by the tick
extern std::atomic<uint8_t> ValiditeAcquDirectDisque;  // frames are being stored
extern std::atomic<uint8_t> EnregFichierRapide;        // frames come from the board memory
extern std::atomic<uint8_t> DemandeSauvegardeDataFichier;
extern std::atomic<uint8_t> UnTourMemFichier;
extern std::atomic<uint8_t> NomParDate;     // 1: names from the date and time
extern std::atomic<uint8_t> Valid_ISO_DOS;  // 1: Latin-1 names allowed on the key
extern std::atomic<int64_t> EspaceLibre;
extern std::atomic<uint64_t> NombreDisqueSauverTotal;
extern std::atomic<uint64_t> MaxNombreDisqueSauverTotal;
extern std::atomic<uint64_t> CeQuonAenvoyerSurLeFichier;
extern std::atomic<uint64_t> MaxTabMemFichier;  // ring size in words
extern std::atomic<uint64_t> TransfertMax;
extern char NomFichierCourant[17];
extern char NomFichierCourantAvecDrive[256];
extern uint16_t LongEntete;
extern std::string LigneStatFichier[2];  // the status line, two lines of 64 characters

// 0: recording may start; 1: the direct chart speed forbids it; 2: rate too high.
int VALIDITE_ECHANT_FLOPPY();
// Highest rate in words per second for the drive, format and mode.
uint32_t TAUX_MAX_FLOPPY();

// Names. `out` receives 16 characters and a NUL.
void CALCUL_NOM_PAR_DATE(char* out, int avec_secondes, int lent);
// Picks the next free automatic name into NomFichierCourant; false when the
// recording folder is refused or no name is left.
bool RECHERCHE_NOM_AUTOMAT();
// NomFichierCourantAvecDrive = drive root + folder + NomFichierCourant + extension.
bool CALCUL_NOM_DU_FICHIER();
void VERIF_NOM_DOS(char* chemin);
// The next free automatic name of a slow record (16 characters and a NUL).
bool RECHERCHE_NOM_LENT(char out[17]);
// Instrument path of a record named nom in the recording folder, with the
// extension of the recording (lent: slow record, always ".rec"); empty when
// the folder setting is refused.
std::string CHEMIN_ENREG(const char* nom, bool lent);
// The recording folder of a drive as an instrument path ("/var/ftp/HD/sub"),
// empty when the folder setting is refused (absolute, "..", too long).
std::string REPERTOIRE_ENREG(int disque);

// A recording that ended on a fault (or could not open): its file status,
// kept until ERSTAtus reports it (then 0).
extern std::atomic<uint8_t> StatusFichierASignaler;

void OUVERTURE_FICHIER_DIRECT();
// True when the last OUVERTURE_FICHIER_DIRECT could not create its record:
// the acquisition that asked for it does not start.
bool recording_open_failed();
// Records left unfinished (their side file is still there: a power cut or a
// kill while recording), as instrument paths, in the recording folders of the
// drives. Shown at start; nothing is changed without the operator.
std::vector<std::string> records_left_unfinished();
void INIT_DECL_FLOPPY();
void ACQUIS_FIC();
void SAUVE_DATA_FIC();
void CALCUL_PointFlopLec();
void SAUVE_FIN_FICHIER_DIRECT();
void FERMETURE_FICHIER_DIRECT();
void AFF_STAT_FICHIER();
// Status-line text of a file status (codes above 6 show as 7).
const char* TEXTE_STATUS_FICHIER(int status);

// Free bytes of a drive; all ones (-1) when it is absent.
int64_t ESPACE_LIBRE_DISQUE(int disque);
int64_t ESPACE_LIBRE();
void LEC_DISQUEDUR();
void DEPART_POUBELLE();
void ALLER_VER();

// Written by the background loop and by the end of an acquisition.
void SAUVER_FICHIER_DIRECT();
// Adds the text as a note to the record being written in file mode after
// the trigger; 0 when added, 3 (execution error) when refused.
int AJOUT_NOTE_ENREG(const char* texte);

// Test seams: a cap on the bytes a drive takes (a full disk), a forced ring
// size in words, and a forced free-space figure. 0 / -2 switch them off.
namespace gesfile_test {
void limite_octets(uint64_t octets);
void taille_anneau(uint64_t mots);
void espace_libre(int64_t octets);
size_t nombre_notes();
// A function the sampling tick runs inside its pass through the ring (a test
// parks the tick there); nullptr removes it.
void crochet_passage(void (*f)());
// Stops that found the tick inside its pass and waited for it to leave, and
// the times the ring's memory was freed.
uint64_t attentes_arret();
uint64_t liberations_anneau();
}  // namespace gesfile_test
