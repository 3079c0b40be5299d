/*
 * Runs the acquisition work of the sample tick and the 5 ms tick over shared atomics and the
 * acquisition state byte kept in ConfBase. On each sample, IT_ACQUIS_200 steps the emulated card
 * and, outside fast mode, tracks every input's envelope with MIN_MAX_Acquis. When the CompteurMem
 * countdown reaches zero, CALCUL_MIN_MAX_Acquis folds that envelope into TabAcquisition and the
 * frame goes to deliver_frame; the memory bank consumer stores it word by word through
 * TRANSFER_MEM into a circular area. In fast mode, TEST_ACQUIS_RAPIDE follows the card's status
 * registers instead. LEC_MEM and LEC_MEM_SUITE read stored words back, or a replayed record when
 * mode 2 is selected, and FILTRE_DMM builds the 5 ms display codes.
 */
#include "acquisition/acquis.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "acquisition/carte_emul.h"
#include "acquisition/frame_consumers.h"
#include "acquisition/t_acquis.h"
#include "acquisition/trigger_hooks.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "platform/card.h"

tBlocAcquis BlocCourantAcq;
std::atomic<int64_t> Ptr_Acquisition{0};
std::atomic<int64_t> Adr_Debut_Acquisition{0};
std::atomic<int64_t> Adr_Fin_Acquisition{0};
std::atomic<uint32_t> Total_Acquisition_IHM{33554432};
std::atomic<uint32_t> CompteurMem{0};
// Reload value of CompteurMem; each reload in IT_ACQUIS_200 swaps 2 and 3, so those settings
// alternate between the two.
std::atomic<uint32_t> CompteurMemMax{1};
std::atomic<uint8_t> SavModeEnveloppe{0};
std::atomic<uint8_t> HysteresisBruitGraphe{0};
// Highest and lowest value of each input since the last stored point; CALCUL_MIN_MAX_Acquis stores
// one of them and restarts the other from it.
uint16_t TabMinAcquis[kInputs];
uint16_t TabMaxAcquis[kInputs];
// 1 when the last envelope move was a new maximum, 0 when it was a new minimum; in mode 2, bit 1
// of DoublePenteAcquis marks a rise seen in the period, bit 2 a fall, and 4 carries "both" into
// the next period.
uint8_t DernPenteAcquis[kInputs];
uint8_t AvantDernPenteAcquis[kInputs];
uint8_t DoublePenteAcquis[kInputs];
// Logic word at the start of the period; ValGraLogOrAcquis gathers every bit that differed from it
// at some sample since.
uint16_t ValGraLogDebAcquis = 0;
uint16_t ValGraLogOrAcquis = 0;
uint16_t TabAcquisition[kTabLecEntries];

std::atomic<uint8_t> AcquisRapide{0};
std::atomic<uint8_t> OnAutoriseAcquisition{0};
std::atomic<uint8_t> VALID_DOUBLETRIG{0};
std::atomic<int64_t> NombreApresTrigger{0};
std::atomic<uint32_t> Longueur_Acquisition{0};
std::atomic<int8_t> VraiDeclench{0};
std::atomic<uint8_t> GabaritATester{0};
std::atomic<uint8_t> TriggerGabarit{0};
std::atomic<uint8_t> TestGabarit{0};
std::atomic<uint8_t> TriggerHard[2];
std::atomic<uint8_t> OnAEuLeTrigger{0};
std::atomic<int64_t> PositionPtrAcq{0};
std::atomic<uint32_t> NombreVoieFloppy{1};
std::atomic<uint32_t> Nb_Voie_Enreg{1};
std::atomic<uint8_t> DemDeuxiemeTrigger{0};
std::atomic<uint8_t> ChercheDeuxTrigger{0};
std::atomic<uint8_t> ModeRecuperationFichierREC{0};
std::atomic<uint8_t> DemandeSauveEtatAcquisition{0};
std::atomic<uint8_t> Valid_Decl_200_micro{0};

std::atomic<uint16_t> TabEntTempsReel[kChannels];
std::atomic<uint16_t> TabEntDMM[kChannels];
uint32_t TabFiltreDMM[kChannels];
uint32_t NombreFiltre = 0;

