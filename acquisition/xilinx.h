// The acquisition card: finding it, deciding between hardware and
// emulation, loading its FPGAs, mapping its windows, board slots, and the
// values exchanged with it at run time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/card.h"  // the boards of the slots (PresenceCarte, ...)

extern std::atomic<uint8_t> ErreurXilinx;
extern std::atomic<uint8_t> OscilloAcqRapide;
// 1 asks the start page for its full form (the FPGA files' dates).
extern std::atomic<uint8_t> AppelVersionTotal;

// PCI resources of the card (first three lines of lspci, memory or I/O).
extern uint64_t XIL_BAR[3];
extern std::atomic<uint32_t> DebugComAcq[36];  // copy of the acquisition registers (defined with acquisition control)
// Starts on the device models of the card instead of the emulation buffers
// (command line "M" or option keyword CARD_MODELS).
extern std::atomic<uint8_t> CarteModelisee;
// Board (1..3) whose modelled calibration memory has a bad checksum; 0 none.
extern std::atomic<uint8_t> CarteModeleDefautEeprom;

// True once XILINX started the card itself (on the instrument or on the
// device models); false in emulation, where there is no input hardware to
// program.
bool card_on_hardware();

uint64_t Bitlonglong(uint8_t n);

// Start-up of the card; on a PC without it (or when emulation is forced)
// every window becomes its emulation buffer and the inputs are simulated.
void XILINX();
void RECUP_BAR();
int TR_XILINX();
int XIL_TETE();
void MODULE_KERNEL();
// Latest input values to the card for its own use during fast acquisitions.
void ENVOIE_VAL_XIL();
void RECUP_VAL_XIL();
void SAUVER_MEM_XIL(int32_t words);
void RECUP_MEM_XIL();
// Date text (at most eight characters) of a bitstream file of the program
// directory, empty when the file or its date field cannot be read.
void RECUP_DATE_FICHIER(const char* file, char* out, int size);

// lspci text -> resources. Every memory and I/O line is parsed in full;
// a line whose resource is disabled, unassigned or unreadable makes the
// scan odd; at most three resources are kept.
struct BarScan {
  uint64_t bar[3] = {0, 0, 0};
  bool memory[3] = {false, false, false};
  int count = 0;
  bool memory_seen = false;
  bool odd = false;
};
BarScan parse_lspci_bars(const std::string& text);
// A scan the card may be mapped from: a memory line seen, nothing odd, and
// the three resources memory, non-zero and page-aligned.
bool bars_usable(const BarScan& scan);
// The non-volatile window's bank test (bank 0 and 1 keep their bytes).
bool test_memoire_cpld();
