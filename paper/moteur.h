// Paper motor and paper speeds: micro-stepping in the 625 tick, start and
// stop from the background loop, external drive, manual advance, paper
// status. The motor runs from the fast thread's tick; the background loop
// starts and stops it through the same globals (atomics) and registers.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "acquisition/lec_ent.h"
#include "platform/tick_section.h"

inline constexpr int kNbVitesses = 19;
inline constexpr uint8_t kVitMax = 18;

// Card registers of the command window ComPCI (32-bit word numbers).
inline constexpr size_t kMotCommandeMoteur = 4096;
inline constexpr size_t kMotControleTete = 4097;
inline constexpr size_t kMotLigneTete = 5120;   // 64 words
inline constexpr size_t kMotStatusPapier = 6144;
// Record window LecPCI: external drive pulse counter (byte offset).
inline constexpr size_t kOctetCompteurExt = 16384;

// Speed tables (index = VitMoteur).
extern const uint32_t TabDataTete[kNbVitesses];             // ticks per dot line
extern const uint32_t TabNombreITParMicroPas[kNbVitesses];  // ticks per motor event (0: card-driven)
extern const uint8_t TabNombreMicroPasParIT[10];            // half micro-positions per event, speeds 9..18
extern uint8_t TabRapport[kNbVitesses];                     // current divisor per speed
extern uint8_t TabMicroPas[21];                             // quarter sine, 0..250
extern uint8_t Mot200, Mot100, Mot50, Mot25, Mot20, MaxVitPetite, MaxVitTresPetite;
extern uint8_t VitMax;

// Motor state.
extern std::atomic<float> PosMotFloat;
// PositionMoteur, PWM1_MOT, PWM2_MOT, POS_PAS_MOT: acquisition/lec_ent.h (the
// simulated inputs show them).
extern std::atomic<uint8_t> DEF_MOT, Rapport;
extern std::atomic<uint32_t> Cpt_ITParMicroPas, NombreITParMicroPas;
extern std::atomic<uint8_t> NombreMicroPasParIT;
extern std::atomic<uint8_t> AvanceMoteur;     // 1 while the motor runs
extern std::atomic<uint8_t> AutoriseMoteur;   // 0: the external drive holds the motor
extern std::atomic<uint8_t> VitMoteur;        // speed index in use
extern std::atomic<uint8_t> DemandeAvanceMoteur;     // manual advance running
extern std::atomic<uint8_t> DemandePapierExtRapide;  // fast external advance
extern std::atomic<uint8_t> ErreurPapier, PerteSynchro;

// External drive bookkeeping (tick side).
extern std::atomic<uint32_t> CompteurLogiqueDepuisDebut, CompteurPapierDepuisDebut;
extern std::atomic<uint8_t> DernierCompteurExt;
extern std::atomic<float> VraiCptPapierExt;  // pulses per millimetre
extern std::atomic<uint32_t> CompteurTexte;
extern uint8_t CptTicksExt;                  // tick side: at most one look per 6 ticks

// Manual advance: what runs again when the key is released.
extern uint8_t SavAvanceMoteur, SavVitMoteur;

void INITIALISE_MOTEUR();
void INIT_MOTEUR();
void INIT_TETE();
void ARRET_MOTEUR();
void INC_MOTEUR();
void TEST_AVANCE_EXT();
// The head's part of the 625 tick (GESTION_TETE, INC_MOTEUR,
// TEST_AVANCE_EXT), one pass of SectionTete; AvanceMoteur lets it work.
extern TickSection SectionTete;
void head_tick();
// Background loop: after stopping the motor (ARRET_MOTEUR), waits until a
// pass of head_tick (or of MIN_MAX_Imprimante, which uses the same
// section) that may have seen the motor running has left, so that
// the chart's tables can be prepared; the next INIT_MOTEUR publishes them to
// the tick. Waits at most the rest of one pass, not at all when no pass is
// in progress; true when it waited.
bool attendre_tick_tete();
int RECHERCHE_EXTERNE();
void INIT_CPT_EXT();
void AVANCE_MOTEUR();
void AVANCE_MOTEUR_AUXIL();
// Reads the paper status; shows the message and raises the service
// requests when an error bit is set. Returns ErreurPapier.
uint8_t TEST_ETAT_ERREUR_PAPIER();
// Speed text of a speed index; separateur 1 puts "-" instead of the head
// font's speed separator (character 131).
std::string CALCUL_VITESSE(uint8_t vitesse, int separateur = 0);
// 1 while the external drive runs a chart (pulses give the lines).
bool entrainement_externe_actif();
// Pulses per millimetre of the external drive from the setting (tenths).
void INIT_IMPULSEXT();
