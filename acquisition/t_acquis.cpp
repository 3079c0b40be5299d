/*
 * Drives an acquisition from its start to its trigger and abort, through a state byte kept in
 * ConfBase that every transition changes by compare-and-swap. LANCEMENT_ACQUISITION checks the
 * record and the mode, lets SAVCONFMEM pick the next memory bank, then SUITE_LANCEMENT_ACQUISITION
 * fills the header of BlocCourant, places the write window, arms the trigger and, for fast
 * sampling, has COMMANDE_XIL_ACQUISITION write the board's command block.
 * ON_A_EU_UN_DECLENCH_MEMOIRE records a trigger at the current write index, FORCE_DECLENCHEMENT
 * fires one by hand, and ABORT_ACQUIS drives the state to 5. The threads share relaxed atomics and
 * the ComAcq words; word 32 of ComAcq is set last and cleared on abort.
 */
#include "acquisition/t_acquis.h"
#include "acquisition/unbuilt.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <bit>
#include <ctime>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/carte_enreg.h"
#include "acquisition/frame_consumers.h"
#include "acquisition/trigger_hooks.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/freq.h"
#include "config/sampling.h"
#include "config/savconf.h"
#include "config/settings_events.h"

#include "config/varconf.h"
#include "config/voie_env.h"
#include "platform/machine.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/relaxed.h"
#include "platform/root.h"

// Header of the block being taken. stocke_position_trigger also writes the trigger position into
// the descriptor SauveDefbloc[BanqueSort] when BanqueSort is a valid index.
tBlocCourant BlocCourant;
tBlocCourant SauveDefbloc[kNbDescripteurs];

std::atomic<uint8_t> NbBanqueAcqui{0};
// 255 means no bank used yet: INCREMENT_BANQUE_EN_COURS then starts at bank 0, and SAVCONFMEM sets
// it back to 255 when the bank layout changes.
std::atomic<uint8_t> BanqueEnCours{255};
std::atomic<uint8_t> DerniereBanque{0};
std::atomic<uint8_t> NbBanqueSortie{0};
std::atomic<uint8_t> TourCompletDesBanques{0};
std::atomic<uint8_t> BanqueSort{0};
// -1 means no reference bank; otherwise SAVCONFMEM skips that bank once when choosing the next
// one.
std::atomic<int16_t> Reference{-1};
std::atomic<uint8_t> Valid_Bloc{0};
// 1234 for a normal acquisition, 4321 under network analysis mode; LANCEMENT_ACQUISITION clears
// Valid_Bloc when it holds neither value.
std::atomic<uint16_t> ValidMem{0};
std::atomic<uint8_t> ForceDeclench{0};
std::atomic<uint8_t> ForceAbortAvecDeclen{0};
std::atomic<uint8_t> SaveForceDeclench{0};
std::atomic<int64_t> PositionTr{0};
std::atomic<uint8_t> RearmementPossible{0};
std::atomic<uint8_t> VraiInhibTrigger{0};
std::atomic<uint8_t> MixteEnCours{0};
std::atomic<int64_t> EchantEnPlus{0};
std::atomic<uint8_t> SuiteAcquisition{0};
std::atomic<uint8_t> DemandeRazArmement{0};
std::atomic<uint8_t> DemandeSauveFileAuxil{0};
std::atomic<uint8_t> AcquFichierEnCours{0};
uint32_t TabPositionHaut = 0, TabPositionBas = 0, ErreurPositionTR = 0;
// Last threshold code sent for each input, one table per comparator. ENVXIL_TRIGGER writes nothing
// when the code equals the saved one, including a code of 0 before any write.
uint32_t SavValCNA1[36], SavValCNA2[36];
// Copy of the first 36 command words, taken after each board command.
std::atomic<uint32_t> DebugComAcq[36];
// Window of the current acquisition, copied once SUITE_LANCEMENT_ACQUISITION has computed it.
int64_t BanqueDebutXil = 0, BanqueFinXil = 0;

namespace {
// Cleared just before record_opening is posted and read just after it.
bool g_record_refuse = false;  // main thread
}

// A call made while record_opening is being handled stops LANCEMENT_ACQUISITION before any bank is
// chosen.
void record_acquisition_refuse() { g_record_refuse = true; }

// Packs the type into bits 0..2, selector a into bits 8..10 and selector b into bits 11..13. Types
// 0/1 carry shunt and mode, types 2 and 7 the PT100 type, type 3 the thermocouple type and
// junction, and other types only the type. Example: type 3, thermocouple 5, junction 1 gives 3 |
// 5<<8 | 1<<11 = 3331. A channel outside 0..35 gives 0.
uint16_t MOT_TYPE_VOIE(int c) {
  if (c < 0 || c >= 36) return 0;
  const size_t i = size_t(c);
  const uint8_t t = cfg::TypeVoie.get(i) & 7;
  uint16_t a = 0, b = 0;
  if (t <= 1) {
    a = cfg::ShuntVoie.get(i);
    b = cfg::ModeVoie.get(i);
  } else if (t == 2 || t == 7) {
    a = cfg::TypePT100.get(i);
  } else if (t == 3) {
    a = cfg::TypeThermo.get(i);
    b = cfg::SoudureThermo.get(i);
  }
  return uint16_t(t | ((a & 7) << 8) | ((b & 7) << 11));
}

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr uint8_t kEtatDeclenchement = 6;  // a trigger is being recorded (transient)

// Views the state byte inside ConfBase as an atomic, so that every thread can compare-and-swap it
// in place.
std::atomic_ref<uint8_t> etat_ref() { return std::atomic_ref<uint8_t>(ConfBase.raw[cfb::EtatAcquisition.offset]); }

