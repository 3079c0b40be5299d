// Acquisition control: modes, memory banks, start, trigger, force, abort,
// the board command block, and the end-of-acquisition sequence.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/image.h"
#include "config/sampling.h"  // VraiEchantRec, CALCUL_ECHANTILLON
#include "config/types.h"

// Block header of the block being recorded or shown, and one saved copy per
// bank. Byte images (relaxed atomic bytes): the fast thread writes the
// trigger field while the main thread reads the header.
inline constexpr size_t kTailleBloc = 840;
inline constexpr int kNbDescripteurs = 128;
using tBlocCourant = ByteImage<kTailleBloc>;
namespace bloc {
inline constexpr size_t Types = 0;        // u16[42]
inline constexpr size_t Decal = 84;       // u32[42]
inline constexpr size_t Gain = 252;       // u32[42]
inline constexpr size_t Calibre = 420;    // f32[42]
inline constexpr size_t DecalFloat = 588; // f32[42]
inline constexpr size_t PosZero = 756;    // i8[42]
inline constexpr size_t OnOff = 798;      // tOnOff
inline constexpr size_t PosTrig = 808;    // u64
inline constexpr size_t Longueur = 816;   // u64: final write index of a memory block
inline constexpr size_t Periode = 824;    // u32, microseconds
inline constexpr size_t Millis = 828;     // u16
inline constexpr size_t Logique = 830;    // u8
inline constexpr size_t NbLogique = 831;  // u8
inline constexpr size_t Date = 832;       // u8 x 6
inline constexpr size_t Etat = 838;       // u8: 1 the write index went around the bank
}  // namespace bloc
extern tBlocCourant BlocCourant;
extern tBlocCourant SauveDefbloc[kNbDescripteurs];

// Markers of the trigger field before a trigger is seen (whether a trigger
// was stored is kept apart, in BlocCourantAcq).
inline constexpr int64_t kMarqueDepartRepos = 1234;
inline constexpr int64_t kMarqueRedepart = 5678;

extern std::atomic<uint8_t> NbBanqueAcqui;
extern std::atomic<uint8_t> BanqueEnCours;   // 255 before the first
extern std::atomic<uint8_t> DerniereBanque;
extern std::atomic<uint8_t> NbBanqueSortie;
extern std::atomic<uint8_t> TourCompletDesBanques;
extern std::atomic<uint8_t> BanqueSort;
extern std::atomic<int16_t> Reference;       // bank kept as reference trace, -1 none
extern std::atomic<uint8_t> Valid_Bloc;
extern std::atomic<uint16_t> ValidMem;
extern std::atomic<uint8_t> ForceDeclench;
extern std::atomic<uint8_t> ForceAbortAvecDeclen;
extern std::atomic<uint8_t> SaveForceDeclench;
extern std::atomic<int64_t> PositionTr;
extern std::atomic<uint8_t> RearmementPossible;
extern std::atomic<uint8_t> VraiInhibTrigger;
extern std::atomic<uint8_t> MixteEnCours;
extern std::atomic<int64_t> EchantEnPlus;
extern std::atomic<uint8_t> SuiteAcquisition;
// The main thread asks the fast thread (owner of the arming records) to clear them.
extern std::atomic<uint8_t> DemandeRazArmement;
// The saving of the block at the end (0 none; set by the save and the stop
// test): the end sequence waits while it runs.
extern std::atomic<uint8_t> DemandeSauveFileAuxil;
// 1 while a record is being written (set and cleared by the recording); the
// end sequence of a file-mode block waits for it to close.
extern std::atomic<uint8_t> AcquFichierEnCours;
extern std::atomic<uint8_t> TracerMemoireDemande;  // the end sequence asked for a memory chart
extern std::atomic<uint8_t> DisquePleinRearm;      // a file-mode rearm stopped on the disk margin
extern uint32_t TabPositionHaut, TabPositionBas, ErreurPositionTR;
extern uint32_t SavValCNA1[36], SavValCNA2[36];
extern std::atomic<uint32_t> DebugComAcq[36];
extern int64_t BanqueDebutXil, BanqueFinXil;

