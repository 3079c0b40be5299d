/*
 * Keeps the two settings images, Config and ConfBase, inside the ranges the program can run with,
 * and builds the factory settings. Channel sets are 64-bit masks kept as four 16-bit words, of
 * which bits 0..35 are inputs and 36..41 function channels. Rule rows from the field lists become
 * clamp tables, and single rules mend channels, triggers, zones, dates, texts and paths. COHERENCE
 * snapshots both images, runs the ordered pass, then saves only the bytes it changed. RESET_ETALON
 * wraps that pass with settings notices, a full save and INIT_ENTREE, and REINITIALISER_CONFIG
 * writes defaults before calling it.
 */
#include "config/coherenc.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/eeprom.h"
#include "config/modif_en.h"
#include "config/savconf.h"
#include "config/calfonc.h"
#include "config/sampling.h"
#include "config/settings_events.h"
#include "config/unbuilt.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/machine.h"

// ---------------------------------------------------------------------------
// Channel sets.

namespace {
constexpr unsigned kVoiesTotal = 42;
constexpr unsigned kEntrees = 36;

// Function channels 36..41 count as present only while this setting is non-zero.
bool functions_on() { return cfg::ValidFonctions.get() != 0; }
}  // namespace

bool TST_ONOFF(const tOnOff& s) { return (s.Mot[0] | s.Mot[1] | s.Mot[2] | s.Mot[3]) != 0; }

// Channel c sits in word c / 16 at bit c % 16; for example, channel 37 is bit 5 of word 2.
// Anything from 64 up reads as off.
bool TST_B_ONOFF(const tOnOff& s, unsigned c) {
  if (c >= 64) return false;
  return (s.Mot[c / 16] >> (c % 16)) & 1u;
}

// Same as TST_B_ONOFF, except that a function channel reads as off while functions are disabled,
// whatever its bit holds.
bool VRAI_TST_B_ONOFF(const tOnOff& s, unsigned c) {
  if (c >= kEntrees && c < kVoiesTotal && !functions_on()) return false;
  return TST_B_ONOFF(s, c);
}

unsigned NB_ONOFF_ENTREE(const tOnOff& s) {
  unsigned n = 0;
  for (unsigned c = 0; c < kEntrees; ++c) n += TST_B_ONOFF(s, c);
  return n;
}

unsigned NB_ONOFF_TOTAL(const tOnOff& s) {
  unsigned n = 0;
  for (unsigned c = 0; c < kVoiesTotal; ++c) n += TST_B_ONOFF(s, c);
  return n;
}

unsigned VRAI_NB_ONOFF_TOTAL(const tOnOff& s) {
  unsigned n = 0;
  for (unsigned c = 0; c < kVoiesTotal; ++c) n += VRAI_TST_B_ONOFF(s, c);
  return n;
}

// Indexes of 64 or more are ignored, so a bad channel number never writes outside the four words.
void AJOUT_ONOFF(tOnOff& s, unsigned c) {
  if (c < 64) s.Mot[c / 16] = static_cast<uint16_t>(s.Mot[c / 16] | (1u << (c % 16)));
}

void ENLEVE_ONOFF(tOnOff& s, unsigned c) {
  if (c < 64) s.Mot[c / 16] = static_cast<uint16_t>(s.Mot[c / 16] & ~(1u << (c % 16)));
}

void AND_ONOFF(tOnOff& s, const tOnOff& o) {
  for (int i = 0; i < 4; ++i) s.Mot[i] &= o.Mot[i];
}

void OR_ONOFF(tOnOff& s, const tOnOff& o) {
  for (int i = 0; i < 4; ++i) s.Mot[i] |= o.Mot[i];
}

void VIDE_ONOFF(tOnOff& s) { s = tOnOff{}; }

// Sets every input bit, then lets COHER_ONOFF clear the inputs this machine does not have;
// function channels are left as they were.
void PLEIN_ONOFF(tOnOff& s) {
  for (unsigned c = 0; c < kEntrees; ++c) AJOUT_ONOFF(s, c);
  COHER_ONOFF(s);
}

void ENLEVE_FONC_ONOFF(tOnOff& s) {
  for (unsigned c = kEntrees; c < kVoiesTotal; ++c) ENLEVE_ONOFF(s, c);
}

// Clears inputs from Entree_Maximum to 35 and bits 42..63, so that no set names a channel that
// cannot exist.
void COHER_ONOFF(tOnOff& s) {
  if (Entree_Maximum < kEntrees)
    for (unsigned c = Entree_Maximum; c < kEntrees; ++c) ENLEVE_ONOFF(s, c);
  for (unsigned c = kVoiesTotal; c < 64; ++c) ENLEVE_ONOFF(s, c);
}

// ---------------------------------------------------------------------------
// Rule tables, built once from the field list.

namespace {

// Built on first use by rule_tables(), so the exported table pointers below get filled even during
// static initialisation. Config rows are read first, then ConfBase rows.
struct RuleTables {
  std::vector<tCoherChar> base, decl, plus;
  std::vector<tCoherUnsignedShort> u16;
  RuleTables() {
    for (auto rows : {config_field_rows(), confbase_field_rows()}) {
      // A field refined by part rows is checked through those rows only.
      for (const FieldRow& r : rows) {
        // Rows without a table carry no coherence rule. 16-bit rows go to their own table because
        // they are checked by value rather than clamped byte by byte.
        if (r.table == CoherTable::NONE) continue;
        if (r.table == CoherTable::U16) {
          u16.push_back({r.block, r.offset, r.count, static_cast<uint16_t>(r.min),
                         static_cast<uint16_t>(r.max), static_cast<uint16_t>(r.def)});
          continue;
        }
        tCoherChar e{r.block, r.offset, static_cast<uint8_t>(r.count), static_cast<int16_t>(r.min),
                     static_cast<int16_t>(r.max), static_cast<uint8_t>(static_cast<int>(r.def))};
        if (r.table == CoherTable::BASE) base.push_back(e);
        else if (r.table == CoherTable::DECL) decl.push_back(e);
        else plus.push_back(e);
      }
    }
    // An all-zero row, whose count is 0, closes each table; the walking loops stop on it.
    base.push_back({});
    decl.push_back({});
    plus.push_back({});
    u16.push_back({});
  }
};

const RuleTables& rule_tables() {
  static const RuleTables t;
  return t;
}

// Clamps each of the row's count bytes into [min, max]. Two equal bounds are not a literal range:
// 97 runs the first byte through COHER_VOIE and then clamps into 0..41, while 98 limits every byte
// to the existing inputs.
template <class Img>
void apply_char_table(Img& img, const tCoherChar& e) {
  int lo = e.min, hi = e.max;
  if (lo == hi) {
    if (lo == 97) {
      img.set_u8(e.offset, COHER_VOIE(img.u8(e.offset)));
      lo = 0;
      hi = 41;
    } else if (lo == 98) {
      lo = 0;
      hi = Entree_Maximum > 0 ? Entree_Maximum - 1 : 0;
    }
  }
  for (size_t k = 0; k < e.count; ++k) {
    size_t off = e.offset + k;
    // A negative lower bound marks the field as signed, so the byte is read as int8_t. Read
    // unsigned, 0xFF would give 255 instead of -1.
    int v = lo < 0 ? static_cast<int>(static_cast<int8_t>(img.u8(off))) : img.u8(off);
    int nv = v < lo ? lo : v > hi ? hi : v;
    // Only bytes that actually change are written back, which keeps the byte-diff save in
    // COHERENCE down to real mends.
    if (nv != v) img.set_u8(off, static_cast<uint8_t>(nv));
  }
}

}  // namespace

