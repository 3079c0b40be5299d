/*
 * Drives the paper motor by micro-stepping from the 625 µs tick, and starts, stops and reprograms
 * it from the background loop, through shared atomics and card registers. INIT_MOTEUR derives the
 * step counts and current divisor for VitMoteur from the speed tables, sets the head and then arms
 * the tick. Each head_tick pass runs INC_MOTEUR, which advances a fractional position through a
 * sine table and writes the command word, then TEST_AVANCE_EXT, which holds or releases the motor
 * from the external drive's pulse counter. The manual advance saves and restores the running speed
 * around its own fixed speed.
 */
#include "paper/moteur.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/lec_ent.h"
#include "config/eeprom.h"
#include "config/settings_events.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "core/touche.h"
#include "paper/envoietete.h"
#include "paper/t_trace.h"
#include "paper/tracemem.h"
#include "platform/card.h"
#include "remote/itf_ieee.h"
#include "ui/afftxtc.h"

namespace {
// Most motor state needs atomicity only; the orderings that matter are the release, acquire and
// seq_cst accesses of AvanceMoteur.
constexpr auto rlx = std::memory_order_relaxed;
}

// Ticks of 625 µs (1600 per second) per dot line: 1/16 mm at speeds 0..15,
// 1/8 mm at 16..18.
const uint32_t TabDataTete[kNbVitesses] = {360000, 180000, 72000, 36000, 18000, 6000, 3000,
                                           1200,   600,    300,   100,   50,    20,   10,
                                           5,      4,      4,     2,     1};
// Ticks per motor event; one millimetre is 80 micro-positions.
const uint32_t TabNombreITParMicroPas[kNbVitesses] = {36000, 18000, 7200, 3600, 1800, 600, 300, 120, 60, 30,
                                                      40,    20,    10,   5,    2,    2,   1,   1,   0};
// Indexed by speed minus 9. INC_MOTEUR scales each entry by about one half, so speed 12 (entry 3,
// value 5) moves 2.5 micro-positions per event, one event every 10 ticks.
const uint8_t TabNombreMicroPasParIT[10] = {1, 4, 4, 5, 5, 4, 5, 5, 10, 20};
// Filled by INITIALISE_MOTEUR; ecrire_commande_moteur divides both PWM levels by the entry of the
// running speed.
uint8_t TabRapport[kNbVitesses] = {};
// Filled by INITIALISE_MOTEUR with 250·sin(k·π/40): entry 0 is 0, entry 10 is 176, entry 20 is
// 250. Entries w and 20−w give the two coils' levels.
uint8_t TabMicroPas[21] = {};
// Rewritten by INITIALISE_MOTEUR. Mot200 is the level both coils get at card-driven speed 18; the
// others become TabRapport divisors.
uint8_t Mot200 = 250, Mot100 = 1, Mot50 = 2, Mot25 = 2, Mot20 = 2, MaxVitPetite = 3, MaxVitTresPetite = 3;
uint8_t VitMax = kVitMax;

