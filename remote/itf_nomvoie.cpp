#include "remote/itf_nomvoie.h"

#include "config/voie_env.h"

uint8_t DecalNombreVoie = 36;

const char* const Mes_NumVoie[kNbNomsVoie] = {
    "ALL", "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",  "13",
    "14",  "15",  "16",  "17",  "18",  "19",  "20",  "21",  "22",  "23",  "24",  "25",  "26",  "27",
    "28",  "29",  "30",  "31",  "32",  "33",  "34",  "35",  "36",  "A1",  "A2",  "A3",  "A4",  "A5",
    "A6",  "A7",  "A8",  "A9",  "A10", "A11", "A12", "B1",  "B2",  "B3",  "B4",  "B5",  "B6",  "B7",
    "B8",  "B9",  "B10", "B11", "B12", "C1",  "C2",  "C3",  "C4",  "C5",  "C6",  "C7",  "C8",  "C9",
    "C10", "C11", "C12", "FA",  "FB",  "FC",  "FD",  "FE",  "FF",  "LOG"};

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

const char* nom_voie_remote(int c) {
  if (c < 0 || c > 41) return "";
  if (c >= 36) return Mes_NumVoie[73 + c - 36];  // function channels keep their letters
  if (!input_exists(c)) return Mes_NumVoie[c + 1];
  const int p = DecalNombreVoie + CALCUL_Mess_NumVoie(c) + 1;
  return p > 0 && p < kNbNomsVoie ? Mes_NumVoie[p] : "";
}

uint8_t COHER_VOIE(int c) {
  if (c > 42 || c < 0) return 0;
  if (c < 36 && c >= entree_maximum()) return 0;
  return static_cast<uint8_t>(c > 41 ? 41 : c);
}
