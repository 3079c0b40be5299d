/*
 * Programs each input's front-end from its settings. MODIF_ENT_HARD derives the hardware and
 * software filter levels and the interrupt type, then builds command words for the board kind
 * present in the slot. It switches relays one step at a time with a settling wait only when their
 * state changes or is unknown, and records every word it sends. MODIF_HARD_DEC then computes the
 * offset DAC value from the input's calibration words and writes it into its half of a shared
 * 32-bit register. EtatAtt keeps the last relay state; INIT_ATTENUATEUR marks it unknown so the
 * next programming switches every relay.
 */
#include "acquisition/ent_hard.h"

#include <algorithm>
#include <atomic>

#include "acquisition/filtre.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "platform/card.h"
#include "platform/clock.h"

uint32_t ValeurHardEnvoyer[36];
uint32_t ValeurPWMEnvoyer[36];
uint8_t EtatAtt[36];
uint8_t FiltreThermo[36];
uint8_t CalEnPlus = 0, PWMEnPlus = 0;

const uint32_t TabGainTens[19] = {0x1C0300, 0xC0300,  0x3C0280, 0x1C0280, 0xC0280, 0x3C0240, 0x1C0240,
                                  0xC0240,  0xC0220,  0x3C0248, 0x1C0248, 0x1C0228, 0xC0228, 0x1C0258,
                                  0x1C0238, 0xC0238,  0x40238,  0x238,    0x38};
const uint32_t TabGainTensLente[19] = {0xA3C0000, 0xA380000, 0xA300000, 0xA200000, 0xA400000, 0x9300000, 0x9200000,
                                       0x9400000, 0x8300000, 0x8200000, 0x8400000, 0x5400000, 0x4700000, 0x4600000,
                                       0x4400000, 0x4000000, 0x4000000, 0x4000000, 0x4000000};
const uint32_t TabGainPT100[11] = {0x9FC0000, 0x9FC0000, 0x9FC0000, 0x9BC0000, 0x9B80000, 0x9B00000,
                                   0x9A00000, 0x9C00000, 0x8300000, 0x8200000, 0x8200000};
const uint32_t TabGainTensJauge[15] = {0x4C0344, 0xC0344, 0x40244, 0x4C0384, 0xC0384, 0x40284, 0x4C0304, 0xC0304,
                                       0x40204,  0xC0288, 0xC0088, 0xC0308,  0xC0208, 0xC0008, 0x80008};
const uint32_t TabFiltreHard[8] = {0, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000};
const uint32_t TabFiltreHardJauge[8] = {0, 0, 0x100000, 0x200000, 0x800000, 0x800000, 0x800000, 0x800000};
const uint32_t TabVoieHard[6] = {0x24002000, 0x44004000, 0x64006000, 0x84008000, 0xA400A000, 0xC400C000};

namespace {
// A range index outside a gain table takes its last entry: the settings
// may name ranges (up to 28) that a board's table does not have.
template <size_t N>
uint32_t gain(const uint32_t (&table)[N], int r) {
  return table[std::clamp(r, 0, int(N) - 1)];
}

struct Writer {
  uint8_t input, slot;
  uint32_t select;
  // Writes the word, with the position's select bits, to word 2 of the slot's 16-word block and
  // keeps a copy of it.
  void operator()(uint32_t c) const {
    ComPCI.set_word(16u * slot + 2, c | select);
    ValeurHardEnvoyer[input] = c | select;
  }
};
}  // namespace

void INIT_ATTENUATEUR() {
  // 255 is above 7, which MODIF_ENT_HARD treats as an unknown relay state.
  for (auto& e : EtatAtt) e = 255;
}