namespace {
constexpr auto rlx = std::memory_order_relaxed;

// Caps the configured input count at kInputs so the per-input loops never index past their arrays.
uint16_t entree_maximum() {
  uint16_t n = Entree_Maximum.load(rlx);
  return n > kInputs ? kInputs : n;
}

// The sampling path ends the block: from whatever active state it is in,
// unless another thread moved it first.
void fin_depuis_tick() {
  // Retries the compare-and-swap while the state is still 1 to 4: if another thread moves 3 to 4
  // in between, the swap fails, 4 is reread and tried; if the state leaves that range the loop
  // ends without writing.
  for (uint8_t e = etat_acquisition(); e >= 1 && e <= 4; e = etat_acquisition())
    if (CHANGE_ETAT_ACQUIS(e, 5)) return;
}

void mark_wrapped() { BlocCourantAcq.repli.store(1, rlx); }

void sans_effet() {}
// Default hooks that do nothing, so trigger_hooks() always has an object to return before any
// layer registers.
constexpr TriggerHooks kSansDeclenchement{sans_effet, sans_effet, sans_effet, sans_effet};
constinit std::atomic<const TriggerHooks*> g_trigger_hooks{&kSansDeclenchement};

uint16_t sans_record(int64_t) { return 0; }
constinit std::atomic<replay_reader> g_replay_reader{sans_record};

int64_t post_trigger_frames() {
  // Frames still to store after the trigger: length times the post-trigger share. Example: length
  // 1000 with VraiDeclench 20 gives 800; with -10 it gives 1100. The 64-bit product cannot
  // overflow.
  return int64_t(Longueur_Acquisition.load(rlx)) * (100 - int64_t(VraiDeclench.load(rlx))) / 100;
}
}  // namespace

void set_trigger_hooks(const TriggerHooks* h) {
  // A null pointer restores the no-op hooks; the release store pairs with the acquire load in
  // trigger_hooks so the hooks object is fully seen.
  g_trigger_hooks.store(h ? h : &kSansDeclenchement, std::memory_order_release);
}
const TriggerHooks& trigger_hooks() { return *g_trigger_hooks.load(std::memory_order_acquire); }

void set_replay_reader(replay_reader r) { g_replay_reader.store(r ? r : sans_record, std::memory_order_release); }

uint8_t etat_acquisition() {
  // The state byte is reached through atomic_ref on the raw configuration bytes; acquire here and
  // release in set_etat_acquisition make writes done before a state change visible to the reader
  // that sees the new state.
  return std::atomic_ref<uint8_t>(ConfBase.raw[cfb::EtatAcquisition.offset]).load(std::memory_order_acquire);
}
void set_etat_acquisition(uint8_t state) {
  std::atomic_ref<uint8_t>(ConfBase.raw[cfb::EtatAcquisition.offset]).store(state, std::memory_order_release);
}

void APPLIQUE_DEMANDE_SAUVE_ETAT() {
  // The exchange clears the request as it takes it, so a request posted once is persisted once;
  // one byte is saved at the state's place in the stored image.
  if (DemandeSauveEtatAcquisition.exchange(0, std::memory_order_acquire))
    SAUVE_CONFIG(kConfBaseImageOffset + cfb::EtatAcquisition, 1);
}

