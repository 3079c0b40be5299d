#include "platform/input_block.h"

tMalIT200* Mal_IT200 = nullptr;
std::atomic<uint16_t> TabLecEntree[kTabLecEntries];
std::atomic<uint16_t>* LecLogique = &TabLecEntree[kLogicEntry];
std::atomic<uint16_t> TabLecAvantCalcul[kInputs];
uint16_t TabCalEntree[kRingEntries][kInputs];
std::atomic<uint32_t> CompteurTempsGraphe{0};