void MODIF_ENT_HARD(uint8_t i) {
  // Only inputs below both 36 and the configured input count are programmed.
  if (i >= 36 || i >= Entree_Maximum.load(std::memory_order_relaxed)) return;
  const uint8_t t = cfg::TypeVoie.get(i);
  const uint8_t f = std::min<uint8_t>(cfg::FiltreVoie.get(i), 7);
  const uint8_t s = CARTE_ENTREE(i);
  const uint8_t q = POSITION_ENTREE_DANS_CARTE(i);
  const uint8_t k = PresenceCarte[s].load(std::memory_order_relaxed);
  const uint8_t m = CAL_DC_RMS(i);
  // Zero-based range; when CAL_DC_RMS returns above 1, the derived range setting replaces it.
  int r = int(VraiCalibreEntree[i]) - 1;
  if (m > 1) r = cfg::CalibreDerive.get(i);

  // Hardware and software filters.
  int h = f;
  // h is the hardware filter level and n the software one. Type 4, or types 0 and 1 with m 1 on a
  // board kind other than 1, get no filtering. Example: kind 1 with f 6 gives n 4 and h 4; kind 2
  // with f 5 gives n 3 and h stays 5.
  if (t == 4 || ((t == 0 || t == 1) && m == 1 && k != 1)) h = 0;
  int n;
  if (k == 2) {
    n = h > 2 ? h - 2 : 0;
  } else {
    n = h == 3 ? 1 : h == 4 ? 2 : h > 4 ? h - 2 : 0;
    if (h > 4) h = 4;
  }
  // Types 2, 3 and 7 take their own software level from f (at least 1) and keep f for the
  // hardware.
  if (t == 2 || t == 3 || t == 7) {
    FiltreThermo[i] = uint8_t(std::max(f - 3, 0) + 128);
    n = f < 4 ? 1 : f - 2;
    h = f;
  }
  // A zero software level leaves the previous FiltreEntree value in place.
  if (n) FiltreEntree[i].store(uint8_t(n | 0x80), std::memory_order_relaxed);
  uint8_t type_it = 2;
  if (t == 5) type_it = n ? 1 : 0;
  else if (t == 0 || t == 1) type_it = m ? 2 : (n ? 1 : 0);
  TypeEntIT[i].store(type_it, std::memory_order_relaxed);

  // Kind 2 selects by position plus one in the top four bits; other kinds use TabVoieHard, with
  // the position capped at 5.
  const uint32_t select = k == 2 ? uint32_t(q + 1) << 28 : TabVoieHard[std::min<int>(q, 5)];
  const Writer write{i, s, select};
  const bool unknown = EtatAtt[i] > 7;
  // Kind 2: bits 26-27 are written and waited on only when they change or are unknown, then the
  // word is written again with them cleared; this kind returns before the offset is set.
  if (k == 2) {
    const uint32_t c = t == 2 ? gain(TabGainPT100, r) : gain(TabGainTensLente, r);
    const uint8_t att = uint8_t((c >> 26) & 3);
    if (unknown || att != EtatAtt[i]) {
      write(c);
      clock_sleep_us(kAttenteRelaisUs);
      EtatAtt[i] = att;
    }
    write(c & ~(3u << 26));
    return;
  }
  if (k == 1) {
    uint32_t c = gain(TabGainTens, r) | TabFiltreHard[h & 7];
    if (t == 6) c |= 2;
    // Kind 1: bits 3 and 4 are compared one at a time with bits 1 and 2 of the stored state; each
    // change writes its own intermediate word and waits. The final word sets bits 2 to 4, and bits
    // 2 to 4 of c become the stored state.
    if (unknown || ((c >> 3) & 1) != ((EtatAtt[i] >> 1) & 1)) {
      write((c & 8) ? (c & ~(4u | 16u)) : (c | 4u | 16u));
      clock_sleep_us(kAttenteRelaisUs);
    }
    if (unknown || ((c >> 4) & 1) != ((EtatAtt[i] >> 2) & 1)) {
      write((c & 16) ? (c & ~(4u | 8u)) : (c | 4u | 8u));
      clock_sleep_us(kAttenteRelaisUs);
    }
    write(c | 28);
    EtatAtt[i] = uint8_t((c >> 2) & 7);
  } else if (k == 3) {
    // Kind 3: bits 2-3 are compared with the stored state; a change writes c and waits, then the
    // final word sets both bits.
    uint32_t c = gain(TabGainTensJauge, r) | TabFiltreHardJauge[h & 7];
    if (t == 7) c |= 0x3000000;
    if (t == 5 && cfg::PontJauge.get(i) == 0) c |= 32;
    if (cfg::AlimJauge.get(i) == 0) c |= 16;
    const uint8_t relays = uint8_t((c >> 2) & 3);
    if (unknown || relays != EtatAtt[i]) {
      write(c);
      clock_sleep_us(kAttenteRelaisUs);
    }
    write(c | 12);
    EtatAtt[i] = relays;
  } else {
    // Any other board kind gets no command.
    return;
  }
  // The range passed on is clamped to 0..18.
  MODIF_HARD_DEC(i, VraiDecalagePWM[i], uint8_t(std::clamp(r, 0, 18)));
}

void MODIF_HARD_DEC(uint8_t i, float x, uint8_t range) {
  if (i >= 36) return;
  const int r = std::min<int>(range, 18);
  const uint16_t* w = CoefEnt[i];
  // A blank calibration memory leaves the reference gain word at 0: the
  // gain ratio is then taken as 1 instead of dividing by it.
  const double ratio = w[14] ? double(w[2 + r]) / double(w[14]) : 1.0;
  double v = 6720.0 / 2 + 32768.0 + double(w[1]) * ratio * double(x);
  if (!(v >= 0.0)) v = 0.0;  // also a NaN offset
  if (v > 65535.0) v = 65535.0;
  const uint32_t dac = uint32_t(v);
  CalEnPlus = uint8_t(std::min(r, 3));
  PWMEnPlus = 0;
  ValeurPWMEnvoyer[i] = dac;
  const uint8_t s = CARTE_ENTREE(i), q = POSITION_ENTREE_DANS_CARTE(i);
  // Two positions share each word: an odd position uses the low half, an even one the high half.
  // The register is written, after the DAC wait, only when the word changes.
  const size_t word = 16u * s + 3 + q / 2;
  const uint32_t old = ComPCI.word(word);
  const uint32_t neu = (q & 1) ? ((old & 0xFFFF0000u) | dac) : ((old & 0xFFFFu) | dac << 16);
  if (neu == old) return;
  clock_sleep_us(kAttenteDacUs);
  ComPCI.set_word(word, neu);
}
