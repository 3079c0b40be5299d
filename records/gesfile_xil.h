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
// Commands the card for a direct-mode recording of the given frame layout
// (analog channel set, logic word) and starts copying (main thread).
void OUVERTURE_XIL_FIC(uint64_t voies, bool logique, uint32_t mots_par_trame);
// Sampling tick: copies what the card wrote since the last call.
void SAUVE_XIL_FIC();
// Copies `mots` 32-bit words (two samples each) from the card memory.
void TRANSFERT_XIL(int32_t mots);
// Stops the card and lets the tick copy what it still holds (main thread,
// before the storing stops).
void FIN_XIL_FIC();
// The card path is over (main thread, once the tick is out of the store).
void ARRET_XIL_FIC();

// Ring access for the card path (records/gesfile.cpp). The room counts the
// words the ring takes before it reaches the writer's read index.
uint64_t ANNEAU_PLACE_LIBRE();
void ANNEAU_AJOUTER(const uint16_t* mots, uint32_t n);