// These pointers stay valid because the tables live in a function-local static that is never
// rebuilt.
const tCoherChar* const TabCoherBaseChar = rule_tables().base.data();
const tCoherChar* const TabCoherDeclenChar = rule_tables().decl.data();
const tCoherChar* const TabCoherEnPlusChar = rule_tables().plus.data();
const tCoherUnsignedShort* const TabCoherUnsignedShort = rule_tables().u16.data();

// Walks rows until the closing zero-count row. Each row is applied to the image its block names.
void COHER_PASSAGE_TAB_CHAR(const tCoherChar* table) {
  for (const tCoherChar* e = table; e->count != 0; ++e) {
    if (e->block == Block::config) apply_char_table(Config, *e);
    else apply_char_table(ConfBase, *e);
  }
}

// Unlike the byte tables, an out-of-range value is replaced by the row default, not clamped. For
// example, with min 10, max 500 and default 100, a stored 600 becomes 100, not 500.
void COHER_UNSIGNED_SHORT() {
  for (const tCoherUnsignedShort* e = rule_tables().u16.data(); e->count != 0; ++e) {
    for (size_t k = 0; k < e->count; ++k) {
      // Elements are 16-bit, so element k sits 2 * k bytes after the field offset.
      size_t off = e->offset + 2 * k;
      uint16_t v = e->block == Block::config ? Config.get<uint16_t>(off) : ConfBase.get<uint16_t>(off);
      if (v < e->min || v > e->max) {
        if (e->block == Block::config) Config.put<uint16_t>(off, e->def);
        else ConfBase.put<uint16_t>(off, e->def);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Single rules.

uint8_t COHER_VOIE(uint8_t v) {
  // 43 and above become 0, and a missing input becomes 0 as well. The later test then turns 42
  // into 41, so the result always lies in 0..41.
  if (v > 42) v = 0;
  if (v < kEntrees && v >= Entree_Maximum) v = 0;
  if (v > 41) v = 41;
  return v;
}

// A function channel f may take an input, or only a function channel before its own. Traced: f = 2
// with s = 40 gives 37; f = 0 with s = 38 gives 35, which is not a function channel, so it becomes
// the last existing input. A missing input also falls back to the last input.
uint8_t VALID_VOIE_FXY(uint8_t f, uint8_t s) {
  uint8_t last_input = Entree_Maximum > 0 ? Entree_Maximum - 1 : 0;
  if (s < kEntrees) {
    if (s >= Entree_Maximum) s = last_input;
    return s;
  }
  if (s >= kEntrees + f) s = static_cast<uint8_t>(35 + f);
  if (s == 35) s = last_input;
  return s;
}

void COHER_FONC_XY() {
  for (uint8_t f = 0; f < 6; ++f) {
    cfg::FoncVoieX.set(f, VALID_VOIE_FXY(f, cfg::FoncVoieX.get(f)));
    cfg::FoncVoieY.set(f, VALID_VOIE_FXY(f, cfg::FoncVoieY.get(f)));
  }
}

// Non-finite values become 1. Magnitudes above 1e15 saturate with their sign, so -3e20 gives
// -1e15, and magnitudes below 1e-15 flush to 0.
float COHER_FLOAT(float v) {
  if (!std::isfinite(v)) return 1.0f;
  float a = std::fabs(v);
  if (a > 1e15f) return std::copysign(1e15f, v);
  if (a < 1e-15f) return 0.0f;
  return v;
}

namespace {
// The 108 characters allowed in texts.
struct AllowedSet {
  bool ok[256] = {};
  // The constructor is constexpr, so the lookup table is built at compile time and COHER_TEXTE is
  // a single array read.
  constexpr AllowedSet() {
    const char* ascii = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                        "+-*/;,.()[]<>{}_?&#=!%\"|\\':";
    for (const char* p = ascii; *p; ++p) ok[static_cast<uint8_t>(*p)] = true;
    const uint8_t latin1[] = {0xB0, 0xE8, 0xE9, 0xEA, 0xE0, 0xE1, 0xE2, 0xEC, 0xED,
                              0xEE, 0xB5, 0xEF, 0xE7, 0xE5, 0xF1, 0xDF, 0xB1, 0xB2};
    for (uint8_t c : latin1) ok[c] = true;
  }
};
constexpr AllowedSet kAllowed{};
}  // namespace

bool COHER_TEXTE(uint8_t c) { return kAllowed.ok[c]; }

// Each disallowed byte becomes a space in place. The length is not changed and no terminator is
// added.
void COHER_STRING(Block block, size_t offset, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    size_t off = offset + i;
    uint8_t c = block == Block::config ? Config.u8(off) : ConfBase.u8(off);
    if (!kAllowed.ok[c]) {
      if (block == Block::config) Config.set_u8(off, ' ');
      else ConfBase.set_u8(off, ' ');
    }
  }
}

// Works on a 12-byte name at off, with a terminator byte at off + 12 and a stored length at off +
// 13.
void COHER_SUP_NOM(size_t off) {
  char name[12];
  Config.read_bytes(off, name, 12);
  for (int i = 0; i + 8 <= 12; ++i)
    if (std::memcmp(name + i, "Recycled", 8) == 0) name[i] = 't';
  for (char& c : name)
    if (std::strchr("\\/:*?\"<>| ", c) && c != '\0') c = '_';
  Config.write_bytes(off, name, 12);
  Config.set_u8(off + 12, 0);
  // A stored length other than 12 makes the name unusable, so it is replaced by twelve 'X' and
  // saved immediately, outside the diff save.
  if (Config.u8(off + 13) != 12) {
    Config.write_bytes(off, "XXXXXXXXXXXX", 12);
    Config.set_u8(off + 13, 12);
    SAUVE_CONFIG(off, 14);
  }
}

// Keeps the chart zones of the record at off inside the paper height H. Zones are 1..nmax, where
// nmax counts existing inputs plus 6 while functions are on, capped at 42. Each zone is at least 5
// high and no zone overlaps the next.
void COHER_RETIC_(size_t off) {
  tReticEcran r = Config.get<tReticEcran>(off);
  const int H = HautReticPapierTotalmm;
  int n = r.NbZones;
  if (n == 0) n = 1;
  int nmax = Entree_Maximum + 6 * (cfg::ValidFonctions.get() ? 1 : 0);
  if (nmax < 1) nmax = 1;
  if (nmax > 42) nmax = 42;
  if (n > nmax) n = nmax;
  r.NbZones = static_cast<uint8_t>(n);
  auto lim = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  // The upward pass raises a zone's top to bottom + 5 and pushes the next zone's bottom above that
  // top. With H = 100, zones (0,3) and (2,50) become (0,5) and (5,50).
  for (int z = 0; z < n; ++z) {
    int up = lim(r.Haut[z], 0, H);
    int lo = lim(r.Bas[z], 0, H);
    if (up < lo + 5) up = lim(lo + 5, 0, H);
    r.Haut[z] = static_cast<uint8_t>(up);
    r.Bas[z] = static_cast<uint8_t>(lo);
    if (z + 1 < n && r.Bas[z + 1] < up) r.Bas[z + 1] = static_cast<uint8_t>(up);
  }
  // The downward pass repairs zones the upward pass clamped at H. It lowers each bottom to at most
  // top - 5 and pulls the zone below under it.
  for (int z = n - 1; z >= 0; --z) {
    int lo = r.Bas[z];
    if (lo > r.Haut[z] - 5) lo = lim(r.Haut[z] - 5, 0, H);
    r.Bas[z] = static_cast<uint8_t>(lo);
    if (z > 0 && r.Haut[z - 1] > lo) r.Haut[z - 1] = static_cast<uint8_t>(lo);
  }
  // Each channel's zone number is clamped into 1..n; 0 counts as zone 1.
  for (int c = 0; c < 42; ++c) {
    if (r.ZoneVoie[c] > n) r.ZoneVoie[c] = static_cast<uint8_t>(n);
    if (r.ZoneVoie[c] == 0) r.ZoneVoie[c] = 1;
  }
  Config.put<tReticEcran>(off, r);
  // The chart rebuilds its annotation positions and graticules.
  post_settings_changed(SettingsEvent::chart_zones);
}

// Time is stored as hour, minute, second and date as month, day, year since 2000. A date that
// mktime rejects, or that is already past, becomes the start of the hour after now; at 14:37 that
// is 15:00 today.
void COHER_DATE(size_t heure_off, size_t date_off) {
  std::tm tm{};
  tm.tm_hour = Config.u8(heure_off);
  tm.tm_min = Config.u8(heure_off + 1);
  tm.tm_sec = Config.u8(heure_off + 2);
  tm.tm_mon = Config.u8(date_off) - 1;
  tm.tm_mday = Config.u8(date_off + 1);
  tm.tm_year = 2000 + Config.u8(date_off + 2) - 1900;
  tm.tm_isdst = -1;
  std::time_t when = std::mktime(&tm);
  std::time_t now = static_cast<std::time_t>(clock_now().sec);
  // Only a valid date at or after the current second is kept as stored.
  if (when != static_cast<std::time_t>(-1) && when >= now) return;
  std::time_t next = now + 3600;
  std::tm t{};
  localtime_r(&next, &t);
  Config.set_u8(heure_off, static_cast<uint8_t>(t.tm_hour));
  Config.set_u8(heure_off + 1, 0);
  Config.set_u8(heure_off + 2, 0);
  Config.set_u8(date_off, static_cast<uint8_t>(t.tm_mon + 1));
  Config.set_u8(date_off + 1, static_cast<uint8_t>(t.tm_mday));
  int y = t.tm_year + 1900 - 2000;
  // The year byte is clamped to 0..95 years after 2000.
  Config.set_u8(date_off + 2, static_cast<uint8_t>(y < 0 ? 0 : y > 95 ? 95 : y));
}

// Slots hold consecutive inputs in slot order; the input's slot gives the board kind from
// PresenceCarte. An input past every slot gives 0.
uint8_t board_kind_of_input(unsigned input) {
  unsigned first = 0;
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    if (input < first + NbVoieParCarte[s]) return PresenceCarte[s];
    first += NbVoieParCarte[s];
  }
  return 0;
}

// Function channels are named "F A" to "F F". An input is named by its slot letter and its 1-based
// number on that slot: with boards of 12 and 8 inputs, input 14 gives "B 3".
void channel_label(unsigned c, char out[4]) {
  if (c >= kEntrees) {
    out[0] = 'F';
    out[1] = ' ';
    out[2] = static_cast<char>('A' + (c - kEntrees) % 6);
    out[3] = '\0';
    return;
  }
  unsigned first = 0;
  int slot = 0;
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    // Slots with no inputs are skipped. If the loop ends without a match, slot equals
    // kNbSlotsCarte and the fallback below runs.
    if (NbVoieParCarte[s] && c < first + NbVoieParCarte[s]) {
      slot = s;
      break;
    }
    first += NbVoieParCarte[s];
    slot = s + 1;
  }
  if (slot >= kNbSlotsCarte) {
    // An input beyond the boards found keeps the numbering of 12-input boards.
    slot = static_cast<int>(c / 12);
    first = static_cast<unsigned>(slot) * 12;
  }
  unsigned n = c - first + 1;
  // n % 100 keeps the number to two digits, so the letter and number fit the 3 characters plus
  // NUL.
  std::snprintf(out, 4, "%c%2u", 'A' + slot, n % 100);
}

void COHER_ENTREE(uint8_t i) {
  if (i >= kEntrees) return;
  uint8_t kind = board_kind_of_input(i);
  uint8_t t = cfg::TypeVoie.get(i);
  // Type codes above 7 reset to 0 before the board kind further limits which codes are allowed.
  if (t > 7) t = 0;
  switch (kind) {
    case 1: case 4: case 5:
      if (t == 5 || t == 2 || t == 7) t = 0;
      break;
    case 2:
      if (t >= 4) t = 0;
      break;
    case 3:
      if (t == 4 || t == 6) t = 0;
      if ((t == 2 || t == 7) && !Validite_PT1000) t = 0;
      break;
    case 6:
      t = 2;
      break;
    default:
      break;
  }
  cfg::TypeVoie.set(i, t);
  uint8_t rl = cfg::ResisLignePT100.get(i);
  // Values just above the limit are clamped, and values far above it are taken as garbage and
  // reset: 220 gives 200, 250 gives 0. The wire resistance below follows the same pattern with
  // 3000 and 4000.
  if (rl > 240) rl = 0;
  else if (rl > 200) rl = 200;
  cfg::ResisLignePT100.set(i, rl);
  uint16_t rf = cfg::ResisFilPT100.get(i);
  if (rf > 4000) rf = 0;
  else if (rf > 3000) rf = 3000;
  cfg::ResisFilPT100.set(i, rf);
  int16_t sc = cfg::SeuilComptage.get(i);
  if (sc > 999) sc = 999;
  if (sc < -999) sc = -999;
  cfg::SeuilComptage.set(i, sc);
  if (cfg::AlimJauge.get(i) > 1) cfg::AlimJauge.set(i, 0);
  if (cfg::PontJauge.get(i) > 1) cfg::PontJauge.set(i, 0);
  if (cfg::TypePT100.get(i) > 2) cfg::TypePT100.set(i, 0);
  // The scaling function 9 belongs to an option this model does not have.
  if (cfg::FonctionVoie.get(i) > 8) cfg::FonctionVoie.set(i, 0);
  int8_t pz = static_cast<int8_t>(cfg::PosZeroVoie.get(i));
  if (pz > 100) pz = 100;
  if (pz < -100) pz = -100;
  cfg::PosZeroVoie.set(i, pz);
  // A span that could reach a division (NaN, zero) is mended before the
  // range rules of the channel run.
  float span = cfg::CalibreFloat.get(i);
  if (!std::isfinite(span) || span == 0.0f) cfg::CalibreFloat.set(i, 10.0f);
  float ofs = cfg::DecalFloat.get(i);
  if (!std::isfinite(ofs)) cfg::DecalFloat.set(i, 0.0f);
  // The range tables are copied and saved only after the span and offset are usable, because those
  // range functions work from them.
  COPIER_RANGE(i);
  SAUVER_RANGE(i);
}

// The combine limit passed in is not used; Combine is always limited to 0..1.
void COHER_TRIGGER(size_t off, uint8_t /*max_combine*/) {
  tTrigger t = Config.get<tTrigger>(off);
  t.Logique %= 2;
  if (t.Combine > 1) t.Combine = 1;
  t.Operation &= 3;
  // Operation is masked to two bits, and 3 is not allowed, so it becomes 0.
  if (t.Operation == 3) t.Operation = 0;
  // Voie 42 passes both tests unchanged, while missing inputs and values above 42 become 0.
  if (t.Voie > 42) t.Voie = 0;
  if (t.Voie < kEntrees && t.Voie >= Entree_Maximum) t.Voie = 0;
  t.Seuil %= 2;
  t.Front %= 2;
  t.Niveau %= 2;
  COHER_ONOFF(t.OnOffSeuil1);
  COHER_ONOFF(t.OnOffSeuil2);
  Config.put<tTrigger>(off, t);
  uint8_t dp = cfg::DeltaPente.get();
  // The clamp of DeltaPente into 12..29 runs with each trigger; applying it again changes nothing.
  cfg::DeltaPente.set(dp < 12 ? 12 : dp > 29 ? 29 : dp);
}

void COHER_TOUT_TRIGGER() {
  COHER_TRIGGER(cfg::TrigDepart, 1);
  COHER_TRIGGER(cfg::TrigArret, 1);
  COHER_TRIGGER(cfg::TrigMixte, 1);
  for (size_t a = 0; a < 4; ++a) {
    COHER_TRIGGER(cfg::TrigAlarme.at(a), 1);
    // Alarm triggers always get byte 6 set to 1 and byte 2 reduced to its lowest bit, after their
    // common mend.
    Config.set_u8(cfg::TrigAlarme.at(a) + 6, 1);
    Config.set_u8(cfg::TrigAlarme.at(a) + 2, Config.u8(cfg::TrigAlarme.at(a) + 2) & 1);
  }
}

namespace {

// True when a path text holds "..", a backslash or a drive letter.
bool path_escapes(const std::string& s) {
  return s.find("..") != std::string::npos || s.find('\\') != std::string::npos ||
         s.find(':') != std::string::npos;
}

// A folder field: NUL-terminated inside the field and without the above;
// else replaced by `fallback`.
template <class F>
void mend_folder(const F& f, const char* fallback) {
  // The field's last byte is set to 0 first, so that text(0) ends inside the field even when no
  // terminator was stored.
  f.image().set_u8(f.offset + f.size - 1, 0);
  std::string s = f.text(0);
  if (path_escapes(s)) f.set_text(0, fallback);
}

// A file-name field: NUL-terminated, no folder part at all.
template <class F>
void mend_name(const F& f) {
  f.image().set_u8(f.offset + f.size - 1, 0);
  std::string s = f.text(0);
  // A file name must not hold any folder part, so '/' empties it, like the escaping forms do.
  if (s.find('/') != std::string::npos || path_escapes(s)) f.set_text(0, "");
}

}  // namespace

void COHER_CHEMINS() {
  mend_folder(cfg::RepertoireEnreg, "/FolderREC/");
  mend_folder(cfb::RepertoireEnregBase, "/FolderREC/");
  mend_folder(cfg::RepertoireBMP, "");
  mend_name(cfg::NomFichierBMP);
  mend_folder(cfb::RepertoireReticuleXY, "");
  mend_name(cfb::NomReticuleXY);
}

// ---------------------------------------------------------------------------
// The coherence pass.

namespace {

bool power_analysis_option() { return false; }

void coherence_enregistreur() {
  // Out-of-range settings go back to a fixed value. VitBase is given 128 even though its own limit
  // is 18.
  if (cfg::TypeFichierTexte.get() > 2) cfg::TypeFichierTexte.set(0);
  for (size_t i = 0; i < kEntrees; ++i)
    if (cfg::ModeVoie.get(i) >= 4) cfg::ModeVoie.set(i, 0);
  if (cfg::VitessePapier.get() > 18) cfg::VitessePapier.set(10);
  if (cfg::VitBase.get() > 18) cfg::VitBase.set(128);
}

}  // namespace

namespace {

// The settings as they stood before a coherence pass.
struct SettingsCopy {
  uint8_t config[kConfigSize];
  uint8_t base[kConfBaseSize];
  SettingsCopy() {
    Config.read_bytes(0, config, kConfigSize);
    ConfBase.read_bytes(0, base, kConfBaseSize);
  }
};

// Saves every run of bytes that differs from `before`. A mend is not a
// change of the user's: the loaded setup stays the current one.
template <size_t N, class Img>
void save_runs(const uint8_t (&before)[N], const Img& img, size_t image_offset) {
  // Finds each maximal run of differing bytes and saves it with one call. Changed bytes 10..13 and
  // 20 make two saves, (10, 4) and (20, 1).
  for (size_t i = 0; i < N;) {
    if (img.u8(i) == before[i]) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < N && img.u8(end) != before[end]) ++end;
    SAUVE_CONFIG_SANS_RESET(image_offset + i, end - i);
    i = end;
  }
}

int coherence_pass();

}  // namespace

