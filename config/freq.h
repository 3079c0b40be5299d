// Frequency and counter inputs, computed from the counter words of the
// sample ring.
#pragma once
#include <cstdint>

extern uint32_t CptImpulsion[36];
extern uint64_t DernierCoup[36];
extern uint32_t DernierLecFreq[36];
extern uint16_t SavDernierCoup[36], AncienDernierCoup[36];
extern int8_t AncienDerDiffTemps[36];
extern uint8_t AppelCalculFreq[36];
extern uint8_t FrequenceLente[36];
extern uint8_t FrequenceMoyenne[36];
extern uint8_t PtFront[36];
extern int16_t PeriodeVoie[36];
extern uint32_t PositionFrequence[36], AncienPositionFrequence[36];
extern uint16_t MinVoieFreq[36], MaxVoieFreq[36];
// Folds reading v into the extremes of input i. The fast thread folds, the
// acquisition start resets them from the main thread: compare-and-swap, so a
// reset is never overwritten by a stale extreme.
void min_max_freq(int i, uint16_t v);
// Resets the extremes of input i (any thread).
void raz_min_max_freq(int i);
extern uint8_t NiveauTropFaible[36];
extern uint8_t LaFrequenceEstCorret[36];
extern float FrequenceDMM[36];
extern uint32_t CompteurImpuls[36];
extern uint64_t CptITFreq;
extern uint16_t CompteurFreqIT;
extern uint8_t CompteurDeReset;
extern uint8_t CALCUL_FREQ_NOUVEAU;

struct tTabCpt {
  uint16_t fronts;     // edge count of the counter word
  uint16_t increment;
  uint32_t total;      // running count
};
extern tTabCpt TabCpt[101];
extern uint8_t CptTabCpt;

// Counter-word layout of a frequency measurement: edge count in bits 1..7,
// a valid-edge flag in bit 0, the signed time of the last edge in the high
// byte (kPasDeTemps when there is none).
inline constexpr int8_t kPasDeTemps = -57;

void ITFrequence();
void CAL_FREQUENCE();
void RESET_COMPTEUR_IMPULS();
