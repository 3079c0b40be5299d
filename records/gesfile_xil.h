// Recording through the card: at board rates and on the external clock the
// card samples into its acquisition memory, and the sampling tick copies the
// new samples from there into the recording ring.
#pragma once
#include <atomic>
#include <cstdint>

// The card's memory was overwritten before its samples were copied.
extern std::atomic<uint8_t> DebordementMemXil;

// True when the current sampling settings make the card sample.
bool ENREG_PAR_CARTE();
// Board memory given to a recording, in samples.
inline constexpr int64_t kMemXilFichier = 1500000;
// Direct mode: has the card commanded for a recording of the given frame
// layout (analog channel set, logic word) and starts copying (main thread).
void OUVERTURE_XIL_FIC(uint64_t voies, bool logique, uint32_t mots_par_trame);
// File mode and memory to disk: the acquisition about to start commands the
// card; copying starts with the area it publishes (main thread).
void OUVERTURE_XIL_ACQUISITION();
// Sampling tick: copies what the card wrote since the last call.
void SAUVE_XIL_FIC();
// Copies `mots` 32-bit words (two samples each) from the card memory.
void TRANSFERT_XIL(int32_t mots);
// File mode: the acquisition's trigger was placed; the copy places the
// record's trigger where the card's trigger word says (any thread).
void DEMANDE_TRIGGER_XIL();
// ... and is not placed yet.
bool TRIGGER_XIL_DEMANDE();
// Stops the card and waits until the tick has seen its last write position
// (or no tick runs), writing the ring through `vider` meanwhile so that the
// tick always has room (main thread, before the storing stops).
void FIN_XIL_FIC(void (*vider)());
// Once the tick is out of the ring: copies what it left, up to the card's
// last write position, writing the ring through `vider` whenever it is full
// (main thread).
void RESTE_XIL_FIC(void (*vider)());
// The card path is over (main thread, once the tick is out of the store).
// `fin_acquisition`: a file-mode acquisition ends with its recording.
void ARRET_XIL_FIC(bool fin_acquisition = false);

// Ring access for the card path (records/gesfile.cpp). The room counts the
// words the ring takes before it reaches the writer's read index.
uint64_t ANNEAU_PLACE_LIBRE();
void ANNEAU_AJOUTER(const uint16_t* mots, uint32_t n);
// The ring's frame is the card's: the same inputs in the same order.
bool ANNEAU_MEME_TRAME(const uint8_t* voies, uint32_t nv);
// File mode: the trigger is `apres` words before the last word stored; the
// pre-trigger stretch is placed before it and writing may begin.
void ANNEAU_PLACER_TRIGGER(uint64_t apres);
