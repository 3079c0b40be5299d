#include "acquisition/lec_ent.h"

#include <cmath>
#include <cstring>
#include <new>

#include "config/varconf.h"
#include "platform/card.h"

std::atomic<uint8_t> Simul_Voie{0};
std::atomic<uint8_t> OnEstEnSortieMemoire{0};
std::atomic<uint8_t> BufferAlarme{255};
std::atomic<uint8_t> LectureCarteTest{0};
int16_t PtrEntPCI = 0;
uint32_t Cpt_Filtre = 0;
uint16_t ValeurLec = 0;
uint32_t Freq = 0;
uint8_t XilDin = 0;
std::atomic<int32_t> PositionMoteur{0};
std::atomic<int32_t> PWM1_MOT{0};
std::atomic<int32_t> PWM2_MOT{0};
std::atomic<int32_t> POS_PAS_MOT{0};

namespace {
// Simulator state that is not kept in the ring.
uint16_t sim_word14 = 0;
uint16_t sim_word15 = 0;
uint16_t sim_crossings = 0;
int16_t sim_prev_word0 = 0;
uint32_t sim_noise = 0x2545F491u;

// A small generator for the noise input: the fast thread must not call
// random(), which takes a lock.
inline float next_noise() {
  sim_noise ^= sim_noise << 13;
  sim_noise ^= sim_noise >> 17;
  sim_noise ^= sim_noise << 5;
  return float(sim_noise >> 8) / float(1u << 24) - 0.5f;  // [-0.5, 0.5)
}

// Rounded half away from zero as lround, clamped to 0..65535, without the
// library call (ten per sample): below 65536 the fraction v - t is exact.
inline uint16_t to_u16(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  const int32_t t = int32_t(v);
  return uint16_t(t + (v - float(t) >= 0.5f ? 1 : 0));
}

void fill_simulated(tMalIT200& m, int k) {
  uint16_t* w = m.raw[k];
  const uint32_t n = Cpt_Filtre;
  const uint16_t old0 = w[0];
  constexpr float pi = 3.141592653589795f;

  float f = Config.get<float>(cfg::SeuilVoie);
  if (!(f > 0.0f) || !std::isfinite(f)) f = 1e-5f;
  const float theta0 = (2.0f * float(n) * pi) / (5000.0f / f);

  w[0] = to_u16(32768.0f + 21845.0f * std::sin(theta0));
  w[1] = old0;
  w[2] = 33768;
  w[3] = old0 <= 32768 ? 19661 : 45875;
  w[4] = 8000;
  w[5] = 16383;
  w[6] = to_u16(32000.0f + 120.0f * float(PositionMoteur.load(std::memory_order_relaxed)));
  w[7] = to_u16(32000.0f + 200.0f * float(PWM1_MOT.load(std::memory_order_relaxed)));
  w[8] = to_u16(32000.0f + 200.0f * float(PWM2_MOT.load(std::memory_order_relaxed)));
  w[9] = to_u16(32000.0f + 1000.0f * float(POS_PAS_MOT.load(std::memory_order_relaxed)));
  Freq = Freq >= 100000 ? 0 : Freq + 1;
  float g = float(Freq / 100);
  if (g == 0.0f) g = 1e-5f;
  w[10] = to_u16(32768.0f + 16383.0f * std::sin(float(n) * 6.28f / (5000.0f / g)));
  w[11] = to_u16(32768.0f + 32.0f * next_noise());
  w[12] = 32768;
  w[13] = 56596;
  if (n % 10 == 0) {
    sim_word14 = sim_word14 == 65535 ? 0 : uint16_t(std::min<uint32_t>(uint32_t(sim_word14) + 100, 65535));
    sim_word15 = sim_word15 <= 100 ? 65535 : uint16_t(sim_word15 - 100);
  }
  w[14] = sim_word14;
  w[15] = sim_word15;
  w[16] = w[17] = uint16_t((uint32_t(old0) + w[3]) / 2);

  if (n % 512 == 0) ++ValeurLec;
  m.logic[k] = ValeurLec;

  // Counter words: the first half-word counts the rising crossings of input
  // 0 through mid-scale, the second counts 2 per sample tick. The first is
  // in the boards' frequency format: the 7-bit edge count in bits 1..7, the
  // valid flag in bit 0, and -57 (no edge time) in the high byte.
  const int16_t s0 = int16_t(w[0]);
  if (sim_prev_word0 >= 0 && s0 < 0) ++sim_crossings;
  sim_prev_word0 = s0;
  const int prev = k == 0 ? kRingEntries - 1 : k - 1;
  const uint16_t prev_high = uint16_t(m.counters[prev][0] >> 16);
  const uint16_t freq_word = uint16_t(((sim_crossings & 127u) << 1) | 1u | (uint16_t(uint8_t(int8_t(-57))) << 8));
  m.counters[k][0] = uint32_t(freq_word) | (uint32_t(uint16_t(prev_high + 2)) << 16);

  Cpt_Filtre = n + 1 > 18000000 ? 0 : n + 1;
}

// Copies card record `r` into ring entry `k`, packed in slot order.
void copy_card_record(tMalIT200& m, int k, int r) {
  const size_t rec = size_t(76) * r;
  const size_t crec = 4096 + size_t(76) * r;
  int in_word = 0;  // word of the record, two inputs per word
  int out_input = 0;
  int out_counter = 0;
  for (int s = 0; s < 3; ++s) {
    const uint8_t kind = m.board_kind[s];
    if (kind == 0) continue;
    const int words = kind == 2 ? 6 : 3;
    for (int i = 0; i < words && in_word < 18; ++i, ++in_word) {
      uint32_t v = LecPCI.rd32(rec + 4 * size_t(in_word));
      if (out_input < kInputs) m.raw[k][out_input++] = uint16_t(v);
      if (out_input < kInputs) m.raw[k][out_input++] = uint16_t(v >> 16);
    }
    m.board_status[s] = LecPCI.rd32(crec + 16 * size_t(s));
    for (int c = 1; c <= 3 && out_counter < 9; ++c)
      m.counters[k][out_counter++] = LecPCI.rd32(crec + 16 * size_t(s) + 4 * size_t(c));
  }
  m.logic[k] = uint16_t(LecPCI.rd32(rec + 4 * 18));
}
}  // namespace

