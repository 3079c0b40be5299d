/*
 * Lets a recording command the card directly and publishes the card area to the sampling tick
 * through a sequence count. LANCE_CARTE_ENREG writes the acquisition registers for a free-running
 * circular fill, publishes the area, marks the acquisition fast, and sets the start bit last;
 * ARRET_CARTE_ENREG clears that bit. Readers take a consistent copy with zone_carte, which fails
 * while the count is odd or has moved, and compare epoque_zone_carte to notice a new command.
 */
#include "acquisition/carte_enreg.h"

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "platform/card.h"

std::atomic<uint8_t> EchantillonnageEnMarche{0};
std::atomic<uint32_t> ReveilsRapides{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;

// The published area: a sequence count, odd while the main thread writes
// it, so that a reader on the sampling tick never takes half of two commands.
struct ZonePubliee {
  std::atomic<int64_t> debut{0}, total{0};
  std::atomic<uint8_t> voies[37] = {};
  std::atomic<uint32_t> nv{0};
};
ZonePubliee g_zone;
std::atomic<uint32_t> g_sequence{0};

// Decodes words 7 and 8 into inputs 0 to 35, with bit 4 of word 8 adding the logic word, and
// rounds the total down to whole frames. Example: 1000 samples of 3-word frames give 999.
ZoneCarte zone_des_registres() {
  ZoneCarte z;
  const uint32_t w7 = ComAcq.word(7), w8 = ComAcq.word(8);
  for (int c = 0; c < 36; ++c)
    if ((c < 32 ? w7 >> c : w8 >> (c - 32)) & 1) z.voies[z.nv++] = uint8_t(c);
  if (w8 & 16) z.voies[z.nv++] = uint8_t(kLogicEntry);
  z.debut = int64_t(ComAcq.word(1));
  const int64_t total = int64_t(ComAcq.word(6)) * 1024 + int64_t(ComAcq.word(5));
  z.total = z.nv ? total / z.nv * z.nv : 0;
  return z;
}
}  // namespace

void PUBLIE_ZONE_CARTE() {
  const ZoneCarte z = zone_des_registres();
  // Only the main thread writes, so a plain load and store bump the count to odd; the release
  // fence makes a reader that sees any new field also see the odd count, and the final even store
  // releases the whole area.
  const uint32_t s = g_sequence.load(rlx);
  g_sequence.store(s + 1, rlx);
  std::atomic_thread_fence(std::memory_order_release);
  g_zone.debut.store(z.debut, rlx);
  g_zone.total.store(z.total, rlx);
  for (int i = 0; i < 37; ++i) g_zone.voies[i].store(z.voies[i], rlx);
  g_zone.nv.store(z.nv, rlx);
  g_sequence.store(s + 2, std::memory_order_release);
}

uint32_t epoque_zone_carte() { return g_sequence.load(std::memory_order_acquire) >> 1; }

bool zone_carte(ZoneCarte* z, uint32_t* epoque) {
  const uint32_t s = g_sequence.load(std::memory_order_acquire);
  // An odd count or one that moved during the copy means a write overlapped, so the copy is
  // rejected; the nv bound keeps a torn count out of the voies range.
  if (s & 1) return false;
  z->debut = g_zone.debut.load(rlx);
  z->total = g_zone.total.load(rlx);
  for (int i = 0; i < 37; ++i) z->voies[i] = g_zone.voies[i].load(rlx);
  z->nv = g_zone.nv.load(rlx);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (g_sequence.load(rlx) != s || z->nv > 37) return false;
  *epoque = s >> 1;
  return true;
}

void LANCE_CARTE_ENREG(uint64_t voies, bool logique, uint32_t mpt, int64_t echantillons) {
  mpt = mpt ? mpt : 1;
  // An even number of frames fits the samples. Example: 1000 samples at 3 words per frame give
  // 2*(1000/6) = 332 frames, 996 samples.
  const uint32_t l = uint32_t(2 * (echantillons / (2 * int64_t(mpt))));
  const int64_t total = int64_t(l) * mpt;
  Longueur_Acquisition.store(l, rlx);
  Adr_Debut_Acquisition.store(0, rlx);
  Adr_Fin_Acquisition.store(total, rlx);
  ComAcq.fill(0);
  ComAcq.set_word(0, VraiEchantRec.load(rlx) + (cfg::EchantExterne.get() ? 16u : 0u));
  ComAcq.set_word(1, 0);
  ComAcq.set_word(2, l);
  ComAcq.set_word(3, 0);
  ComAcq.set_word(4, l);
  // The total is split into 1024-sample blocks with a last block of 1 to 1024. Example: 2048 gives
  // word 5 at 1024 and word 6 at 1, read back as 1*1024+1024; 996 gives 996 and 0.
  uint32_t dernier = uint32_t(total % 1024);
  if (dernier == 0) dernier = 1024;
  ComAcq.set_word(5, dernier);
  ComAcq.set_word(6, uint32_t(total / 1024) - (dernier == 1024 ? 1 : 0));
  ComAcq.set_word(7, uint32_t(voies));
  ComAcq.set_word(8, uint32_t((voies >> 32) & 15) | (logique ? 16u : 0u));
  // No trigger unit: the card fills its memory round and round.
  ComAcq.set_word(11, 2);
  ComAcq.set_word(12, 2);
  ComAcq.set_word(31, 4);
  for (int i = 0; i < kInputs; ++i) XilVoieCalculee.set_word(size_t(i), TabLecEntree[i].load(rlx));
  PUBLIE_ZONE_CARTE();
  AcquisRapide.store(1, rlx);
  // The start bit is set only after the area is published and the fast flag raised.
  ComAcq.set_word(32, ComAcq.word(32) | 1u);
}

void ARRET_CARTE_ENREG(bool fin_acquisition) {
  ComAcq.set_word(32, ComAcq.word(32) & ~1u);
  if (fin_acquisition) AcquisRapide.store(0, rlx);
}

int64_t position_carte() { return int64_t(ComAcq.word(35)); }
bool carte_en_marche() { return (ComAcq.word(33) & 1) != 0; }

bool trigger_carte(int64_t* trame) {
  if (!(ComAcq.word(33) & 2)) return false;
  *trame = int64_t(ComAcq.word(34));
  return true;
}
