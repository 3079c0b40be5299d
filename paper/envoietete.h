// Thermal print head: dot line timing and composition in the 625 tick,
// power limiting and heat history, the transfer of a line to the card, and
// the emulated paper strip shown beside the screen.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "platform/machine.h"

inline constexpr int kMotsLigne = 64;        // 64 x 32 = 2048 dots
inline constexpr int kLignesEmul = 224;      // emulated strip ring
inline constexpr int kOctetsEmul = kMotsLigne * 4;  // the whole head's 2048 dots
inline constexpr int cBasEmum = 0;           // first byte of the head kept
inline constexpr int kLignesAvanceFin = 120; // end feed: 15 mm at 1/8 mm

// Layers of the next dot line (filled by the chart code in the same tick).
// Paper geometry in millimetres: HautReticPapierTotalmm, VraiHautReticPap
// (platform/machine.h).
extern uint32_t Mot_Courbe[kMotsLigne];
extern uint32_t Extremites[kMotsLigne];
extern uint32_t Mot_Texte[kMotsLigne];
extern uint32_t Mot_Tete[kMotsLigne];
extern uint32_t Masque_Temp[kMotsLigne];
extern uint32_t GrisTexte, GrisVecteur;
extern uint32_t Mot_Declenchement;
// Point of the graticule's 80-point cycle (the patterns are in the paper
// layout, paper/layout.h).
extern std::atomic<uint8_t> Point_Reticule;
// Channel label column replacing one word of the line.
extern std::atomic<uint16_t> SavPositionEntNumero;  // byte position, 65535 = none
extern uint32_t ValeurAffNumero;

// Head state.
extern std::atomic<uint32_t> Compteur_IT_Tete;
extern std::atomic<uint8_t> Inc_Point;
extern std::atomic<uint32_t> Compteur_Point;
extern std::atomic<uint8_t> NombreStrobe;
extern uint8_t DecalageMasquePuissance;
extern std::atomic<uint8_t> TypeTracerEnCours;  // 0 none, 1 chart, 2 XY, 3 listing, 4 title, 5 labels
extern std::atomic<uint8_t> AvancePapierRapide;
extern std::atomic<uint32_t> LignesEnvoyees;   // dot lines sent since start

// Power limiting tables.
extern const uint8_t MaxDecal[5];
extern const uint8_t Decal4[4];
extern const uint8_t Decal8[8];
extern const uint8_t Decal16[16];
extern const uint32_t Masque_Pixel[5];

// Emulated strip: written by the tick, drawn by the background loop.
extern uint8_t MTemul[kLignesEmul * kOctetsEmul];
extern std::atomic<uint64_t>& PtrEcrTemul;  // lines written (ring index = value mod 224)
extern uint64_t PtrLecTemul;               // lines drawn (main thread)

void GESTION_TETE();
void CALC_MOTS_TETE();
void CONTROLE_PUISSANCE();
void HISTORIQUE_THERMIQUE();
void CALCUL_COMPTEUR_TETE();
void RESET_COMPTEUR();
void RESET_TETE_ET_STROBE();
void AVANCE_PAPIER_FIN_TRACE();
void CALC_CHAINES_TETE();
void INIT_EMUL_TETE();
void CALCUL_TETE_VISU();
void ECR_TETE_VISU();
void INIT_VAR_IMPRIMANTE_DEBUT();

// Count of non-zero bytes of a line (power limiting).
int octets_non_nuls(const uint32_t* mots);