bool mode_fichier() { return cfg::ModeFichier.get() == 1; }
bool double_trigger() { return VALID_DOUBLETRIG.load(rlx) == 2; }
// The value is a log2 count, so at most 2^7 = 128 banks.
int log2_banques_effectif(int n) { return std::clamp(n, 0, 7); }  // 128 descriptors at most

// Frames left after the trigger for a pre-trigger of p percent. Example: length 1000 and p 30 give
// 700; p 100 gives 0.
int64_t post_trigger(int p) { return int64_t(Longueur_Acquisition.load(rlx)) * (100 - p) / 100; }

// Covers the 36 inputs and the 6 functions (42 entries); the functions get a type word of 0 and no
// offset or gain.
void remplir_entete_voies(const tOnOff& set) {
  for (int c = 0; c < 42; ++c) {
    // Type words with their selectors and the conversion of the moment: a
    // block saved as a record later carries them in its channel records.
    BlocCourant.put<uint16_t>(bloc::Types + 2 * size_t(c), c < 36 ? MOT_TYPE_VOIE(c) : 0);
    if (c < 36) {
      BlocCourant.put<uint32_t>(bloc::Decal + 4 * size_t(c), std::bit_cast<uint32_t>(load_relaxed(DecalCANDirect[c])));
      BlocCourant.put<uint32_t>(bloc::Gain + 4 * size_t(c), std::bit_cast<uint32_t>(load_relaxed(CoefGainDirect[c])));
    }
    BlocCourant.put<float>(bloc::Calibre + 4 * size_t(c), cfg::CalibreFloat.get(size_t(c)));
    BlocCourant.put<float>(bloc::DecalFloat + 4 * size_t(c), cfg::DecalFloat.get(size_t(c)));
    BlocCourant.put<int8_t>(bloc::PosZero + size_t(c), cfg::PosZeroVoie.get(size_t(c)));
  }
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
}

void stocke_position_trigger(int64_t v) {
  BlocCourant.put<uint64_t>(bloc::PosTrig, uint64_t(v));
  const uint8_t b = BanqueSort.load(rlx);
  if (b < kNbDescripteurs) SauveDefbloc[b].put<uint64_t>(bloc::PosTrig, uint64_t(v));
}

