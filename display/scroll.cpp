/*
 * Turns the fast thread's samples into a ring of 43-word history entries and lets the main thread
 * read them back. Per sample, cyc_sample folds each input into running extremes; when a display
 * period falls due, SAUVE_DATA_CYC2 writes one entry and publishes the new count through cyc_ring.
 * The main thread copies entries with cyc_lire_nouvelles or cyc_instantane and drops any that
 * cyc_ring reports as possibly overwritten during the copy. A restart is a request counter:
 * INIT_SCROLL bumps cyc_demande, the writer applies it on its next sample, and the reader waits
 * until cyc_applique catches up.
 */
#include "display/scroll.h"

#include <algorithm>
#include <cstring>

#include "acquisition/filtre.h"
#include "core/depart.h"
#include "config/varconf.h"
#include "platform/lossy_ring.h"
#include "platform/relaxed.h"

uint16_t TabCyclique[kLongueurCycMax * kMotsCyc];
uint16_t TabCycTCPIP[kMotsCyc * kLongueurCycMax];
std::atomic<uint32_t> PointeurCyclique{0};
std::atomic<uint8_t> DepassementCyclique{0};
uint32_t AncienPointeurCyclique = 0;
std::atomic<uint8_t> FreezeEcran{0};
std::atomic<uint8_t> BaseDeTempsExterne{0};
std::atomic<uint8_t> NouveauVecteurLCD{0};
double CompteurGraph = 0;
float BDT_Curseur = 1000.0f;

