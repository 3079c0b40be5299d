// The csv export of a chosen part of a record: the lines of `xx57rec csv`
// (time or frame, inputs, function channels, logic bits), for the chosen
// stretch and channels only.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "export_common.h"
#include "record_export.h"

namespace rec_export {
namespace {

// Fields holding a comma, a quote or a line break are quoted, with inner quotes doubled: a"b,c
// becomes "a""b,c".
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    if (c == '"') o += '"';
    o += c;
  }
  return o + '"';
}

void csv_value(std::string& line, double v) {
  char num[64];
  // A NaN or infinite value leaves an empty field.
  if (std::isfinite(v))
    std::snprintf(num, sizeof num, ",%.7g", v);
  else
    std::snprintf(num, sizeof num, ",");
  line += num;
}

// Buffered writes to a descriptor, whole or with the error kept.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  bool put(const std::string& s) {
    buf_ += s;
    // The buffer is written once it reaches 1 MiB; put fails only when that write fails.
    return buf_.size() < (1u << 20) || flush();
  }
  bool flush() {
    const char* p = buf_.data();
    size_t n = buf_.size();
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      // A write interrupted by a signal is retried; a zero-byte write counts as EIO, so the loop
      // cannot spin.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        errno_ = w < 0 ? errno : EIO;
        return false;
      }
      p += w;
      n -= size_t(w);
    }
    buf_.clear();
    return true;
  }
  int error() const { return errno_; }

 private:
  int fd_;
  int errno_ = 0;
  std::string buf_;
};

}  // namespace

int write_csv(const std::string& input, const std::string& output, const rec_select::Options& options, bool raw,
              std::string* error) {
  rec::SourceFichier f(input);
  rec::InfoRecord r;
  const int st = open_record(input, f, &r, error);
  if (st != rec::kOk) return st;
  rec_select::Selection sel;
  // Exit status 2 for a bad selection, 1 for output errors, otherwise the record's own status.
  if (!rec_select::select(r, options, &sel, error)) return 2;

  // Every analog input's column in the frame; the chosen channels in set order.
  std::vector<size_t> column(r.voies.size(), 0);
  size_t analog_count = 0;
  for (size_t i = 0; i < r.voies.size(); ++i)
    if (r.voies[i].voie < rec::kNbAnalog) column[i] = analog_count++;
  std::vector<size_t> analog, functions;
  for (size_t i : sel.channels) (r.voies[i].voie < rec::kNbAnalog ? analog : functions).push_back(i);
  // Raw output has no function columns.
  if (raw) functions.clear();  // no codes of their own
  std::vector<std::pair<size_t, size_t>> sources;  // record indexes of x and y
  for (size_t i : functions) {
    size_t x = 0, y = 0;
    for (size_t j = 0; j < r.voies.size(); ++j) {
      // Sources are found by channel number; when several match, the last one is kept.
      if (r.voies[j].voie == r.voies[i].voie_x) x = j;
      if (r.voies[j].voie == r.voies[i].voie_y) y = j;
    }
    sources.emplace_back(x, y);
  }
  const bool logic = sel.logic && r.entete.logique == 1;

  PendingOutput out;
  // An empty name or "-" writes to standard output, with no temporary file.
  const bool to_stdout = output.empty() || output == "-";
  if (!to_stdout && !out.reserve(output, error)) return 1;
  Writer w(to_stdout ? 1 : out.fd());

  // A non-zero period gives a time column instead of a frame number.
  std::string line = r.entete.periode_us ? "time_s" : "frame";
  for (size_t i : analog) {
    const std::string u = channel_unit(r.voies[i]);
    // Raw columns carry codes, so their headers show no unit.
    line += "," + csv_field(channel_name(r.voies[i]) + (raw || u.empty() ? "" : " (" + u + ")"));
  }
  for (size_t i : functions) {
    const std::string u = channel_unit(r.voies[i]);
    line += "," + csv_field(channel_name(r.voies[i]) + (u.empty() ? "" : " (" + u + ")"));
  }
  if (logic)
    for (int k = 0; k < r.entete.nb_logiques; ++k) {
      const std::string n = k < int(r.noms_logiques.size()) ? rec::printable_utf8(r.noms_logiques[size_t(k)]) : "";
      // Unnamed logic bits are headed L1, L2, ...
      line += "," + csv_field(n.empty() ? "L" + std::to_string(k + 1) : n);
    }
  line += '\n';
  bool ok = w.put(line);

  const size_t n = r.mots_par_trame;
  static constexpr size_t kFrames = 8192;
  std::vector<uint8_t> buf(kFrames * n * 2);
  char num[64];
  for (uint64_t t0 = sel.first; ok && t0 < sel.end; t0 += kFrames) {
    const size_t k = size_t(std::min<uint64_t>(kFrames, sel.end - t0));
    // Frame t starts at header length + t * n * 2; for example, a 512-byte header, n = 5 and t0 =
    // 8192 give byte 82432.
    if (!f.lire(r.longueur_entete + t0 * n * 2, buf.data(), k * n * 2)) {
      *error = input + ": read error at frame " + std::to_string(t0);
      return rec::kErreurLecture;
    }
    for (size_t i = 0; ok && i < k; ++i) {
      const uint8_t* p = buf.data() + i * n * 2;
      line.clear();
      if (r.entete.periode_us)
        std::snprintf(num, sizeof num, "%.6f", double(t0 + i) * r.entete.periode_us * 1e-6);
      else
        std::snprintf(num, sizeof num, "%" PRIu64, t0 + i);
      line += num;
      for (size_t c : analog) {
        const uint16_t code = rec::get_u16(p + 2 * column[c]);
        if (raw) {
          std::snprintf(num, sizeof num, ",%u", unsigned(code));
          line += num;
        } else {
          csv_value(line, rec::valeur_physique(r.voies[c], code));
        }
      }
      for (size_t j = 0; j < functions.size(); ++j) {
        const size_t xi = sources[j].first, yi = sources[j].second;
        // Function channels are computed from the physical values of their x and y sources.
        const double x = rec::valeur_physique(r.voies[xi], rec::get_u16(p + 2 * column[xi]));
        const double y = rec::valeur_physique(r.voies[yi], rec::get_u16(p + 2 * column[yi]));
        csv_value(line, rec::valeur_fonction(r.voies[functions[j]], x, y));
      }
      if (logic) {
        const uint16_t word = rec::get_u16(p + 2 * analog_count);
        // Bit b of the logic word goes to logic column b + 1.
        for (int b = 0; b < r.entete.nb_logiques; ++b) line += (word >> b) & 1 ? ",1" : ",0";
      }
      line += '\n';
      ok = w.put(line);
    }
  }
  if (!ok || !w.flush()) {
    *error = (to_stdout ? std::string("standard output") : output) + ": cannot write: " + std::strerror(w.error());
    return 1;
  }
  if (!to_stdout) {
    // The data is on disk before the file appears under its final name; every early return leaves
    // the temporary to the destructor of `out`.
    if (::fsync(out.fd()) != 0) {
      *error = output + ": cannot write: " + std::strerror(errno);
      return 1;
    }
    if (!out.publish(error)) return 1;
  }
  return 0;
}

}  // namespace rec_export