// Every byte the pass mends is saved, so that what a restart loads is what
// the program ran with.
int COHERENCE() {
  // The snapshot is taken before any mend, so every byte the pass changes is compared and saved.
  const SettingsCopy before;
  const int r = coherence_pass();
  save_runs(before.config, Config, 0);
  // ConfBase offsets are shifted by kConfBaseImageOffset because both blocks share one stored
  // image.
  save_runs(before.base, ConfBase, kConfBaseImageOffset);
  return r;
}

namespace {

// Settings written by earlier formats, and the colours.
void coherence_format() {
  // Must run first: the ImpulsionsExt scaling depends on NumFormat, and this step stamps the
  // current format.
  cfg::ModeEnveloppe.set(0);
  // Blocks of sibling models carry another letter; their layouts are not
  // converted here, only recognised.
  coherence_enregistreur();
  cfb::FichierMath.set(cfb::FichierMath.get() & (File_Math ? 1 : 0));
  // Blocks from formats before 17 hold the pulse count in units ten times larger, so 25 becomes
  // 250. Stamping NumFormat afterwards makes the scaling happen only once.
  if (cfg::NumFormat.get() < 17)
    cfg::ImpulsionsExt.set(static_cast<uint16_t>(cfg::ImpulsionsExt.get() * 10));
  cfg::NumFormat.set(kFormatNumber);
  // An annotation colour equal to the background colour is replaced by the cursor colour.
  if (cfg::CouleurAnnotation.get() == cfg::CouleurFond.get())
    cfg::CouleurAnnotation.set(cfg::CouleurCurseur.get());
}

// Annotation positions inside the paper, where they are adjustable.
void coherence_annotations(uint16_t H) {
  if (!AnnotReglable) return;
  for (size_t c = 0; c < kVoiesTotal; ++c) {
    uint8_t p = cfg::PosAnnotVoie.get(c);
    if (p < 4) p = 4;
    // Each channel's annotation position is clamped into 4..H millimetres.
    if (p > H) p = static_cast<uint8_t>(H);
    cfg::PosAnnotVoie.set(c, p);
  }
}

// The model letter, and a mode the options and the printer allow.
void coherence_modes() {
  // The memory mode is reduced to its low bit before the mode rules below test it against 0.
  cfg::ModeMemoire.set(cfg::ModeMemoire.get() & 1);
  if (cfg::LettreModele.get() != kLettreModele) {
    cfg::LettreModele.set(kLettreModele);
    // A changed model letter is saved at once, not left to the diff save.
    SAUVE_CONFIG(cfg::LettreModele);
  }
  if (ImprimanteExterne && cfg::TypeXY.get() == 2) cfg::TypeXY.set(1);
  // Without memory mode, file and template modes are turned off, and an external printer turns
  // memory mode back on. In file mode, the template mode is turned off.
  if (cfg::ModeMemoire.get() == 0) {
    if (ImprimanteExterne) cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(0);
    cfg::ModeGabarit.set(0);
  } else if (cfg::ModeFichier.get() == 1) {
    cfg::ModeGabarit.set(0);
  }
  if (!power_analysis_option()) cfg::ModeAnalyseReseau.set(0);
  if (cfg::ModeAnalyseReseau.get() == 1) {
    cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(1);
    cfg::ModeGabarit.set(0);
    cfg::TracerTexte.set(0);
    cfg::NbBlocsLog.set(0);
  }
  if (ImprimanteExterne) {
    cfg::TracerFinMemoire.set(0);
    for (size_t a = 0; a < 4; ++a)
      if (cfg::ModeAlarme.get(a) == 3) cfg::ModeAlarme.set(a, 2);
  }
}

// Every field with a rule row, then the start and stop dates.
void coherence_rules() {
  // Base rows are applied first, then the PLUS and trigger rows, then the 16-bit rows. Dates are
  // checked only where they are used.
  cfg::InitReticules.set(0);
  COHER_PASSAGE_TAB_CHAR(rule_tables().base.data());
  COHER_PASSAGE_TAB_CHAR(rule_tables().plus.data());
  COHER_PASSAGE_TAB_CHAR(rule_tables().decl.data());
  COHER_UNSIGNED_SHORT();
  if (cfg::DepartSurDate.get()) COHER_DATE(cfg::HeureDepart, cfg::DateDepart);
  if (cfg::ArretSurDate.get()) COHER_DATE(cfg::HeureArret, cfg::DateArret);
}

// Every input, existing or not (a span loaded from a file for any of them
// must not reach a division), and the function channels.
void coherence_channels() {
  // The loop covers all 36 inputs, not only Entree_Maximum, so a missing input loaded from a file
  // still gets a usable span.
  for (uint8_t i = 0; i < kEntrees; ++i) COHER_ENTREE(i);
  for (uint8_t c = kEntrees; c < kVoiesTotal; ++c) {
    float span = cfg::CalibreFloat.get(c);
    if (!std::isfinite(span) || span == 0.0f) cfg::CalibreFloat.set(c, 10.0f);
    if (!std::isfinite(cfg::DecalFloat.get(c))) cfg::DecalFloat.set(c, 0.0f);
    COPIER_RANGE(c);
    SAUVER_RANGE(c);
  }
}

// Thresholds and scaling coefficients of every channel.
void coherence_floats() {
  for (size_t c = 0; c < kVoiesTotal; ++c) {
    // Each channel holds two thresholds, at 2 * c and 2 * c + 1.
    cfg::SeuilVoie.set(2 * c, COHER_FLOAT(cfg::SeuilVoie.get(2 * c)));
    cfg::SeuilVoie.set(2 * c + 1, COHER_FLOAT(cfg::SeuilVoie.get(2 * c + 1)));
    cfg::CoefA.set(c, COHER_FLOAT(cfg::CoefA.get(c)));
    cfg::CoefB.set(c, COHER_FLOAT(cfg::CoefB.get(c)));
    cfg::CoefC.set(c, COHER_FLOAT(cfg::CoefC.get(c)));
    cfg::CoefD.set(c, COHER_FLOAT(cfg::CoefD.get(c)));
  }
}

// Disks that exist.
void coherence_disks() {
  // Without a hard disk every disk index becomes 1. With one, an index past NombreDisque resets to
  // 0.
  if (!PresenceDD) {
    cfb::DisqueCourant.set(1);
    cfb::DisqueCopie.set(1);
    cfg::DisqueEnreg.set(1);
  } else {
    if (cfb::DisqueCourant.get() >= NombreDisque) cfb::DisqueCourant.set(0);
    if (cfb::DisqueCopie.get() >= NombreDisque) cfb::DisqueCopie.set(0);
    if (cfg::DisqueEnreg.get() >= NombreDisque) cfg::DisqueEnreg.set(0);
  }
}

// Texts of the allowed characters; the title keeps its closing 0.
void coherence_texts() {
  COHER_STRING(Block::config, cfg::NomVoie, cfg::NomVoie.size);
  COHER_STRING(Block::config, cfg::UniteVoie, cfg::UniteVoie.size);
  COHER_STRING(Block::config, cfg::TitreChart, cfg::TitreChart.size);
  COHER_STRING(Block::base, cfb::TexteLibre, cfb::TexteLibre.size);
  COHER_STRING(Block::config, cfg::NomLogique, cfg::NomLogique.size);
  // The byte just after the title field is forced to 0, so the title is terminated even when all
  // its bytes are text.
  Config.set_u8(cfg::TitreChart + cfg::TitreChart.size, 0);
}

// Sources of the XY function channels.
void coherence_functions() {
  for (uint8_t f = 0; f < 6; ++f) {
    cfg::FoncVoieX.set(f, VALID_VOIE_FXY(f, cfg::FoncVoieX.get(f)));
    cfg::FoncVoieY.set(f, VALID_VOIE_FXY(f, cfg::FoncVoieY.get(f)));
    // The sources are mended before CALCUL_FONC_XY runs, so the function setup never reads a
    // missing channel.
    CALCUL_FONC_XY(f);
  }
}

// Channel sets of existing channels; the paper's set is the screen's when
// they are tied (and always without a screen).
void coherence_channel_sets() {
  // Without a screen the paper set is always tied to the screen set.
  if (!Valid_LCD) cfg::PapierEgalEcran.set(1);
  for (size_t off : {size_t(cfg::OnOffEcran), size_t(cfg::OnOffPapierConf), size_t(cfg::OnOffGabarit),
                     size_t(cfg::OnOffFichierPlus)}) {
    tOnOff s = Config.get<tOnOff>(off);
    COHER_ONOFF(s);
    Config.put<tOnOff>(off, s);
  }
  // The copy happens after the mends, so the paper receives the already mended screen set.
  if (cfg::PapierEgalEcran.get()) cfg::OnOffPapierConf.set(cfg::OnOffEcran.get());
}

// Record base names, then every path field outside input can set.
void coherence_names() {
  COHER_SUP_NOM(cfg::NomFichierEnreg);
  COHER_SUP_NOM(cfg::NomFichierPlus);
  COHER_CHEMINS();
}

void coherence_logic_height(uint16_t H) {
  // Logic trace height is clamped into 3..H.
  uint8_t hl = cfg::HauteurLogique.get();
  if (hl < 3) hl = 3;
  if (hl > H) hl = static_cast<uint8_t>(H);
  cfg::HauteurLogique.set(hl);
}

// Measurement pairs of channels and measurements that exist.
void coherence_measurements() {
  // A count above 5 resets to 0. Each of the 5 pairs has a channel byte (0..42) and a measurement
  // byte (0..19); an out-of-range byte becomes 0.
  if (cfg::NbFonctionsMath.get() > 5) cfg::NbFonctionsMath.set(0);
  for (size_t k = 0; k < 5; ++k) {
    if (cfg::FonctionsMath.get(2 * k) > 42) cfg::FonctionsMath.set(2 * k, 0);
    if (cfg::FonctionsMath.get(2 * k + 1) > 19) cfg::FonctionsMath.set(2 * k + 1, 0);
  }
}

// The order of steps matters: format conversion first, then ranges and channels, then the derived
// sampling values. Notices are posted where their settings are final. The result is always 0.
int coherence_pass() {
  const uint16_t H = HautReticPapierTotalmm;
  coherence_format();
  coherence_annotations(H);
  coherence_modes();
  coherence_rules();
  coherence_channels();
  COHER_TOUT_TRIGGER();
  coherence_floats();
  coherence_disks();
  // Network-analysis zones are mended only while that mode is on, but the paper zones are always
  // mended.
  if (cfg::ModeAnalyseReseau.get()) COHER_RETIC_(cfg::ZonesAnalyseReseau);
  COHER_RETIC_(cfg::ZonesPapier);
  coherence_texts();
  coherence_functions();
  post_settings_changed(SettingsEvent::replay_window);
  coherence_channel_sets();
  coherence_names();
  coherence_logic_height(H);
  // The sampling values are computed from the settings mended above; CALCUL_ECHANT_MIN follows
  // after the measurement pairs.
  CALCUL_ECHANTILLON();
  post_settings_changed(SettingsEvent::sample_period);
  coherence_measurements();
  post_settings_changed(SettingsEvent::picture_file);
  CALCUL_ECHANT_MIN();
  cfg::AffPartiel.set(0);
  return 0;
}

}  // namespace

