/*
 * Gathers the front panel, the rotary wheel and held mouse buttons into one pending key code with
 * a repeat count. Front-panel rows become a raw code that TabClavier translates, and the code is
 * posted only when it changes or auto-repeat is on. Wheel movement posts 2104 or 2105 with a
 * repeat count that grows with the steps turned. LECTURE_TOUCHE_PC reads the panel only while no
 * mouse button is held; a held button repeats at halving intervals.
 */
#include "core/touche.h"

#include <X11/keysym.h>

#include <cstdlib>

#include "core/depart.h"
#include "platform/card.h"

int16_t Cpte_Repeat = 1;
uint16_t TchSouris = 0;
uint16_t Ancienne_Touche = 0;
uint8_t Auto_Repeat = 0;
int16_t Nb_Cycles = 5, Cycle_Temps = 5, Nb_Zero_Touche_Zero = 12;
uint8_t Action_Faite = 0;
uint16_t AncClavier = 0;
uint8_t AncienRoue = 0;
uint8_t OnaEuLaRoue = 0;
int16_t AccelerateurRoue = 1;
int16_t PositionSourisX = 0, PositionSourisY = 0;

// Searched linearly with the first match taken; the raw code 255 ends the search.
const tClavier TabClavier[] = {
    {1032, 2000}, {776, 2001}, {520, 2002}, {264, 2003}, {272, 2004}, {528, 2005}, {784, 2006},
    {1040, 2007}, {1028, 2008}, {772, 2009}, {320, 2100}, {576, 2103}, {1152, 2011}, {1056, 1},
    {800, 26},    {544, 17},   {640, 19},   {1088, 24},  {832, 5},    {896, 18},   {384, 4},
    {260, 3},     {516, 22},   {836, 25},   {608, 16},   {804, 15},   {1032, 9},   {1600, 3000},
    {255, 0}};

// Repeat counts indexed by wheel steps, capped at eight steps.
const int16_t TabCpteRepeat[9] = {1, 2, 4, 7, 11, 16, 22, 29, 37};

uint16_t touche_en_attente() { return Info_Touche.load(std::memory_order_relaxed); }
void poser_touche(uint16_t code) { Info_Touche.store(code, std::memory_order_relaxed); }

uint16_t code_brut_clavier(const uint8_t rows[4]) {
  uint16_t raw = 0;
  bool first = true;
  for (int r = 0; r < 4; ++r) {
    // The rows are active low, and OR 3 ignores bits 0 and 1. Row 0 reading 0xF7 gives 255-0xF7 =
    // 8, so the raw code is 256+8 = 264, which translates to 2003; a second pressed row adds 1024
    // and overwrites the first.
    uint8_t bits = uint8_t(255 - (rows[r] | 3));
    if (!bits) continue;
    if (first) {
      raw = uint16_t(256 * (r + 1) + bits);
      first = false;
    } else {
      raw = uint16_t(256 * (r + 1) + 1024 + bits);
    }
  }
  return raw;
}

uint16_t traduit_clavier(uint16_t brut) {
  for (const tClavier* t = TabClavier; t->brut != 255; ++t)
    if (t->brut == brut) return t->code;
  return 0;
}

// Keys are identified by KeySym: keycodes differ between X servers.
uint16_t code_touche_keysym(unsigned long ks) {
  // F1 to F10 have consecutive KeySyms, so they map to 2000 to 2009.
  if (ks >= XK_F1 && ks <= XK_F10) return uint16_t(2000 + (ks - XK_F1));
  switch (ks) {
    case XK_F11: return 2010;
    case XK_F12: return 2011;
    case XK_Print: return 3000;
    case XK_Up: case XK_KP_Up: return 2100;
    case XK_Left: case XK_KP_Left: return 2101;
    case XK_Right: case XK_KP_Right: return 2102;
    case XK_Down: case XK_KP_Down: return 2103;
    case XK_Scroll_Lock: return 78;
    case XK_Pause: case XK_Break: return 2213;
    case XK_Prior: case XK_KP_Prior: return 2104;
    case XK_Next: case XK_KP_Next: return 2105;
    case XK_BackSpace: return 8;
    case XK_Tab: return 9;
    case XK_Linefeed: return 10;
    case XK_Return: case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    default: return 0;
  }
}

