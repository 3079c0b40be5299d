#include "records/gesfile_xil.h"

#include <algorithm>

#include "acquisition/carte_enreg.h"
#include "acquisition/t_acquis.h"
#include "acquisition/unbuilt.h"
#include "config/varconf.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "records/gesfile.h"

std::atomic<uint8_t> DebordementMemXil{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr auto acq = std::memory_order_acquire;
constexpr auto rel = std::memory_order_release;
constexpr int32_t kPas = 128;  // 32-bit words per copy step

// Set by the main thread at the opening; the area fields by whoever attaches
// the copy to the card's area (the tick, or the main thread once the tick is
// out of the ring), before g_pret is published; then the copy index moves
// with the ring's producer.
bool g_ouvert = false;         // the card path is on (main thread)
bool g_commande = false;       // this recording commanded the card (main thread)
uint32_t g_epoque = 0;         // the card's command count at the opening
std::atomic<uint8_t> g_actif{0};  // the tick may attach and copy
int64_t g_debut = 0;
int64_t g_total = 0;           // samples of the card area (even)
uint32_t g_nv = 1;             // samples per card frame
std::atomic<int64_t> g_lu{0};  // next sample to copy, from g_debut
std::atomic<uint8_t> g_pret{0};  // the fields above are set
// The end: the main thread asks, the tick answers with the card's last
// write position once the card says it has stopped.
std::atomic<uint8_t> g_fin_demande{0};
std::atomic<uint8_t> g_fin_vue{0};
std::atomic<int64_t> g_fin_position{0};
std::atomic<uint64_t> g_passages{0};  // passes of the tick through the copy
// File mode: the acquisition's trigger is waiting to be placed in the ring.
std::atomic<uint8_t> g_trigger_demande{0};

// Samples the card wrote and the copy has not taken.
int64_t en_attente(int64_t ecrit) {
  int64_t n = ecrit - g_lu.load(rlx);
  if (n < 0) n += g_total;
  return n;
}

// The card's write index in the area; -1 outside it. While the card runs
// the copy takes whole 32-bit words: the other half of the last one may not
// be written yet.
int64_t position_brute() {
  const int64_t ecrit = position_carte() - g_debut;
  return ecrit < 0 || ecrit >= g_total ? -1 : ecrit;
}
int64_t position_ecrite() {
  const int64_t ecrit = position_brute();
  return ecrit < 0 ? -1 : ecrit & ~int64_t(1);
}

// Takes the area the card was commanded with, once its command is
// published (the producer of the ring: the tick, or the main thread after it).
bool attacher() {
  if (g_pret.load(acq)) return true;
  ZoneCarte z;
  uint32_t e = 0;
  if (!zone_carte(&z, &e) || e == g_epoque) return false;
  // The area must lie in the card memory and start on a 32-bit word, as
  // the copy reads it.
  const int64_t memoire = int64_t(TabMemoireRAM.size() / 2);
  const bool hors = z.debut < 0 || (z.debut & 1) || z.debut + z.total > memoire;
  if (hors || z.total < 2 * int64_t(z.nv) || (z.total & 1) || !ANNEAU_MEME_TRAME(z.voies, z.nv)) {
    // Frames the record would misread: the recording ends on a disk error.
    DebordementMemXil.store(1, rlx);
    ErreurFloppy.store(1, rlx);
    DemandeSauvegardeDataFichier.store(1, rel);
    return false;
  }
  g_debut = z.debut;
  g_total = z.total;
  g_nv = z.nv;
  g_lu.store(0, rlx);
  g_pret.store(1, rel);
  return true;
}

// Copies what the card wrote up to `ecrit`, as far as the ring and the
// record's limit take it. False when the limit stops it.
bool copier(int64_t ecrit) {
  const uint64_t max = MaxNombreDisqueSauverTotal.load(rlx), fait = NombreDisqueSauverTotal.load(rlx);
  uint64_t n = std::min<uint64_t>(uint64_t(en_attente(ecrit)), ANNEAU_PLACE_LIBRE());
  // The last odd word of the limit comes with its pair (the writer cuts it).
  n = std::min<uint64_t>(n, max > fait ? (max - fait + 1) & ~uint64_t(1) : 0);
  n &= ~uint64_t(1);
  if (n == 0) {
    if (fait >= max) {
      DemandeSauvegardeDataFichier.store(1, rel);
      return false;
    }
    return true;
  }
  TRANSFERT_XIL(int32_t(n / 2));
  return true;
}

// File mode: the record's trigger is the card's trigger frame, once the
// copy has passed it.
void placer_trigger(int64_t ecrit) {
  if (!g_trigger_demande.load(acq)) return;
  int64_t trame = 0;
  if (!trigger_carte(&trame)) return;
  const int64_t t = trame * int64_t(g_nv);
  if (t < 0 || t >= g_total) return;
  // The card writes on from the trigger: how far it is past it, and how
  // much of that the copy has not taken yet.
  int64_t passe = ecrit - t;
  if (passe < 0) passe += g_total;
  const int64_t attente = en_attente(ecrit);
  if (passe < attente) return;
  ANNEAU_PLACER_TRIGGER(uint64_t(passe - attente));
  g_trigger_demande.store(0, rel);
}
}  // namespace

bool ENREG_PAR_CARTE() {
  return cfg::EchantExterne.get() == 1 || VraiEchantRec.load(rlx) < PremierEchantLogiciel;
}

namespace {
void ouvrir(bool commande) {
  g_epoque = epoque_zone_carte();
  g_pret.store(0, rlx);
  g_lu.store(0, rlx);
  g_fin_demande.store(0, rlx);
  g_fin_vue.store(0, rlx);
  g_trigger_demande.store(0, rlx);
  DebordementMemXil.store(0, rlx);
  g_ouvert = true;
  g_commande = commande;
  EnregFichierRapide.store(1, rel);
  g_actif.store(1, rel);
}
}  // namespace