namespace {

// Sampling periods of the time-base indexes, microseconds.
constexpr float kPeriodes[30] = {1,         2,         5,         10,        20,        50,
                                 100,       200,       500,       1000,      2000,      5000,
                                 10000,     20000,     50000,     100000,    200000,    500000,
                                 1000000,   2000000,   5000000,   10000000,  20000000,  60000000,
                                 120000000, 300000000, 600000000, 1.2e9f,    1.8e9f,    3.6e9f};

// Publication of the ring (writer: the fast thread). A reset starts a new
// run of entries at cyc_base.
LossyRing cyc_ring;
// Total count at which the current run began; entry e lives in slot (e - base) % longueur_cyc().
std::atomic<uint64_t> cyc_base{0};
// Restart requests of the main thread, applied by the writer.
std::atomic<uint32_t> cyc_demande{0};
// Last request the writer applied; readers compare it with a wrapping signed difference.
std::atomic<uint32_t> cyc_applique{0};
std::atomic<float> cyc_periode_demandee{1000.0f};
std::atomic<uint8_t> cyc_externe_demande{0};

// Writer-private state.
struct Ecrivain {
  uint64_t total = 0;
  uint64_t base = 0;
  uint32_t applique = 0;
  float periode = 1000.0f;
  uint64_t echantillons = 0;  // samples seen
  uint16_t mini[36];
  uint16_t maxi[36];
  uint16_t pente[36];  // 1 after a new maximum, 0 after a new minimum (the width of the values: one vector loop)
  // The logic word as last stored; masque_log gathers the bits that differed from it during the
  // period.
  uint16_t dern_log = 0;
  uint16_t masque_log = 0;
  bool vide = true;
};
Ecrivain ecr;

// Reader-private state.
uint64_t lect_pos = 0;
bool lect_attente = false;
uint32_t lect_attente_req = 0;


void reset_extremes() {
  for (int c = 0; c < 36; ++c) {
    // Starting the minimum high and the maximum low makes the first sample set both extremes.
    ecr.mini[c] = 65535;
    ecr.maxi[c] = 0;
    ecr.pente[c] = 0;
  }
  ecr.masque_log = 0;
  ecr.vide = true;
}

void appliquer_demande() {
  uint32_t req = cyc_demande.load(std::memory_order_acquire);
  // Equality test only, so counter wrap does not matter.
  if (req == ecr.applique) return;
  ecr.base = ecr.total;
  cyc_base.store(ecr.base, std::memory_order_relaxed);
  ecr.periode = cyc_periode_demandee.load(std::memory_order_relaxed);
  BaseDeTempsExterne.store(cyc_externe_demande.load(std::memory_order_relaxed), std::memory_order_relaxed);
  PointeurCyclique.store(0, std::memory_order_relaxed);
  DepassementCyclique.store(0, std::memory_order_relaxed);
  // First entry due periode / 200 samples from now; a period of 1000 gives 5.
  CompteurGraph = double(ecr.echantillons) + double(ecr.periode) / 200.0;
  reset_extremes();
  ecr.applique = req;
  // Release after every field is reset, so a reader that acquires this value sees the new base.
  cyc_applique.store(req, std::memory_order_release);
}

// Running extremes of every input, once per sample: written without
// branches so that the compiler makes one vector loop of it. A new minimum
// wins over a new maximum in the same sample (the first of a run).
void extremes_of_inputs(const uint16_t* __restrict in) {
  uint16_t* __restrict mx = ecr.maxi;
  uint16_t* __restrict mn = ecr.mini;
  uint16_t* __restrict pt = ecr.pente;
  for (int c = 0; c < 36; ++c) {
    const uint16_t v = in[c];
    const uint16_t haut = v > mx[c] ? 0xFFFF : 0, bas = v < mn[c] ? 0xFFFF : 0;
    mx[c] = uint16_t((v & haut) | (mx[c] & ~haut));
    mn[c] = uint16_t((v & bas) | (mn[c] & ~bas));
    // pente becomes 1 on a new maximum and 0 on a new minimum; for example maxi 10 and v 12 give
    // maxi 12 and pente 1.
    pt[c] = uint16_t(((pt[c] & ~haut) | (1 & haut)) & ~bas);
  }
}

// A bit that toggled and came back during the period still lands in the mask.
inline void MIN_MAX_LOG(uint16_t w) { ecr.masque_log |= uint16_t(w ^ ecr.dern_log); }

// Writes one entry at the end of a display period.
void SAUVE_DATA_CYC2() {
  const int len = longueur_cyc();
  const uint64_t t = ecr.total;
  // With len 1000, base 2500 and total 3700, the entry goes to slot 200.
  uint16_t* e = &TabCyclique[size_t((t - ecr.base) % uint64_t(len)) * kMotsCyc];
  cyc_ring.begin(t);
  for (int c = 0; c < 36; ++c) {
    // After a rise, the entry keeps the minimum and the next period's minimum starts from the
    // maximum reached, which is kept; after a fall it is the other way round.
    if (ecr.pente[c]) {
      store_relaxed(e[c], ecr.mini[c]);
      ecr.mini[c] = ecr.maxi[c];
    } else {
      store_relaxed(e[c], ecr.maxi[c]);
      ecr.maxi[c] = ecr.mini[c];
    }
  }
  // Any bit seen changing flips once: last stored 0 with samples 1 then 0 stores 1.
  ecr.dern_log = uint16_t(ecr.dern_log ^ ecr.masque_log);
  ecr.masque_log = 0;
  store_relaxed(e[kMotLogique], ecr.dern_log);
  ecr.total = t + 1;
  const uint64_t nb = ecr.total - ecr.base;
  PointeurCyclique.store(uint32_t(nb % uint64_t(len)), std::memory_order_relaxed);
  // Set once the run has filled every slot.
  if (nb >= uint64_t(len)) DepassementCyclique.store(1, std::memory_order_relaxed);
  // Published only after all the words are stored.
  cyc_ring.publish(ecr.total);
}

}  // namespace

int longueur_cyc() {
  const uint32_t n = VraiLongueurCyc;
  // 0 means the full ring; other values are clamped, so 1 gives 2 and 5000 gives 1000.
  return n == 0 ? kLongueurCycMax : int(std::clamp<uint32_t>(n, 2, kLongueurCycMax));
}

float cyc_temps_division() {
  int i = cfg::BaseTempsEcran.get();
  return kPeriodes[std::clamp(i, 0, 29)];
}

