// The reduction behind `xx57rec plot`: the frames of the chosen stretch read
// in large blocks and summed up as the min and max of each channel over each
// column of the picture, so that a record of any length plots in one pass and
// a single-frame spike still reaches its height in its column.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "records/record_select.h"

namespace rec_plot {

struct Columns {
  uint64_t first = 0, end = 0;  // the frames summed up
  size_t count = 0;             // columns; one per frame when the stretch is shorter than asked
  // Physical min and max, [channel of the selection][column]; NaN where the
  // column holds no finite value (a user function outside its domain).
  std::vector<std::vector<double>> lo, hi;
  // OR and AND of the logic word over each column (a bit seen at 1 / never at 0).
  std::vector<uint16_t> logic_or, logic_and;

  bool one_frame_each() const { return count == end - first; }
  // First frame of column c (c == count gives end).
  uint64_t column_start(size_t c) const;
};

// Reduces sel to at most `columns` columns (at least 1). Each column also
// takes in the first frame of the next one, so that a jump between two
// columns is drawn joined. False with an error text on a read failure.
bool reduce(const rec::Source& s, const rec::InfoRecord& info, const rec_select::Selection& sel, size_t columns,
            Columns* out, std::string* error);

}  // namespace rec_plot
