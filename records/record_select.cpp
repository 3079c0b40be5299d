/*
 * Turns the typed --from, --to and --channels strings into a frame stretch and a list of channel
 * indexes for one record. take_options first pulls the three options and their values out of the
 * argument list; select then parses them against the record's header through frame_of and
 * channel_of. Seconds become frames through the header's period in microseconds, and the end is
 * clipped to the record's frame count.
 */
#include "records/record_select.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace rec_select {
namespace {

// A place in the record as a frame number; false when it does not parse.
bool frame_of(const rec::InfoRecord& info, const std::string& text, uint64_t* frame, std::string* error) {
  std::string t = text;
  bool frames = false;
  // A trailing f marks a frame number; a trailing s is only dropped, and the rest is read as
  // seconds.
  if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) {
    frames = true;
    t.pop_back();
  } else if (!t.empty() && (t.back() == 's' || t.back() == 'S')) {
    t.pop_back();
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // Rejects a bare suffix, trailing text, overflow, infinities, NaN and negative values.
  if (t.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0) {
    *error = "not a time or a frame number: \"" + text + "\"";
    return false;
  }
  if (frames) {
    if (v != std::floor(v)) {
      *error = "a frame number is whole: \"" + text + "\"";
      return false;
    }
    *frame = v >= 1.8e19 ? UINT64_MAX : uint64_t(v);
    return true;
  }
  if (info.entete.periode_us == 0) {
    *error = "the record is on the external clock: give frames (\"" + text + "f\")";
    return false;
  }
  // Rounds up to the first frame at or after the time: 0.0025 s at 1000 µs gives 2.5, then frame
  // 3; the 1e-9 keeps a tiny rounding error above a whole number from adding a frame.
  const double f = std::ceil(v * 1e6 / info.entete.periode_us - 1e-9);
  *frame = f >= 1.8e19 ? UINT64_MAX : uint64_t(f);
  return true;
}

bool channel_of(const rec::InfoRecord& info, const std::string& word, std::vector<size_t>* out, bool* logic,
                std::string* error) {
  auto index_of = [&](int voie) -> long {
    for (size_t i = 0; i < info.voies.size(); ++i)
      if (info.voies[i].voie == voie) return long(i);
    return -1;
  };
  std::string w = word;
  for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (w == "LOGIC" || w == "L") {
    if (!info.entete.logique) {
      *error = "the record has no logic inputs";
      return false;
    }
    *logic = true;
    return true;
  }
  // FA to FF map to the voie numbers just after the analog inputs.
  if (w.size() == 2 && w[0] == 'F' && w[1] >= 'A' && w[1] <= 'F') {
    const long i = index_of(rec::kNbAnalog + (w[1] - 'A'));
    if (i < 0) {
      *error = "function channel " + w + " is not in the record";
      return false;
    }
    out->push_back(size_t(i));
    return true;
  }
  const size_t dash = w.find('-');
  char* e1 = nullptr;
  char* e2 = nullptr;
  const long a = std::strtol(w.c_str(), &e1, 10);
  long b = a;
  if (dash != std::string::npos) b = std::strtol(w.c_str() + dash + 1, &e2, 10);
  // Without a dash the whole word must be a number; with one, the first number must end exactly at
  // the dash and the second at the end, so "3-" and "-3" fail.
  const bool ok = !w.empty() && (dash == std::string::npos ? *e1 == '\0' : (e1 == w.c_str() + dash && *e2 == '\0'));
  if (!ok || a < 1 || b > rec::kNbAnalog || a > b) {
    *error = "not a channel: \"" + word + "\" (inputs 1-36, ranges such as 3-7, FA-FF, logic)";
    return false;
  }
  for (long c = a; c <= b; ++c) {
    // Inputs are typed from 1, while voie numbers start at 0.
    const long i = index_of(int(c) - 1);
    if (i < 0) {
      *error = "input " + std::to_string(c) + " is not in the record";
      return false;
    }
    out->push_back(size_t(i));
  }
  return true;
}

}  // namespace

bool take_options(std::vector<std::string>& args, Options* out, std::string* error) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string* slot = args[i] == "--from" ? &out->from : args[i] == "--to" ? &out->to
                        : args[i] == "--channels"                           ? &out->channels
                                                                            : nullptr;
    if (!slot) {
      kept.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) {
      *error = args[i] + " needs a value";
      return false;
    }
    *slot = args[++i];
  }
  args = kept;
  return true;
}

bool select(const rec::InfoRecord& info, const Options& o, Selection* out, std::string* error) {
  *out = Selection{};
  out->end = info.trames;
  if (!o.from.empty() && !frame_of(info, o.from, &out->first, error)) return false;
  if (!o.to.empty()) {
    uint64_t f = 0;
    if (!frame_of(info, o.to, &f, error)) return false;
    // The end is one past the last frame and never beyond the record.
    out->end = std::min(info.trames, f);
  }
  if (out->first >= out->end) {
    *error = "the chosen stretch holds no frame (the record has " + std::to_string(info.trames) + ")";
    return false;
  }
  if (o.channels.empty()) {
    for (size_t i = 0; i < info.voies.size(); ++i) out->channels.push_back(i);
    out->logic = info.entete.logique != 0;
    return true;
  }
  // Logic is off unless a "logic" item turns it on.
  out->logic = false;
  size_t start = 0;
  // The <= also parses the piece after the last comma; an empty piece, as from a trailing comma,
  // fails as "not a channel".
  while (start <= o.channels.size()) {
    size_t comma = o.channels.find(',', start);
    if (comma == std::string::npos) comma = o.channels.size();
    if (!channel_of(info, o.channels.substr(start, comma - start), &out->channels, &out->logic, error)) return false;
    start = comma + 1;
  }
  // Duplicates from overlapping ranges are dropped, so channels come out in index order.
  std::sort(out->channels.begin(), out->channels.end());
  out->channels.erase(std::unique(out->channels.begin(), out->channels.end()), out->channels.end());
  return true;
}

}  // namespace rec_select