// An idle trigger unit: no channel, kind 2.
void unite_inactive(int u) {
  // A unit has two comparator slots k, at words 15/16 and 23/24 offset by 4u+2k. Word 11+u holds
  // the unit's kind.
  ComAcq.set_word(size_t(11 + u), 2);
  for (int k = 0; k < 2; ++k) {
    ComAcq.set_word(size_t(15 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(16 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(23 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(24 + 4 * u + 2 * k), 16u << 16);
  }
}
// Channel c sets bit c%32 of word mot0, or of mot0+1 when c is 32 or more. Example: c = 33 sets
// bit 1 of mot0+1.
void ajoute_masque(size_t mot0, int c) {
  const size_t w = mot0 + (c >= 32 ? 1 : 0);
  ComAcq.set_word(w, ComAcq.word(w) | (1u << (c % 32)));
}
}  // namespace

// --- State ------------------------------------------------------------------

bool CHANGE_ETAT_ACQUIS(uint8_t attendu, uint8_t nouveau) {
  // Fails, changing nothing, when the state no longer equals attendu. Only a change that succeeds
  // asks for the state to be saved.
  if (!etat_ref().compare_exchange_strong(attendu, nouveau, std::memory_order_acq_rel, std::memory_order_acquire))
    return false;
  DemandeSauveEtatAcquisition.store(1, std::memory_order_release);
  return true;
}

// Busy while an acquisition is in any non-zero state or a trace is running.
uint8_t TEST_ACQUIS() { return etat_acquisition() != 0 || ConfBase.u8(cfb::TracerEnCours) != 0; }

uint8_t ERREUR_ACQUIS() {
  if (!TEST_ACQUIS()) return 0;
  post_acquisition(AcquisitionEvent::refused_running);
  return 1;
}

// Modes 1, 2 and 3 all set memory mode; mode 2 also sets template and mode 3 file. Network
// analysis is always cleared. Each flag is saved, then RESET_ETALON runs.
void T_MODE_DM(int mode) {
  cfg::ModeAnalyseReseau.set(0);
  cfg::ModeMemoire.set(mode == 0 ? 0 : 1);
  cfg::ModeGabarit.set(mode == 2 ? 1 : 0);
  cfg::ModeFichier.set(mode == 3 ? 1 : 0);
  cfg::ModeAnalyseReseau.save_all();
  cfg::ModeMemoire.save_all();
  cfg::ModeGabarit.save_all();
  cfg::ModeFichier.save_all();
  RESET_ETALON();
}
void T_MODE_DIRECT() { T_MODE_DM(0); }
void T_MODE_MEMOIRE() { T_MODE_DM(1); }
void T_MODE_GABARIT() { T_MODE_DM(2); }
void T_MODE_FICHIER() { T_MODE_DM(3); }

// --- Sampling, channels, banks ------------------------------------------------

unsigned CALCUL_NOMBRE_DE_VOIE_ENREG(tOnOff& set) {
  // Starts from the screen set. With functions enabled, each displayed function 41..36 adds its X
  // and Y inputs below 36. Bits 36..63 are then removed, the logic word counts as one channel, and
  // an empty set gets channel 0. Example: only function 37 shown, with X = 4 and Y = 40, gives
  // input 4 alone, so n = 1 (2 with logic).
  set = cfg::OnOffEcran.get();
  if (cfg::ValidFonctions.get() == 1) {
    for (int f = 41; f >= 36; --f) {
      if (!TST_B_ONOFF(set, unsigned(f))) continue;
      const uint8_t x = cfg::FoncVoieX.get(size_t(f - 36)), y = cfg::FoncVoieY.get(size_t(f - 36));
      if (x < 36) AJOUT_ONOFF(set, x);
      if (y < 36) AJOUT_ONOFF(set, y);
    }
  }
  for (unsigned c = 36; c < 64; ++c) ENLEVE_ONOFF(set, c);
  unsigned n = 0;
  for (unsigned c = 0; c < 36; ++c) n += TST_B_ONOFF(set, c) ? 1 : 0;
  if (cfg::ValidLogique.get() == 1) ++n;
  if (n == 0) {
    AJOUT_ONOFF(set, 0);
    n = 1;
  }
  return n;
}

// Splits the total into 2^n equal banks and gives each channel an even frame count. Example: total
// 100000, log2 2, 3 channels: b = 25000, length = (25000/6)*2 = 8332, bank 1 runs from 25000 to
// 25000 + 8332*3 = 49996. A channel count of 0 counts as 1.
tBanque CALCUL_BANQUE(uint32_t total, int banque, int log2_banques, unsigned nb_voies) {
  const int n = log2_banques_effectif(log2_banques);
  const int64_t b = int64_t(total) >> n;
  const int64_t nv = nb_voies ? nb_voies : 1;
  tBanque r;
  r.debut = int64_t(banque) * b;
  r.longueur = (b / (2 * nv)) * 2;
  r.fin = r.debut + r.longueur * nv;
  return r;
}

// Predicts bank 0 of the current settings. The period is 0 under external sampling. fill_frames is
// set only when the trigger is inhibited (or start type is 2) and start type is not 3. Example:
// 8332 frames and a pre-trigger of 25 give 2083.
BlockPlan planned_block() {
  BlockPlan p;
  tOnOff set{};
  const unsigned nv = CALCUL_NOMBRE_DE_VOIE_ENREG(set);
  p.frames = CALCUL_BANQUE(Total_Acquisition_IHM.load(rlx), 0, cfg::NbBlocsLog.get(), nv).longueur;
  // The sampling index as CALCUL_ECHANTILLON sets it at the start.
  p.period_us = cfg::EchantExterne.get() == 1 ? 0 : sampling_period_us(sampling_index_of_settings());
  const bool inhibe = cfg::InhibTrigger.get() || cfg::TypeDeclDepart.get() == 2;
  const int pre = std::clamp<int>(cfg::PosTrigger.get(), 0, 100);
  if (inhibe && cfg::TypeDeclDepart.get() != 3) p.fill_frames = p.frames * pre / 100;
  return p;
}

// -1 unless the state is 1 with the trigger inhibited. Example: start 0, end 2500 and write index
// 1000 give 40.
int pretrigger_fill_percent() {
  if (etat_acquisition() != 1 || !VraiInhibTrigger.load(rlx)) return -1;
  // The fill ends when the write index reaches the trigger's search start.
  const int64_t debut = Adr_Debut_Acquisition.load(rlx);
  const int64_t fin = EchantEnPlus.load(rlx) + NombreApresTrigger.load(rlx);
  const int64_t p = Ptr_Acquisition.load(std::memory_order_acquire);
  if (fin <= debut) return 100;
  return int(std::clamp<int64_t>((p - debut) * 100 / (fin - debut), 0, 100));
}

void CALCUL_PT_MEMOIRE(int banque, int log2_banques) {
  const tBanque r = CALCUL_BANQUE(Total_Acquisition_IHM.load(rlx), banque, log2_banques, Nb_Voie_Enreg.load(rlx));
  Adr_Debut_Acquisition.store(r.debut, rlx);
  Adr_Fin_Acquisition.store(r.fin, rlx);
  Longueur_Acquisition.store(uint32_t(r.longueur), rlx);
}

// Cycles through banks 0..2^n-1, and marks a full round when it wraps. Example: with n = 2, bank 3
// goes to 0 and TourCompletDesBanques becomes 1.
void INCREMENT_BANQUE_EN_COURS() {
  const int dernier = (1 << log2_banques_effectif(NbBanqueAcqui.load(rlx))) - 1;
  int b = BanqueEnCours.load(rlx) == 255 ? 0 : BanqueEnCours.load(rlx) + 1;
  if (b > dernier) {
    b = 0;
    TourCompletDesBanques.store(1, rlx);
  }
  BanqueEnCours.store(uint8_t(b), rlx);
}

// File mode keeps the bank state as it is. Until every bank has been used once, the outgoing bank
// count follows the current bank; after that it stays at the last index.
void SAVCONFMEM() {
  if (mode_fichier()) return;
  const int n = log2_banques_effectif(cfg::NbBlocsLog.get());
  if (n != NbBanqueAcqui.load(rlx)) {
    // A new bank layout erases the memory: a replayed record is left too.
    post_acquisition(AcquisitionEvent::memory_taken);
    NbBanqueAcqui.store(uint8_t(n), rlx);
    NbBanqueSortie.store(0, rlx);
    DerniereBanque.store(0, rlx);
    TourCompletDesBanques.store(0, rlx);
    BanqueEnCours.store(255, rlx);
    Reference.store(-1, rlx);
  }
  const int dernier = (1 << n) - 1;
  INCREMENT_BANQUE_EN_COURS();
  // The reference trace is skipped once; with a single bank it cannot be kept.
  const int16_t ref = Reference.load(rlx);
  // With more banks, one more step lands on a bank other than the single reference.
  if (ref >= 0 && ref == BanqueEnCours.load(rlx)) {
    if (dernier == 0) Reference.store(-1, rlx);
    else INCREMENT_BANQUE_EN_COURS();
  }
  const uint8_t b = BanqueEnCours.load(rlx);
  if (!TourCompletDesBanques.load(rlx)) {
    NbBanqueSortie.store(b, rlx);
    DerniereBanque.store(b, rlx);
  } else {
    NbBanqueSortie.store(uint8_t(dernier), rlx);
    DerniereBanque.store(uint8_t(dernier), rlx);
  }
  Valid_Bloc.store(1, rlx);
  BanqueSort.store(b, rlx);
  ValidMem.store(cfg::ModeAnalyseReseau.get() == 1 ? 4321 : 1234, rlx);
}

// --- Start ------------------------------------------------------------------

void RESET_MIN_MAX_VOIE() {
  // Clears the minimum and maximum of every input before a new block.
  for (int i = 0; i < kInputs; ++i) raz_min_max_freq(i);
}

void MIN_MAX_VOIE(int entree) {
  if (entree < 0 || entree >= kInputs) return;
  min_max_freq(entree, TabLecEntree[entree].load(rlx));
}

// Sampling is computed before VraiEchantRec is read for the envelope mode. A pending continuation
// sequence runs before the idle check, so it runs even when nothing is started.
void LANCEMENT_ACQUISITION() {
  post_acquisition(AcquisitionEvent::memory_taken);  // memory reads follow the new acquisition
  if (ValidMem.load(rlx) != 1234 && ValidMem.load(rlx) != 4321) Valid_Bloc.store(0, rlx);
  CALCUL_ECHANTILLON();
  TestGabarit.store(0, rlx);
  GabaritATester.store(cfg::ModeGabarit.get(), rlx);
  post_acquisition(AcquisitionEvent::starting);
  // Envelope mode 2 needs a sampling index above 9 and ModeEnveloppe set.
  SavModeEnveloppe.store(VraiEchantRec.load(rlx) > 9 && cfg::ModeEnveloppe.get() ? 2 : 0, rlx);
  RESET_MIN_MAX_VOIE();
  if (SuiteAcquisition.load(std::memory_order_acquire) == 1) {
    SUITE_ACQUISITION_MEMOIRE();
    SuiteAcquisition.store(0, std::memory_order_release);
  }
  if (etat_acquisition() != 0) return;
  // The block is converted (template test, memory view) with the
  // coefficients it was taken with.
  COPY_COEFF_DIRECT_MEM();
  ForceDeclench.store(0, rlx);
  ForceAbortAvecDeclen.store(0, rlx);
  DisquePleinRearm.store(0, rlx);
  // File mode streams the block to a record; a memory acquisition does too
  // when the recording goes to disk.
  if (!MixteEnCours.load(rlx) &&
      (mode_fichier() || (cfg::ModeMemoire.get() == 1 && cfg::EnregDirect.get() == 1 && cfg::EnregDisque.get() == 1))) {
    g_record_refuse = false;
    post_acquisition(AcquisitionEvent::record_opening);
    // No record could be made (its message is shown): nothing starts.
    if (g_record_refuse) return;
  }
  // Runs only after a record has been accepted, so a refused start leaves the bank choice
  // unchanged.
  SAVCONFMEM();
  SUITE_LANCEMENT_ACQUISITION(1);
  BanqueDebutXil = Adr_Debut_Acquisition.load(rlx);
  BanqueFinXil = Adr_Fin_Acquisition.load(rlx);
  post_acquisition(AcquisitionEvent::started);
}

namespace {
// Each block is dated when it starts; the milliseconds stay "none" (0xFFFF)
// when the dates are kept without them.
void dater_bloc_courant() {
  // Bytes are seconds, minutes, hours, day, month as tm_mon (0..11) and year minus 100 from
  // tm_year, that is, years since 2000.
  const TimeOfDay t = clock_now();
  const time_t s = time_t(t.sec);
  struct tm tmv {};
  localtime_r(&s, &tmv);
  const uint8_t o[6] = {uint8_t(tmv.tm_sec), uint8_t(tmv.tm_min), uint8_t(tmv.tm_hour),
                        uint8_t(tmv.tm_mday), uint8_t(tmv.tm_mon), uint8_t(tmv.tm_year - 100)};
  BlocCourant.write_bytes(bloc::Date, o, 6);
  if (BlocCourant.get<uint16_t>(bloc::Millis) != 0xFFFF)
    BlocCourant.put<uint16_t>(bloc::Millis, uint16_t(t.usec / 1000));
}
}  // namespace

// etat0 picks the start mark and is the expected value of the final compare-and-swap, so the
// closing state change fails if another thread changed the state during setup.
void SUITE_LANCEMENT_ACQUISITION(int show) {
  // The scrolling display of the block belongs to the chart.
  const uint8_t etat0 = etat_acquisition();
  // The acquisition memory takes the frames of a memory acquisition before
  // anything else; a file-mode block goes to its record only.
  if (mode_fichier()) remove_frame_consumer(&memory_bank());
  else add_frame_consumer(&memory_bank(), true);
  dater_bloc_courant();
  tOnOff set{};
  const unsigned nv = CALCUL_NOMBRE_DE_VOIE_ENREG(set);
  Nb_Voie_Enreg.store(nv, rlx);
  remplir_entete_voies(set);
  const bool logique = cfg::ValidLogique.get() == 1;
  BlocCourant.set_u8(bloc::Logique, logique ? 1 : 0);
  BlocCourant.set_u8(bloc::NbLogique, logique ? cfg::NbVoiesLogiques.get() : 0);
  BlocCourant.set_u8(bloc::Etat, 0);
  BlocCourant.put<uint64_t>(bloc::Longueur, 0);
  // The trigger position holds a mark instead of a position until a trigger is recorded.
  const int64_t marque = etat0 == 0 ? kMarqueDepartRepos : kMarqueRedepart;
  BlocCourant.put<uint64_t>(bloc::PosTrig, uint64_t(marque));
  BlocCourantAcq.position_trigger.store(marque, rlx);
  BlocCourantAcq.trigger_enregistre.store(0, rlx);
  uint64_t voies = 0;
  for (unsigned c = 0; c < 36; ++c)
    if (TST_B_ONOFF(set, c)) voies |= uint64_t(1) << c;
  BlocCourantAcq.voies.store(voies, rlx);
  BlocCourantAcq.logique.store(logique ? 1 : 0, rlx);
  BlocCourantAcq.repli.store(0, rlx);

  const uint8_t ech = VraiEchantRec.load(rlx);
  const bool externe = cfg::EchantExterne.get() == 1;
  // With external sampling the period is 0, and that also stops the template test from being set
  // to 2.
  BlocCourant.put<uint32_t>(bloc::Periode, externe ? 0 : uint32_t(sampling_period_us(ech)));
  // The block is tested at its end when it has a time base (a rearm after a
  // passed test keeps the test armed).
  if (show == 1 && GabaritATester.load(rlx) != 0 && BlocCourant.get<uint32_t>(bloc::Periode) != 0)
    GabaritATester.store(2, rlx);
  // A memory acquisition writes into the current bank (bank 0 while none is set yet); file mode
  // uses bank 0 of a single-bank layout and starts writing at index 0.
  if (!mode_fichier()) {
    CALCUL_PT_MEMOIRE(BanqueEnCours.load(rlx) == 255 ? 0 : BanqueEnCours.load(rlx), cfg::NbBlocsLog.get());
    Ptr_Acquisition.store(Adr_Debut_Acquisition.load(rlx), rlx);
  } else {
    CALCUL_PT_MEMOIRE(0, 0);
    Ptr_Acquisition.store(0, rlx);
  }

  OnAutoriseAcquisition.store(1, rlx);
  ChercheDeuxTrigger.store(0, rlx);
  // In double-trigger memory mode the acquisition starts not allowed; MOD_AUTORISE_ACQUISITION
  // allows it at the first trigger.
  if (double_trigger() && !mode_fichier()) {
    OnAutoriseAcquisition.store(0, rlx);
    EchantEnPlus.store(0, rlx);
  }
  // Only fast acquisitions (external clock or an index below PremierEchantLogiciel) send the board
  // command below.
  AcquisRapide.store(externe || ech < PremierEchantLogiciel ? 1 : 0, rlx);

  int p = cfg::PosTrigger.get();
  // Start type 3 and double trigger take no pre-trigger part.
  if (cfg::TypeDeclDepart.get() == 3 || double_trigger()) p = 0;
  VraiDeclench.store(int8_t(p), rlx);
  uint8_t inhib = cfg::InhibTrigger.get();
  // Start type 2 and the template test always inhibit the trigger; file mode never does.
  if (cfg::TypeDeclDepart.get() == 2 || GabaritATester.load(rlx) != 0) inhib = 1;
  if (mode_fichier()) inhib = 0;
  VraiInhibTrigger.store(inhib, rlx);
  int remplissage = 0;
  // A trigger that is not inhibited is armed at once with no fill. An inhibited one first fills p
  // percent.
  if (!inhib) {
    if (MixteEnCours.load(rlx)) trigger_hooks().arm_mixed();
    else trigger_hooks().arm();
  } else {
    remplissage = std::max(p, 0);
  }
  // Absolute sample index where the fill ends: start plus p percent of all samples. Example: start
  // 0, p 20, 3 channels, length 1000 give 600. pretrigger_fill_percent reads this value.
  NombreApresTrigger.store(
      Adr_Debut_Acquisition.load(rlx) + int64_t(remplissage) * int64_t(nv) * Longueur_Acquisition.load(rlx) / 100, rlx);

  // Cleared here; COMMANDE_XIL_ACQUISITION sets them for each unit it loads into the board.
  TriggerHard[0].store(0, rlx);
  TriggerHard[1].store(0, rlx);
  if (AcquisRapide.load(rlx)) COMMANDE_XIL_ACQUISITION(set, logique ? 1 : 0);

  // Tests at every sample when the software evaluates a condition that the
  // sampling tick can follow.
  bool rapide = false;
  // A per-sample software test only without a board trigger and for indexes below 11. A logic
  // trigger qualifies, and a single channel qualifies when it is a fast input. A combination
  // qualifies unless it uses operation 2 or names a function channel 36..41 in either threshold
  // set.
  if (!TriggerHard[0].load(rlx) && ech < 11) {
    const tTrigger t = cfg::TrigDepart.get();
    if (t.Logique == 1) rapide = true;
    else if (t.Combine == 0) rapide = VALID_ENTREE_RAPIDEXIL(t.Voie);
    else if (t.Operation != 2) {
      rapide = true;
      for (unsigned c = 36; c < 42; ++c)
        if (TST_B_ONOFF(t.OnOffSeuil1, c) || TST_B_ONOFF(t.OnOffSeuil2, c)) rapide = false;
    }
  }
  Valid_Decl_200_micro.store(rapide ? 1 : 0, rlx);

  // CompteurMemMax is the period in 200 µs units, at least 1, set only for software sampling
  // indexes. Example: 1000 µs gives 5.
  const int base = externe ? 0 : ech;
  if (base >= PremierEchantLogiciel) {
    const double periode = sampling_period_us(base) / 200.0;
    CompteurMemMax.store(periode < 1.0 ? 1u : uint32_t(periode), rlx);
    CompteurMem.store(0, rlx);
  }
  OnAEuLeTrigger.store(0, rlx);
  // An empty pre-trigger part is full at once: wait for the trigger now, so
  // that a start delay counts from the start itself.
  if (inhib && remplissage == 0 && !TriggerHard[0].load(rlx) && OnAutoriseAcquisition.load(rlx)) {
    // Here the value becomes the count of post-trigger frames instead of an index, and the state
    // goes straight to 2.
    NombreApresTrigger.store(post_trigger(p), rlx);
    trigger_hooks().arm();
    CHANGE_ETAT_ACQUIS(etat0, 2);
    return;
  }
  // Otherwise the state is 1 while the pre-trigger part fills; the trigger is armed later.
  CHANGE_ETAT_ACQUIS(etat0, 1);
}

// --- Trigger, force, abort ------------------------------------------------------

void MOD_AUTORISE_ACQUISITION() { OnAutoriseAcquisition.store(1, rlx); }

// Accepted in states 1 and 2, and in state 3 only for the second trigger of a double trigger. Its
// position is the write index. The first of a double trigger keeps no post-trigger part and asks
// for the second; the second uses p 100, so post_trigger gives 0 frames. The count is left to the
// board when a board trigger is loaded, except for a double trigger on a slow acquisition. The
// state ends at 3.
void ON_A_EU_UN_DECLENCH_MEMOIRE() {
  uint8_t e = etat_acquisition();
  const bool deuxieme = double_trigger() && e == 3;
  if (e != 1 && e != 2 && !deuxieme) return;
  // Claim the trigger first: a concurrent abort or second trigger then fails
  // its own compare-and-swap instead of overwriting this one.
  if (!CHANGE_ETAT_ACQUIS(e, kEtatDeclenchement)) return;
  TypeSon.store(2, rlx);
  MOD_AUTORISE_ACQUISITION();
  const int64_t pos = Ptr_Acquisition.load(std::memory_order_acquire);
  BlocCourantAcq.position_trigger.store(pos, rlx);
  BlocCourantAcq.trigger_enregistre.store(1, rlx);
  stocke_position_trigger(pos);
  deliver_trigger();
  int p = VraiDeclench.load(rlx);
  if (cfg::ModeMemoire.get() == 1 && cfg::TypeDeclDepart.get() == 3) p = 0;
  if (double_trigger()) {
    if (deuxieme) p = 100;
    else {
      p = 0;
      DemDeuxiemeTrigger.store(1, rlx);
    }
  }
  if (!TriggerHard[0].load(rlx) || (double_trigger() && !AcquisRapide.load(rlx))) NombreApresTrigger.store(post_trigger(p), rlx);
  OnAEuLeTrigger.store(1, rlx);
  TestGabarit.store(1, rlx);
  CHANGE_ETAT_ACQUIS(kEtatDeclenchement, 3);
}

// Only in states 1 and 2. Bit 30 of word 32 is raised and then cleared together with setting bit
// 1, and then the software trigger runs.
void FORCE_DECLENCHEMENT() {
  const uint8_t e = etat_acquisition();
  if (e != 1 && e != 2) return;
  ComAcq.set_word(32, ComAcq.word(32) | (1u << 30));
  ComAcq.set_word(32, (ComAcq.word(32) & ~(1u << 30)) | 2u);
  ON_A_EU_UN_DECLENCH_MEMOIRE();
  // The fast thread owns the arming records: it clears them on its next test.
  DemandeRazArmement.store(1, std::memory_order_release);
  // With unit 1 loaded in double-trigger mode, bit 0 of word 12 is also set.
  if (double_trigger() && TriggerHard[1].load(rlx)) ComAcq.set_word(12, ComAcq.word(12) | 1);
}

// ForceDeclench is set first. In states 1 and 2 a trigger is forced, so the aborted block gets a
// trigger position recorded. The loop retries its compare-and-swap whenever another thread changes
// the state between the read and the swap, and stops once the state is 0 or 5.
void ABORT_ACQUIS() {
  ForceDeclench.store(1, rlx);
  uint8_t e = etat_acquisition();
  if (e != 0 && e != 5) {
    if (e == 1 || e == 2) {
      FORCE_DECLENCHEMENT();
      ForceAbortAvecDeclen.store(1, rlx);
    }
    for (e = etat_acquisition(); e != 0 && e != 5; e = etat_acquisition())
      if (CHANGE_ETAT_ACQUIS(e, 5)) break;
  }
  // Clears bit 0 of word 32, the bit COMMANDE_XIL_ACQUISITION sets last, then pauses 10 ms.
  ComAcq.set_word(32, ComAcq.word(32) & ~1u);
  clock_sleep_us(10000);
}

// State 0 starts and state 2 forces a trigger; every other state, 1 and 3 included, aborts.
void T_ACQUISITION() {
  switch (etat_acquisition()) {
    case 0: LANCEMENT_ACQUISITION(); break;
    case 2: FORCE_DECLENCHEMENT(); break;
    default: ABORT_ACQUIS(); break;
  }
}

void MENU_ABORT_ACQUISITION() { ABORT_ACQUIS(); }

// --- Board command block -----------------------------------------------------

bool VALID_ENTREE_RAPIDEXIL(int c) {
  // The input must be below kInputs and Entree_Maximum and be of type 0 or 1.
  if (c < 0 || c >= kInputs || c >= Entree_Maximum.load(rlx)) return false;
  const uint8_t t = cfg::TypeVoie.get(size_t(c));
  return t == 0 || t == 1;
}

// An odd comparator uses SavValCNA1 and the low 16 bits of the register; an even one uses
// SavValCNA2 and the high 16 bits. The read-modify-write keeps the other half. Register = card*16
// + position + 3 on a card of kind 2, else +6. Example: card 1, position 2, kind 2 gives 21. Cards
// 3 and up count as kind 0.
void ENVXIL_TRIGGER(int comparateur, int entree, uint16_t code) {
  if (entree < 0 || entree >= kInputs) return;
  uint32_t& sav = (comparateur & 1) ? SavValCNA1[entree] : SavValCNA2[entree];
  if (sav == code) return;
  sav = code;
  const int carte = CARTE_ENTREE(uint8_t(entree));
  const int pos = POSITION_ENTREE_DANS_CARTE(uint8_t(entree));
  const int kind = carte < 3 ? PresenceCarte[carte].load(rlx) : 0;
  const size_t reg = size_t(carte * 16 + pos + (kind == 2 ? 3 : 6));
  uint32_t w = ComPCI.word(reg);
  w = (comparateur & 1) ? ((w & 0xFFFF0000u) | code) : ((w & 0x0000FFFFu) | (uint32_t(code) << 16));
  clock_sleep_us(100);
  ComPCI.set_word(reg, w);
}

// A logic trigger puts the mask in the high 16 bits and the state in the low 16, with kind 6 or 4
// plus 8 for Niveau. Combine with operation 2 leaves the unit inactive.
void CHARG_TRIGGER_MEM(const tTrigger& t, int u) {
  TriggerHard[u].store(1, rlx);
  const size_t kind = size_t(11 + u);
  if (t.Logique == 1) {
    ComAcq.set_word(size_t(13 + u), (t.MasqueLogique << 16) | (t.EtatLogique & 0xFFFF));
    ComAcq.set_word(kind, (t.LogiqueUnSeul ? 6u : 4u) + (t.Niveau ? 8u : 0u));
    return;
  }
  if (t.Combine == 1 && t.Operation == 2) {
    TriggerHard[u].store(0, rlx);
    unite_inactive(u);
    return;
  }
  for (int k = 0; k < 2; ++k) {
    ComAcq.set_word(size_t(15 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(16 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(23 + 4 * u + 2 * k), 0);
    ComAcq.set_word(size_t(24 + 4 * u + 2 * k), 0);
  }
  // Every loaded channel sets its bit in the 23-based mask; only a channel with descend set also
  // sets it in the 15-based one. Comparator k picks the threshold 2c+k.
  auto charge_voie = [&](int c, int k, bool descend) {
    const float seuil = cfg::SeuilVoie.get(size_t(2 * c + k));
    ENVXIL_TRIGGER(k, c, RECUP_CAN(c, seuil));
    ajoute_masque(size_t(23 + 4 * u + 2 * k), c);
    if (descend) ajoute_masque(size_t(15 + 4 * u + 2 * k), c);
  };
  if (t.Combine == 1) {
    for (int k = 0; k < 2; ++k) {
      const tOnOff& set = k ? t.OnOffSeuil2 : t.OnOffSeuil1;
      const tOnOff& sens = k ? t.SensSeuil2 : t.SensSeuil1;
      for (int c = 0; c < 42; ++c) {
        if (!TST_B_ONOFF(set, unsigned(c))) continue;
        // One input that is not fast drops the whole unit; unite_inactive also clears any slots
        // already written.
        if (!VALID_ENTREE_RAPIDEXIL(c)) {
          TriggerHard[u].store(0, rlx);
          unite_inactive(u);
          return;
        }
        charge_voie(c, k, TST_B_ONOFF(sens, unsigned(c)));
      }
    }
    // Kind 0 for operation 1, else 2, plus 8 for Niveau.
    ComAcq.set_word(kind, (t.Operation == 1 ? 0u : 2u) + (t.Niveau ? 8u : 0u));
    return;
  }
  if (!VALID_ENTREE_RAPIDEXIL(t.Voie)) {
    TriggerHard[u].store(0, rlx);
    unite_inactive(u);
    return;
  }
  // A single channel uses comparator Seuil&1, with Front 1 setting descend; kind is 10 with
  // Niveau, else 2.
  charge_voie(t.Voie, t.Seuil & 1, t.Front == 1);
  ComAcq.set_word(kind, t.Niveau ? 10u : 2u);
}

// Words 0..4 hold sampling (plus 16 for external), start, length, pre-trigger and post-trigger
// frames. Words 5/6 split the samples into 1024-sample chunks: the size of the last chunk
// (1..1024) and the number before it. Example: 8332*3 = 24996 gives 420 and 24; 2048 gives 1024
// and 1.
void COMMANDE_XIL_ACQUISITION(const tOnOff& set, int logique) {
  ComAcq.fill(0);
  const uint32_t l = Longueur_Acquisition.load(rlx);
  const uint32_t nv = std::max<uint32_t>(Nb_Voie_Enreg.load(rlx), 1);
  const int p = VraiDeclench.load(rlx);
  ComAcq.set_word(0, VraiEchantRec.load(rlx) + (cfg::EchantExterne.get() ? 16u : 0u));
  ComAcq.set_word(1, uint32_t(Adr_Debut_Acquisition.load(rlx)));
  ComAcq.set_word(2, l);
  const uint32_t pre = p > 0 ? uint32_t(uint64_t(p) * l / 100) : 0;
  ComAcq.set_word(3, pre);
  ComAcq.set_word(4, l - pre);
  const uint64_t total = (uint64_t(l) * nv / nv) * nv;
  uint32_t dernier = uint32_t(total % 1024);
  if (dernier == 0) dernier = 1024;
  ComAcq.set_word(5, dernier);
  ComAcq.set_word(6, uint32_t(total / 1024) - (dernier == 1024 ? 1 : 0));
  uint32_t w7 = 0, w8 = 0;
  for (unsigned c = 0; c < 36; ++c) {
    if (!TST_B_ONOFF(set, c)) continue;
    if (c < 32) w7 |= 1u << c;
    else w8 |= 1u << (c - 32);
  }
  // Bit 4 of word 8 adds the logic word to the recorded channels.
  if (logique) w8 |= 16;
  ComAcq.set_word(7, w7);
  ComAcq.set_word(8, w8);
  unite_inactive(0);
  unite_inactive(1);
  TriggerHard[0].store(0, rlx);
  TriggerHard[1].store(0, rlx);

  // Mixed gives 3. Memory and file modes give template 3, file 5 with start 0, double trigger 12,
  // else 3, each plus 1 when acquisition is allowed. Direct gives 4, with no pre-trigger and no
  // trigger unit.
  uint32_t commande;
  const uint8_t depart = cfg::TypeDeclDepart.get(), arret = cfg::TypeDeclArret.get();
  if (MixteEnCours.load(rlx)) {
    if (cfg::SauveMixte.get() == 1) CHARG_TRIGGER_MEM(cfg::TrigMixte.get(), 0);
    commande = 3;
  } else if (cfg::ModeMemoire.get() == 1 || mode_fichier()) {
    if (depart == 1) CHARG_TRIGGER_MEM(cfg::TrigDepart.get(), 0);
    if (mode_fichier()) {
      if (arret == 0) {
        unite_inactive(1);
      } else if (arret == 1 && depart != 3) {
        CHARG_TRIGGER_MEM(cfg::TrigArret.get(), 1);
      } else {
        unite_inactive(1);
        TriggerHard[1].store(1, rlx);
      }
    }
    if (depart == 0 || depart == 2) {
      unite_inactive(0);
      TriggerHard[0].store(depart == 0 ? 1 : 0, rlx);
    }
    if (!mode_fichier() && double_trigger()) {
      CHARG_TRIGGER_MEM(cfg::TrigArret.get(), 1);
      if (depart != 1) unite_inactive(0);
    }
    if (double_trigger() && TriggerHard[0].load(rlx)) ComAcq.set_word(11, ComAcq.word(11) | 1);
    if (cfg::ModeGabarit.get() == 1) commande = 3;
    else if (mode_fichier()) {
      commande = 5;
      ComAcq.set_word(1, 0);
    } else commande = double_trigger() ? 12 : 3;
    if (OnAutoriseAcquisition.load(rlx)) commande += 1;
  } else {
    unite_inactive(0);
    unite_inactive(1);
    ComAcq.set_word(1, 0);
    ComAcq.set_word(3, 0);
    ComAcq.set_word(4, l);
    commande = 4;
  }
  ComAcq.set_word(31, commande);
  // The write index starts at word 1, so file and direct acquisitions start at 0.
  Ptr_Acquisition.store(int64_t(ComAcq.word(1)), rlx);
  for (int i = 0; i < kInputs; ++i) XilVoieCalculee.set_word(size_t(i), TabLecEntree[i].load(rlx));
  // VraiInhibTrigger is already set by the caller, so a trigger armed at once sets bit 0 of word
  // 11.
  if (!VraiInhibTrigger.load(rlx)) ComAcq.set_word(11, ComAcq.word(11) | 1);
  // Bit 31 of word 32 is pulsed with a memory read after each edge. Bit 0 is set only after the
  // area is published.
  ComAcq.set_word(32, ComAcq.word(32) | (1u << 31));
  (void)TabMemoireRAM.rd32(0);
  ComAcq.set_word(32, ComAcq.word(32) & ~(1u << 31));
  (void)TabMemoireRAM.rd32(0);
  for (int i = 0; i < 36; ++i) DebugComAcq[i].store(ComAcq.word(size_t(i)), rlx);
  PUBLIE_ZONE_CARTE();  // a recording of this acquisition copies that area
  ComAcq.set_word(32, ComAcq.word(32) | 1u);
}

// --- Disk margin of a file-mode rearm ---------------------------------------------

tEspaceDisque ESPACE_LIBRE_REARM() {
  // Measures the disk under root_path("/var/ftp/HD"). When statvfs fails, both sizes are 0, so the
  // space is judged not sufficient.
  struct statvfs s {};
  const std::string dir = root_path("/var/ftp/HD");
  if (statvfs(dir.c_str(), &s) != 0) return {0, 0};
  return {uint64_t(s.f_bavail) * s.f_frsize, uint64_t(s.f_blocks) * s.f_frsize};
}

bool ESPACE_SUFFISANT_REARM(const tEspaceDisque& d) {
  // Margin is the smaller of 1% of the disk and 64 MiB. Example: on 10 GB, 1% is 100 MB, so 64 MiB
  // applies.
  const uint64_t marge = std::min<uint64_t>(d.total / 100, uint64_t(64) << 20);
  return d.libre > marge && d.libre > 999;
}

// A newly loaded setup slot drops the sequence that followed the acquisition.
namespace {
// A loaded setup slot clears the pending continuation, so LANCEMENT_ACQUISITION no longer runs
// SUITE_ACQUISITION_MEMOIRE.
const settings_subscription on_setup_slot_loaded{SettingsEvent::setup_slot_loaded, [] {
  SuiteAcquisition.store(0, std::memory_order_release);
}};
}  // namespace