void MIN_MAX_Acquis() {
  const uint8_t mode = SavModeEnveloppe.load(rlx);
  const uint16_t n = entree_maximum();
  // Mode 1: every sample above the maximum or below the minimum extends that bound and records the
  // direction.
  if (mode == 1) {
    for (int i = 0; i < n; ++i) {
      const uint16_t v = TabLecEntree[i].load(rlx);
      if (v > TabMaxAcquis[i]) {
        DernPenteAcquis[i] = 1;
        TabMaxAcquis[i] = v;
      } else if (v < TabMinAcquis[i]) {
        DernPenteAcquis[i] = 0;
        TabMinAcquis[i] = v;
      }
    }
  } else if (mode == 2) {
    // Mode 2: only moves beyond the hysteresis count. Example: maximum 100, h 5: a sample of 104
    // is ignored, 106 becomes the new maximum.
    const int h = HysteresisBruitGraphe.load(rlx);
    for (int i = 0; i < n; ++i) {
      const int v = TabLecEntree[i].load(rlx);
      if (v - int(TabMaxAcquis[i]) > h) {
        DoublePenteAcquis[i] |= 1;
        DernPenteAcquis[i] = 1;
        TabMaxAcquis[i] = uint16_t(v);
      } else if (int(TabMinAcquis[i]) - v > h) {
        DoublePenteAcquis[i] |= 2;
        DernPenteAcquis[i] = 0;
        TabMinAcquis[i] = uint16_t(v);
      }
    }
  }
  // XOR with the start word marks the bits that differ now; OR keeps a bit that differed at any
  // sample of the period, even if it came back.
  if (mode == 1 || mode == 2) ValGraLogOrAcquis |= uint16_t(TabLecEntree[kLogicEntry].load(rlx) ^ ValGraLogDebAcquis);
}

void CALCUL_MIN_MAX_Acquis() {
  const uint8_t mode = SavModeEnveloppe.load(rlx);
  const uint16_t n = entree_maximum();
  // Mode 0 stores the instantaneous inputs and logic word, leaving the envelope untouched.
  if (mode == 0) {
    for (int i = 0; i < n; ++i) TabAcquisition[i] = TabLecEntree[i].load(rlx);
    TabAcquisition[kLogicEntry] = TabLecEntree[kLogicEntry].load(rlx);
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (mode == 2) {
      // Mode 2: value 7 means both directions were seen in this period and in the one before; the
      // stored side is then flipped from the previous period's last slope. Afterwards both-seen
      // (3) becomes 4 for the next period, anything else 0.
      if (DoublePenteAcquis[i] == 7) DernPenteAcquis[i] = uint8_t(1 - AvantDernPenteAcquis[i]);
      DoublePenteAcquis[i] = (DoublePenteAcquis[i] & 3) == 3 ? 4 : 0;
    }
    // After a rise the minimum is stored and both bounds restart at the maximum, after a fall the
    // reverse, so the extreme reached last becomes the start of the next period and points
    // alternate along the envelope.
    if (DernPenteAcquis[i] == 1) {
      TabAcquisition[i] = TabMinAcquis[i];
      TabMinAcquis[i] = TabMaxAcquis[i];
    } else {
      TabAcquisition[i] = TabMaxAcquis[i];
      TabMaxAcquis[i] = TabMinAcquis[i];
    }
    if (mode == 2) AvantDernPenteAcquis[i] = DernPenteAcquis[i];
  }
  // Toggles the changed bits into the start word, so a bit that moved during the period is stored
  // inverted. Example: start 0x0001, samples 0x0000 then 0x0001 give ValGraLogOrAcquis 0x0001, so
  // 0x0000 is stored and becomes the next start.
  ValGraLogDebAcquis ^= ValGraLogOrAcquis;
  TabAcquisition[kLogicEntry] = ValGraLogDebAcquis;
  ValGraLogOrAcquis = 0;
}

void RAZ_MINMAX_ACQUIS() {
  // Seeds both bounds of every input with its current value, so the first period starts with no
  // envelope width.
  for (int i = 0; i < kInputs; ++i) TabMinAcquis[i] = TabMaxAcquis[i] = TabLecEntree[i].load(rlx);
  ValGraLogOrAcquis = 0;
  ValGraLogDebAcquis = TabLecEntree[kLogicEntry].load(rlx);
}

