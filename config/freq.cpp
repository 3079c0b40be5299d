/*
 * Turns the counter words of the sample ring into frequencies and pulse counts. CAL_FREQUENCE runs
 * ITFrequence once per call. For each input with a request, ITFrequence tracks the sample extremes
 * and the level against the threshold, then either adds counter increments to CompteurImpuls
 * (request 2) or accumulates edges in CptImpulsion. Every 500 calls, the request-1 inputs are
 * marked, and calcul_frequence turns their edges and tick span into a frequency, a period and a
 * weak-signal verdict.
 */
#include "config/freq.h"

#include <algorithm>
#include <atomic>

#include "config/calfonc.h"
#include "config/thermo.h"
#include "config/voie_env.h"

uint32_t CptImpulsion[36];
uint64_t DernierCoup[36];
uint32_t DernierLecFreq[36];
uint16_t SavDernierCoup[36], AncienDernierCoup[36];
int8_t AncienDerDiffTemps[36];
uint8_t AppelCalculFreq[36];
uint8_t FrequenceLente[36];
uint8_t FrequenceMoyenne[36];
uint8_t PtFront[36];
int16_t PeriodeVoie[36];
uint32_t PositionFrequence[36], AncienPositionFrequence[36];
// 65535 is the empty minimum, so any first reading replaces it; raz_min_max_freq restores it and
// sets the maximum back to 0.
uint16_t MinVoieFreq[36] = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
                            65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
                            65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
                            65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
uint16_t MaxVoieFreq[36];
uint8_t NiveauTropFaible[36];
uint8_t LaFrequenceEstCorret[36] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
float FrequenceDMM[36];
uint32_t CompteurImpuls[36];
uint64_t CptITFreq;
uint16_t CompteurFreqIT;
uint8_t CompteurDeReset;
uint8_t CALCUL_FREQ_NOUVEAU = 1;
tTabCpt TabCpt[101];
uint8_t CptTabCpt;

void min_max_freq(int i, uint16_t v) {
  std::atomic_ref<uint16_t> mn(MinVoieFreq[i]), mx(MaxVoieFreq[i]);
  uint16_t cur = mn.load(std::memory_order_relaxed);
  // A failed exchange reloads cur, so the loop ends once v is stored or another thread has stored
  // a value not above v.
  while (v < cur && !mn.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
  }
  cur = mx.load(std::memory_order_relaxed);
  while (v > cur && !mx.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
  }
}

void raz_min_max_freq(int i) {
  std::atomic_ref<uint16_t>(MinVoieFreq[i]).store(65535, std::memory_order_relaxed);
  std::atomic_ref<uint16_t>(MaxVoieFreq[i]).store(0, std::memory_order_relaxed);
}

void ITFrequence() {
  const uint16_t r = ring_read_index();
  const uint16_t p = r == 0 ? 1249 : r - 1;
  ++CptITFreq;
  const int n = entree_maximum();
  // The two ring entries, found once for every input.
  const RingEntry er = ring_entry(r), ep = ring_entry(p);
  for (int i = 0; i < n; ++i) {
    const uint8_t demande = load_relaxed(DemandeCalculFreq[i]);
    if (demande == 0) continue;
    const uint16_t v = lec_avant_calcul(i);
    // Most samples are inside the extremes: no compare-and-swap then.
    if (v < load_relaxed(MinVoieFreq[i]) || v > load_relaxed(MaxVoieFreq[i])) min_max_freq(i, v);
    const int brut = er.raw_value(i);
    const int seuil = load_relaxed(SeuilFreq[i]);
    // The ±100 band is hysteresis: with seuil 2000, a value of 2150 sets the position, 1950 keeps
    // it and 1850 clears it.
    if (brut > seuil + 100) {
      if (PositionFrequence[i] == 0) AncienPositionFrequence[i] = compteur_temps_graphe();
      PositionFrequence[i] = 1;
    } else if (brut < seuil - 100) {
      PositionFrequence[i] = 0;
    }
    if (FrequenceLente[i] > 1) --FrequenceLente[i];

    const uint16_t w = er.counter_word(i);
    const uint16_t w1 = ep.counter_word(i);
    if (demande == 2) {
      // A running count: differences modulo 16 bits.
      const uint16_t d = static_cast<uint16_t>(w - w1);
      if (d != 0) {
        // The count has a second writer, RESET_COMPTEUR_IMPULS: one atomic
        // add, so that a reset between reading and writing is never lost.
        const uint32_t total = std::atomic_ref<uint32_t>(CompteurImpuls[i]).fetch_add(d, std::memory_order_relaxed) + d;
        TabCpt[CptTabCpt] = {w, d, total};
        CptTabCpt = static_cast<uint8_t>((CptTabCpt + 1) % 101);
      }
      set_lec_entree(i, static_cast<uint16_t>(load_relaxed(CompteurImpuls[i])));
      continue;
    }
    const int nf = (w & 0xFF) >> 1, nf1 = (w1 & 0xFF) >> 1;
    if (nf == nf1 && (w >> 8) == (w1 >> 8)) continue;
    if ((w & 1) == 0 && FrequenceMoyenne[i] == 1) continue;
    int d = nf - nf1;
    // The 7-bit edge count wraps: nf1 = 126 and nf = 2 give 4, and an unchanged count with a new
    // edge time gives 128.
    if (d < 1) d += 128;
    if (FrequenceMoyenne[i] == 1 && d > 1) d = 1;
    // A slow input counts one edge per changed word. An edge that comes sooner than 3/5 of the
    // period (PeriodeVoie, in 200 µs ticks; 50 Hz gives 100, so the limit is 60) arms PtFront to
    // 5, and that edge is dropped when PtFront was 0. Each on-time edge lowers PtFront again.
    if (FrequenceLente[i] != 0) {
      const uint64_t e = CptITFreq - DernierCoup[i];
      const int64_t limite = int64_t(PeriodeVoie[i]) * 3 / 5;
      if (int64_t(e) < limite) {
        const uint8_t avant = PtFront[i];
        PtFront[i] = 5;
        if (avant == 0 && CALCUL_FREQ_NOUVEAU == 1) {
          FrequenceLente[i] = 3;
          continue;
        }
      } else if (PtFront[i] > 0) {
        --PtFront[i];
      }
      CptImpulsion[i] += 1;
      DernierCoup[i] = CptITFreq;
      DernierLecFreq[i] = w;
      FrequenceLente[i] = 3;
    } else {
      CptImpulsion[i] += d;
      DernierLecFreq[i] = w;
      DernierCoup[i] = CptITFreq;
    }
  }
  // That is 500 calls, each taken as 200 µs by calcul_frequence, so this runs every 0.1 s.
  if (++CompteurFreqIT >= 500) {
    for (int i = 0; i < n; ++i) {
      if (load_relaxed(DemandeCalculFreq[i]) != 1) continue;
      AppelCalculFreq[i] = 1;
      // Only 16 bits of the tick count are kept; calcul_frequence subtracts them modulo 16 bits.
      SavDernierCoup[i] = static_cast<uint16_t>(DernierCoup[i]);
    }
    CompteurFreqIT = 0;
  }
}

