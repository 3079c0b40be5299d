// Slow recording: beside a memory acquisition, the latest readings of its
// own channel set (OnOffFichierPlus) at its own slow period
// (PeriodeFichierPlus) go into a second record file. The 5 ms tick fills a
// ring, the background loop writes it; a memory trigger leaves a note.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

extern std::atomic<uint8_t> FichierLentEnCours;  // 1 while the slow record is open
extern std::atomic<uint8_t> StatusFichierLent;   // file status of the slow record (codes of StatusFloppy)
extern char NomFichierLent[17];                  // name of the slow record (no folder, no extension)
extern std::string CheminFichierLent;            // its instrument path
extern std::string LigneStatFichierLent;         // "%s (%ss)": name and frames

// True when the setup allows a slow recording now (memory modes, period
// index below 14, not power analysis, switched on, a channel set).
bool FICHIER_LENT_POSSIBLE();
// Opens the slow record (main thread). Does nothing when not possible or
// already open; on a failure StatusFichierLent tells why.
void OUVRIR_FICHIER_LENT();
// The 5 ms tick: counts the slow period down and appends a frame.
void SAUVER_FICHIER_LENT();
// The background loop: follows the memory acquisition (opens at its start,
// notes its trigger, closes at its end) and writes the pending words.
void WRITE_FICHIER_LENT();
// Writes what remains, then the trailer (notes, title) and the seal; closes.
void FERMER_FICHIER_LENT();
// Adds "%s %s" of the trigger message and name to the slow record's notes;
// 0 when added, 3 when refused (not open, notes full).
int NOTE_TRIGGER_FICHIER_LENT(const char* nom);

namespace fichlent_test {
size_t nombre_notes();
uint64_t trames();          // frames stored so far
uint64_t trames_ecrites();  // frames handed to the file so far
// A function the tick runs inside its pass through the ring (a test parks
// the tick there); stops that waited for the tick; frees of the ring.
void crochet_passage(void (*f)());
uint64_t attentes_arret();
uint64_t liberations_anneau();
}  // namespace fichlent_test