// Kept in [0, 80), so it wraps every millimetre; the fraction carries the adjustment correction
// from one event to the next.
std::atomic<float> PosMotFloat{0.0f};
std::atomic<uint8_t> DEF_MOT{0}, Rapport{1};
// Cpt_ITParMicroPas counts ticks since the last motor event; an event fires when it reaches
// NombreITParMicroPas, which INIT_MOTEUR never sets to 0.
std::atomic<uint32_t> Cpt_ITParMicroPas{0}, NombreITParMicroPas{1};
std::atomic<uint8_t> NombreMicroPasParIT{1};
// Stored with release (seq_cst when stopping) after the tables and registers are set; INC_MOTEUR
// and TEST_AVANCE_EXT load it with acquire.
std::atomic<uint8_t> AvanceMoteur{0};
// TEST_AVANCE_EXT resets this to 1 on every pass, so a hold it sets blocks only the next tick's
// INC_MOTEUR.
std::atomic<uint8_t> AutoriseMoteur{1};
std::atomic<uint8_t> VitMoteur{0};
std::atomic<uint8_t> DemandeAvanceMoteur{0};
std::atomic<uint8_t> DemandePapierExtRapide{0};
std::atomic<uint8_t> ErreurPapier{0}, PerteSynchro{0};
// Pulses counted since INIT_CPT_EXT, and the dot lines already granted from them.
std::atomic<uint32_t> CompteurLogiqueDepuisDebut{0}, CompteurPapierDepuisDebut{0};
std::atomic<uint8_t> DernierCompteurExt{0};
// The default of 16 grants one dot line per pulse until INIT_IMPULSEXT runs.
std::atomic<float> VraiCptPapierExt{16.0f};
std::atomic<uint32_t> CompteurTexte{0};
uint8_t CptTicksExt = 0;
uint8_t SavAvanceMoteur = 0, SavVitMoteur = 0;

// Must run before INIT_MOTEUR, which only reads the tables built here.
void INITIALISE_MOTEUR() {
  Mot200 = 250;
  Mot100 = 1;
  Mot50 = 2;
  Mot25 = 2;
  Mot20 = 2;
  MaxVitPetite = 3;
  MaxVitTresPetite = 3;
  for (int v = 0; v < kNbVitesses; ++v) {
    // Speeds 0..10 share one divisor and 11..13 another; 14..18 are set one by one below.
    if (v <= 10) TabRapport[v] = MaxVitTresPetite;
    else if (v <= 13) TabRapport[v] = MaxVitPetite;
  }
  TabRapport[14] = Mot20;
  TabRapport[15] = Mot25;
  TabRapport[16] = Mot50;
  TabRapport[17] = Mot100;
  TabRapport[18] = 1;
  // The small offset keeps values that are whole in exact arithmetic, such as 250 at k = 20, from
  // flooring one lower through rounding.
  for (int k = 0; k <= 20; ++k)
    TabMicroPas[k] = uint8_t(std::floor(250.0 * std::sin(k * M_PI / 40.0) + 1e-9));
  VitMax = Enregistreur ? 15 : kVitMax;
}

// All three must hold: an external paper speed is set, no external printer is used, and a chart is
// being traced.
bool entrainement_externe_actif() {
  return Config.u8(cfg::VitessePapierExt) != 0 && ImprimanteExterne == 0 &&
         ConfBase.u8(cfb::TracerEnCours) == 1;
}

namespace {
// Two settle reads of the non-volatile window before a motor command.
inline void lectures_cpld() {
  // Both threads stop the motor (the end feed in the tick, the loop
  // otherwise): the settle value is stored atomically.
  std::atomic_ref<uint8_t>(XilDin).store(MemCPLD.rd8(0), std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(XilDin).store(MemCPLD.rd8(0), std::memory_order_relaxed);
}

// Packs DEF_MOT (bits 26–27), the quadrant (24–25) and both PWM levels divided by Rapport (16–23
// and 8–15) into one word. For PWM 250 and Rapport 3, each level is written as 83.
void ecrire_commande_moteur() {
  uint8_t r = Rapport.load(rlx);
  // A zero divisor is taken as 1 so that the division cannot fault.
  if (r == 0) r = 1;
  const uint32_t mot = uint32_t(DEF_MOT.load(rlx) & 3) << 26 | (uint32_t(POS_PAS_MOT.load(rlx)) & 3) << 24 |
                       (uint32_t(PWM2_MOT.load(rlx)) / r) << 16 | (uint32_t(PWM1_MOT.load(rlx)) / r) << 8;
  ComPCI.set_word(kMotCommandeMoteur, mot);
}
}  // namespace

void INIT_TETE() {
  static const uint8_t kGroupes[kNbVitesses] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 5, 1, 1, 0};
  static const uint8_t kPhase[kNbVitesses] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 4, 2, 1};
  const uint8_t v = VitMoteur.load(rlx) <= kVitMax ? VitMoteur.load(rlx) : 0;
  // During fast or manual advance the head is switched off and no strobes are counted, so nothing
  // prints while the paper runs.
  if (AvancePapierRapide.load(rlx) || DemandeAvanceMoteur.load(rlx)) {
    ComPCI.set_word(kMotControleTete, 0);
    NombreStrobe.store(0, rlx);
    return;
  }
  uint8_t groupes = kGroupes[v];
  if (DemandePapierExtRapide.load(rlx)) groupes = 6;
  NombreStrobe.store(groupes, rlx);
  // With AjustMeca2 at 0 the energy is 125, and at 100 it is 250; only the low byte reaches the
  // register.
  const uint32_t energie = uint32_t(125 * int(ConfApp.AjustMeca2) + 12500) / 100;
  const uint32_t flag = v >= 14 ? 1u : 0u;
  ComPCI.set_word(kMotControleTete,
                  (energie & 0xFF) << 24 | flag << 23 | 1u << 22 | uint32_t(groupes & 7) << 16 | uint32_t(kPhase[v]) << 8);
}