void RESET_ETALON() {
  // The bulk-change notice comes before the pass, and the full save happens only after
  // ranges_mended, so listeners see the settings in this order.
  post_settings_changed(SettingsEvent::bulk_change);
  COHERENCE();
  // The paper drive and the go/no-go template follow the new settings, the
  // record header is written from them once they are saved.
  post_settings_changed(SettingsEvent::ranges_mended);
  SAUVE_CONFIG_TOTAL();
  post_settings_changed(SettingsEvent::all_saved);
  // Inputs are set up last, from settings that are already mended and saved.
  INIT_ENTREE();
}

// ---------------------------------------------------------------------------
// Factory settings.

namespace {

// Channel word of the inputs' default names, per language.
const char* const kMotEntree[6] = {"Voie", "Channel", "Kanal", "Canal", "Canale", "Kanal"};

// Default colours: the screen palette when it is known, else the 5-6-5
// values of the same colours.
struct Palette {
  uint32_t black, white, yellow, green, orange;
  uint32_t init[16];
};

// A screen palette counts as known if any InitColor entry is non-zero. Otherwise colours are built
// as 5-6-5 values: yellow is R | G = 0xFFE0, and orange is R | ((0x07E0 * 2 / 3) & G) = 0xF800 |
// 0x0540 = 0xFD40.
Palette default_palette() {
  Palette p{};
  const uint32_t R = 0xF800, G = 0x07E0, B = 0x001F;
  const uint32_t r2 = 0x7800, g2 = 0x03E0, b2 = 0x000F;
  bool have_screen = false;
  for (uint32_t c : InitColor) have_screen |= c != 0;
  if (have_screen) {
    for (int i = 0; i < 16; ++i) p.init[i] = InitColor[i];
    p.white = InitColor[0];
    p.yellow = InitColor[1];
    p.green = InitColor[3];
    p.orange = InitColor[8];
    p.black = 0;
    return p;
  }
  uint32_t white = R | G | B, yellow = R | G, blue = B, green = G, red = R;
  uint32_t magenta = R | B, brown = R | G | b2, lightgray = b2 | g2 | r2;
  uint32_t orange = R | ((G * 2 / 3) & G);
  uint32_t lightblue = B | g2 | r2, lightgreen = G | r2 | b2, lightcyan = G | B | r2;
  uint32_t lightred = R | g2 | b2, lightmagenta = R | B | g2;
  const uint32_t init[16] = {white,  yellow,    blue,       green,     red,      magenta,
                             brown,  lightgray, orange,     lightblue, lightgreen, lightcyan,
                             lightred, lightmagenta, orange, lightgray};
  for (int i = 0; i < 16; ++i) p.init[i] = init[i];
  p.black = 0;
  p.white = white;
  p.yellow = yellow;
  p.green = green;
  p.orange = orange;
  return p;
}

void apply_row_default(const FieldRow& r) {
  // Rows with the special default, or rows of the base block, are left for code to set.
  if (r.def == kDefaultSpecial || r.block != Block::config) return;
  for (size_t k = 0; k < r.count; ++k) {
    // Array fields get the default at each element, stepping by elem_size.
    size_t off = r.offset + k * r.elem_size;
    switch (r.kind) {
      case FieldKind::u8: Config.set_u8(off, static_cast<uint8_t>(r.def)); break;
      case FieldKind::i8: Config.set_u8(off, static_cast<uint8_t>(static_cast<int8_t>(r.def))); break;
      case FieldKind::u16: Config.put<uint16_t>(off, static_cast<uint16_t>(r.def)); break;
      case FieldKind::i16: Config.put<int16_t>(off, static_cast<int16_t>(r.def)); break;
      case FieldKind::u32: Config.put<uint32_t>(off, static_cast<uint32_t>(r.def)); break;
      case FieldKind::f32: Config.put<float>(off, static_cast<float>(r.def)); break;
      case FieldKind::f64: Config.put<double>(off, r.def); break;
      default: break;  // texts and records: zero unless set by code
    }
  }
}

void fill_spaces(Block b, size_t off, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (b == Block::config) Config.set_u8(off + i, ' ');
    else ConfBase.set_u8(off + i, ' ');
  }
}

}  // namespace

