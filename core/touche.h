// Keys: PC keyboard (by KeySym), mouse buttons, the front-panel matrix and
// the rotary wheel of the non-volatile window, with auto-repeat.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Pending key code (Info_Touche, core/depart.h) and its repeat count.
extern int16_t Cpte_Repeat;
extern uint16_t TchSouris;           // mouse button held (1001, 1002, 1005) or 0
extern uint16_t Ancienne_Touche;
extern uint8_t Auto_Repeat;          // 0 off, 1 accelerating, 2+ every read
extern int16_t Nb_Cycles, Cycle_Temps, Nb_Zero_Touche_Zero;
extern uint8_t Action_Faite;
extern uint16_t AncClavier;          // last raw front-panel code
extern uint8_t AncienRoue;           // last wheel position
extern uint8_t OnaEuLaRoue;
extern int16_t AccelerateurRoue;
extern int16_t PositionSourisX, PositionSourisY;

struct tClavier {
  uint16_t brut;
  uint16_t code;
};
// Raw front-panel code -> key code; ends with raw code 255.
extern const tClavier TabClavier[];
extern const int16_t TabCpteRepeat[9];

// Reads mouse-button auto-repeat and the front panel; returns the pending code.
uint16_t LECTURE_TOUCHE_PC();
void LECTURE_CLAVIER();
void LECTURE_ROUE();

// Helpers.
// Raw code of the four key-row bytes (active low, bits 2..7); 0 = no key.
uint16_t code_brut_clavier(const uint8_t rows[4]);
// TabClavier lookup; 0 when the raw code is unknown.
uint16_t traduit_clavier(uint16_t brut);
// Key code of a KeySym of a key that gives no character; 0 = no key.
uint16_t code_touche_keysym(unsigned long keysym);
// The pending code (Info_Touche) as a plain accessor pair.
uint16_t touche_en_attente();
void poser_touche(uint16_t code);
