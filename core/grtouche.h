// The key dispatcher: acts on a key code according to the key context of
// the page on screen.
#pragma once
#include <atomic>
#include <cstdint>

extern uint16_t Contexte_Touche;  // set by the page on screen
extern uint8_t Bouger_Curseur;

void ACTION_TOUCHE(uint32_t code);
void TOUCHE_PRINCIPAL(uint32_t code);
void TOUCHE_MENU_PRINC(uint32_t code);
void TOUCHE_FLECHE(uint32_t code);
// Help mode on/off (key 2011).
void MODE_AIDE();
// The coffee picture of the full version display.
void AFFICH_CAFE();