// Clearing AvanceMoteur first stops later tick passes from writing commands. The head register is
// zeroed before the motor register, with the settle reads between them.
void ARRET_MOTEUR() {
  // Sequentially consistent: attendre_tick_tete relies on it (TickSection:
  // head_tick and MIN_MAX_Imprimante).
  AvanceMoteur.store(0, std::memory_order_seq_cst);
  DEF_MOT.store(0, rlx);
  ComPCI.set_word(kMotControleTete, 0);
  lectures_cpld();
  ComPCI.set_word(kMotCommandeMoteur, 0);
}

uint8_t TEST_ETAT_ERREUR_PAPIER() {
  // Bits 26–27 hold the paper error kinds and bit 28 the sync loss.
  const uint32_t st = ComPCI.word(kMotStatusPapier);
  uint8_t err = uint8_t((st >> 26) & 3);
  PerteSynchro.store(uint8_t((st >> 28) & 1), rlx);
  // Debug_5710 masks the errors only; the sync loss is still recorded above.
  if (Debug_5710) err = 0;
  ErreurPapier.store(err, rlx);
  if (err) {
    if (err & 1) SET_SRQ_ALARM(16);
    if (err & 2) SET_SRQ_ALARM(8);
    TabMessage = &Tab_Erreur_Papier;
    AFF_MESSAGE();
  }
  return err;
}

// Stops the motor as ARRET_MOTEUR does, then derives the counts for VitMoteur and sets the head.
// AvanceMoteur is set last, so the tick never sees half-set values.
void INIT_MOTEUR() {
  AvanceMoteur.store(0, std::memory_order_release);
  DEF_MOT.store(0, rlx);
  ComPCI.set_word(kMotControleTete, 0);
  lectures_cpld();
  ComPCI.set_word(kMotCommandeMoteur, 0);
  DemandePapierExtRapide.store(0, rlx);
  const uint8_t err = TEST_ETAT_ERREUR_PAPIER();
  uint8_t v = VitMoteur.load(rlx);
  // An out-of-range speed is stored back as 0, so later readers agree with the tables used here.
  if (v > kVitMax) {
    v = 0;
    VitMoteur.store(0, rlx);
  }
  // Speed 18's table entry is 0; 1 keeps the tick counter sound, although INC_MOTEUR does not step
  // at that speed.
  NombreITParMicroPas.store(TabNombreITParMicroPas[v] ? TabNombreITParMicroPas[v] : 1, rlx);
  NombreMicroPasParIT.store(v < 9 ? 1 : TabNombreMicroPasParIT[v - 9], rlx);
  // Starting at N−1 makes the first tick an event, so the motor moves on its first pass.
  Cpt_ITParMicroPas.store(NombreITParMicroPas.load(rlx) - 1, rlx);
  AutoriseMoteur.store(1, rlx);
  // At speed 18 the card drives the motor: both coils get Mot200, DEF_MOT is 3, and the command is
  // written once here.
  if (v == 18) {
    POS_PAS_MOT.store(0, rlx);
    Rapport.store(1, rlx);
    DEF_MOT.store(3, rlx);
    PWM1_MOT.store(Mot200, rlx);
    PWM2_MOT.store(Mot200, rlx);
    lectures_cpld();
    ecrire_commande_moteur();
  } else {
    DEF_MOT.store(1, rlx);
    Rapport.store(TabRapport[v], rlx);
  }
  INIT_TETE();
  // Only error bit 2 keeps the motor stopped; bit 1 alone still lets it run.
  if ((err & 2) == 0) AvanceMoteur.store(1, std::memory_order_release);
}