void reset_simulator() {
  Cpt_Filtre = 0;
  ValeurLec = 0;
  Freq = 0;
  sim_word14 = sim_word15 = 0;
  sim_crossings = 0;
  sim_prev_word0 = 0;
  sim_noise = 0x2545F491u;
}

void DEMARRAGE_IT() {
  if (!Mal_IT200) Mal_IT200 = new tMalIT200;
  tMalIT200& m = *Mal_IT200;
  m.run_enable.store(0, std::memory_order_relaxed);
  m.burst_max.store(0, std::memory_order_relaxed);
  m.test_signal.store(0, std::memory_order_relaxed);
  std::memset(m.board_kind, 0, sizeof m.board_kind);
  m.read_index.store(0, std::memory_order_relaxed);
  m.write_index.store(0, std::memory_order_relaxed);
  m.sample_count.store(0, std::memory_order_release);
  std::memset(m.raw, 0, sizeof m.raw);
  std::memset(m.counters, 0, sizeof m.counters);
  std::memset(m.logic, 0, sizeof m.logic);
  std::memset(m.board_status, 0, sizeof m.board_status);
  PtrEntPCI = 0;
  reset_simulator();
}

void INC_ENTREE_200() {
  tMalIT200* mp = Mal_IT200;
  if (!mp || mp->run_enable.load(std::memory_order_relaxed) == 0) return;
  tMalIT200& m = *mp;
  uint16_t w = m.write_index.load(std::memory_order_relaxed);
  w = w >= kRingEntries - 1 ? 0 : uint16_t(w + 1);
  const bool simulated = Simul_Voie.load(std::memory_order_relaxed) == 1;
  if (simulated) fill_simulated(m, w);
  else if (OnEstEnSortieMemoire.load(std::memory_order_relaxed) != 1) copy_card_record(m, w, PtrEntPCI);
  // Publish: the entry is complete before the index and the count move.
  m.write_index.store(w, std::memory_order_release);
  m.sample_count.fetch_add(1, std::memory_order_release);
}

void TEST_ALA_ON() { ComPCI.set_word(1024, 255); }
void TEST_ALA_OFF() { ComPCI.set_word(1024, 0); }

void LEC_ENT_PCI(uint8_t limit) {
  tMalIT200* mp = Mal_IT200;
  if (!mp) return;
  const bool test = mp->test_signal.load(std::memory_order_relaxed) == 1;
  if (test) {
    LectureCarteTest.store(1, std::memory_order_seq_cst);
    TEST_ALA_ON();
  }
  uint32_t p1 = LecPCI.rd32(8192) & 63;
  XilDin = MemCPLD.rd8(0);
  uint32_t p = LecPCI.rd32(8192) & 63;
  if (p != p1) p = LecPCI.rd32(8192) & 63;
  if (p > 52) p = 0;
  if (p == 0) p = 53;
  const int16_t target = int16_t(p - 1);
  unsigned count = 0;
  while (PtrEntPCI != target) {
    if (count < limit) INC_ENTREE_200();
    ++count;
    PtrEntPCI = PtrEntPCI >= kCardRecords - 1 ? 0 : int16_t(PtrEntPCI + 1);
  }
  if (count > mp->burst_max.load(std::memory_order_relaxed))
    mp->burst_max.store(uint8_t(count > 255 ? 255 : count), std::memory_order_relaxed);
  if (test) {
    // The alarm outputs share the word: put them back after the read.
    ComPCI.set_word(1024, BufferAlarme.load(std::memory_order_seq_cst));
    LectureCarteTest.store(0, std::memory_order_seq_cst);
  }
}
