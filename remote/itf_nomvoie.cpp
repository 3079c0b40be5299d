#include "remote/itf_nomvoie.h"

#include "acquisition/xilinx.h"
#include "config/voie_env.h"

uint8_t DecalNombreVoie = 36;

int position_nom_voie(int c);
const char* nom_voie_remote(int c) { return Mes_NumVoie[position_nom_voie(c)]; }

namespace {
bool carte_de_six(int slot) { return NbVoieParCarte[slot].load(std::memory_order_relaxed) == 6; }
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
    // Letters count in steps of 12; a board of 6 inputs moves the later
    // letters back by 6, so "A7" on such a board is the input named "B1".
    int c = p - 37;
    if (p >= 49 && carte_de_six(0)) c -= 6;
    if (p >= 61 && carte_de_six(1)) c -= 6;
    return static_cast<uint8_t>(c);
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
