#include "config/voie_env.h"

#include <cmath>

// Stand-in storage until the input path and the calibration store publish
// their own tables: emulated boards of kinds 1, 3, 3 with nominal calibration.
namespace {
uint8_t g_kind[3] = {1, 3, 3};
uint16_t g_lec[43];
uint16_t g_avant[36];
uint8_t g_type_ent_it[36];
uint16_t g_centre[36];
}  // namespace

int entree_maximum() {
  int n = 0;
  for (int s = 0; s < 3; ++s) n += g_kind[s] == 0 ? 0 : (g_kind[s] == 2 ? 12 : 6);
  return n;
}

int board_slot_of_input(int i) {
  int first = 0;
  for (int s = 0; s < 3; ++s) {
    int n = g_kind[s] == 0 ? 0 : (g_kind[s] == 2 ? 12 : 6);
    if (i < first + n) return s;
    first += n;
  }
  return -1;
}

int board_position_of_input(int i) {
  int first = 0;
  for (int s = 0; s < 3; ++s) {
    int n = g_kind[s] == 0 ? 0 : (g_kind[s] == 2 ? 12 : 6);
    if (i < first + n) return i - first;
    first += n;
  }
  return 0;
}

uint8_t board_kind_of_input(int i) {
  int s = board_slot_of_input(i);
  return s < 0 ? 0 : g_kind[s];
}

uint16_t cal_word(int, int w) {
  if (w == 1) return 5500;
  if (w >= 2 && w <= 20) return 52428;
  return 0;
}

uint16_t lec_entree(int i) { return rd(g_lec[i]); }
void set_lec_entree(int i, uint16_t v) { wr(g_lec[i], v); }
uint16_t lec_avant_calcul(int i) { return rd(g_avant[i]); }
void set_type_ent_it(int i, uint8_t v) { wr(g_type_ent_it[i], v); }
void set_centre_ground(int i, uint16_t v) { wr(g_centre[i], v); }
uint16_t ring_read_index() { return 0; }
uint16_t ring_raw(uint16_t, int) { return 32768; }
uint16_t ring_counter_word(uint16_t, int) { return 0; }
uint16_t ring_filtered(uint16_t, int i) { return lec_avant_calcul(i); }
uint32_t board_status_word(int) { return 0; }
uint32_t compteur_temps_graphe() { return 0; }
double sampling_period_us(int index) {
  static const double steps[3] = {1, 2, 5};
  if (index < 0) index = 0;
  if (index > 29) index = 29;
  return steps[index % 3] * std::pow(10.0, index / 3);
}
void request_tune(uint8_t) {}
bool power_analysis_mode() { return Config.u8(cfg::ModeAnalyseReseau) == 1; }
