// The overview of an exported record: for every channel, min/max pairs over
// bins of 16 frames, of 256 frames, ... until a level holds at most 2,000
// points. Every level is built in the same single pass over the frames, and
// each bin's min/max are of the full-resolution frames it covers, so a
// single-frame spike shows at every level.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rec_export {

inline constexpr uint64_t kOverviewFactor = 16;
inline constexpr uint64_t kOverviewMaxPoints = 2000;

// Points of each level (level 0 here is the first one, 16 frames a point):
// levels are added until one holds at most kOverviewMaxPoints; there is
// always at least one.
std::vector<uint64_t> overview_levels(uint64_t frames);

class Overview {
 public:
  // How a channel's values combine: codes and reals take min and max (reals
  // skip NaN; a bin of NaN only is NaN), logic words take the bitwise AND
  // (a bit high throughout) and OR (a bit high somewhere).
  enum class Kind { codes, reals, bits };

  // Bins of one level and channel ready to be written: `count` points from
  // point `start`.
  using Sink = std::function<void(size_t level, size_t channel, uint64_t start, const double* lo, const double* hi,
                                  size_t count)>;

  // `flush_points`: how many points a level keeps per channel before they go
  // to the sink, which bounds the memory.
  Overview(std::vector<Kind> kinds, uint64_t frames, Sink sink, size_t flush_points = 4096);

  size_t levels() const { return points_.size(); }
  uint64_t points(size_t level) const { return points_[level]; }
  uint64_t frames_per_point(size_t level) const;

  // The next n frames of one channel. Every channel is given the same
  // stretch before advance(n) moves on.
  void add_codes(size_t channel, const uint16_t* v, size_t n);
  void add_reals(size_t channel, const float* v, size_t n);
  void add_bits(size_t channel, const uint16_t* v, size_t n) { add_codes(channel, v, n); }

  // After the last frames: the bins left partial go to the sink.
  void finish();
  // Min and max of all the frames given to a channel (NaN when none was finite).
  double total_lo(size_t channel) const { return total_[channel].lo; }
  double total_hi(size_t channel) const { return total_[channel].hi; }

 private:
  struct Acc {
    double lo, hi;
    uint64_t count = 0;
  };
  struct Out {
    uint64_t start = 0;
    std::vector<double> lo, hi;
  };
  void empty(size_t channel, Acc& a) const;
  void merge(size_t channel, Acc& a, double lo, double hi) const;
  // A finished bin of `level` for `channel`: kept, and merged into the level above.
  void emit(size_t level, size_t channel, double lo, double hi);
  void flush(size_t level, size_t channel);

  std::vector<Kind> kinds_;
  std::vector<uint64_t> points_;
  Sink sink_;
  size_t flush_points_;
  std::vector<std::vector<Acc>> acc_;  // [level][channel]
  std::vector<std::vector<Out>> out_;  // [level][channel]
  std::vector<Acc> total_;
};

}  // namespace rec_export
