// Remote context of the instrument commands: the current channel, the naming
// style of channels in replies, and the channel names of the keyword table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "config/coherenc.h"  // COHER_VOIE
#include "config/modif_en.h"  // Entree_Courante
#include "remote/itf_mess.h"   // Mes_NumVoie

// 0: channels are named by number ("1" .. "36"); 36: by board letter ("A1").
extern uint8_t DecalNombreVoie;

inline constexpr int kNbNomsVoie = 80;
inline constexpr uint8_t kVoieToutes = 255;   // "ALL"
inline constexpr uint8_t kVoieLogique = 254;  // "LOG"

// Channel of choice position p (setting the naming style); kVoieToutes or
// kVoieLogique for those two choices. Letter names count 12 per board, less 6
// for each earlier board of 6 inputs ("A7" is "B1" there); a name beyond the
// inputs present gives a channel number that COHER_VOIE brings back into
// range.
uint8_t INV_CAL_Mess_NumVoie(int position);
// k of the naming rule: 12 x board + position for an input, c for a function
// channel.
int CALCUL_Mess_NumVoie(int c);
// The name of channel c in replies, in the current style.
const char* nom_voie_remote(int c);
// Choice position of channel c's name (0 when it has none).
int position_nom_voie(int c);
