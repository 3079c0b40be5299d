// What the channel conversion needs from the rest of the instrument: the
// channel fields of Config, the boards and their calibration, and the
// latest-readings tables. Everything outside this module is reached through
// here, so that the conversion code reads one way whatever owns the data.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/varconf.h"

// Relaxed per-element access to tables shared between the main thread (which
// re-establishes channels) and the fast thread (which converts samples).
template <class T>
inline T rd(const T& x) {
  return std::atomic_ref<T>(const_cast<T&>(x)).load(std::memory_order_relaxed);
}
template <class T>
inline void wr(T& x, T v) {
  std::atomic_ref<T>(x).store(v, std::memory_order_relaxed);
}

// Channel fields of Config (image offsets).
namespace voie {
inline constexpr size_t ValidFonctions = 6;
inline constexpr size_t OnOffEcran = 8;
inline constexpr size_t TypeVoie = 24;
inline constexpr size_t ModeVoie = 60;
inline constexpr size_t CalibreDerive = 96;
inline constexpr size_t ShuntVoie = 132;
inline constexpr size_t TypePT100 = 168;
inline constexpr size_t ResisLignePT100 = 204;
inline constexpr size_t TypeThermo = 240;
inline constexpr size_t SoudureThermo = 276;
inline constexpr size_t UniteTemp = 312;
inline constexpr size_t FiltreVoie = 348;
inline constexpr size_t FonctionVoie = 384;
inline constexpr size_t CalibreFloat = 420;
inline constexpr size_t DecalFloat = 588;
inline constexpr size_t CoefA = 756;
inline constexpr size_t CoefB = 924;
inline constexpr size_t CoefC = 1092;
inline constexpr size_t CoefD = 1260;
inline constexpr size_t PosZeroVoie = 1428;
inline constexpr size_t NomVoie = 1764;     // char[42][27]
inline constexpr size_t UniteVoie = 2898;   // char[42][7]
inline constexpr size_t DecalAutoVoie = 3192;
inline constexpr size_t FormatVoie = 3234;
inline constexpr size_t SeuilVoie = 3276;   // f32[42][2]
inline constexpr size_t ValidSeuil = 3612;  // u8[42][2]
inline constexpr size_t FoncVoieX = 3696;
inline constexpr size_t FoncVoieY = 3702;
inline constexpr size_t FoncOper = 3708;
inline constexpr size_t ValidLogique = 4005;
inline constexpr size_t CalibreIntegre = 4943;
inline constexpr size_t AlimJauge = 6300;
inline constexpr size_t PontJauge = 6336;
inline constexpr size_t SeuilComptage = 6372;  // i16[36]
inline constexpr size_t FacteurJauge = 6444;   // i16[36]
inline constexpr size_t ResisFilPT100 = 6568;  // u16[36]

inline uint8_t type(int c) { return Config.u8(TypeVoie + c); }
inline uint8_t mode(int c) { return Config.u8(ModeVoie + c); }
inline uint8_t fonction(int c) { return Config.u8(FonctionVoie + c); }
inline float calibre(int c) { return Config.get<float>(CalibreFloat + 4 * c); }
inline float decal(int c) { return Config.get<float>(DecalFloat + 4 * c); }
inline int8_t pos_zero(int c) { return static_cast<int8_t>(Config.u8(PosZeroVoie + c)); }
inline float coef_a(int c) { return Config.get<float>(CoefA + 4 * c); }
inline float coef_b(int c) { return Config.get<float>(CoefB + 4 * c); }
inline float coef_c(int c) { return Config.get<float>(CoefC + 4 * c); }
inline float coef_d(int c) { return Config.get<float>(CoefD + 4 * c); }
inline float seuil(int c, int k) { return Config.get<float>(SeuilVoie + 8 * c + 4 * k); }
inline int16_t seuil_comptage(int c) { return Config.get<int16_t>(SeuilComptage + 2 * c); }
inline uint16_t resis_fil(int c) { return Config.get<uint16_t>(ResisFilPT100 + 2 * c); }
}  // namespace voie

// Boards and calibration.
int entree_maximum();                 // number of inputs present
uint8_t board_kind_of_input(int i);  // kind of the board carrying input i (0 none)
int board_slot_of_input(int i);      // slot 0..2 (-1 when absent)
int board_position_of_input(int i);  // position on its board
uint16_t cal_word(int i, int w);     // word w of input i's calibration record
inline bool input_exists(int c) { return c >= 0 && c < 36 && c < entree_maximum(); }

// Latest readings of the input path.
uint16_t lec_entree(int i);            // TabLecEntree[i]
void set_lec_entree(int i, uint16_t v);
uint16_t lec_avant_calcul(int i);      // TabLecAvantCalcul[i]
void set_type_ent_it(int i, uint8_t v);  // TypeEntIT[i]
void set_centre_ground(int i, uint16_t v);  // CentreGround[i]
// The sample ring of the shared block: read index, raw value and counter word.
uint16_t ring_read_index();
uint16_t ring_raw(uint16_t entry, int i);
uint16_t ring_counter_word(uint16_t entry, int i);
uint16_t ring_filtered(uint16_t entry, int i);  // TabCalEntree[entry][i]
uint32_t board_status_word(int slot);
uint32_t compteur_temps_graphe();
double sampling_period_us(int index);  // TabBaseDeTempsfloat
void request_tune(uint8_t tune);       // TypeSon
bool power_analysis_mode();
