#include "remote/itf_nomvoie.h"

#include "config/voie_env.h"

uint8_t DecalNombreVoie = 36;

int position_nom_voie(int c);
const char* nom_voie_remote(int c) { return Mes_NumVoie[position_nom_voie(c)]; }

namespace {
// First input of board slot s: the inputs of the slots before it.
int premiere_entree(int slot) {
  int first = 0;
  for (int i = 0; i < entree_maximum() && board_slot_of_input(i) < slot; ++i) ++first;
  return first;
}
}  // namespace

uint8_t INV_CAL_Mess_NumVoie(int p) {
  if (p <= 0) {
    DecalNombreVoie = 0;
    return kVoieToutes;
  }
  if (p <= 36) {
    DecalNombreVoie = 0;
    return static_cast<uint8_t>(p - 1);
  }
  DecalNombreVoie = 36;
  if (p <= 72) {
    const int slot = (p - 37) / 12, pos = (p - 37) % 12;
    int c = premiere_entree(slot) + pos;
    // A position beyond the board (or an absent board) is not an input.
    if (board_slot_of_input(c) != slot) c = 36 + 12;
    return static_cast<uint8_t>(c > 255 ? 255 : c);
  }
  if (p <= 78) return static_cast<uint8_t>(36 + p - 73);
  return kVoieLogique;
}

int CALCUL_Mess_NumVoie(int c) {
  if (c >= 36) return c;
  if (DecalNombreVoie == 0) return c;  // numbers follow the channel
  return 12 * board_slot_of_input(c) + board_position_of_input(c);
}

int position_nom_voie(int c) {
  if (c < 0 || c > 41) return 0;
  if (c >= 36) return 73 + c - 36;  // function channels keep their letters
  if (!input_exists(c)) return c + 1;
  const int p = DecalNombreVoie + CALCUL_Mess_NumVoie(c) + 1;
  return p > 0 && p < kNbNomsVoie ? p : 0;
}