void TRANSFER_MEM(uint16_t value) {
  int64_t p = Ptr_Acquisition.load(rlx);
  // A negative pointer stores nothing but still advances, so such positions are counted without a
  // write.
  if (p >= 0) {
    // The memory window takes only 32-bit accesses: read-modify-write the
    // half of the word the sample belongs to.
    const size_t off = size_t(p / 2) * 4;
    uint32_t w = TabMemoireRAM.rd32(off);
    if (p & 1) w = (w & 0x0000FFFFu) | (uint32_t(value) << 16);
    else w = (w & 0xFFFF0000u) | value;
    TabMemoireRAM.wr32(off, w);
  }
  ++p;
  // Circular area: reaching the end returns to the start and sets the wrapped flag. Example: start
  // 0, end 1000, p 999 writes, then p becomes 0. The release store publishes the pointer after the
  // write.
  if (p >= Adr_Fin_Acquisition.load(rlx)) {
    p = Adr_Debut_Acquisition.load(rlx);
    mark_wrapped();
  }
  Ptr_Acquisition.store(p, std::memory_order_release);
}

namespace {
// Stores one frame of the running memory acquisition into its bank.
void ranger_trame(const uint16_t* entrees) {
  if (!OnAutoriseAcquisition.load(rlx)) return;
  // With VALID_DOUBLETRIG 2, frames are not stored until the state reaches 3.
  if (VALID_DOUBLETRIG.load(rlx) == 2 && etat_acquisition() < 3) return;
  if (Config.u8(cfg::ModeAnalyseReseau) == 1) return;  // power analysis frames are not built here
  const uint64_t set = BlocCourantAcq.voies.load(rlx);
  // One word per set channel bit in ascending input order, then the logic word when enabled.
  for (int i = 0; i < kInputs; ++i)
    if (set & (uint64_t(1) << i)) TRANSFER_MEM(entrees[i]);
  if (BlocCourantAcq.logique.load(rlx)) TRANSFER_MEM(entrees[kLogicEntry]);
}

// The acquisition memory as a consumer of the frames: registered first, so
// that a frame is in the bank before a recording of the same acquisition
// takes it.
class BanqueMemoire final : public FrameConsumer {
 public:
  void frame(const uint16_t* entrees) override { ranger_trame(entrees); }
};
BanqueMemoire g_banque;
}  // namespace

FrameConsumer& memory_bank() { return g_banque; }

// Stores the frame already built in TabAcquisition, without the decimation of IT_ACQUIS_200.
void ACQUIS_LENTE() { ranger_trame(TabAcquisition); }

// The one reader of memory data: the acquisition memory, or the replayed
// record page by page (main and remote threads; never the fast thread).
uint16_t LEC_MEM(int64_t index) {
  if (ModeRecuperationFichierREC.load(std::memory_order_acquire) == 2)
    return g_replay_reader.load(std::memory_order_acquire)(index);
  // A negative index reads 0 without touching the memory.
  if (index < 0) return 0;
  const uint32_t w = TabMemoireRAM.rd32(size_t(index / 2) * 4);
  return (index & 1) ? uint16_t(w >> 16) : uint16_t(w);
}

void LEC_MEM_SUITE(int64_t index, uint16_t* out, size_t n) {
  if (ModeRecuperationFichierREC.load(std::memory_order_acquire) == 2) {
    const replay_reader lire = g_replay_reader.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i) out[i] = lire(index + int64_t(i));
    return;
  }
  size_t i = 0;
  // Leading negative indexes give 0; a single odd index is read alone so the bulk part starts on a
  // word boundary. Example: index -1, n 6: out[0] is 0, two whole words fill out[1..4] from index
  // 0, and out[5] is read alone at index 4.
  for (; i < n && index + int64_t(i) < 0; ++i) out[i] = 0;
  if (i < n && ((index + int64_t(i)) & 1)) {
    out[i] = LEC_MEM(index + int64_t(i));
    ++i;
  }
  // Whole 32-bit words, in pieces through a small buffer on the stack; the
  // low half of a word is the even index.
  uint32_t w[2048];
  while (n - i >= 2) {
    // At most 2048 words, 4096 samples, per run of the buffer.
    const size_t k = std::min<size_t>((n - i) / 2, std::size(w));
    TabMemoireRAM.rd32_run(size_t((index + int64_t(i)) / 2) * 4, w, k);
    // On a little-endian host the low half of each word is already first in memory, so a plain
    // copy keeps the even index first.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + i, w, 4 * k);
    } else {
      for (size_t j = 0; j < k; ++j) {
        out[i + 2 * j] = uint16_t(w[j]);
        out[i + 2 * j + 1] = uint16_t(w[j] >> 16);
      }
    }
    i += 2 * k;
  }
  if (i < n) out[i] = LEC_MEM(index + int64_t(i));
}

