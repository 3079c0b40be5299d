/*
 * Evaluates the trigger conditions of an acquisition or chart run, which start it, stop it or save
 * a mixed record, and moves the acquisition state machine on from them. Each condition is a single
 * threshold, a logic-input pattern, a slope, or a combination over several channels. Edge
 * conditions keep their memory in a tArmDecl, and the fast thread owns the main and mixed armings:
 * other threads only set DemandeRazArmement bits, and each fast-thread test applies those resets
 * first. Delays are counted in 5 ms ticks, and dates are counted in local seconds against a time
 * offset taken when an acquisition starts. The 5 ms and 200 µs entry points and the reset hooks
 * are registered with acquisition at static initialisation.
 */
#include "paper/t_trace.h"
#include "trigger/declench.h"

#include <cstdint>
#include <ctime>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/t_acquis.h"
#include "acquisition/trigger_hooks.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "acquisition/unbuilt.h"
#include "records/unbuilt.h"
#include "core/it_5ms.h"
#include "display/vecteurlcd.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "trigger/gabarit.h"
#include "trigger/pentrig.h"

// Reached through fast() on the fast thread only; a reset from elsewhere goes through
// DemandeRazArmement.
FastThreadOwned<tArmDecl> ArmementPrincipal;
FastThreadOwned<tArmDecl> ArmementMixte;