// Acquisition state transitions: every change is a compare-and-swap from
// the state the caller expects, so that an abort and a trigger made at the
// same time on two threads never overwrite each other.
bool CHANGE_ETAT_ACQUIS(uint8_t attendu, uint8_t nouveau);

uint8_t ERREUR_ACQUIS();  // 1 (with the message) while an acquisition or chart runs
uint8_t TEST_ACQUIS();
void T_MODE_DM(int mode);
void T_MODE_DIRECT();
void T_MODE_MEMOIRE();
void T_MODE_GABARIT();
void T_MODE_FICHIER();

unsigned CALCUL_NOMBRE_DE_VOIE_ENREG(tOnOff& set);
// Bank limits: start slot, samples per channel, end slot.
struct tBanque {
  int64_t debut;
  int64_t longueur;
  int64_t fin;
};
tBanque CALCUL_BANQUE(uint32_t total, int banque, int log2_banques, unsigned nb_voies);

// One block of the next memory acquisition with the settings as they stand:
// its frames, the period of a frame in us (0 on the external clock) and the
// frames filled before the trigger is looked for (0 when it is not inhibited).
struct BlockPlan {
  int64_t frames = 0;
  double period_us = 0;
  int64_t fill_frames = 0;
};
BlockPlan planned_block();
// How much of the pre-trigger fill is done, 0..100, or -1 when no fill runs.
int pretrigger_fill_percent();
void CALCUL_PT_MEMOIRE(int banque, int log2_banques);
void SAVCONFMEM();
void INCREMENT_BANQUE_EN_COURS();

void LANCEMENT_ACQUISITION();
void SUITE_LANCEMENT_ACQUISITION(int show);
void ON_A_EU_UN_DECLENCH_MEMOIRE();
void FORCE_DECLENCHEMENT();
void MOD_AUTORISE_ACQUISITION();
void ABORT_ACQUIS();
void T_ACQUISITION();
void MENU_ABORT_ACQUISITION();

void COMMANDE_XIL_ACQUISITION(const tOnOff& set, int logique);
void CHARG_TRIGGER_MEM(const tTrigger& t, int unite);
void ENVXIL_TRIGGER(int comparateur, int entree, uint16_t code);
bool VALID_ENTREE_RAPIDEXIL(int c);

void RECUP_POSTRIG();
void SUITE_ACQUISITION_MEMOIRE();
void SUITE_ACQUISITION_AUXIL();
// Takes the first step of the end of an acquisition now when the fast
// thread has ended it (state 5) and the background loop's auxiliary pass has
// not taken that step yet: the block's length, trigger position and saved
// descriptor are final after it. For readers of the block that can come
// first, the remote block transfers: "RECord ?" already says OFF in state 5.
// Background loop only.
void ACHEVER_FIN_ACQUISITION();
// The recording closed the record of a file-mode acquisition (instrument
// path; nullptr or "" when it closed on an error or wrote text). Called from
// the background loop. When the chart is to follow the acquisition, the end
// sequence shows that record the way a replayed one is shown, then charts it.
void RECORD_ACQUISITION_FERME(const char* chemin);
// The record to show for record_to_show (instrument path).
const char* record_acquisition_ferme();
// The recording could not make the record that record_opening asked for
// (its message is shown): the acquisition does not start.
void record_acquisition_refuse();

// Type word of input c (0..35) from the setup: type, selector A, selector B
// (the block header's and the record header's channel types).
uint16_t MOT_TYPE_VOIE(int c);
void RESET_MIN_MAX_VOIE();
void MIN_MAX_VOIE(int entree);

// Free bytes of the recording disk and its size (file-mode rearm margin).
struct tEspaceDisque {
  uint64_t libre;
  uint64_t total;
};
tEspaceDisque ESPACE_LIBRE_REARM();
bool ESPACE_SUFFISANT_REARM(const tEspaceDisque& d);
