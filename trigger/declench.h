// Trigger conditions and their evaluation: the condition tests, the start,
// stop and mixed-mode tests, delays and dates, and the 5 ms trigger work.
#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/types.h"
#include "platform/owned.h"

// Arming state of a condition: what turns a level into an edge.
struct tArmDecl {
  uint8_t Arme;          // seen false since the last reset (edge conditions)
  uint8_t Libre;
  tOnOff AutreCote[2];   // channels seen on the non-triggering side, per threshold
  tOnOff Franchi[2];     // channels that crossed after being on the other side
};
static_assert(sizeof(tArmDecl) == 34);

// Start and stop conditions, and the mixed-mode condition: the fast thread's
// own. A reset asked for elsewhere (INIT_ATTENTE_TRIGGER, INIT_VAR_DECL_MIXTE,
// FORCE_DECLENCHEMENT) is posted in DemandeRazArmement (kRazArmementTout or
// kRazArmementMixte) and applied by the fast thread before its next test.
extern FastThreadOwned<tArmDecl> ArmementPrincipal;
extern FastThreadOwned<tArmDecl> ArmementMixte;
inline constexpr uint8_t kRazArmementTout = 1, kRazArmementMixte = 2;

// What a condition is tested against: display codes of channels 0..41,
// threshold display codes (65535: outside the channel's zone) and the logic
// inputs (bit i = input i + 1).
struct tEntreesTrig {
  const uint16_t* code;
  const uint16_t (*seuil)[2];
  uint16_t logique;
};

inline constexpr uint16_t kSeuilHorsZone = 65535;

// One condition over the given inputs; arm may be null (edge conditions
// then never fire).
bool TEST_TRIG(const tTrigger& t, tArmDecl* arm, const tEntreesTrig& e);
bool TEST_TRIGGER_COMPLEXE(const tTrigger& t, tArmDecl* arm, const tEntreesTrig& e);
// One condition over the live readings.
bool TEST_TRIG_TOTAL(const tTrigger& t, tArmDecl* arm);

extern std::atomic<uint8_t> FaireDeclench;
extern std::atomic<uint8_t> LanceTriggerAuxil;
extern std::atomic<uint8_t> Relance_Page_Tracer;
extern std::atomic<uint8_t> SauvegardeFloppyEnCours;
extern std::atomic<uint32_t> NombrePosTrigger;
// Paper dot lines since the chart started (advanced by the print head).
extern std::atomic<uint32_t> Compteur_Point;

// Delays: 5 ms tick (64-bit) at which they expire.
extern std::atomic<uint64_t> DecompteurDepart;
extern std::atomic<uint64_t> DecompteurArret;
// Dates: target second (local time, counted as if UTC) and whether the
// test still waits for it. A date already past when the wait begins never
// fires; otherwise it fires once, on the first test at or after it.
extern std::atomic<int64_t> DateCible[2];
extern std::atomic<uint8_t> DateAttendue[2];
// Offset of local time from UTC in seconds, taken by the main thread.
extern std::atomic<int32_t> DecalageHoraire;
void MAJ_DECALAGE_HORAIRE();
// Seconds since 1970 of a local date counted as UTC (year since 2000).
int64_t SECONDES_DATE(int annee2000, int mois, int jour, int h, int mn, int s);
int64_t SECONDES_LOCALES();

bool TEST_ATTENTE(int arret);
bool TEST_DATE(int arret);
bool TEST_DECLENCHEMENT_DEPART();
bool TEST_DECLENCHEMENT_ARRET();
bool TEST_DECLENCHEMENT_MIXTE();
void ON_A_EU_UN_DECLENCHEMENT(int arret);
void ON_VA_ATTENDRE_LE_TRIGGER();

void DECLENCH_5msec();
void TEST_DECL_MEM_5msec();
void TEST_DECL_200_micro();
void INIT_VAR_DECLENCHEMENT();
void INIT_ATTENTE_TRIGGER();
void INIT_VAR_DECL_MIXTE();
void T_DECLEN();

// The direct chart's own start and stop conditions (TrigDepart, TrigArret)
// over the live readings, with their own arming: 1 when the condition
// holds. 5 ms tick.
int TEST_DECL_DEPART_TRACER();
int TEST_DECL_ARRET_TRACER();