std::atomic<uint8_t> FaireDeclench{0};
std::atomic<uint8_t> LanceTriggerAuxil{0};
std::atomic<uint8_t> Relance_Page_Tracer{0};
std::atomic<uint8_t> SauvegardeFloppyEnCours{0};
std::atomic<uint32_t> NombrePosTrigger{0};
std::atomic<uint64_t> DecompteurDepart{0};
std::atomic<uint64_t> DecompteurArret{0};
// Index 0 is the start, index 1 the stop, each holding a target in local seconds since 1970.
std::atomic<int64_t> DateCible[2];
// 1 while the matching date has not yet fired. It is cleared once the date fires, or at arming if
// the date has already passed.
std::atomic<uint8_t> DateAttendue[2];
std::atomic<int32_t> DecalageHoraire{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;
// Combined conditions address channels as 3 words of 16 bits; any bit from 42 upward is ignored.
constexpr int kVoies = 42;

bool mode_enregistrement() { return cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1; }

void raz_armement(FastThreadOwned<tArmDecl>& a) { a.fast() = tArmDecl{}; }

// Fast thread, before a test: the resets other threads asked for.
void appliquer_raz_armement() {
  // The relaxed load keeps the usual case, with no request, cheap. The exchange then takes and
  // clears every pending bit in a single step, so a bit set in between is not lost.
  if (!DemandeRazArmement.load(rlx)) return;
  const uint8_t d = DemandeRazArmement.exchange(0, std::memory_order_acquire);
  if (d & kRazArmementTout) raz_armement(ArmementPrincipal);
  if (d & (kRazArmementTout | kRazArmementMixte)) raz_armement(ArmementMixte);
}

// Live display code of channel c: inputs from their latest reading (it may
// be newer than the 5 ms display codes), function channels from the 5 ms
// display codes.
uint16_t code_vivant(int c) {
  if (c < kInputs) return CALC_CONS_DIRECT(uint8_t(c), TabLecEntree[c].load(rlx));
  return TabEntTempsReel[c].load(rlx);
}
// The threshold table is written elsewhere, so it is read atomically in place.
uint16_t seuil_vivant(int c, int k) { return std::atomic_ref<uint16_t>(ValTriggerNormer[c][k]).load(rlx); }

// Turns a calendar date (m in 1..12) into days since 1970-01-01 by counting years from March,
// which puts the leap day last. Example: 2000-03-01 gives y = 2000, era = 5, yoe = 0, doy = 0, so
// 5 × 146097 − 719468 = 11017.
int64_t jours_depuis_1970(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

tTrigger trig(size_t off) { return Config.get<tTrigger>(off); }

// The date of a start (0) or stop (1) as a target second.
int64_t date_reglee(int arret) {
  const size_t d = arret ? cfg::DateArret.offset : cfg::DateDepart.offset;
  const size_t h = arret ? cfg::HeureArret.offset : cfg::HeureDepart.offset;
  return SECONDES_DATE(Config.u8(d + 2), Config.u8(d), Config.u8(d + 1), Config.u8(h), Config.u8(h + 1),
                       Config.u8(h + 2));
}
int64_t delai_regle(int arret) {
  const size_t h = arret ? cfg::HeureArret.offset : cfg::HeureDepart.offset;
  // The stop or start hour field is read as a duration and converted to 5 ms ticks. Example:
  // 0:01:30 gives 90 s × 200 = 18000 ticks.
  return (int64_t(Config.u8(h)) * 3600 + int64_t(Config.u8(h + 1)) * 60 + Config.u8(h + 2)) * 200;
}

void arme_delai(int arret) {
  const uint64_t now = CompteurTemps_5ms64.load(rlx);
  (arret ? DecompteurArret : DecompteurDepart).store(now + uint64_t(delai_regle(arret)), rlx);
  const int64_t cible = date_reglee(arret);
  DateCible[arret].store(cible, rlx);
  // A date that has already passed when armed never fires.
  DateAttendue[arret].store(SECONDES_LOCALES() < cible ? 1 : 0, rlx);
}
}  // namespace

// --- One condition ----------------------------------------------------------

bool TEST_TRIGGER_COMPLEXE(const tTrigger& t, tArmDecl* arm, const tEntreesTrig& e) {
  // Operation 1 means every channel (AND), otherwise any channel (OR); Niveau 1 means level,
  // otherwise edge.
  const bool et = t.Operation == 1;
  const bool niveau = t.Niveau == 1;
  bool r = et && niveau;
  bool tous_franchis = true;
  bool participe = false;
  for (int k = 0; k < 2; ++k) {
    const tOnOff& set = k == 0 ? t.OnOffSeuil1 : t.OnOffSeuil2;
    const tOnOff& sens = k == 0 ? t.SensSeuil1 : t.SensSeuil2;
    for (int w = 0; w < 3; ++w) {
      uint16_t bits = set.Mot[w];
      while (bits) {
        // Visits set bits from the lowest up and clears each one after use.
        const int b = __builtin_ctz(bits);
        bits = uint16_t(bits & (bits - 1));
        const int c = w * 16 + b;
        // Bits rise within a word, so the first channel past 41 ends that word.
        if (c >= kVoies) break;
        const uint16_t s = e.seuil[c][k];
        if (s > 65534) continue;  // outside the zone: never takes part
        participe = true;
        // A code equal to the threshold counts as below it.
        const bool dessus = s < e.code[c];
        const bool descend = (sens.Mot[w] >> b) & 1u;
        // Franchi is checked before this call adds to it, so a channel that crosses now only
        // counts toward an AND edge from the next call on.
        if (arm && !TST_B_ONOFF(arm->Franchi[k], unsigned(c))) tous_franchis = false;
        // The channel is on the wrong side for its direction. Seeing it there is what allows a
        // later crossing to count as an edge.
        if (dessus == descend) {
          if (arm) AJOUT_ONOFF(arm->AutreCote[k], unsigned(c));
          if (et && niveau) r = false;
          continue;
        }
        const bool vu_autre = arm && TST_B_ONOFF(arm->AutreCote[k], unsigned(c));
        if (!et) {
          // OR: any satisfied channel fires at level, and at edge only if that channel was earlier
          // seen on the other side.
          if (niveau || vu_autre) return true;
        } else if (!niveau && vu_autre) {
          AJOUT_ONOFF(arm->Franchi[k], unsigned(c));
        }
      }
    }
  }
  // A combination with no channel taking part never fires.
  if (!participe) return false;
  // AND edge fires once every taking-part channel has crossed. Without an arming, r stays false.
  if (et && !niveau) return arm && tous_franchis ? true : r;
  return r;
}

bool TEST_TRIG(const tTrigger& t, tArmDecl* arm, const tEntreesTrig& e) {
  bool v;
  if (t.Logique == 1) {
    const uint32_t l = e.logique, p = t.EtatLogique, x = t.MasqueLogique;
    // Mask bits are forced to 1 on both sides, so only unmasked bits of the 16 must match the
    // pattern. Example: p = 0101, l = 0100, x = 0001 gives 0101 == 0101, so true.
    if (t.LogiqueUnSeul == 0) v = ((p | x) & 0xFFFF) == ((l | x) & 0xFFFF);
    else v = ((~(p ^ l)) & ~x & 0xFFFFu) != 0;
  } else if (t.Combine == 0) {
    const int c = t.Voie;
    const int k = t.Seuil & 1;
    if (c >= kVoies || e.seuil[c][k] > 65534) {
      v = false;  // a threshold outside the zone never fires, in either direction
    } else {
      const bool dessus = e.seuil[c][k] < e.code[c];
      // Front 1 wants the code at or below the threshold, otherwise above it.
      v = t.Front == 1 ? !dessus : dessus;
    }
  } else if (t.Operation == 2) {
    v = TEST_PENTE(t);
  } else {
    // Combined conditions return directly, because they handle their own level and edge rules.
    return TEST_TRIGGER_COMPLEXE(t, arm, e);
  }
  if (t.Niveau == 1) return v;
  if (!arm) return false;
  if (arm->Arme) return v;
  // An edge needs the condition to be seen false once. After that the arming stays set, and v is
  // returned on every call until the arming is reset.
  if (!v) arm->Arme = 1;
  return false;
}

bool TEST_TRIG_TOTAL(const tTrigger& t, tArmDecl* arm) {
  // Only the entries the chosen test reads are filled; the rest are left unset.
  uint16_t codes[kVoies];
  uint16_t seuils[kVoies][2];
  tEntreesTrig e{codes, seuils, 0};
  if (t.Logique == 1) {
    e.logique = TabLecEntree[kLogicEntry].load(rlx);
  } else if (t.Combine == 0) {
    if (t.Voie < kVoies) {
      codes[t.Voie] = code_vivant(t.Voie);
      seuils[t.Voie][0] = seuil_vivant(t.Voie, 0);
      seuils[t.Voie][1] = seuil_vivant(t.Voie, 1);
    }
  } else if (t.Operation != 2) {
    for (int c = 0; c < kVoies; ++c) {
      if (!TST_B_ONOFF(t.OnOffSeuil1, unsigned(c)) && !TST_B_ONOFF(t.OnOffSeuil2, unsigned(c))) continue;
      codes[c] = code_vivant(c);
      seuils[c][0] = seuil_vivant(c, 0);
      seuils[c][1] = seuil_vivant(c, 1);
    }
  }
  return TEST_TRIG(t, arm, e);
}

// --- Time -------------------------------------------------------------------

int64_t SECONDES_DATE(int annee2000, int mois, int jour, int h, int mn, int s) {
  // Local wall time counted as if it were UTC, to match SECONDES_LOCALES.
  return jours_depuis_1970(2000 + annee2000, unsigned(mois), unsigned(jour)) * 86400 + int64_t(h) * 3600 +
         int64_t(mn) * 60 + s;
}

int64_t SECONDES_LOCALES() { return clock_now().sec + DecalageHoraire.load(rlx); }

void MAJ_DECALAGE_HORAIRE() {
  const time_t now = time_t(clock_now().sec);
  struct tm tmv {};
  // tm_gmtoff includes daylight saving at the moment of the call.
  if (localtime_r(&now, &tmv)) DecalageHoraire.store(int32_t(tmv.tm_gmtoff), rlx);
}

bool TEST_ATTENTE(int arret) {
  // True only once the tick count is strictly past the deadline.
  return CompteurTemps_5ms64.load(rlx) > (arret ? DecompteurArret : DecompteurDepart).load(rlx);
}

bool TEST_DATE(int arret) {
  if (!DateAttendue[arret].load(rlx)) return false;
  if (SECONDES_LOCALES() < DateCible[arret].load(rlx)) return false;
  uint8_t un = 1;
  // The compare-exchange lets the date fire only once, even if two callers pass the time test
  // together.
  return DateAttendue[arret].compare_exchange_strong(un, 0, rlx);
}

// --- Start, stop and mixed tests ---------------------------------------------

void INIT_ATTENTE_TRIGGER() {
  // The fast thread owns the armings, so the reset is requested here and done at its next test.
  DemandeRazArmement.fetch_or(kRazArmementTout, std::memory_order_release);
  RESET_PENTE();
}

void INIT_VAR_DECL_MIXTE() {
  DemandeRazArmement.fetch_or(kRazArmementMixte, std::memory_order_release);
  RESET_PENTE();
}

void INIT_VAR_DECLENCHEMENT() {
  INIT_ATTENTE_TRIGGER();
  if (cfg::TypeDeclDepart.get() == 2) arme_delai(0);
  // The stop delay is not re-armed while acquisition is in state 2, the state
  // ON_VA_ATTENDRE_LE_TRIGGER enters.
  if (cfg::TypeDeclArret.get() == 2 && etat_acquisition() != 2) arme_delai(1);
}

void ON_A_EU_UN_DECLENCHEMENT(int arret) {
  TypeSon.store(2, rlx);
  if (mode_enregistrement()) {
    ON_A_EU_UN_DECLENCH_MEMOIRE();
    return;
  }
  if (arret == 0) {
    ConfBase.set_u8(cfb::TracerEnCours, 1);
    OnAEuLeTrigger.store(1, rlx);
    LanceTriggerAuxil.store(1, std::memory_order_release);
    AppelAuxil.store(1, std::memory_order_release);
  } else {
    Arret_Tracer_Chg_Tache.store(1, std::memory_order_release);
  }
}

bool TEST_DECLENCHEMENT_DEPART() {
  appliquer_raz_armement();
  const bool enreg = mode_enregistrement();
  uint8_t kind = cfg::TypeDeclDepart.get();
  // Type 3 applies only when recording; a chart falls back to type 0.
  if (!enreg && kind == 3) kind = 0;
  bool h = false;
  switch (kind) {
    // Type 0 fires at once, but only for a chart and only when RearmementPossible is 0.
    case 0: h = !enreg && RearmementPossible.load(rlx) == 0; break;
    case 1: {
      const tTrigger t = trig(cfg::TrigDepart);
      h = TEST_TRIG_TOTAL(t, &ArmementPrincipal.fast());
      break;
    }
    case 2: h = cfg::DepartSurDate.get() ? TEST_DATE(0) : TEST_ATTENTE(0); break;
    // Any other type, which is 3 while recording, fires at once.
    default: h = true; break;
  }
  FaireDeclench.store(h ? 1 : 0, rlx);
  if (!h) return false;
  raz_armement(ArmementPrincipal);
  raz_armement(ArmementMixte);
  RESET_PENTE();
  // Sets bit 1 of acquisition command word 32.
  if (enreg) ComAcq.set_word(32, ComAcq.word(32) | 2);
  ON_A_EU_UN_DECLENCHEMENT(0);
  return true;
}

namespace {
// The chart's own condition tests keep their own arming (5 ms tick only):
// a new chart (its start count) or the change from the start test to the
// stop test begins it afresh, so an edge already true then must come again.
tArmDecl ArmementTracer{};
// UINT32_MAX makes the first call reset the arming.
uint32_t departs_vus = UINT32_MAX;
int phase_vue = -1;

void armement_tracer(int phase) {
  const uint32_t d = NombreDepartsTracer.load(rlx);
  if (d == departs_vus && phase == phase_vue) return;
  ArmementTracer = tArmDecl{};
  departs_vus = d;
  phase_vue = phase;
}
}  // namespace

int TEST_DECL_DEPART_TRACER() {
  armement_tracer(0);
  const tTrigger t = trig(cfg::TrigDepart);
  return TEST_TRIG_TOTAL(t, &ArmementTracer) ? 1 : 0;
}

int TEST_DECL_ARRET_TRACER() {
  armement_tracer(1);
  const tTrigger t = trig(cfg::TrigArret);
  return TEST_TRIG_TOTAL(t, &ArmementTracer) ? 1 : 0;
}

bool TEST_DECLENCHEMENT_ARRET() {
  appliquer_raz_armement();
  bool h = false;
  switch (cfg::TypeDeclArret.get()) {
    case 1: {
      const tTrigger t = trig(cfg::TrigArret);
      h = TEST_TRIG_TOTAL(t, &ArmementPrincipal.fast());
      break;
    }
    case 2: h = cfg::ArretSurDate.get() ? TEST_DATE(1) : TEST_ATTENTE(1); break;
    // Fires once the point count reaches 80 × LongueurArret; for example, 10 gives 800 points.
    case 3: h = Compteur_Point.load(rlx) >= 80u * cfg::LongueurArret.get(); break;
    default: break;
  }
  if (!h) return false;
  uint8_t un = 1;
  // These exchanges move a pending save to 3 only when it is in the expected state; other states
  // are left alone.
  DemandeSauveFileAuxil.compare_exchange_strong(un, 3, rlx);
  uint8_t deux = 2;
  SauvegardeFloppyEnCours.compare_exchange_strong(deux, 3, rlx);
  ON_A_EU_UN_DECLENCHEMENT(1);
  return true;
}

bool TEST_DECLENCHEMENT_MIXTE() {
  appliquer_raz_armement();
  bool h = false;
  switch (cfg::SauveMixte.get()) {
    case 1: {
      const tTrigger t = trig(cfg::TrigMixte);
      h = TEST_TRIG_TOTAL(t, &ArmementMixte.fast());
      break;
    }
    // Type 0 fires as soon as a chart is being drawn.
    case 0: h = ConfBase.u8(cfb::TracerEnCours) == 1; break;
    default: break;
  }
  if (!h) return false;
  ON_A_EU_UN_DECLENCH_MEMOIRE();
  Relance_Page_Tracer.store(1, std::memory_order_release);
  return true;
}

// --- Waiting for the trigger, and the 5 ms work -------------------------------

void ON_VA_ATTENDRE_LE_TRIGGER() {
  // Samples kept after the trigger, with VraiDeclench as the percentage before it. Example: 10000
  // samples with 20 % give 8000 after.
  NombreApresTrigger.store(int64_t(Longueur_Acquisition.load(rlx)) * (100 - int64_t(VraiDeclench.load(rlx))) / 100,
                           rlx);
  INIT_VAR_DECLENCHEMENT();
  TestGabarit.store(0, rlx);
  TypeSon.store(1, rlx);
  // Sets bit 0 of command word 11, but only for a hardware trigger during fast acquisition.
  if (AcquisRapide.load(rlx) == 1 && TriggerHard[0].load(rlx)) ComAcq.set_word(11, ComAcq.word(11) | 1);
  CHANGE_ETAT_ACQUIS(1, 2);
}

namespace {
void test_attente_trigger() {
  if (MixteEnCours.load(rlx)) TEST_DECLENCHEMENT_MIXTE();
  else TEST_DECLENCHEMENT_DEPART();
}
}  // namespace

void TEST_DECL_MEM_5msec() {
  appliquer_raz_armement();
  RECUP_VAL_XIL();
  TEST_ACQUIS_RAPIDE();
  switch (etat_acquisition()) {
    case 1:
      if (VraiInhibTrigger.load(rlx) || TriggerHard[0].load(rlx)) {
        // With inhibition or a hardware trigger, the state machine first waits for the pre-trigger
        // samples while acquisition is allowed, and only then starts waiting for the trigger.
        if (Ptr_Acquisition.load(std::memory_order_acquire) < EchantEnPlus.load(rlx) + NombreApresTrigger.load(rlx) &&
            OnAutoriseAcquisition.load(rlx))
          return;
        ON_VA_ATTENDRE_LE_TRIGGER();
      } else {
        test_attente_trigger();
      }
      break;
    case 2:
      // With a hardware trigger the card decides, so only software triggers are tested here.
      if (!TriggerHard[0].load(rlx)) test_attente_trigger();
      break;
    case 3:
      if (cfg::TypeDeclArret.get() == 1 && cfg::TypeDeclDepart.get() != 3 && cfg::ModeAnalyseReseau.get() != 1) {
        const tTrigger t = trig(cfg::TrigArret);
        if (!TEST_TRIG_TOTAL(t, &ArmementPrincipal.fast())) break;
        ComAcq.set_word(32, ComAcq.word(32) & ~1u);
        uint8_t un = 1;
        DemandeSauveFileAuxil.compare_exchange_strong(un, 3, rlx);
        if (SauvegardeFloppyEnCours.load(rlx) == 2 && cfg::ModeFichier.get() == 1) {
          // Pending trigger positions send the run to state 4 instead of 5, and the save is then
          // left at 2.
          if (NombrePosTrigger.load(rlx) != 0) {
            CHANGE_ETAT_ACQUIS(3, 4);
            break;
          }
          SauvegardeFloppyEnCours.store(3, rlx);
        }
        CHANGE_ETAT_ACQUIS(3, 5);
      }
      break;
    case 5:
      // SuiteAcquisition is raised only if this call is the one that made the change.
      if (CHANGE_ETAT_ACQUIS(5, 0)) SuiteAcquisition.store(1, std::memory_order_release);
      break;
    default:
      break;
  }
}

void DECLENCH_5msec() {
  // Recording and chart-memory runs take the state machine, and the template test follows it. A
  // plain chart runs the stop test while drawing (1) and the start test while waiting (2).
  if (mode_enregistrement() || ConfBase.u8(cfb::TracerMemoire)) {
    TEST_DECL_MEM_5msec();
    TEST_GABARIT();
    return;
  }
  const uint8_t tracer = ConfBase.u8(cfb::TracerEnCours);
  if (tracer == 1) TEST_DECLENCHEMENT_ARRET();
  else if (tracer == 2) TEST_DECLENCHEMENT_DEPART();
  if (MixteEnCours.load(rlx)) TEST_DECL_MEM_5msec();
}

void TEST_DECL_200_micro() {
  if (!Valid_Decl_200_micro.load(rlx)) return;
  const uint8_t etat = etat_acquisition();
  if (TriggerHard[0].load(rlx)) return;
  // The faster test runs only while no hardware trigger is set, and only in state 2 or in state 1
  // without inhibition.
  if (etat == 2 || (etat == 1 && !VraiInhibTrigger.load(rlx))) test_attente_trigger();
}

// What acquisition runs of the trigger at its own moments, and the local
// time offset that the date tests use, taken when an acquisition starts.
namespace {
constexpr TriggerHooks kDeclenchement{TEST_DECL_200_micro, INIT_VAR_DECLENCHEMENT, INIT_ATTENTE_TRIGGER,
                                      INIT_VAR_DECL_MIXTE};
// These objects register the hooks and the offset update when the program loads.
const trigger_hooks_registration on_load{&kDeclenchement};
const acquisition_subscription on_starting{AcquisitionEvent::starting, MAJ_DECALAGE_HORAIRE};
}  // namespace