void INC_MOTEUR() {
  if (!AvanceMoteur.load(std::memory_order_acquire)) return;
  const uint8_t v = VitMoteur.load(rlx);
  if (v >= 18) return;  // the card runs the motor itself
  if (AutoriseMoteur.load(rlx) != 1) return;
  uint32_t cpt = Cpt_ITParMicroPas.load(rlx) + 1;
  const bool evenement = cpt >= NombreITParMicroPas.load(rlx);
  if (evenement) {
    cpt = 0;
    // AjustMeca1 at 0 gives 0.5, so table entries count half positions; at 2000 it gives 0.6.
    const float corr = float(10000 + int(ConfApp.AjustMeca1)) / 20000.0f;
    float p = PosMotFloat.load(rlx) + float(NombreMicroPasParIT.load(rlx)) * corr;
    if (p >= 80.0f) p -= 80.0f;
    PosMotFloat.store(p, rlx);
    const int ip = int(p);
    PositionMoteur.store(uint8_t(ip), rlx);
    // Folds the position into a quarter period. For ip 25, w is 15, coil 1 gets TabMicroPas[15]
    // and coil 2 TabMicroPas[5], and ip/20 gives quadrant 1.
    int w = ip % 40;
    if (w > 19) w = 40 - w;
    PWM1_MOT.store(TabMicroPas[w], rlx);
    PWM2_MOT.store(TabMicroPas[20 - w], rlx);
    POS_PAS_MOT.store(uint8_t(ip / 20), rlx);
    // Restores the speed's divisor after a holding tick lowered it.
    Rapport.store(TabRapport[v], rlx);
  }
  Cpt_ITParMicroPas.store(cpt, rlx);
  if (v < 11 && cpt == 5) Rapport.store(5, rlx);  // holding current between slow steps
  // While the external drive runs, the divisor is at least 3.
  if (entrainement_externe_actif() && Rapport.load(rlx) < 3) Rapport.store(3, rlx);
  if (Rapport.load(rlx) == 0) Rapport.store(1, rlx);
  // The register is written only on an event or on the holding tick, five ticks after one.
  if (evenement || (v < 11 && cpt == 5)) {
    lectures_cpld();
    ecrire_commande_moteur();
  }
}

// Taking the current hardware byte as the base makes the first RECHERCHE_EXTERNE count only pulses
// from now on.
void INIT_CPT_EXT() {
  CompteurLogiqueDepuisDebut.store(0, rlx);
  CompteurPapierDepuisDebut.store(0, rlx);
  DernierCompteurExt.store(LecPCI.rd8(kOctetCompteurExt), rlx);
  CptTicksExt = 0;
}

