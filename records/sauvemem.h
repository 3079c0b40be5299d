// Saving memory blocks (or the live screen history) to record or text files.
//
// A save runs in steps that the background loop calls once per pass
// (SAVE_FILE_AUXIL): begin (header), continue (a slice of frames per pass),
// finish (trailer, seal, publication under the final name, message). The file
// is written under a temporary name beside the final one and appears under
// its final name only once it is complete; an existing file is never
// replaced. A save to the USB key through the second USB driver is written to
// the program's own temporary file on the internal disk first and copied to
// the key at the end, the copy read back and compared.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "acquisition/t_acquis.h"  // DemandeSauveFileAuxil

// Creates the file of the save prepared in sauve::NomFichierCourantAvecDrive
// and starts the steps; from the end-of-acquisition sequence, chooses the
// automatic name first. Moves the end sequence on when nothing is saved.
void SAVE_FICHIER_SUITE();
// Stops a file-mode disk recording at the end of the acquisition.
void FIN_ENREG_FICHIER();
// Background loop, every pass: runs the current step of the save.
void SAVE_FILE_AUXIL();
// Validation of the save page: name, drive, format, then SAVE_FICHIER_SUITE.
void SAVE_FICHIER();
// "Abort" during a save: the save ends without a file.
void ABORT_SAVE_FICHIER();
// Builds sauve::NomFichierCourantAvecDrive from the typed name.
void CALCUL_NOM_A_SAUVER();

struct tTabMessage;

namespace sauve {

inline constexpr int kLongueurNom = 16;              // LongBufferNom
inline constexpr size_t kTailleTabSavFic = 200360;   // work buffer
inline constexpr size_t kUnitesParTranche = 10000;   // words (binary) or bytes (text) per slice

// Name typed on the save page (16 characters used, NUL at 16). Kept apart
// from the remote parser's 256-byte string argument of the same role.
extern char BufferNom[kLongueurNom + 1];
extern uint8_t DemSauveFicMem;   // 0 the live screen history, else the memory block
// The save page's choice: 1 saves the screen history even when a block exists.
extern uint8_t ChoixSourceHistorique;
extern uint8_t AppelFileTexte;   // this save writes text
extern uint8_t SauveEnDiffere;   // written to the temporary file, copied to the key at the end
extern uint8_t StatusSauve;      // file status of the save (1 writing without error; 3, 4, 5, 7, kStatutSansVoie)
// The save was refused: the frames would hold no channel.
inline constexpr uint8_t kStatutSansVoie = 11;
extern std::string NomFichierCourantAvecDrive;  // instrument path ("/var/ftp/HD/...")
extern uint64_t CeQuonAEcrit;    // bytes written to the file so far
extern int64_t EspaceLibre;      // free bytes of the drive when the file was created
extern int64_t LongueurAcq;      // frames of the save (progress figure)
extern int64_t TramesRestantes;  // frames not yet written
// The message the last save showed (nullptr none), for the pages and tests.
extern const tTabMessage* MessageSauve;

// Drive roots of the instrument.
inline constexpr std::string_view kRacineDisque = "/var/ftp/HD";
inline constexpr std::string_view kRacineCle = "/cle";
// The temporary file of a deferred save to the key (internal disk).
inline constexpr std::string_view kFichierTemporaire = "/var/tt.rec";

// A file name (typed on the save page, or sent remotely for the records)
// holds no control byte (0-31, 127): it would reach listings, file choosers
// and terminals as it is.
inline bool has_control_bytes(std::string_view nom) {
  for (unsigned char c : nom)
    if (c < 32 || c == 127) return true;
  return false;
}
// The name rule of the save page: from the 16 typed characters, "/" and
// backslash become "_", trailing spaces go, inner and leading spaces become
// "_" (nothing but spaces gives "_").
std::string nom_depuis_saisie(std::string_view saisie);
// A folder setting is usable under a drive root: relative to it, made of
// plain components (no "..", no "."), short enough for the path field.
bool dossier_valide(std::string_view dossier);
// "<drive root><folder><name><ext>" as an instrument path; empty when the
// folder or the name would leave the drive or overflow the 255-byte field.
std::string chemin_sauvegarde(int drive, std::string_view dossier, std::string_view nom, std::string_view ext);
// Next free automatic name in a directory (instrument path of the folder,
// ending with "/"): "<base>NNNN<ext>" one above the greatest existing number.
std::string prochain_nom_auto(const std::string& dossier, std::string_view base, std::string_view ext);

// The frames of the current memory block as a record stores them: per
// frame, the words of the block's inputs that the file keeps, in channel
// order, then the logic word when the file records it. Read through LEC_MEM.
struct LecteurBloc {
  int64_t position = 0;         // word index of the next frame
  int64_t debut_banque = 0;     // the bank wraps from fin_banque to here
  int64_t fin_banque = 0;
  int64_t trames = 0;           // frames left
  uint32_t pas = 1;             // words per frame in memory
  uint64_t voies_bloc = 0;      // inputs of the block (bits 0..35)
  uint64_t voies_fichier = 0;   // inputs the file keeps
  bool logique = false;         // the file keeps the logic word
  int mots_par_trame() const;
  // Words of the next frame into out (at most 37); returns their count, 0
  // when no frame is left.
  int trame(uint16_t* out);
  // Up to max frames, mots_par_trame() words each, into out; returns the
  // frames read (the same words as that many calls of trame, read in runs).
  int64_t suite_trames(uint16_t* out, int64_t max);
  // Skips n frames (at most those left).
  void sauter(int64_t n);
};
// Reader over the whole current block keeping the given inputs (bits 0..35)
// and, when asked, the logic word.
LecteurBloc lecteur_bloc(uint64_t voies_fichier, bool logique);
// Reader over the whole current block for the channel set and logic flag of
// a record header (its first 52 bytes).
LecteurBloc lecteur_bloc_courant(const uint8_t* entete_fixe);

// Longest slice work per pass (microseconds); 0 does one slice per pass.
void set_budget_passe_us(int us);
// Clears every save state (start-up, tests).
void reset_sauvegarde();

}  // namespace sauve
