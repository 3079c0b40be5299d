// Default settings and the coherence pass that brings every field of Config
// and ConfBase back into range after a load, a remote command or a change of
// hardware.
#pragma once
#include <cstddef>
#include <cstdint>

#include "config/types.h"
#include "config/varconf.h"

// This model's letter in LettreModele.
inline constexpr uint8_t kLettreModele = 'E';

// One entry of a byte rule table.
struct tCoherChar {
  Block block;
  uint16_t offset;  // of the first element, in its block
  uint8_t count;
  int16_t min;      // min == max: rule code 97 (channel) or 98 (input)
  int16_t max;
  uint8_t def;
};
// One entry of the 16-bit rule table.
struct tCoherUnsignedShort {
  Block block;
  uint16_t offset;
  uint16_t count;
  uint16_t min;
  uint16_t max;
  uint16_t def;
};
// Tables built from the field list, ended by count 0.
extern const tCoherChar* const TabCoherBaseChar;
extern const tCoherChar* const TabCoherDeclenChar;
extern const tCoherChar* const TabCoherEnPlusChar;
extern const tCoherUnsignedShort* const TabCoherUnsignedShort;

void REINITIALISER_CONFIG();
void RESET_ETALON();
int COHERENCE();
void INIT_PARAM_ITF();

void COHER_PASSAGE_TAB_CHAR(const tCoherChar* table);
void COHER_UNSIGNED_SHORT();
void COHER_ENTREE(uint8_t input);
// A tTrigger at a Config offset; max_combine is only used by sibling models.
void COHER_TRIGGER(size_t offset, uint8_t max_combine);
void COHER_TOUT_TRIGGER();
// Rule "channel": above 42 -> 0, missing input -> 0, then at most 41.
uint8_t COHER_VOIE(uint8_t channel);
uint8_t VALID_VOIE_FXY(uint8_t function, uint8_t source);
void COHER_FONC_XY();
float COHER_FLOAT(float v);
// Every byte outside the allowed set becomes a space (Config or ConfBase area).
void COHER_STRING(Block block, size_t offset, size_t length);
bool COHER_TEXTE(uint8_t c);  // c is in the allowed set
void COHER_SUP_NOM(size_t offset);
void COHER_RETIC_(size_t offset);
// A time (hour, minute, second) and date (month, day, year - 2000) in the
// past become the next full hour after now.
void COHER_DATE(size_t heure_offset, size_t date_offset);
// Path fields that outside input can set stay NUL-terminated, relative and
// free of "..".
void COHER_CHEMINS();

// Board kind of an input (0 for a missing one).
uint8_t board_kind_of_input(unsigned input);
// The label of channel c: "A 1".."C12", "F A".."F F".
void channel_label(unsigned channel, char out[4]);
