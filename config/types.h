// Record types shared by the settings, trigger, display and acquisition code.
// They are stored inside the settings blocks at fixed offsets, so their
// layouts are part of the setup-file and record-header formats.
#pragma once
#include <cstddef>
#include <cstdint>

// A set of channels: channel c is bit (c mod 16) of word (c div 16).
// Bits 0..41 are channels 0..41; bits 42..63 are kept 0 by COHER_ONOFF.
struct tOnOff {
  uint16_t Mot[4];
};
static_assert(sizeof(tOnOff) == 8);
// Channel c (0..63) in a set.
inline bool onoff_has(const tOnOff& s, int c) { return c >= 0 && c < 64 && (s.Mot[c / 16] >> (c % 16)) & 1; }
inline void onoff_put(tOnOff& s, int c, bool on) {
  if (c < 0 || c > 63) return;
  const uint16_t bit = uint16_t(1u << (c % 16));
  s.Mot[c / 16] = on ? uint16_t(s.Mot[c / 16] | bit) : uint16_t(s.Mot[c / 16] & ~bit);
}

// One trigger condition (start, stop, mixed mode, alarms).
struct tTrigger {
  uint8_t Logique;       // 0 analog condition, 1 logic pattern
  uint8_t Combine;       // 0 simple (one channel), 1 combined (several)
  uint8_t Operation;     // combined: 0 OR, 1 AND, 2 DELta (slope)
  uint8_t Voie;          // simple: channel
  uint8_t Seuil;         // simple: 0 threshold 1, 1 threshold 2
  uint8_t Front;         // simple: 0 rising, 1 falling
  uint8_t Niveau;        // 1 level-sensitive, 0 edge
  uint8_t LogiqueUnSeul; // logic: 0 all non-masked inputs match, 1 any one
  tOnOff OnOffSeuil1;    // combined: channels tested against threshold 1
  tOnOff OnOffSeuil2;    // combined: channels tested against threshold 2
  tOnOff SensSeuil1;     // bit set = falling for threshold 1
  tOnOff SensSeuil2;     // bit set = falling for threshold 2
  uint32_t EtatLogique;  // required level of logic inputs 1..16
  uint32_t MasqueLogique;  // don't-care mask of logic inputs
};
static_assert(sizeof(tTrigger) == 48);
static_assert(offsetof(tTrigger, OnOffSeuil1) == 8);
static_assert(offsetof(tTrigger, OnOffSeuil2) == 16);
static_assert(offsetof(tTrigger, SensSeuil1) == 24);
static_assert(offsetof(tTrigger, SensSeuil2) == 32);
static_assert(offsetof(tTrigger, EtatLogique) == 40);
static_assert(offsetof(tTrigger, MasqueLogique) == 44);

// Division of the chart height into zones, in millimetres of chart height.
struct tReticEcran {
  uint8_t NbZones;       // 1 or more
  uint8_t Bas[42];       // lower edge of zone 1..42
  uint8_t Haut[42];      // upper edge of zone 1..42
  uint8_t ZoneVoie[42];  // zone (1..NbZones) of channel 0..41
};
static_assert(sizeof(tReticEcran) == 127);
static_assert(offsetof(tReticEcran, Bas) == 1);
static_assert(offsetof(tReticEcran, Haut) == 43);
static_assert(offsetof(tReticEcran, ZoneVoie) == 85);

// A fixed-width text field (not necessarily NUL-terminated).
template <size_t N>
struct tTexte {
  char c[N];
};

// Operations on channel sets.
bool TST_ONOFF(const tOnOff& s);
bool TST_B_ONOFF(const tOnOff& s, unsigned c);
bool VRAI_TST_B_ONOFF(const tOnOff& s, unsigned c);
unsigned NB_ONOFF_ENTREE(const tOnOff& s);
unsigned NB_ONOFF_TOTAL(const tOnOff& s);
unsigned VRAI_NB_ONOFF_TOTAL(const tOnOff& s);
void AJOUT_ONOFF(tOnOff& s, unsigned c);
void ENLEVE_ONOFF(tOnOff& s, unsigned c);
void AND_ONOFF(tOnOff& s, const tOnOff& other);
void OR_ONOFF(tOnOff& s, const tOnOff& other);
void VIDE_ONOFF(tOnOff& s);
void PLEIN_ONOFF(tOnOff& s);
void ENLEVE_FONC_ONOFF(tOnOff& s);
void COHER_ONOFF(tOnOff& s);