void OUVERTURE_XIL_FIC(uint64_t voies, bool logique, uint32_t mpt) {
  ouvrir(true);
  LANCE_CARTE_ENREG(voies, logique, mpt, kMemXilFichier);
}

void OUVERTURE_XIL_ACQUISITION() { ouvrir(false); }

void DEMANDE_TRIGGER_XIL() { g_trigger_demande.store(1, rel); }
bool TRIGGER_XIL_DEMANDE() { return g_trigger_demande.load(acq) != 0; }

void TRANSFERT_XIL(int32_t mots) {
  if (mots <= 0) return;
  uint16_t tampon[2 * kPas];
  int64_t lu = g_lu.load(rlx);
  while (mots > 0) {
    const int32_t n = std::min(mots, kPas);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t w = TabMemoireRAM.rd32(size_t((g_debut + lu) / 2) * 4);
      tampon[2 * i] = uint16_t(w);
      tampon[2 * i + 1] = uint16_t(w >> 16);
      lu += 2;
      if (lu >= g_total) lu = 0;
    }
    ANNEAU_AJOUTER(tampon, uint32_t(2 * n));
    mots -= n;
  }
  g_lu.store(lu, rel);
}

void SAUVE_XIL_FIC() {
  g_passages.fetch_add(1, rel);
  if (!g_actif.load(acq)) return;
  const bool attache = attacher();
  // Stopped when asked to: this is its last write position (none when the
  // copy never had an area, so that the end never waits for one).
  if (g_fin_demande.load(acq) && !g_fin_vue.load(rlx) && !carte_en_marche()) {
    g_fin_position.store(attache ? position_brute() : -1, rlx);
    g_fin_vue.store(1, rel);
  }
  if (!attache || DebordementMemXil.load(rlx)) return;
  const int64_t ecrit = position_ecrite();
  if (ecrit < 0) return;
  const int64_t attente = en_attente(ecrit);
  // Once the card comes this close behind the copy index, its next samples
  // overwrite ones not copied yet: stop and report rather than wrap.
  if (attente > g_total - std::max<int64_t>(g_total / 16, 4096)) {
    DebordementMemXil.store(1, rlx);
    ErreurFloppy.store(1, rlx);
    DemandeSauvegardeDataFichier.store(1, rel);
    return;
  }
  copier(ecrit);
  placer_trigger(ecrit);
}

void FIN_XIL_FIC(void (*vider)()) {
  if (!g_ouvert) return;
  // The acquisition's own end has stopped its card already, or is stopping it.
  ARRET_CARTE_ENREG(false);
  g_fin_demande.store(1, rel);
  // The tick answers once the card says it stopped; the ring is written
  // meanwhile, so a full ring never holds it up. When no tick runs, nothing
  // moves the card or the copy: the main thread finishes alone.
  // Nor when the fast thread wakes twice without a pass of the tick (no
  // samples come any more): nobody will answer.
  uint64_t passages = g_passages.load(acq);
  uint32_t reveils = ReveilsRapides.load(acq);
  while (!g_fin_vue.load(acq) && !DebordementMemXil.load(rlx) && EchantillonnageEnMarche.load(acq)) {
    if (vider) vider();
    clock_sleep_us(200);
    const uint64_t p = g_passages.load(acq);
    const uint32_t r = ReveilsRapides.load(acq);
    if (p != passages) {
      passages = p;
      reveils = r;
    } else if (r - reveils >= 2) {
      break;
    }
  }
}

void RESTE_XIL_FIC(void (*vider)()) {
  if (!g_ouvert || !g_actif.load(rlx)) return;
  // The tick is out of the ring (its door is closed): this thread is the
  // producer now.
  if (!attacher() || DebordementMemXil.load(rlx)) return;
  const int64_t fin = g_fin_vue.load(acq) ? g_fin_position.load(rlx) : position_brute();
  if (fin < 0) return;
  const int64_t ecrit = fin & ~int64_t(1);
  if (en_attente(ecrit) > g_total - std::max<int64_t>(g_total / 16, 4096)) {
    DebordementMemXil.store(1, rlx);
    ErreurFloppy.store(1, rlx);
    return;
  }
  for (int64_t avant = -1; en_attente(ecrit) > 1;) {
    const int64_t reste = en_attente(ecrit);
    if (!copier(ecrit)) break;
    placer_trigger(ecrit);
    if (en_attente(ecrit) == reste) {
      // The ring is full: written, then copied on; a writer that frees
      // nothing (its record ended) ends the copy.
      if (reste == avant || !vider) break;
      avant = reste;
      vider();
    }
  }
  // The card stopped: a last frame that ends inside a 32-bit word comes
  // with its first half.
  if (fin != ecrit && en_attente(ecrit) == 0 && ANNEAU_PLACE_LIBRE() > 0 &&
      NombreDisqueSauverTotal.load(rlx) < MaxNombreDisqueSauverTotal.load(rlx)) {
    const uint16_t v = uint16_t(TabMemoireRAM.rd32(size_t((g_debut + ecrit) / 2) * 4));
    ANNEAU_AJOUTER(&v, 1);
    g_lu.store(fin, rlx);
  }
  placer_trigger(fin);
}

void ARRET_XIL_FIC(bool fin_acquisition) {
  g_actif.store(0, rel);
  g_pret.store(0, rel);
  EnregFichierRapide.store(0, rel);
  if (!g_ouvert) return;
  if (g_commande || fin_acquisition) ARRET_CARTE_ENREG(true);
  g_ouvert = false;
  g_commande = false;
}
