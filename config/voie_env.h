// What the channel conversion needs from the rest of the instrument: the
// channel fields of Config, the boards and their calibration, and the
// latest-readings tables. Everything outside this module is reached through
// here, so that the conversion code reads one way whatever owns the data.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/varconf.h"
#include "platform/relaxed.h"  // tables shared with the fast thread

// Channel fields of Config (image offsets), from the settings field list.
namespace voie {
inline constexpr size_t ValidFonctions = cfg::ValidFonctions;
static_assert(ValidFonctions == 6);
inline constexpr size_t OnOffEcran = cfg::OnOffEcran;
static_assert(OnOffEcran == 8);
inline constexpr size_t TypeVoie = cfg::TypeVoie;
static_assert(TypeVoie == 24);
inline constexpr size_t ModeVoie = cfg::ModeVoie;
static_assert(ModeVoie == 60);
inline constexpr size_t CalibreDerive = cfg::CalibreDerive;
static_assert(CalibreDerive == 96);
inline constexpr size_t ShuntVoie = cfg::ShuntVoie;
static_assert(ShuntVoie == 132);
inline constexpr size_t TypePT100 = cfg::TypePT100;
static_assert(TypePT100 == 168);
inline constexpr size_t ResisLignePT100 = cfg::ResisLignePT100;
static_assert(ResisLignePT100 == 204);
inline constexpr size_t TypeThermo = cfg::TypeThermo;
static_assert(TypeThermo == 240);
inline constexpr size_t SoudureThermo = cfg::SoudureThermo;
static_assert(SoudureThermo == 276);
inline constexpr size_t UniteTemp = cfg::UniteTemp;
static_assert(UniteTemp == 312);
inline constexpr size_t FiltreVoie = cfg::FiltreVoie;
static_assert(FiltreVoie == 348);
inline constexpr size_t FonctionVoie = cfg::FonctionVoie;
static_assert(FonctionVoie == 384);
inline constexpr size_t CalibreFloat = cfg::CalibreFloat;
static_assert(CalibreFloat == 420);
inline constexpr size_t DecalFloat = cfg::DecalFloat;
static_assert(DecalFloat == 588);
inline constexpr size_t CoefA = cfg::CoefA;
static_assert(CoefA == 756);
inline constexpr size_t CoefB = cfg::CoefB;
static_assert(CoefB == 924);
inline constexpr size_t CoefC = cfg::CoefC;
static_assert(CoefC == 1092);
inline constexpr size_t CoefD = cfg::CoefD;
static_assert(CoefD == 1260);
inline constexpr size_t PosZeroVoie = cfg::PosZeroVoie;
static_assert(PosZeroVoie == 1428);
inline constexpr size_t NomVoie = cfg::NomVoie;
static_assert(NomVoie == 1764);
inline constexpr size_t UniteVoie = cfg::UniteVoie;
static_assert(UniteVoie == 2898);
inline constexpr size_t DecalAutoVoie = cfg::DecalAutoVoie;
static_assert(DecalAutoVoie == 3192);
inline constexpr size_t FormatVoie = cfg::FormatVoie;
static_assert(FormatVoie == 3234);
inline constexpr size_t SeuilVoie = cfg::SeuilVoie;
static_assert(SeuilVoie == 3276);
inline constexpr size_t ValidSeuil = cfg::ValidSeuil;
static_assert(ValidSeuil == 3612);
inline constexpr size_t FoncVoieX = cfg::FoncVoieX;
static_assert(FoncVoieX == 3696);
inline constexpr size_t FoncVoieY = cfg::FoncVoieY;
static_assert(FoncVoieY == 3702);
inline constexpr size_t FoncOper = cfg::FoncOper;
static_assert(FoncOper == 3708);
inline constexpr size_t ValidLogique = cfg::ValidLogique;
static_assert(ValidLogique == 4005);
inline constexpr size_t CalibreIntegre = cfg::CalibreIntegre;
static_assert(CalibreIntegre == 4943);
inline constexpr size_t AlimJauge = cfg::AlimJauge;
static_assert(AlimJauge == 6300);
inline constexpr size_t PontJauge = cfg::PontJauge;
static_assert(PontJauge == 6336);
inline constexpr size_t SeuilComptage = cfg::SeuilComptage;
static_assert(SeuilComptage == 6372);
inline constexpr size_t FacteurJauge = cfg::FacteurJauge;
static_assert(FacteurJauge == 6444);
inline constexpr size_t ResisFilPT100 = cfg::ResisFilPT100;
static_assert(ResisFilPT100 == 6568);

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