int RECHERCHE_EXTERNE() {
  const uint8_t lu = LecPCI.rd8(kOctetCompteurExt);
  const uint8_t avant = DernierCompteurExt.exchange(lu, rlx);
  // The hardware counter is 8 bits: a reading of 3 after 250 counts 3 + 256 − 250 = 9 pulses.
  const uint32_t diff = lu >= avant ? uint32_t(lu - avant) : uint32_t(lu) + 256u - avant;
  const uint32_t impulsions = CompteurLogiqueDepuisDebut.fetch_add(diff, rlx) + diff;
  float par_mm = VraiCptPapierExt.load(rlx);
  if (par_mm <= 0.0f) par_mm = 1.0f;
  // At 32 pulses per mm, 3 pulses give 1.5 dot lines; that exceeds 1 granted, so one more line is
  // granted.
  const float lignes = float(impulsions) * 16.0f / par_mm;
  // At most one line is granted per call; any backlog is granted over later calls.
  if (lignes > float(CompteurPapierDepuisDebut.load(rlx))) {
    CompteurPapierDepuisDebut.fetch_add(1, rlx);
    return 1;
  }
  return 0;
}

TickSection SectionTete;

// The order matters: INC_MOTEUR sees the hold TEST_AVANCE_EXT left on the previous tick.
void head_tick() {
  SectionTete.enter();
  GESTION_TETE();
  INC_MOTEUR();
  TEST_AVANCE_EXT();
  SectionTete.leave();
}

bool attendre_tick_tete() { return SectionTete.wait_out(); }

// Lets the external drive's pulses pace the motor, or the text timing, while a chart is traced.
void TEST_AVANCE_EXT() {
  AutoriseMoteur.store(1, rlx);
  if (DemandeAvanceMoteur.load(rlx) || !entrainement_externe_actif()) return;
  if (!AvanceMoteur.load(std::memory_order_acquire)) return;
  const uint8_t type = TypeTracerEnCours.load(rlx);
  if (type == 1) {
    // In chart mode the counter is read only every sixth tick, and the motor is held on the ticks
    // between.
    if (++CptTicksExt < 6) {
      AutoriseMoteur.store(0, rlx);
      return;
    }
    if (RECHERCHE_EXTERNE()) {
      CptTicksExt = 0;
      CALCUL_COMPTEUR_TETE();
      // Setting N−1 makes the next INC_MOTEUR fire an event at once for the granted line.
      Cpt_ITParMicroPas.store(NombreITParMicroPas.load(rlx) - 1, rlx);
    } else {
      // With no line due, 6 makes the next tick read again while the hold continues.
      CptTicksExt = 6;
      AutoriseMoteur.store(0, rlx);
    }
  } else if (type == 3) {
    if (RECHERCHE_EXTERNE()) {
      const int idx = Config.u8(cfg::VitesseTexte);
      // In text mode each granted line reloads CompteurTexte from the text speed's sampling
      // period, in 5 ms units.
      CompteurTexte.store(uint32_t(sampling_period_us(idx)) / 5000u, rlx);
    }
  }
}

// Starts the manual paper advance at speed 16. The running state is saved for AVANCE_MOTEUR_AUXIL.
void AVANCE_MOTEUR() {
  if (Config.u8(cfg::VitessePapierExt) != 0 && ConfBase.u8(cfb::TracerEnCours) == 1) return;
  if (DemandeAvanceMoteur.load(rlx)) return;
  // Skipped when the motor already runs faster than the advance speed.
  if (AvanceMoteur.load(rlx) && VitMoteur.load(rlx) > 16) return;
  SavAvanceMoteur = AvanceMoteur.load(rlx);
  SavVitMoteur = VitMoteur.load(rlx);
  DemandeAvanceMoteur.store(1, rlx);
  VitMoteur.store(16, rlx);
  INIT_MOTEUR();
}

void AVANCE_MOTEUR_AUXIL() {
  // Advancing continues while key 22 repeats; it ends on the first pass after release.
  if (!DemandeAvanceMoteur.load(rlx) || (Auto_Repeat != 0 && Ancienne_Touche == 22)) return;
  // Cleared before INIT_MOTEUR so that INIT_TETE turns the head back on.
  DemandeAvanceMoteur.store(0, rlx);
  VitMoteur.store(SavVitMoteur, rlx);
  if (SavAvanceMoteur)
    INIT_MOTEUR();
  else
    ARRET_MOTEUR();
}

