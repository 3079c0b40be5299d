// Acquisition work of the sample and 5 ms ticks: envelope tracking, storing
// frames into the acquisition memory, following a fast acquisition, and the
// display values of the 5 ms tick.
#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/filtre.h"
#include "platform/machine.h"  // TypeSon

inline constexpr int kChannels = 42;  // 36 inputs + 6 function channels

// What the sample path needs of the current block's header: its channel set
// (bit c = input c), whether it records the logic word, its wrapped flag and
// its trigger position.
struct tBlocAcquis {
  std::atomic<uint64_t> voies{0};
  std::atomic<uint8_t> logique{0};
  std::atomic<uint8_t> repli{0};
  std::atomic<int64_t> position_trigger{0};
  // 1 once the write index at the trigger is in position_trigger (the
  // start markers share its value space).
  std::atomic<uint8_t> trigger_enregistre{0};
};
extern tBlocAcquis BlocCourantAcq;

extern std::atomic<int64_t> Ptr_Acquisition;
extern std::atomic<int64_t> Adr_Debut_Acquisition;
extern std::atomic<int64_t> Adr_Fin_Acquisition;
extern std::atomic<uint32_t> Total_Acquisition_IHM;
// Samples left before the next stored point: counted down by the fast
// thread, zeroed by the main thread when an acquisition is set up (before
// the acquisition state, stored with release, lets the fast thread count).
extern std::atomic<uint32_t> CompteurMem;
extern std::atomic<uint32_t> CompteurMemMax;
extern std::atomic<uint8_t> SavModeEnveloppe;  // 0 instantaneous, 1 envelope, 2 envelope with hysteresis
extern std::atomic<uint8_t> HysteresisBruitGraphe;
extern uint16_t TabMinAcquis[kInputs];
extern uint16_t TabMaxAcquis[kInputs];
extern uint8_t DernPenteAcquis[kInputs];
extern uint8_t AvantDernPenteAcquis[kInputs];
extern uint8_t DoublePenteAcquis[kInputs];
extern uint16_t ValGraLogDebAcquis;
extern uint16_t ValGraLogOrAcquis;
extern uint16_t TabAcquisition[kTabLecEntries];

extern std::atomic<uint8_t> AcquisRapide;          // the card samples by itself
extern std::atomic<uint8_t> OnAutoriseAcquisition;  // frames may be stored
extern std::atomic<uint8_t> VALID_DOUBLETRIG;
extern std::atomic<int64_t> NombreApresTrigger;
extern std::atomic<uint32_t> Longueur_Acquisition;
extern std::atomic<int8_t> VraiDeclench;  // pre-trigger share, percent (negative: delay after the trigger)
extern std::atomic<uint8_t> GabaritATester;
extern std::atomic<uint8_t> TriggerGabarit;
extern std::atomic<uint8_t> TestGabarit;
extern std::atomic<uint8_t> TriggerHard[2];
extern std::atomic<uint8_t> OnAEuLeTrigger;
extern std::atomic<int64_t> PositionPtrAcq;
extern std::atomic<uint32_t> NombreVoieFloppy;
extern std::atomic<uint32_t> Nb_Voie_Enreg;
extern std::atomic<uint8_t> DemDeuxiemeTrigger;
extern std::atomic<uint8_t> ChercheDeuxTrigger;
extern std::atomic<uint8_t> ModeRecuperationFichierREC;

// Request from the fast thread to the main thread: the acquisition state
// changed and must be persisted (the fast thread never writes the store).
extern std::atomic<uint8_t> DemandeSauveEtatAcquisition;

// Display codes of every channel (5 ms) and their multimeter average.
extern std::atomic<uint16_t> TabEntTempsReel[kChannels];
extern std::atomic<uint16_t> TabEntDMM[kChannels];
extern uint32_t TabFiltreDMM[kChannels];
extern uint32_t NombreFiltre;

// 1 while the trigger is tested at every sample (set when an acquisition
// starts; the test itself is the trigger layer's, see trigger_hooks.h).
extern std::atomic<uint8_t> Valid_Decl_200_micro;

// The acquisition state lives in ConfBase byte 2; these change it.
uint8_t etat_acquisition();
void set_etat_acquisition(uint8_t state);

void IT_ACQUIS_200();
void IT_ACQUIS_5ms();
void MIN_MAX_Acquis();
void CALCUL_MIN_MAX_Acquis();
void RAZ_MINMAX_ACQUIS();
void ACQUIS_LENTE();
void TRANSFER_MEM(uint16_t value);
// Reads memory data from a replayed record instead of the acquisition
// memory while ModeRecuperationFichierREC is 2: the record reader registers
// itself while the program initialises (a word position in its data, from 0).
using replay_reader = uint16_t (*)(int64_t position);
void set_replay_reader(replay_reader r);
uint16_t LEC_MEM(int64_t index);
// n consecutive words from index, as LEC_MEM reads them one by one.
void LEC_MEM_SUITE(int64_t index, uint16_t* out, size_t n);
void TEST_ACQUIS_RAPIDE();
// A fast acquisition waiting for its second trigger: the card looks for it.
void CHERCHE_DEUX_TRIGGER();
void FILTRE_DMM();
// Applies the fast thread's request to persist the acquisition state (main thread).
void APPLIQUE_DEMANDE_SAUVE_ETAT();