void IT_ACQUIS_200() {
  CARTE_EMULEE_200();
  if (Valid_Decl_200_micro.load(rlx)) trigger_hooks().sample();
  const uint8_t etat = etat_acquisition();
  // Fast mode, file mode and states 0 and 5 stop here, after the emulated card and the per-sample
  // trigger test have run.
  if (AcquisRapide.load(rlx) == 1 || Config.u8(cfg::ModeFichier) == 1 || etat == 0 || etat == 5) return;
  uint32_t reste = CompteurMem.load(rlx);
  if (reste != 0) CompteurMem.store(--reste, rlx);
  if (Config.u8(cfg::ModeAnalyseReseau) != 1) MIN_MAX_Acquis();
  if (reste == 0) {
    uint32_t reload = CompteurMemMax.load(rlx);
    // Swapping 2 and 3 gives alternate periods of 2 and 3 samples, 2.5 samples per point on
    // average.
    if (reload == 3) reload = 2;
    else if (reload == 2) reload = 3;
    CompteurMemMax.store(reload, rlx);
    CompteurMem.store(reload, rlx);
    CALCUL_MIN_MAX_Acquis();
    // The frame, once, to each of its consumers: the acquisition memory,
    // then a recording of this acquisition.
    deliver_frame(TabAcquisition);
    if (etat_acquisition() == 3) {
      // fetch_sub returns the old count, so left is the count after this frame; at zero a template
      // under test that has not triggered rearms (state back to 2, count reloaded, hooks armed),
      // otherwise the block ends in state 5.
      const int64_t left = NombreApresTrigger.fetch_sub(1, rlx) - 1;
      if (left <= 0) {
        if (GabaritATester.load(rlx) == 1 && TriggerGabarit.load(rlx) == 0) {
          NombreApresTrigger.store(post_trigger_frames(), rlx);
          CHANGE_ETAT_ACQUIS(3, 2);
          trigger_hooks().arm();
          TestGabarit.store(0, rlx);
          TypeSon.store(1, rlx);
          if (AcquisRapide.load(rlx) == 1 && TriggerHard[0].load(rlx)) ComAcq.or32(11 * 4, 1);
        } else {
          CHANGE_ETAT_ACQUIS(3, 5);
        }
      }
    }
  }
  CHERCHE_DEUX_TRIGGER();
}

void CHERCHE_DEUX_TRIGGER() {
  uint8_t un = 1;
  // The compare-and-swap moves only 1 to 2 and only in fast mode; any other value stays.
  if (AcquisRapide.load(rlx) == 1) ChercheDeuxTrigger.compare_exchange_strong(un, 2, rlx);
}