void LECTURE_ROUE() {
  if (Emulation.load(std::memory_order_relaxed) == 1) return;
  // The position is 6 bits, 0 to 63. A difference beyond ±50 is taken as a wrap: going from 62 to
  // 1 gives 61-64 = -3, which posts 2104 with repeat count 7.
  uint8_t p = uint8_t(MemCPLD.rd8(kCpldWheel) >> 2);
  int d = int8_t(uint8_t(AncienRoue - p));
  AncienRoue = p;
  if (d == 0) return;
  if (d > 50) d -= 64;
  if (d < -50) d += 64;
  OnaEuLaRoue = 1;
  poser_touche(d > 0 ? 2105 : 2104);
  int steps = std::abs(d);
  AccelerateurRoue = TabCpteRepeat[steps > 8 ? 8 : steps];
  Cpte_Repeat = AccelerateurRoue;
}

void LECTURE_CLAVIER() {
  uint8_t rows[4];
  for (int r = 0; r < 4; ++r) rows[r] = MemCPLD.rd8(kCpldKeyRows + size_t(r));
  uint16_t raw = code_brut_clavier(rows);
  // An unchanged code posts nothing unless auto-repeat is on; a release (0) also clears
  // auto-repeat.
  if (raw == AncClavier && (Auto_Repeat == 0 || raw == 0)) {
    if (raw == 0) Auto_Repeat = 0;
    return;
  }
  // Unknown raw codes post nothing but are still remembered, so they are not looked up again while
  // held.
  if (uint16_t code = traduit_clavier(raw)) poser_touche(code);
  AncClavier = raw;
  if (raw == 0) Auto_Repeat = 0;
}

uint16_t LECTURE_TOUCHE_PC() {
  if (TchSouris == 0) {
    LECTURE_CLAVIER();
    // Reads without any key down.
    if (AncClavier == 0)
      ++Nb_Zero_Touche_Zero;
    else
      Nb_Zero_Touche_Zero = 0;
    if (Auto_Repeat == 0) Nb_Zero_Touche_Zero = 6;
  }
  // Reached when no auto-repeat is running, or after six reads with nothing pressed. Setting 12
  // keeps the counter from equalling 6 again until new reads reset it.
  if (Nb_Zero_Touche_Zero == 6) {
    Auto_Repeat = 0;
    Action_Faite = 0;
    Nb_Cycles = 5;
    Cpte_Repeat = 1;
    Cycle_Temps = 5;
    Nb_Zero_Touche_Zero = 12;
    Ancienne_Touche = 0;
  }
  if (TchSouris != 0) {
    Nb_Zero_Touche_Zero = 0;
    // The pending code is cleared first, so a held button that is not due this read posts nothing.
    poser_touche(0);
    uint16_t code = TchSouris;
    if (code == Ancienne_Touche) {
      if (Auto_Repeat == 1) {
        // Intervals run 5, 2, 1, then 0. From then on every read posts, and the repeat count grows
        // by 2 each time, for example 1, 3, 5.
        if (--Nb_Cycles <= 0) {
          poser_touche(code);
          Cycle_Temps = int16_t(Cycle_Temps / 2);
          Nb_Cycles = Cycle_Temps;
          if (Cycle_Temps == 0) Cpte_Repeat = int16_t(Cpte_Repeat + 2);
        }
      } else if (Auto_Repeat >= 2) {
        poser_touche(code);
      }
    } else {
      poser_touche(code);
    }
    Ancienne_Touche = code;
  }
  return touche_en_attente();
}