namespace {
void calcul_frequence(int i) {
  int8_t t = static_cast<int8_t>(DernierLecFreq[i] >> 8);
  if (t == kPasDeTemps) t = 0;
  // Ticks between the last edges of two computations, modulo 16 bits.
  const uint16_t d = static_cast<uint16_t>(SavDernierCoup[i] - AncienDernierCoup[i]);
  // Example: d = 500, previous t = 10 and current t = 30 give 100000 + 20 = 100020 µs; 25 edges
  // then give about 249.95 Hz and a period of 20 ticks.
  const int64_t total_us = int64_t(d) * 200 - (int64_t(AncienDerDiffTemps[i]) - t);
  AncienDernierCoup[i] = SavDernierCoup[i];
  AncienDerDiffTemps[i] = t;
  double f = 0;
  if (d != 0 && total_us > 0) {
    f = CptImpulsion[i] * 1e6 / double(total_us);
    PeriodeVoie[i] = f > 0 ? static_cast<int16_t>(std::min(5000.0 / f, 32767.0)) : 0;
  }
  CptImpulsion[i] = 0;
  // Below 10 Hz the value is 0, which also marks the input as slow (≤100 Hz) and below 1000 Hz.
  if (f < 10) f = 0;
  FrequenceLente[i] = f <= 100 ? 1 : 0;
  FrequenceMoyenne[i] = f < 1000 ? 1 : 0;
  store_relaxed(FrequenceDMM[i], static_cast<float>(f));
  // Every third computation, the spread of the raw samples decides the weak-signal flag: below
  // 2000 sets it, above 2500 clears it, and values in between keep it. A frequency of 4990..5010
  // Hz counts as strong, and 9990 Hz or more leaves the flag alone.
  if (CompteurDeReset == 0) {
    int a = int(std::atomic_ref<uint16_t>(MaxVoieFreq[i]).load(std::memory_order_relaxed)) -
            int(std::atomic_ref<uint16_t>(MinVoieFreq[i]).load(std::memory_order_relaxed));
    if (f > 4990 && f < 5010) a = 2510;
    if (NiveauTropFaible[i] && a > 2500 && f < 9990) NiveauTropFaible[i] = 0;
    if (a < 2000 && f < 9990) NiveauTropFaible[i] = 1;
    raz_min_max_freq(i);
    LaFrequenceEstCorret[i] = NiveauTropFaible[i] ? 0 : 1;
  }
  if (!LaFrequenceEstCorret[i]) {
    store_relaxed(FrequenceDMM[i], 0.0f);
    f = 0;
  }
  // Only inputs of type 4 store the frequency in the input table.
  if (cfg::TypeVoie.get(i) == 4) SAV_TAB_ENTREE(i, f);
}
}  // namespace

void CAL_FREQUENCE() {
  ITFrequence();
  // Frequencies are computed only on the call where ITFrequence has wrapped CompteurFreqIT to 0.
  if (CompteurFreqIT != 0) return;
  CompteurDeReset = static_cast<uint8_t>((CompteurDeReset + 1) % 3);
  const int n = entree_maximum();
  for (int i = 0; i < n; ++i) {
    if (!AppelCalculFreq[i]) continue;
    AppelCalculFreq[i] = 0;
    calcul_frequence(i);
  }
}

// Any thread but the fast one. The fast thread adds to the counts with an
// atomic add, so this store of 0 is never overwritten by a stale sum; the
// fast thread republishes the reading at its next sample.
void RESET_COMPTEUR_IMPULS() {
  const int n = entree_maximum();
  for (int i = 0; i < n; ++i) {
    store_relaxed(CompteurImpuls[i], uint32_t{0});
    if (cfg::TypeVoie.get(i) == 6) set_lec_entree(i, 0);
  }
  request_tune(5);
}
