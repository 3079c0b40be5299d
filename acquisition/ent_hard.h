// Programming of one input's hardware: gain, filter, relays, input select
// and offset DAC, through the input command words of the command window.
#pragma once
#include <cstdint>

extern uint32_t ValeurHardEnvoyer[36];  // last command word written
extern uint32_t ValeurPWMEnvoyer[36];   // last offset DAC value
extern uint8_t EtatAtt[36];             // relay state last set; above 7 unknown
extern uint8_t FiltreThermo[36];
extern uint8_t CalEnPlus, PWMEnPlus;

extern const uint32_t TabGainTens[19];
extern const uint32_t TabGainTensLente[19];
extern const uint32_t TabGainPT100[11];
extern const uint32_t TabGainTensJauge[15];
extern const uint32_t TabFiltreHard[8];
extern const uint32_t TabFiltreHardJauge[8];
extern const uint32_t TabVoieHard[6];

inline constexpr int64_t kAttenteRelaisUs = 30000;  // relay settling
inline constexpr int64_t kAttenteDacUs = 100;

void INIT_ATTENUATEUR();
void MODIF_ENT_HARD(uint8_t input);
void MODIF_HARD_DEC(uint8_t input, float offset, uint8_t range);