void TEST_ACQUIS_RAPIDE() {
  const uint8_t etat0 = etat_acquisition();
  if (AcquisRapide.load(rlx) != 1 || etat0 == 0 || etat0 == 5) return;
  // Status word 33: bit 0 running, bit 1 triggered, bit 2 wrapped, as the emulated engine writes
  // them.
  const uint32_t s = ComAcq.word(33);
  auto record_trigger = [&] {
    const uint32_t nvf = NombreVoieFloppy.load(rlx) ? NombreVoieFloppy.load(rlx) : 1;
    // Trigger offset: write index over frame width, minus the trigger frame. Example: word 35 at
    // 600, 3 channels, word 34 at 150 gives 50. A zero width is taken as 1.
    PositionPtrAcq.store(int64_t(ComAcq.word(35) / nvf) - int64_t(ComAcq.word(34)), rlx);
  };
  // With VALID_DOUBLETRIG 2, before state 3 the card's trigger bit reports the first trigger and
  // the card stopping is ignored; from state 3 on, a stopped card ends the block.
  if (VALID_DOUBLETRIG.load(rlx) == 2) {
    if (etat_acquisition() < 3) {
      if (s & 2) {
        record_trigger();
        ON_A_EU_UN_DECLENCH_MEMOIRE();
      }
    } else if (!(s & 1)) {
      fin_depuis_tick();
    }
  } else if (!(s & 1)) {
    fin_depuis_tick();
  }
  // Word 35 is read as a signed 32-bit value.
  Ptr_Acquisition.store(int64_t(int32_t(ComAcq.word(35))), rlx);
  if (s & 4) mark_wrapped();
  const uint8_t etat = etat_acquisition();
  if (etat == 3) {
    const int64_t nve = Nb_Voie_Enreg.load(rlx) ? Nb_Voie_Enreg.load(rlx) : 1;
    // Frames taken since the trigger; a negative difference means the pointer wrapped, so one
    // length is added. Example: trigger 900, pointer 300, 2 channels, length 500: -300 becomes 200
    // taken; with 400 post-trigger frames, 200 are left. The count never goes below 0.
    const int64_t trig = int64_t(uint32_t(BlocCourantAcq.position_trigger.load(rlx)));
    int64_t taken = (Ptr_Acquisition.load(rlx) - trig) / nve;
    if (taken < 0) taken += Longueur_Acquisition.load(rlx);
    int64_t left = post_trigger_frames() - taken;
    NombreApresTrigger.store(left < 0 ? 0 : left, rlx);
  } else if (etat != 5 && (s & 2)) {
    record_trigger();
    ON_A_EU_UN_DECLENCH_MEMOIRE();
    if (VALID_DOUBLETRIG.load(rlx) == 2 && TriggerHard[1].load(rlx) == 1) ComAcq.or32(12 * 4, 1);
  }
}

void IT_ACQUIS_5ms() {
  if (Config.u8(cfg::ModeAnalyseReseau) == 1) return;
  const uint8_t etat = etat_acquisition();
  if (etat == 0 || etat == 5) return;
  const uint8_t req = DemDeuxiemeTrigger.load(rlx);
  // Value 2 is only cleared; any other nonzero value waits through the hooks, then sets
  // ChercheDeuxTrigger to 1, which CHERCHE_DEUX_TRIGGER moves to 2 in fast mode.
  if (req == 2) {
    DemDeuxiemeTrigger.store(0, rlx);
  } else if (req != 0) {
    trigger_hooks().wait();
    DemDeuxiemeTrigger.store(0, rlx);
    ChercheDeuxTrigger.store(1, rlx);
  }
  if (AcquisRapide.load(rlx) == 1) CHERCHE_DEUX_TRIGGER();
}

void FILTRE_DMM() {
  uint16_t codes[kChannels] = {};
  // Input codes come first; CAL_VALFONC_ALL fills the function channels of the same array from
  // them.
  for (int i = 0; i < kInputs; ++i) codes[i] = CALC_CONS_DIRECT(uint8_t(i), TabLecEntree[i].load(rlx));
  CAL_VALFONC_ALL(codes);
  for (int c = 0; c < kChannels; ++c) TabEntTempsReel[c].store(codes[c], rlx);
  if (Config.u8(cfg::FiltreDMM)) {
    // Each average divides by 100 the codes summed since the previous average; this call's codes
    // then start the next sum. Function channels are recomputed from the averaged inputs, and a
    // 32-bit sum of 100 16-bit codes cannot overflow.
    if (++NombreFiltre >= 100) {
      NombreFiltre = 0;
      uint16_t avg[kChannels] = {};
      for (int i = 0; i < kInputs; ++i) {
        avg[i] = uint16_t(TabFiltreDMM[i] / 100);
        TabFiltreDMM[i] = 0;
      }
      CAL_VALFONC_ALL(avg);
      for (int c = 0; c < kChannels; ++c) TabEntDMM[c].store(avg[c], rlx);
    }
    for (int i = 0; i < kInputs; ++i) TabFiltreDMM[i] += codes[i];
  } else {
    for (int c = 0; c < kChannels; ++c) TabEntDMM[c].store(codes[c], rlx);
  }
}
