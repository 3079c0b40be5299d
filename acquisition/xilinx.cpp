#include "acquisition/xilinx.h"

#include <sys/stat.h>

#include "acquisition/acquis.h"
#include "acquisition/lec_ent.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/card.h"

std::atomic<uint8_t> PresenceCarte[3];
std::atomic<uint8_t> NbVoieParCarte[3];
std::atomic<uint16_t> Entree_Maximum{0};
std::atomic<uint8_t> ErreurXilinx{0};
std::atomic<uint8_t> OscilloAcqRapide{0};

void set_board_kinds(uint8_t k0, uint8_t k1, uint8_t k2) {
  const uint8_t kinds[3] = {k0, k1, k2};
  uint16_t total = 0;
  for (int s = 0; s < 3; ++s) {
    PresenceCarte[s].store(kinds[s], std::memory_order_relaxed);
    const uint8_t n = kinds[s] == 0 ? 0 : kinds[s] == 2 ? 12 : 6;
    NbVoieParCarte[s].store(n, std::memory_order_relaxed);
    total = uint16_t(total + n);
  }
  Entree_Maximum.store(total, std::memory_order_relaxed);
  if (Mal_IT200)
    for (int s = 0; s < 3; ++s) Mal_IT200->board_kind[s] = kinds[s];
}

uint8_t CARTE_ENTREE(uint8_t input) {
  unsigned cumul = 0;
  for (uint8_t s = 0; s < 3; ++s) {
    cumul += NbVoieParCarte[s].load(std::memory_order_relaxed);
    if (input < cumul) return s;
  }
  return 2;
}

uint8_t POSITION_ENTREE_DANS_CARTE(uint8_t input) {
  unsigned before = 0;
  const uint8_t slot = CARTE_ENTREE(input);
  for (uint8_t s = 0; s < slot; ++s) before += NbVoieParCarte[s].load(std::memory_order_relaxed);
  return uint8_t(input - before);
}

uint64_t Bitlonglong(uint8_t n) { return n < 64 ? uint64_t(1) << n : 0; }

void XILINX() {
  // This program drives the card only on the instrument itself; on any other
  // machine (no card found, or emulation forced) the windows are emulation
  // buffers and the inputs are simulated.
  Emulation.store(1, std::memory_order_release);
  card_open_emulation();
  // Synthetic calibration store: boards of kinds 1, 3, 3 (18 inputs).
  set_board_kinds(1, 3, 3);
  LEC_EEPROM();
  Simul_Voie.store(1, std::memory_order_relaxed);
  // The emulated instrument carries number 5 unless a record says otherwise.
  if (ConfApp.NumeroAppareil == 65535) ConfApp.NumeroAppareil = 5;
  ErreurXilinx.store(0, std::memory_order_relaxed);
  Total_Acquisition_IHM.store(33554432, std::memory_order_relaxed);
  ComAcq.fill(0);
}

void ENVOIE_VAL_XIL() {
  const uint8_t etat = etat_acquisition();
  const bool fast = etat != 0 && AcquisRapide.load(std::memory_order_relaxed) == 1;
  if (!fast && !(etat == 0 && OscilloAcqRapide.load(std::memory_order_relaxed))) return;
  for (int i = 0; i < kInputs; ++i)
    XilVoieCalculee.set_word(size_t(i), TabLecEntree[i].load(std::memory_order_relaxed));
}