// Example: speed 9 gives 600 ms per 0.2 mm, that is 0.33 per second; times 60 gives 20 with unit
// 1. The period is 30000 ms, giving 30 with unit 2.
std::string CALCUL_VITESSE(uint8_t vitesse, int separateur) {
  if (Config.u8(cfg::VitessePapierExt) != 0) return POS_MESS(M_VitesseExt);
  if (vitesse > kVitMax) vitesse = 0;
  // Time per 0.2 mm in ms.
  static const double kDernieres[9] = {200, 100, 40, 20, 10, 8, 4, 2, 1};
  // Every 0.2 mm is 16 micro-positions, that is 32 events of 0.625 ms × table ticks, hence 20 ×
  // ticks. Speeds 10..18 use fixed values.
  const double t02 = vitesse <= 9 ? 20.0 * TabNombreITParMicroPas[vitesse] : kDernieres[vitesse - 10];
  double mm_s = 0.2 / (t02 / 1000.0);
  int unite = 2;
  // Below 1 per second the rate is shown per minute, and below 1 per minute per hour; unite
  // indexes M_TabVit_1.
  if (mm_s < 1.0) {
    mm_s *= 60.0;
    unite = 1;
    if (mm_s < 1.0) {
      mm_s *= 60.0;
      unite = 0;
    }
  }
  auto sans_zero = [](std::string s) {
    // Strips a trailing ".0", so 20.0 prints as "20".
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
  };
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#2.1f", mm_s);
  std::string txt = sans_zero(buf);
  txt += POS_MESS_N(M_TabVit_1, unite);
  txt += separateur ? '-' : char(131);
  // Period per centimetre: 50 × the time per 0.2 mm.
  double per = 50.0 * t02;  // ms
  int pu = 1;               // ms
  // The period is raised from ms to s, min and h while it reaches 1000 ms or 60 units.
  if (per >= 1000.0) {
    per /= 1000.0;
    pu = 2;
    if (per >= 60.0) {
      per /= 60.0;
      pu = 3;
      if (per >= 60.0) {
        per /= 60.0;
        pu = 4;
      }
    }
  }
  std::snprintf(buf, sizeof buf, "%#3.1f", per);
  txt += sans_zero(buf);
  txt += POS_MESS_N(M_TabPeriodeUnite, pu);
  txt += "/cm  ";
  return txt;
}

void INIT_IMPULSEXT() {
  // Sixteen dot lines are one millimetre: the setting is in tenths of a
  // pulse per millimetre, taken in whole pulses (at least one).
  const uint16_t dixiemes = Config.get<uint16_t>(cfg::ImpulsionsExt);
  // A setting of 125 tenths gives 12 pulses per mm; below 10 tenths it gives 1.
  VraiCptPapierExt.store(float(std::max<int>(dixiemes / 10, 1)), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// The paper output follows the settings: the chart's zones and graticules,
// the external drive's pulses, and a chart asked for after an acquisition,
// which a newly loaded setup slot cancels.

namespace {
// When the chart zones change, the annotation positions and graticules are recomputed from them.
const settings_subscription on_chart_zones{SettingsEvent::chart_zones, [] {
  INIT_POSITION_ANNOT();
  INITIALISATION_DES_RETICULES();
}};
// Re-derives the pulses per mm whenever the settings' ranges are mended.
const settings_subscription on_ranges_mended{SettingsEvent::ranges_mended, INIT_IMPULSEXT};
// Loading a setup slot drops any chart that was asked for after an acquisition.
const settings_subscription on_setup_slot_loaded{SettingsEvent::setup_slot_loaded, [] {
  AuxilFaireApresTracer.store(0, std::memory_order_release);
}};
}  // namespace
