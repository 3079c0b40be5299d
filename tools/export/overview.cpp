/*
 * Builds min/max pyramids of channel values in one streaming pass. Frames go into level-0
 * accumulators. Each full bin of kOverviewFactor values is emitted: it is buffered in out_ and
 * merged into the next level's accumulator, which emits in turn when it fills. Buffered points
 * reach the sink in batches of flush_points_, with a running start index. Each channel's frames
 * must arrive in sequence, and finish, called after the last frames, emits the partial bins from
 * the bottom up and then flushes everything.
 */
#include "overview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rec_export {

// Each level's point count is a ceiling division; for example, 100000 frames give 6250 points per
// 16 frames, which is over 2000, then 391 per 256, which ends the list: {6250, 391}.
std::vector<uint64_t> overview_levels(uint64_t frames) {
  std::vector<uint64_t> points;
  uint64_t per = 1;
  do {
    per *= kOverviewFactor;
    points.push_back(frames / per + (frames % per ? 1 : 0));
  } while (points.back() > kOverviewMaxPoints && per <= UINT64_MAX / kOverviewFactor);
  return points;
}

Overview::Overview(std::vector<Kind> kinds, uint64_t frames, Sink sink, size_t flush_points)
    : kinds_(std::move(kinds)),
      points_(overview_levels(frames)),
      sink_(std::move(sink)),
      flush_points_(std::max<size_t>(flush_points, 1)) {
  acc_.resize(points_.size());
  out_.resize(points_.size());
  for (size_t l = 0; l < points_.size(); ++l) {
    acc_[l].resize(kinds_.size());
    out_[l].resize(kinds_.size());
    for (size_t c = 0; c < kinds_.size(); ++c) empty(c, acc_[l][c]);
  }
  total_.resize(kinds_.size());
  for (size_t c = 0; c < kinds_.size(); ++c) empty(c, total_[c]);
}

uint64_t Overview::frames_per_point(size_t level) const {
  uint64_t per = 1;
  // Level l groups 16^(l+1) frames: 16 at level 0, 256 at level 1.
  for (size_t l = 0; l <= level; ++l) per *= kOverviewFactor;
  return per;
}

void Overview::empty(size_t c, Acc& a) const {
  a.count = 0;
  switch (kinds_[c]) {
    // 65535 and 0 are the identities of min and max over 16-bit codes, and also of AND and OR for
    // logic words.
    case Kind::codes: a.lo = 65535; a.hi = 0; break;
    // NaN start, so fmin/fmax take the first number merged.
    case Kind::reals: a.lo = a.hi = std::numeric_limits<double>::quiet_NaN(); break;
    case Kind::bits: a.lo = 65535; a.hi = 0; break;
  }
}

void Overview::merge(size_t c, Acc& a, double lo, double hi) const {
  switch (kinds_[c]) {
    case Kind::codes:
      a.lo = std::min(a.lo, lo);
      a.hi = std::max(a.hi, hi);
      break;
    case Kind::reals:  // fmin/fmax keep the number when one side is NaN
      a.lo = std::fmin(a.lo, lo);
      a.hi = std::fmax(a.hi, hi);
      break;
    case Kind::bits:
      a.lo = double(unsigned(a.lo) & unsigned(lo));
      a.hi = double(unsigned(a.hi) | unsigned(hi));
      break;
  }
}

void Overview::emit(size_t level, size_t c, double lo, double hi) {
  Out& o = out_[level][c];
  o.lo.push_back(lo);
  o.hi.push_back(hi);
  if (o.lo.size() >= flush_points_) flush(level, c);
  // Totals are taken from level-0 bins, which together cover every frame once finish has emitted
  // the partial ones.
  if (level == 0) merge(c, total_[c], lo, hi);
  if (level + 1 < points_.size()) {
    Acc& up = acc_[level + 1][c];
    merge(c, up, lo, hi);
    // After 16 bins of this level the one above is complete and emitted in turn; the top level
    // passes nothing upward.
    if (++up.count == kOverviewFactor) {
      const double l = up.lo, h = up.hi;
      empty(c, up);
      emit(level + 1, c, l, h);
    }
  }
}

void Overview::flush(size_t level, size_t c) {
  Out& o = out_[level][c];
  if (o.lo.empty()) return;
  sink_(level, c, o.start, o.lo.data(), o.hi.data(), o.lo.size());
  // The next batch continues from where this one ended.
  o.start += o.lo.size();
  o.lo.clear();
  o.hi.clear();
}

void Overview::add_codes(size_t c, const uint16_t* v, size_t n) {
  Acc& a = acc_[0][c];
  const bool bits = kinds_[c] == Kind::bits;
  size_t i = 0;
  // A bin left open by the previous stretch.
  while (a.count != 0 && i < n) {
    merge(c, a, v[i], v[i]);
    ++i;
    if (++a.count == kOverviewFactor) {
      const double l = a.lo, h = a.hi;
      empty(c, a);
      emit(0, c, l, h);
    }
  }
  // Whole bins: the inner loop of fixed length vectorises.
  for (; i + kOverviewFactor <= n; i += kOverviewFactor) {
    uint16_t lo = v[i], hi = v[i];
    if (bits) {
      for (size_t j = 1; j < kOverviewFactor; ++j) {
        lo = uint16_t(lo & v[i + j]);
        hi = uint16_t(hi | v[i + j]);
      }
    } else {
      for (size_t j = 1; j < kOverviewFactor; ++j) {
        lo = std::min(lo, v[i + j]);
        hi = std::max(hi, v[i + j]);
      }
    }
    emit(0, c, lo, hi);
  }
  // The remainder waits in the accumulator for the next call or for finish.
  for (; i < n; ++i) {
    merge(c, a, v[i], v[i]);
    ++a.count;
  }
}

void Overview::add_reals(size_t c, const float* v, size_t n) {
  Acc& a = acc_[0][c];
  for (size_t i = 0; i < n; ++i) {
    merge(c, a, v[i], v[i]);
    if (++a.count == kOverviewFactor) {
      const double l = a.lo, h = a.hi;
      empty(c, a);
      emit(0, c, l, h);
    }
  }
}

void Overview::finish() {
  // Bottom up, so a partial lower bin is merged into the accumulator above before that one is
  // emitted.
  for (size_t l = 0; l < points_.size(); ++l)
    for (size_t c = 0; c < kinds_.size(); ++c) {
      Acc& a = acc_[l][c];
      if (a.count != 0) {
        const double lo = a.lo, hi = a.hi;
        empty(c, a);
        emit(l, c, lo, hi);
      }
    }
  for (size_t l = 0; l < points_.size(); ++l)
    for (size_t c = 0; c < kinds_.size(); ++c) flush(l, c);
}

}  // namespace rec_export
