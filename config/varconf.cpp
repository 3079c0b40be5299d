/*
 * Expands the two field lists a second time, now into constant FieldRow tables. The compiler
 * rejects a list whose fields leave their block or overlap. config_field_rows and
 * confbase_field_rows hand out those tables, and find_field searches them by name, Config rows
 * first.
 */
#include "config/varconf.h"

#include <cstring>

tConfigImage Config;
tConfBaseImage ConfBase;

namespace {
using namespace field_list;

#define XX57_ROW_CFG(name, off, T, n, tab, mn, mx, def)                                      \
  FieldRow{#name, Block::config, off, sizeof(T), n, field_kind_of<T>(), CoherTable::tab, mn, \
           mx, def, false},
// A part row takes the field's element offset and stride. For example, P(DateDepart, 2, 1, ...)
// gives offset 3768 + 2 = 3770, one byte, range 0..95.
#define XX57_PART_CFG(field, first, n, tab, mn, mx, def)                                      \
  FieldRow{#field, Block::config, uint16_t(cfg::field.at(first)), uint16_t(cfg::field.stride), \
           n, field_kind_of<decltype(cfg::field)::type>(), CoherTable::tab, mn, mx, def, true},
#define XX57_ROW_CFB(name, off, T, n, tab, mn, mx, def)                                    \
  FieldRow{#name, Block::base, off, sizeof(T), n, field_kind_of<T>(), CoherTable::tab, mn, \
           mx, def, false},
#define XX57_PART_CFB(field, first, n, tab, mn, mx, def)                                    \
  FieldRow{#field, Block::base, uint16_t(cfb::field.at(first)), uint16_t(cfb::field.stride), \
           n, field_kind_of<decltype(cfb::field)::type>(), CoherTable::tab, mn, mx, def, true},

constexpr FieldRow kConfigRows[] = {XX57_CONFIG_FIELDS(XX57_ROW_CFG, XX57_PART_CFG)};
constexpr FieldRow kConfBaseRows[] = {XX57_CONFBASE_FIELDS(XX57_ROW_CFB, XX57_PART_CFB)};

// The list itself must keep every field inside its block and in offset order
// without overlaps; checked when the program is compiled.
constexpr bool rows_well_formed(const FieldRow* rows, size_t n, size_t block_size) {
  size_t end = 0;
  for (size_t i = 0; i < n; ++i) {
    const FieldRow& r = rows[i];
    if (r.offset + r.size() > block_size) return false;
    // Part rows lie inside their own field. They are checked for bounds only, not against the
    // running end.
    if (r.part) continue;
    if (r.offset < end) return false;
    end = r.offset + r.size();
  }
  return true;
}
static_assert(rows_well_formed(kConfigRows, std::size(kConfigRows), kConfigSize));
static_assert(rows_well_formed(kConfBaseRows, std::size(kConfBaseRows), kConfBaseSize));
}  // namespace

std::span<const FieldRow> config_field_rows() { return kConfigRows; }
std::span<const FieldRow> confbase_field_rows() { return kConfBaseRows; }

const FieldRow* find_field(std::string_view name) {
  // Part rows share their field's name. Skipping them makes a name resolve to the whole field
  // rather than to one of its rule rows.
  for (std::span<const FieldRow> rows : {config_field_rows(), confbase_field_rows()})
    for (const FieldRow& r : rows)
      if (!r.part && name == r.name) return &r;
  return nullptr;
}
