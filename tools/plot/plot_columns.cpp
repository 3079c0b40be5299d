#include "tools/plot/plot_columns.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>

namespace rec_plot {
namespace {

constexpr size_t kLane = 16;                  // codes per accumulator chunk
constexpr size_t kBlockBytes = 8u << 20;      // one file read
constexpr size_t kSubFrames = 2048;           // frames per pass over the chunks
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How a selected channel's values come out of a frame.
struct Voie {
  enum Kind { kCodes, kTable, kFunction } kind = kCodes;
  size_t word = 0;          // its code in the frame (inputs)
  size_t wx = 0, wy = 0;    // its sources' codes (function channels)
  const rec::EnregVoie* v = nullptr;
};

// Physical values of every code of an input, for inputs whose conversion is
// not monotonic (a user function) and for the sources of function channels.
using Table = std::vector<double>;

// A value that is not finite (log of 0, a division by zero) cannot be drawn:
// it is NaN here, which the min and max leave out.
Table table_of(const rec::EnregVoie& v) {
  Table t(65536);
  for (uint32_t c = 0; c < 65536; ++c) {
    t[c] = rec::valeur_physique(v, uint16_t(c));
    if (!std::isfinite(t[c])) t[c] = kNaN;
  }
  return t;
}

}  // namespace

uint64_t Columns::column_start(size_t c) const {
  const unsigned __int128 n = end - first;
  return first + uint64_t(n * c / count);
}

bool reduce(const rec::Source& s, const rec::InfoRecord& info, const rec_select::Selection& sel, size_t columns,
            Columns* out, std::string* error) {
  *out = Columns{};
  const size_t W = info.mots_par_trame;
  if (W == 0 || sel.end <= sel.first || sel.end > info.trames) {
    *error = "nothing to plot";
    return false;
  }
  out->first = sel.first;
  out->end = sel.end;
  out->count = size_t(std::min<uint64_t>(std::max<size_t>(columns, 1), sel.end - sel.first));
  const size_t C = out->count;

  // Word of each input in the frame: the inputs come first, in set order,
  // then the logic word.
  std::vector<long> word_of(info.voies.size(), -1);
  size_t analog = 0;
  for (size_t i = 0; i < info.voies.size(); ++i)
    if (info.voies[i].voie < rec::kNbAnalog) word_of[i] = long(analog++);
  auto word_of_input = [&](int voie) -> long {
    for (size_t i = 0; i < info.voies.size(); ++i)
      if (info.voies[i].voie == voie) return word_of[i];
    return -1;
  };
  const bool logic = sel.logic && info.entete.logique == 1 && analog < W;
  const size_t L = analog;

  std::vector<Voie> voies;
  std::vector<Table> tables(W);
  auto need_table = [&](size_t w, const rec::EnregVoie& v) {
    if (tables[w].empty()) tables[w] = table_of(v);
  };
  auto input_at_word = [&](size_t w) -> const rec::EnregVoie& {
    for (size_t i = 0; i < info.voies.size(); ++i)
      if (word_of[i] == long(w)) return info.voies[i];
    return info.voies[0];
  };
  for (size_t idx : sel.channels) {
    if (idx >= info.voies.size()) {
      *error = "channel out of the record";
      return false;
    }
    const rec::EnregVoie& v = info.voies[idx];
    Voie p;
    p.v = &v;
    if (v.voie < rec::kNbAnalog) {
      p.word = size_t(word_of[idx]);
      p.kind = v.fonction == 0 ? Voie::kCodes : Voie::kTable;
      if (p.kind == Voie::kTable) need_table(p.word, v);
    } else {
      const long x = word_of_input(v.voie_x), y = word_of_input(v.voie_y);
      if (x < 0 || y < 0) {
        *error = "a function channel's sources are not in the record";
        return false;
      }
      p.kind = Voie::kFunction;
      p.wx = size_t(x);
      p.wy = size_t(y);
      need_table(p.wx, input_at_word(p.wx));
      need_table(p.wy, input_at_word(p.wy));
    }
    voies.push_back(p);
  }

  // Per-frame value of a selected channel (the slow path: tables and
  // function channels, and the first frame of every column).
  auto value = [&](const Voie& p, const uint16_t* f) -> double {
    switch (p.kind) {
      case Voie::kCodes: return rec::valeur_physique(*p.v, f[p.word]);
      case Voie::kTable: return tables[p.word][f[p.word]];
      default: {
        const double v = rec::valeur_fonction(*p.v, tables[p.wx][f[p.wx]], tables[p.wy][f[p.wy]]);
        return std::isfinite(v) ? v : kNaN;
      }
    }
  };
  std::vector<size_t> slow;
  for (size_t k = 0; k < voies.size(); ++k)
    if (voies[k].kind != Voie::kCodes) slow.push_back(k);

  const size_t chunks = (W + kLane - 1) / kLane;
  std::vector<uint16_t> mn(chunks * kLane), mx(chunks * kLane);
  std::vector<double> dmn(voies.size()), dmx(voies.size());
  uint16_t lor = 0, land = 0xFFFF;

  out->lo.assign(voies.size(), std::vector<double>(C, kNaN));
  out->hi.assign(voies.size(), std::vector<double>(C, kNaN));
  if (logic) {
    out->logic_or.assign(C, 0);
    out->logic_and.assign(C, 0xFFFF);
  }
  // Values of each column's first frame, to join the columns afterwards.
  std::vector<std::vector<double>> first_value(voies.size(), std::vector<double>(C, kNaN));
  std::vector<uint16_t> first_logic(C, 0);

  auto start_column = [&](size_t c, const uint16_t* f) {
    std::fill(mn.begin(), mn.end(), uint16_t(0xFFFF));
    std::fill(mx.begin(), mx.end(), uint16_t(0));
    std::fill(dmn.begin(), dmn.end(), std::numeric_limits<double>::infinity());
    std::fill(dmx.begin(), dmx.end(), -std::numeric_limits<double>::infinity());
    lor = 0;
    land = 0xFFFF;
    for (size_t k = 0; k < voies.size(); ++k) first_value[k][c] = value(voies[k], f);
    if (logic) first_logic[c] = f[L];
  };
  auto finish_column = [&](size_t c) {
    for (size_t k = 0; k < voies.size(); ++k) {
      const Voie& p = voies[k];
      double a, b;
      if (p.kind == Voie::kCodes) {
        // (code - offset) x gain is monotonic: only the extreme codes convert.
        a = rec::valeur_physique(*p.v, mn[p.word]);
        b = rec::valeur_physique(*p.v, mx[p.word]);
        if (a > b) std::swap(a, b);
      } else {
        a = dmn[k];
        b = dmx[k];
      }
      if (std::isfinite(a) && std::isfinite(b) && a <= b) {
        out->lo[k][c] = a;
        out->hi[k][c] = b;
      }
    }
    if (logic) {
      out->logic_or[c] = lor;
      out->logic_and[c] = land;
    }
  };

  // Min and max of every word over frames [i, j) of buf, lanes of 16 codes
  // at a time: fixed-width loops over local arrays, which the compiler turns
  // into vector instructions.
  auto kernel = [&](const uint16_t* buf, size_t i, size_t j) {
    for (size_t s0 = i; s0 < j; s0 += kSubFrames) {
      const size_t s1 = std::min(j, s0 + kSubFrames);
      for (size_t q = 0; q < chunks; ++q) {
        uint16_t lo[kLane], hi[kLane];
        std::memcpy(lo, &mn[q * kLane], sizeof lo);
        std::memcpy(hi, &mx[q * kLane], sizeof hi);
        const uint16_t* r = buf + s0 * W + q * kLane;
        for (size_t t = s0; t < s1; ++t, r += W)
          for (size_t u = 0; u < kLane; ++u) {
            lo[u] = r[u] < lo[u] ? r[u] : lo[u];
            hi[u] = r[u] > hi[u] ? r[u] : hi[u];
          }
        std::memcpy(&mn[q * kLane], lo, sizeof lo);
        std::memcpy(&mx[q * kLane], hi, sizeof hi);
      }
    }
    if (logic)
      for (size_t t = i; t < j; ++t) {
        lor |= buf[t * W + L];
        land &= buf[t * W + L];
      }
    for (size_t k : slow)
      for (size_t t = i; t < j; ++t) {
        const double v = value(voies[k], buf + t * W);
        // NaN compares false both ways and is left out.
        if (v < dmn[k]) dmn[k] = v;
        if (v > dmx[k]) dmx[k] = v;
      }
  };

  const size_t block = std::max<size_t>(1, kBlockBytes / (2 * W));
  // The lanes of the last frame read past it: room for one lane more.
  std::vector<uint16_t> buf(block * W + kLane, 0);
  size_t c = 0;
  uint64_t next = out->column_start(1);
  for (uint64_t f0 = sel.first; f0 < sel.end; f0 += block) {
    const size_t k = size_t(std::min<uint64_t>(block, sel.end - f0));
    if (!s.lire(info.longueur_entete + f0 * W * 2, buf.data(), k * W * 2)) {
      *error = "read error at frame " + std::to_string(f0);
      return false;
    }
    if constexpr (std::endian::native == std::endian::big)
      for (size_t w = 0; w < k * W; ++w) buf[w] = uint16_t((buf[w] >> 8) | (buf[w] << 8));
    if (f0 == sel.first) start_column(0, buf.data());
    size_t i = 0;
    while (i < k) {
      if (f0 + i == next) {
        finish_column(c);
        ++c;
        next = out->column_start(c + 1);
        start_column(c, buf.data() + i * W);
      }
      const size_t j = size_t(std::min<uint64_t>(k, next - f0));
      kernel(buf.data(), i, j);
      i = j;
    }
  }
  finish_column(c);

  // Join each column to the next one's first frame.
  if (!out->one_frame_each())
    for (size_t col = 0; col + 1 < C; ++col) {
      for (size_t k = 0; k < voies.size(); ++k) {
        const double v = first_value[k][col + 1];
        if (!std::isfinite(v)) continue;
        double& a = out->lo[k][col];
        double& b = out->hi[k][col];
        if (std::isnan(a)) {
          a = b = v;
        } else {
          a = std::min(a, v);
          b = std::max(b, v);
        }
      }
      if (logic) {
        out->logic_or[col] |= first_logic[col + 1];
        out->logic_and[col] &= first_logic[col + 1];
      }
    }
  return true;
}

}  // namespace rec_plot
