#include "records/gesfile_xil.h"

#include <algorithm>

#include "acquisition/acquis.h"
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

// Set by the main thread before EnregFichierRapide is published; then the
// tick alone moves the copy index.
int64_t g_debut = 0;
int64_t g_total = 0;       // samples of the card area (even)
std::atomic<int64_t> g_lu{0};  // next sample to copy, from g_debut
bool g_commande = false;   // this recording commanded the card (main thread)
std::atomic<uint8_t> g_pret{0};  // the fields above are set for the tick

// Samples the card wrote and the tick has not copied.
int64_t en_attente(int64_t ecrit) {
  int64_t n = ecrit - g_lu.load(rlx);
  if (n < 0) n += g_total;
  return n;
}
}  // namespace

bool ENREG_PAR_CARTE() {
  return cfg::EchantExterne.get() == 1 || VraiEchantRec.load(rlx) < PremierEchantLogiciel;
}

void OUVERTURE_XIL_FIC(uint64_t voies, bool logique, uint32_t mpt) {
  mpt = std::max<uint32_t>(mpt, 1);
  const uint32_t l = uint32_t(2 * (kMemXilFichier / (2 * int64_t(mpt))));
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
  g_debut = 0;
  g_total = total;
  g_lu.store(0, rlx);
  g_commande = true;
  DebordementMemXil.store(0, rlx);
  AcquisRapide.store(1, rlx);
  EnregFichierRapide.store(1, rel);
  g_pret.store(1, rel);
  ComAcq.set_word(32, ComAcq.word(32) | 1u);
}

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
  if (!g_pret.load(acq) || g_total <= 0 || DebordementMemXil.load(rlx)) return;
  int64_t ecrit = int64_t(ComAcq.word(35)) - g_debut;
  if (ecrit < 0 || ecrit >= g_total) return;
  ecrit &= ~int64_t(1);  // whole 32-bit words only
  const int64_t attente = en_attente(ecrit);
  // Once the card comes this close behind the copy index, its next samples
  // overwrite ones not copied yet: stop and report rather than wrap.
  if (attente > g_total - std::max<int64_t>(g_total / 16, 4096)) {
    DebordementMemXil.store(1, rlx);
    ErreurFloppy.store(1, rlx);
    DemandeSauvegardeDataFichier.store(1, rel);
    return;
  }
  const uint64_t max = MaxNombreDisqueSauverTotal.load(rlx), fait = NombreDisqueSauverTotal.load(rlx);
  uint64_t n = std::min<uint64_t>(uint64_t(attente), ANNEAU_PLACE_LIBRE());
  // The last odd word of the limit comes with its pair (the writer cuts it).
  n = std::min<uint64_t>(n, max > fait ? (max - fait + 1) & ~uint64_t(1) : 0);
  n &= ~uint64_t(1);
  if (n == 0) {
    if (fait >= max) DemandeSauvegardeDataFichier.store(1, rel);
    return;
  }
  TRANSFERT_XIL(int32_t(n / 2));
}

void FIN_XIL_FIC() {
  if (!g_commande) return;
  ComAcq.set_word(32, ComAcq.word(32) & ~1u);
  // The tick copies what is left; a ring that is full keeps it waiting.
  for (int i = 0; i < 250; ++i) {
    const int64_t ecrit = (int64_t(ComAcq.word(35)) - g_debut) & ~int64_t(1);
    if (DebordementMemXil.load(rlx) || ecrit < 0 || ecrit >= g_total || en_attente(ecrit) == 0 ||
        ANNEAU_PLACE_LIBRE() == 0)
      break;
    clock_sleep_us(200);
  }
}

void ARRET_XIL_FIC() {
  g_pret.store(0, rel);
  EnregFichierRapide.store(0, rel);
  if (!g_commande) return;
  ComAcq.set_word(32, ComAcq.word(32) & ~1u);
  AcquisRapide.store(0, rlx);
  g_commande = false;
}