void cyc_sample(const uint16_t* in, uint16_t logic) {
  appliquer_demande();
  // A pending restart is still applied while the display is frozen, but no extremes are folded and
  // no entries are written.
  if (FreezeEcran.load(std::memory_order_relaxed)) return;
  if (ecr.vide) {
    // First sample of a run: the logic word starts from its present state.
    ecr.dern_log = logic;
    ecr.vide = false;
  }
  extremes_of_inputs(in);
  MIN_MAX_LOG(logic);
  ++ecr.echantillons;
  if (BaseDeTempsExterne.load(std::memory_order_relaxed)) {
    // exchange clears the flag, so several signals between two samples give one entry.
    if (NouveauVecteurLCD.exchange(0, std::memory_order_acq_rel)) SAUVE_DATA_CYC2();
    return;
  }
  if (double(ecr.echantillons) < CompteurGraph) return;
  float p = ecr.periode;
  // A zero, negative or NaN period counts as 200.
  if (!(p > 0)) p = 200.0f;
  if (p >= 200.0f) {
    SAUVE_DATA_CYC2();
  } else {
    // Short periods: one entry per doubling of the period up to one sample,
    // then one more.
    while (p < 200.0f) {
      SAUVE_DATA_CYC2();
      p *= 2.0f;
    }
    SAUVE_DATA_CYC2();
  }
  CompteurGraph += double(p) / 200.0;
  // After a stall the due count never runs more than one entry behind.
  if (CompteurGraph < double(ecr.echantillons)) CompteurGraph = double(ecr.echantillons);
}

void INIT_SCROLL() {
  // 10 times the time per division over the entry count: 1000000 and 1000 entries give 10000 µs.
  float p = 10.0f * cyc_temps_division() / float(longueur_cyc());
  BDT_Curseur = p;
  cyc_periode_demandee.store(p, std::memory_order_relaxed);
  // In direct mode with the paper time base, one entry per paper dot line.
  const bool externe = Config.u8(cfg::ModeMemoire.offset) == 0 && Config.u8(cfg::BaseTempsPapier.offset) != 0;
  cyc_externe_demande.store(externe ? 1 : 0, std::memory_order_relaxed);
  FreezeEcran.store(0, std::memory_order_relaxed);
  // fetch_add returns the old value; the writer will store the new one in cyc_applique.
  lect_attente_req = cyc_demande.fetch_add(1, std::memory_order_release) + 1;
  lect_attente = true;
  DEMARRAGE_SCROLL();
}

void cyc_relire_tout() {
  // While a restart is pending, the position is set once the wait ends.
  if (!lect_attente) lect_pos = cyc_base.load(std::memory_order_relaxed);
}

uint64_t cyc_total_ecrit() { return cyc_ring.published(); }

int cyc_en_attente() {
  // Nothing is counted until the writer has applied this reader's request.
  if (lect_attente && int32_t(cyc_applique.load(std::memory_order_acquire) - lect_attente_req) < 0) return 0;
  uint64_t c = cyc_ring.published();
  uint64_t b = cyc_base.load(std::memory_order_relaxed);
  uint64_t from = std::max(lect_attente ? b : lect_pos, b);
  // Capped at len - 1, the most a read returns.
  return c > from ? int(std::min<uint64_t>(c - from, uint64_t(longueur_cyc() - 1))) : 0;
}

void cyc_lire_entree(int i, uint16_t* out) {
  // An out-of-range index leaves out untouched.
  if (i < 0 || i >= kLongueurCycMax) return;
  for (int w = 0; w < kMotsCyc; ++w) out[w] = load_relaxed(TabCyclique[size_t(i) * kMotsCyc + w]);
}

