// A part of a record chosen by the user of the record tool: a stretch of
// time (seconds from the start, or frame numbers) and a set of channels.
// Shared by the tool's export, plot and csv commands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace rec_select {

struct Selection {
  uint64_t first = 0;            // first frame
  uint64_t end = 0;              // one past the last frame
  std::vector<size_t> channels;  // indexes into InfoRecord::voies, in set order
  bool logic = true;             // the logic word, when the record has one
};

// Options as typed: "--from"/"--to" take seconds from the record's start
// ("12.5" or "12.5s") or frame numbers ("1500f"); "--channels" takes a list
// of inputs (1-36), ranges ("3-7"), function channels ("FA".."FF") and
// "logic", separated by commas. Empty strings select everything.
struct Options {
  std::string from, to, channels;
};

// Takes --from, --to and --channels (each followed by its value) out of the
// arguments; the others are kept in order. False with an error text when an
// option lacks its value.
bool take_options(std::vector<std::string>& args, Options* out, std::string* error);

// Applies options to a record. False with an error text when a value does
// not parse, seconds are asked of a record on the external clock, the
// stretch is empty, or a channel is not in the record.
bool select(const rec::InfoRecord& info, const Options& options, Selection* out, std::string* error);

}  // namespace rec_select