void INIT_PARAM_ITF() {
  for (const FieldRow& r : confbase_field_rows()) {
    // Only PLUS rows of the base block at offset 957 or above are reset. Each of their bytes takes
    // the row default, and the base image span from 957 up to 1245 is then saved.
    if (r.table != CoherTable::PLUS || r.offset < 957) continue;
    for (size_t k = 0; k < r.count; ++k)
      ConfBase.set_u8(r.offset + k, static_cast<uint8_t>(static_cast<int>(r.def)));
  }
  SAUVE_CONFIG(kConfBaseImageOffset + 957, 1245 - 957);
}

namespace {

// Text fields filled with spaces; the title keeps its closing 0.
void reset_texts() {
  fill_spaces(Block::config, cfg::NomVoie, cfg::NomVoie.size);
  fill_spaces(Block::config, cfg::UniteVoie, cfg::UniteVoie.size);
  fill_spaces(Block::config, cfg::NomLogique, cfg::NomLogique.size);
  fill_spaces(Block::config, cfg::TitreChart, 126);
  fill_spaces(Block::base, cfb::TexteLibre, 125);
  Config.set_u8(cfg::TitreChart + cfg::TitreChart.size, 0);
}

void reset_colours(const Palette& pal) {
  cfg::HauteurLogique.set(50);
  cfg::VitessePapier.set(12);
  cfg::CouleurFond.set(pal.black);
  cfg::CouleurAnnotation.set(pal.green);
  cfg::CouleurReticule.set(pal.white);
  cfg::CouleurCurseur.set(pal.yellow);
}

// Names, units, ranges, thresholds, scaling and colours of every channel.
void reset_channels(const Palette& pal, uint8_t langue) {
  // Language codes 6 and above use the word at index 1.
  const char* word = kMotEntree[langue < 6 ? langue : 1];
  for (unsigned c = 0; c < kVoiesTotal; ++c) {
    cfg::UniteVoie.set_text(c, "A", ' ');
    if (c < kEntrees) {
      char label[4];
      channel_label(c, label);
      // For example, language 1 and input 0 on the first board give "Channel A 1 ", followed by
      // space padding.
      std::string name = std::string(word) + " " + label + " ";
      cfg::NomVoie.set_text(c, name, ' ');
      cfg::TypeVoie.set(c, 0);
    }
    // Function channels get no name or type, but they do get the same span, offset, thresholds and
    // coefficients as the inputs.
    cfg::CalibreFloat.set(c, 10.0f);
    cfg::DecalFloat.set(c, 0.0f);
    cfg::PosZeroVoie.set(c, 0);
    cfg::SeuilVoie.set(2 * c, 0.5f);
    cfg::SeuilVoie.set(2 * c + 1, -0.5f);
    cfg::CoefA.set(c, 1.0f);
    cfg::CoefB.set(c, 0.0f);
    cfg::CoefC.set(c, 0.0f);
    cfg::CoefD.set(c, 1.0f);
    // Colours cycle through the 16 palette entries, so channel 17 gets entry 1.
    cfg::CouleurVoie.set(c, pal.init[c % 16]);
  }
  cfg::CouleurGabarit.set(pal.orange);
}

void reset_logic_channels(const Palette& pal) {
  for (size_t i = 0; i < 16; ++i) {
    char name[20] = {};
    // %2u pads with a space, so the names run "Vlog  1" to "Vlog 16"; the rest of the field is
    // filled with NUL.
    std::snprintf(name, sizeof name, "Vlog %2u", static_cast<unsigned>(i + 1));
    cfg::NomLogique.set_text(i, name, '\0');
    cfg::CouleurLogique.set(i, pal.init[i]);
  }
}

void reset_measurement_pairs() {
  for (size_t k = 0; k < 5; ++k) {
    // Pair k starts as channel k with measurement k.
    cfg::FonctionsMath.set(2 * k, static_cast<uint8_t>(k));
    cfg::FonctionsMath.set(2 * k + 1, static_cast<uint8_t>(k));
  }
}

// Channel sets of the screen, paper, template and file: the first channel.
void reset_channel_sets() {
  tOnOff one{};
  AJOUT_ONOFF(one, 0);
  cfg::OnOffEcran.set(one);
  cfg::OnOffPapierConf.set(one);
  cfg::OnOffGabarit.set(one);
  cfg::OnOffFichierPlus.set(one);
}

// Start, stop, mixed and alarm conditions, each on a channel of its own.
void reset_conditions() {
  // Each condition starts with a single channel in its first threshold set and every other field
  // zero.
  auto trig_on = [](unsigned c) {
    tTrigger t{};
    AJOUT_ONOFF(t.OnOffSeuil1, c);
    return t;
  };
  cfg::TrigDepart.set(trig_on(0));
  cfg::TrigArret.set(trig_on(1));
  cfg::TrigMixte.set(trig_on(2));
  for (size_t a = 0; a < 4; ++a) {
    cfg::ModeAlarme.set(a, 0);
    // Alarm a watches channel a, so alarm 0 shares channel 0 with the start condition.
    cfg::TrigAlarme.set(a, trig_on(static_cast<unsigned>(a)));
  }
}

// One chart zone over the whole paper, every channel in it.
void reset_zones() {
  tReticEcran z{};
  z.NbZones = 1;
  z.Bas[0] = 0;
  // The zone top is a byte, so a paper taller than 255 is capped at 255 before the rule clamps it
  // to the paper.
  z.Haut[0] = static_cast<uint8_t>(VraiHautReticPap > 255 ? 255 : VraiHautReticPap);
  for (int c = 0; c < 42; ++c) z.ZoneVoie[c] = 1;
  cfg::ZonesPapier.set(z);
  cfg::ZonesAnalyseReseau.set(z);
  // Only the paper zones are mended here; that also posts the chart_zones notice.
  COHER_RETIC_(cfg::ZonesPapier);
}

// The recording folder (made if missing) and the record base name.
void reset_recording() {
  {
    std::string dir = root_path("/var/ftp/HD") + "/FolderREC";
    // make_parent_dirs on dir + "/x" creates dir itself, because dir is the parent of that path.
    make_parent_dirs(dir + "/x");
    ::chmod(dir.c_str(), 0755);  // never writable by every user
  }
  cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
  cfb::RepertoireEnregBase.set_text(0, "/FolderREC/");
  cfg::NomFichierEnreg.set_text(0, "File_Record_");
  // The 12-character base name is followed by a 0 byte and the stored length 12, the layout
  // COHER_SUP_NOM checks.
  Config.set_u8(cfg::NomFichierEnreg + 12, 0);
  Config.set_u8(cfg::NomFichierEnreg + 13, 12);
  cfg::VitBase.set(13);
}

}  // namespace

