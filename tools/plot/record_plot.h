// `xx57rec plot`: a picture of a record for a report (PNG, SVG or PDF),
// drawn with cairo. One band per channel, or all channels in one (overlay),
// a time axis with clock time, the trigger, the notes, the title and a legend.
#pragma once
#include <string>
#include <vector>

#include "records/record_format.h"
#include "records/record_select.h"

namespace rec_plot {

enum class Format { kPng, kSvg, kPdf };

struct Options {
  std::string output;
  Format format = Format::kPng;
  double width = 1600, height = 1000;  // pixels, or millimetres with `mm`
  bool mm = false;
  bool overlay = false;
  bool fit = false;  // scale each channel to its values instead of the record's span
  rec_select::Options select;
};

// The command's arguments after "plot": FILE -o OUT [--size WxH[mm]]
// [--overlay] [--fit] [--from T] [--to T] [--channels LIST]. False with an
// error text when they do not parse.
bool parse_arguments(const std::vector<std::string>& args, std::string* record, Options* out, std::string* error);

extern const char* const kUsage;

// Exit statuses of the command besides the record's own read statuses.
inline constexpr int kBadArguments = 2;
inline constexpr int kCannotWrite = 3;

// Draws the record read from `s` (`name` is shown in the heading) into
// options.output: written under a hidden name beside it and renamed, so a
// failure leaves no half-written picture. Returns 0, rec::kErreurLecture on a
// read failure, kBadArguments for a selection that does not apply, or
// kCannotWrite; `error` says why.
int plot(const rec::Source& s, const rec::InfoRecord& info, const std::string& name, const Options& options,
         std::string* error);

}  // namespace rec_plot