int cyc_lire_nouvelles(uint16_t* out, int max) {
  const int len = longueur_cyc();
  if (lect_attente) {
    if (int32_t(cyc_applique.load(std::memory_order_acquire) - lect_attente_req) < 0) return 0;
    lect_attente = false;
    lect_pos = cyc_base.load(std::memory_order_relaxed);
  }
  const uint64_t c = cyc_ring.published();
  const uint64_t b = cyc_base.load(std::memory_order_relaxed);
  if (lect_pos < b) lect_pos = b;
  if (c <= lect_pos) return 0;
  uint64_t from = lect_pos;
  // Only the newest len - 1 entries: len 1000, c 5000 and lect_pos 3000 give from 4001.
  if (c - from > uint64_t(len - 1)) from = c - uint64_t(len - 1);
  if (max < 1) max = 1;
  if (c - from > uint64_t(max)) from = c - uint64_t(max);
  const int n = int(c - from);
  for (int k = 0; k < n; ++k) {
    const uint64_t e = from + uint64_t(k);
    const uint16_t* src = &TabCyclique[size_t((e - b) % uint64_t(len)) * kMotsCyc];
    for (int w = 0; w < kMotsCyc; ++w) out[size_t(k) * kMotsCyc + w] = load_relaxed(src[w]);
  }
  // whole is the first entry that cannot have been overwritten during the copy; older ones are
  // dropped.
  const uint64_t whole = cyc_ring.first_whole(from, uint64_t(len));
  const uint64_t b2 = cyc_base.load(std::memory_order_relaxed);
  // The position moves to c even when entries were dropped or the run restarted.
  lect_pos = c;
  AncienPointeurCyclique = uint32_t((c - b) % uint64_t(len));
  if (b2 != b) return 0;  // restarted meanwhile: nothing read is valid
  const int drop = int(std::min<uint64_t>(whole - from, uint64_t(n)));
  // Shifts the surviving entries to the front of out.
  if (drop > 0) std::memmove(out, out + size_t(drop) * kMotsCyc, size_t(n - drop) * kMotsCyc * sizeof(uint16_t));
  return n - drop;
}

int cyc_instantane(uint16_t* out, int max, uint64_t mots) {
  const int len = longueur_cyc();
  const uint64_t c = cyc_ring.published();
  const uint64_t b = cyc_base.load(std::memory_order_relaxed);
  if (c <= b || max < 1) return 0;
  // The slot of the next entry may be written while it is copied.
  uint64_t from = c - b > uint64_t(len - 1) ? c - uint64_t(len - 1) : b;
  if (c - from > uint64_t(max)) from = c - uint64_t(max);
  const int n = int(c - from);
  for (int k = 0; k < n; ++k) {
    const uint16_t* src = &TabCyclique[size_t((from + uint64_t(k) - b) % uint64_t(len)) * kMotsCyc];
    for (int w = 0; w < kMotsCyc; ++w)
      if (mots >> w & 1) out[size_t(k) * kMotsCyc + w] = load_relaxed(src[w]);
  }
  const uint64_t whole = cyc_ring.first_whole(from, uint64_t(len));
  if (cyc_base.load(std::memory_order_relaxed) != b) return 0;
  const int drop = int(std::min<uint64_t>(whole - from, uint64_t(n)));
  if (drop > 0) std::memmove(out, out + size_t(drop) * kMotsCyc, size_t(n - drop) * kMotsCyc * sizeof(uint16_t));
  return n - drop;
}

void cyc_reset_for_test(float periode_us) {
  // Resets writer, ring and reader state together, with no thread running.
  ecr = Ecrivain{};
  reset_extremes();
  cyc_ring.reset();
  cyc_base.store(0);
  cyc_demande.store(0);
  cyc_applique.store(0);
  cyc_periode_demandee.store(periode_us);
  ecr.periode = periode_us;
  PointeurCyclique.store(0);
  DepassementCyclique.store(0);
  FreezeEcran.store(0);
  BaseDeTempsExterne.store(0);
  CompteurGraph = double(periode_us) / 200.0;
  BDT_Curseur = periode_us;
  lect_pos = 0;
  lect_attente = false;
  AncienPointeurCyclique = 0;
  std::memset(TabCyclique, 0, sizeof TabCyclique);
}

void SAUVE_DATA_CYCLIQUE() {
  uint16_t in[36];
  // The logic word is read apart from inputs 0 to 35.
  for (int c = 0; c < 36; ++c) in[c] = TabLecEntree[c].load(std::memory_order_relaxed);
  cyc_sample(in, TabLecEntree[kMotLogique].load(std::memory_order_relaxed));
}

void CALCUL_XY_TEMPS_REEL() {
  // Nothing is sampled while the XY display is inactive.
  if (!XYActif.load(std::memory_order_relaxed)) return;
  uint16_t in[36];
  for (int c = 0; c < 36; ++c) in[c] = TabLecEntree[c].load(std::memory_order_relaxed);
  xy_point(in);
}