void REINITIALISER_CONFIG() {
  // Only Config is cleared. ConfBase keeps its values, so the interface language survives a reset.
  Config.fill(0);
  cfb::FichierMath.set(0);
  uint8_t langue = cfb::LangueIHM.get();
  // The language setting is limited to 0..6; anything larger becomes 1.
  if (langue > 6) langue = 1;
  // Defaults of the field list (the rule tables' defaults among them).
  for (const FieldRow& r : config_field_rows()) apply_row_default(r);
  cfb::LangueIHM.set(langue);
  if (ImprimanteExterne) {
    cfg::ModeMemoire.set(1);
    cfg::ModeFichier.set(1);
    cfg::ModeGabarit.set(0);
  }
  cfg::ModeAnalyseReseau.set(0);
  reset_texts();
  const Palette pal = default_palette();
  reset_colours(pal);
  reset_channels(pal, langue);
  reset_logic_channels(pal);
  reset_measurement_pairs();
  reset_channel_sets();
  reset_conditions();
  reset_zones();
  // The sampling values are computed before the recording fields are set.
  CALCUL_ECHANTILLON();
  reset_recording();
  cfg::LettreModele.set(kLettreModele);
  // Both blocks are saved in full before RESET_ETALON mends and saves them again.
  SAUVE_CONFIG(0, kConfigSize);
  SAUVE_CONFIG(kConfBaseImageOffset, kConfBaseSize);
  RESET_ETALON();
}
