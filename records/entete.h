// Record file header: built from the setup and the block header, read back
// into the block header, and the setup restored from a record; the note
// trailer and the seal of a closed record. The byte layout itself lives in
// records/record_format.h (namespace rec); this module is the glue between
// it and the settings, BlocCourant and the notes held in memory.
//
// Everything here runs on the main thread (background loop).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "acquisition/t_acquis.h"  // MOT_TYPE_VOIE
#include "config/types.h"
#include "records/record_format.h"

// Largest header CALCUL_ENTETE can build: the ordinary maximum plus the
// power-analysis block. Buffers handed to CALCUL_ENTETE hold at least this.
inline constexpr size_t kTailleEnteteMaxi = rec::kEnteteMax + rec::kBlocPuissance;
// Older 44-byte notes that fit a 16-bit trailer length.
inline constexpr size_t kMaxAnnotAnciennes = 65535 / rec::kAnnotAncienne;

// A trigger or start date as the header stores it.
struct tDateEntete {
  uint8_t seconde = 0, minute = 0, heure = 0;
  uint8_t jour = 1;
  uint8_t mois = 0;   // 0..11
  uint8_t annee = 0;  // years since 2000, cut to 8 bits
  uint16_t millisecondes = 0xFFFF;  // 0..999, 0xFFFF when not stamped
};
// The local date now, from the clock seam (milliseconds per
// HorodatageMilliseconde).
tDateEntete current_header_date();

extern tDateEntete DateTrigDecl;                      // trigger (or start) date of the recording
extern std::atomic<uint8_t> HorodatageMilliseconde;   // 1: dates carry milliseconds (default)
extern std::atomic<uint8_t> StatusFloppy;             // file status of the last read or write
extern uint8_t EnteteRECTotal[rec::kEnteteMax];       // header image of the last full read
extern rec::InfoRecord RecordLu;                      // lengths and fields of the last successful read
// Channel set and logic count of the header last built: the frames written
// after it hold one word per input of this set, then the logic word when
// VarVoieSupFichier is not 0.
extern tOnOff OnOffFichier;
extern uint8_t VarVoieSupFichier;
// Per-channel type and selectors of the recording or record shown.
extern uint8_t SavTypeEntreeMenu[42], SavACDC_Comp[42], SavShunt_Therm_3fil[42], SavCalibreMem[42];

// Notes of the recording being written, or loaded from the replayed record.
extern rec::Annotation TabAnnotMem[rec::kMaxAnnotations];
extern uint16_t CptAnnotMem;
extern rec::Annotation Tab_AnnotMemOld[kMaxAnnotAnciennes];
extern uint16_t Cpt_AnnotMemOld;
// Forgets the notes in memory.
void RAZ_ANNOT_MEM();
// Adds a note to the recording's notes; 0 when added, 3 when 431 are held.
int AJOUT_ANNOT_MEM(const rec::Annotation& a);

void SAUVE_ENTETE();
// Builds the whole header into tampon (kTailleEnteteMaxi bytes at least);
// returns its length in bytes. Also sets OnOffFichier and VarVoieSupFichier.
uint16_t CALCUL_ENTETE(uint8_t* tampon, int depuis_memoire, int lent);
// Fills the 52-byte fixed header only.
void CALCUL_ENTETE_DEBUT(uint8_t* tampon, uint32_t position_trigger);
// Adds the source inputs of the function channels of the set (when
// ValidFonctions is set); returns the words per frame: the inputs 0..35 of
// the set, plus the logic word when logic inputs are recorded.
unsigned CALCUL_NOMBRE_DE_VOIE_FICHIER(tOnOff& set);
// Trigger date into the block header.
void RECUP_DATE_POUR_ENTETE();
// Rewrites the trigger fields (date and position in frames) of the fixed
// header of the record at chemin. Returns 0 or the system error number.
int CALCUL_DATE_FIC_DIRECT(const char* chemin, uint32_t position_trigger);

// Fixed header into the block header: 0 not a record, 1 ordinary, 2 sealed.
int RECUP_ENTETE(const uint8_t* fixe);
// Consecutive channel records of the set into the block header.
void RECUP_ENTETE_VOIE(const uint8_t* enregs, uint64_t voies);
// Window limits, type and selectors of the channels of the block header.
void RECUP_SavTypeEntree();

// Opens the record at chemin (complet 0: fixed header and lengths only;
// 1: channel records into the block header, logic names, notes); returns the
// file status, also left in StatusFloppy: 0 read, 1 read error or empty,
// 8 checksum, 9 wrong mode, 10 not a record. A failed read changes nothing
// but StatusFloppy.
int OUVRIR_FICHIER_REC(const char* chemin, int complet);
// Restores the setup stored in the record last read in full.
void RECUP_ENTETE_TOT();
// Restores the per-channel names, units, scaling and function definitions
// only (no channel set, types or persistence).
void RECUP_ENTREE_FICHIER_TOTAL();

// Note trailer of a closed record at chemin (file mode only): the title when
// TitreDansFichier is set, then the notes in memory, written over the
// previous trailer; a sealed record's checksum follows the change.
// Returns 0 or the system error number.
int AJOUT_ANNOT_FICHIER(const char* chemin);
// The title note of a record's trailer: the chart title (TitreChart) up to
// its first NUL, without the spaces that pad it, cut to a note's 123
// characters. The one builder for every record that carries the title.
rec::Annotation NOTE_TITRE_ENREG();
// Loads the trailer of the record last read into TabAnnotMem/Tab_AnnotMemOld.
void RECUP_ANNOT_FICHIER();
// Seals the record at chemin when TypeFichierTexte is 2: mark 1097 and the
// checksum of every byte after the fixed header. somme_avant_annot, when
// given, is the writer's running sum of the bytes from offset 52 to the
// start of the trailer, so that only the trailer is read back. Returns 0
// or the system error number.
int CALCUL_CRYPTAGE(const char* chemin, const uint32_t* somme_avant_annot = nullptr);
// Sum of every byte after the fixed header of the record at chemin.
bool TST_CRYPTAGE(const char* chemin, uint32_t* somme);
// Marks the record at chemin sealed with its checksum computed afresh.
int CHANGER_CRYPTAGE(const char* chemin);

// Pop-up message of a read status (1, 8, 9, 10), or nullptr for the others.
struct tTabMessage;
extern const tTabMessage Tab_Erreur_Lecture, Tab_CryptageFauxLecture, Tab_ModeFauxLecture;
const tTabMessage* TAB_MESSAGE_LECTURE(int statut);
