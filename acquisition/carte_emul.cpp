#include "acquisition/carte_emul.h"

#include <atomic>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/xilinx.h"
#include "platform/machine.h"
#include "platform/card.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;
// Status word 33: bit 0 running, bit 1 triggered, bit 2 wrapped; bit 8 is
// the engine's own "finished" mark, cleared with the registers when the
// next acquisition is commanded.
constexpr uint32_t kRun = 1, kTrig = 2, kRepli = 4, kFini = 256;

// Fast thread only.
struct Moteur {
  bool actif = false;
  int64_t debut = 0, total = 0, ptr = 0;
  uint8_t voies[37] = {};
  int nv = 0;
  uint64_t trames = 0, pre = 0;
  bool declenche = false;
  int64_t post = 0;
};
Moteur g_m;

void ecrire_echantillon(int64_t p, uint16_t v) {
  const size_t off = size_t(p / 2) * 4;
  uint32_t w = TabMemoireRAM.rd32(off);
  if (p & 1) w = (w & 0x0000FFFFu) | (uint32_t(v) << 16);
  else w = (w & 0xFFFF0000u) | v;
  TabMemoireRAM.wr32(off, w);
}

bool demarrer() {
  Moteur& m = g_m;
  m = Moteur{};
  const uint32_t w7 = ComAcq.word(7), w8 = ComAcq.word(8);
  for (int c = 0; c < 36; ++c)
    if ((c < 32 ? w7 >> c : w8 >> (c - 32)) & 1) m.voies[m.nv++] = uint8_t(c);
  if (w8 & 16) m.voies[m.nv++] = uint8_t(kLogicEntry);
  m.debut = int64_t(ComAcq.word(1));
  m.total = int64_t(ComAcq.word(6)) * 1024 + int64_t(ComAcq.word(5));
  const int64_t capacite = int64_t(TabMemoireRAM.size() / 2);
  if (m.nv == 0 || m.total < m.nv || m.debut < 0 || m.debut + m.total > capacite) return false;
  m.total = m.total / m.nv * m.nv;  // whole frames only
  m.ptr = m.debut;
  m.pre = ComAcq.word(3);
  m.post = int64_t(ComAcq.word(4));
  m.actif = true;
  return true;
}

void finir(uint32_t s) {
  g_m.actif = false;
  ComAcq.set_word(33, (s & ~kRun) | kFini);
}
}  // namespace

void RAZ_CARTE_EMULEE() { g_m = Moteur{}; }

void CARTE_EMULEE_200() {
  if (Emulation.load(rlx) != 1 || card_on_hardware()) return;
  Moteur& m = g_m;
  const uint32_t go = ComAcq.word(32);
  uint32_t s = ComAcq.word(33);
  if (!m.actif) {
    // A new command clears the registers, the finished mark included.
    if (!(go & 1) || (s & (kRun | kFini))) return;
    if (!demarrer()) {
      ComAcq.set_word(33, kFini);
      return;
    }
    s = kRun;
    ComAcq.set_word(35, uint32_t(m.ptr));
    ComAcq.set_word(33, s);
  } else if (!(go & 1)) {
    finir(s);  // stopped by the program
    return;
  }

  // The trigger: an armed unit without a condition fires once the
  // pre-trigger part is taken; a forced trigger, or one the program found
  // itself, fires at once. The trigger frame is counted from the block start.
  if (!m.declenche) {
    const bool arme_libre = (ComAcq.word(11) & 3) == 3;
    const bool force = (go & 2) != 0 || etat_acquisition() == 3;
    if ((arme_libre && m.trames >= m.pre) || (force && m.trames > 0)) {
      m.declenche = true;
      ComAcq.set_word(34, uint32_t((m.ptr - m.debut) / m.nv));
      s |= kTrig;
    }
  }
  for (int i = 0; i < m.nv; ++i) {
    ecrire_echantillon(m.ptr, TabLecEntree[m.voies[i]].load(rlx));
    if (++m.ptr >= m.debut + m.total) {
      m.ptr = m.debut;
      s |= kRepli;
    }
  }
  ++m.trames;
  ComAcq.set_word(35, uint32_t(m.ptr));
  if (m.declenche && --m.post <= 0) {
    finir(s);
    return;
  }
  ComAcq.set_word(33, s);
}
