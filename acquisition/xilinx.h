// The acquisition card: finding it, deciding between hardware and
// emulation, board slots, and the values exchanged with it at run time.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> PresenceCarte[3];    // board kind per slot: 0 none, 1, 2 (12 inputs), 3
extern std::atomic<uint8_t> NbVoieParCarte[3];
extern std::atomic<uint16_t> Entree_Maximum;     // number of inputs present
extern std::atomic<uint8_t> ErreurXilinx;
extern std::atomic<uint8_t> OscilloAcqRapide;

// Sets the board kinds of the three slots and derives the input counts.
void set_board_kinds(uint8_t k0, uint8_t k1, uint8_t k2);
// Slot of input i, and its position on that board.
uint8_t CARTE_ENTREE(uint8_t input);
uint8_t POSITION_ENTREE_DANS_CARTE(uint8_t input);
uint64_t Bitlonglong(uint8_t n);

// Start-up of the card; on a PC without it (or when emulation is forced)
// every window becomes its emulation buffer and the inputs are simulated.
void XILINX();
// Latest input values to the card for its own use during fast acquisitions.
void ENVOIE_VAL_XIL();
