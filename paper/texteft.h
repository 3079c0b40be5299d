// Paper texts: the head's character set and the small digits of the
// centimetre numbers.
#pragma once
#include <cstdint>

// Digits "0".."9": 4 columns of 8 dots, column c of digit d at byte 4d + c.
extern uint8_t MiniPoliceVer[40];
// Column c (0..15) of character ch of the head font; 0 when the font has no
// such character.
uint32_t colonne_police(uint8_t ch, int c);
