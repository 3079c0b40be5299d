// The netCDF-4 export of a record, and the export command line.
//
// Layout of the file (CF-1.10):
//   time(time)        int64, microseconds since the header's start date (frame
//                     numbers for a record on the external clock)
//   chNN(time)        uint16 codes of input NN with scale_factor/add_offset of
//                     its channel record; float32 physical values for an input
//                     with a user function (not linear)
//   FA..FF(time)      float32 function channels, NaN where not a finite number
//   logic(time)       uint16 logic word with flag_masks/flag_meanings
//   event_*(event)    notes and titles of the trailer
//   overview/levelK/  min/max pairs of every variable over 16^K frames
// netCDF defines the file; the frames are then read in blocks of one chunk
// (131,072 frames) and written through HDF5 as whole chunks, shuffled and
// deflated on worker threads (chunk_writer.h), so memory stays the same for
// any record size.
#include "record_export.h"

#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "core/depart.h"
#include "export_common.h"
#include "chunk_writer.h"
#include "overview.h"

namespace rec_export {
namespace {

constexpr int kDeflateLevel = 1;
constexpr size_t kOverviewChunk = 4096;
constexpr long long kTimeFill = -9223372036854775806LL;  // netCDF's default int64 fill

const char* input_type_name(int t) {
  static const char* const kNames[8] = {"voltage", "current (shunt)", "PT100", "thermocouple",
                                        "frequency", "strain gauge", "counter", "PT1000"};
  return t >= 0 && t < 8 ? kNames[t] : "?";
}

std::string program_version() {
  char text[600] = {};
  CALCUL_VERSION(text);
  std::string v = text;
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

// The header date plus `us` microseconds, ISO 8601 (the instrument's local time).
std::string iso_date(const rec::EnteteFixe& e, uint64_t us) {
  struct tm t {};
  t.tm_year = 100 + e.annee;
  t.tm_mon = e.mois;
  t.tm_mday = e.jour;
  t.tm_hour = e.heure;
  t.tm_min = e.minute;
  t.tm_sec = e.seconde;
  const bool ms = e.millisecondes != 0xFFFF;
  const uint64_t total_us = us + (ms ? uint64_t(e.millisecondes % 1000) * 1000 : 0);
  time_t s = timegm(&t) + time_t(total_us / 1000000);
  const unsigned frac = unsigned(total_us % 1000000);
  struct tm o {};
  gmtime_r(&s, &o);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", o.tm_year + 1900, o.tm_mon + 1, o.tm_mday,
                o.tm_hour, o.tm_min, o.tm_sec);
  std::string r = buf;
  if (frac % 1000 != 0) {
    std::snprintf(buf, sizeof buf, ".%06u", frac);
    r += buf;
  } else if (ms || frac != 0) {
    std::snprintf(buf, sizeof buf, ".%03u", frac / 1000);
    r += buf;
  }
  return r;
}

// One variable of the main group.
struct Column {
  enum Kind { packed, physical, function, logic } kind;
  size_t index = 0;      // into InfoRecord::voies (not for the logic word)
  size_t word = 0;       // frame word (inputs and the logic word)
  size_t x = 0, y = 0;   // record indexes of a function channel's sources
  std::string name;
  int varid = -1;
  int ds = -1;                        // the chunk writer's datasets
  std::vector<int> min_ds, max_ds;    // of the overview, per level
  bool reversed = false;              // a negative gain: the highest code is the lowest value
  size_t element_size() const { return kind == packed || kind == logic ? 2 : 4; }
};

class NetcdfExport {
 public:
  // Runs one export. The members are filled in this order: r_ and sel_ by run, columns_ by
  // plan_columns, the netCDF ids by define, the datasets by stream, and overview_ by stream.
  // write_ranges then reads the overview's totals. file_ is opened on the input path here and read
  // both by open_record and by stream.
  NetcdfExport(const std::string& input, const std::string& output, std::string* error)
      : input_(input), output_(output), error_(error), file_(input) {}
  // Any netCDF or HDF5 handle and the writer's threads are released when run returns early on any
  // path.
  ~NetcdfExport() { abandon(); }

  // The steps run in this order. Open and select, plan the columns and reserve a temporary path.
  // Define everything through netCDF and close the file. Reopen it through HDF5 to stream the
  // frames, and close it. Reopen it through netCDF to add actual_range, fsync it, and publish it.
  // The result is 0 on success, 2 for a rejected selection, the status of open_record,
  // kErreurLecture for a read error, or 1 for a write failure.
  int run(const rec_select::Options& options) {
    const int st = open_record(input_, file_, &r_, error_);
    if (st != rec::kOk) return st;
    if (!rec_select::select(r_, options, &sel_, error_)) return 2;
    frames_ = sel_.end - sel_.first;
    plan_columns();
    PendingOutput out;
    if (!out.reserve(output_, error_)) return 1;
    // Only the temporary path is used from here on. netCDF creates the file by name, so the
    // descriptor from reserve is closed first.
    out.close_fd();
    if (!ok(nc_create(out.temp_path().c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_), "create")) return failed();
    // The events hold data, which may only be written once nc_enddef has left define mode, so
    // write_events comes last.
    if (!define() || !ok(nc_enddef(ncid_), "define") || !write_events()) return failed();
    // The netCDF handle must be closed before HDF5 opens the same file for read and write.
    int cs = nc_close(ncid_);
    ncid_ = -1;
    if (!ok(cs, "close")) return failed();
    // The frames go in through HDF5 itself, as whole chunks compressed on
    // worker threads; then the extremes found on the way, through netCDF.
    h5_ = H5Fopen(out.temp_path().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (h5_ < 0) {
      hdf5_failed("open");
      return failed();
    }
    if (!stream()) return failed();
    const herr_t hs = H5Fclose(h5_);
    h5_ = -1;
    if (hs < 0) {
      hdf5_failed("close");
      return failed();
    }
    // actual_range needs the overview's totals, which exist only after stream, so the file is
    // opened through netCDF a second time just to add those attributes.
    if (!ok(nc_open(out.temp_path().c_str(), NC_WRITE, &ncid_), "open") || !write_ranges()) return failed();
    cs = nc_close(ncid_);
    ncid_ = -1;
    if (!ok(cs, "close")) return failed();
    // On the disk before it takes its name.
    const int fd = ::open(out.temp_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      *error_ = output_ + ": cannot write: " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return 1;
    }
    ::close(fd);
    // publish gives the temporary file its final name. A failure there also returns 1.
    return out.publish(error_) ? 0 : 1;
  }

 private:
  // Turns a netCDF status into a bool. errno is read at once, before any other call can change it.
  // Only the first error is kept, so cleanup failures never hide the one that stopped the export.
  bool ok(int status, const char* what) {
    if (status == NC_NOERR) return true;
    const int system_error = errno;
    if (error_->empty()) {
      *error_ = output_ + ": cannot write (" + what + "): " + nc_strerror(status);
      // The HDF5 layer reports a full drive only as its own error.
      if (status == NC_EHDFERR && (system_error == ENOSPC || system_error == EDQUOT || system_error == EFBIG ||
                                   system_error == EIO))
        *error_ += std::string(" (") + std::strerror(system_error) + ")";
    }
    return false;
  }
  // A failed export: the file is given up while its temporary name still
  // exists (the caller removes it after).
  int failed() {
    // abandon runs before the temporary name is removed by the caller. The status is chosen from
    // the message. For example, "in.rec: read error at frame 262144", set by stream, gives
    // kErreurLecture, and any other message gives 1.
    abandon();
    return error_->find("read error") != std::string::npos ? rec::kErreurLecture : 1;
  }
  void abandon() {
    // The writer goes first, so its threads join and its datasets close before the HDF5 file
    // itself is closed. Each handle is set back to -1, so a second call, as from the destructor,
    // does nothing.
    writer_.reset();
    if (ncid_ >= 0) nc_abort(ncid_);
    ncid_ = -1;
    if (h5_ >= 0) H5Fclose(h5_);
    h5_ = -1;
  }

  const rec::EnregVoie& voie(const Column& c) const { return r_.voies[c.index]; }

  void plan_columns() {
    // Analog inputs take frame words in the order of voies, counting only analog channel records.
    // For example, voies holding input 1, input 3, a function channel and input 8 give words 0, 1,
    // none and 2. The logic word follows the last analog word.
    std::vector<size_t> word(r_.voies.size(), 0);
    size_t analog = 0;
    for (size_t i = 0; i < r_.voies.size(); ++i)
      if (r_.voies[i].voie < rec::kNbAnalog) word[i] = analog++;
    for (size_t i : sel_.channels) {
      const rec::EnregVoie& v = r_.voies[i];
      Column c;
      c.index = i;
      char name[16];
      if (v.voie < rec::kNbAnalog) {
        // A fonction of 0 is the linear case, stored as codes with scale_factor and add_offset.
        // Any other user function is stored as float32 physical values.
        c.kind = v.fonction == 0 ? Column::packed : Column::physical;
        c.word = word[i];
        // A negative gain marks the column reversed, and overview_sink then swaps its min and max
        // datasets.
        c.reversed = v.gain_f() < 0;
        std::snprintf(name, sizeof name, "ch%02d", v.voie + 1);
      } else {
        c.kind = Column::function;
        // The source indexes stay 0 when no channel record matches voie_x or voie_y. When several
        // records match, the last one wins.
        for (size_t j = 0; j < r_.voies.size(); ++j) {
          if (r_.voies[j].voie == v.voie_x) c.x = j;
          if (r_.voies[j].voie == v.voie_y) c.y = j;
        }
        // The first function channel number, kNbAnalog, is named FA, the next FB, and so on.
        std::snprintf(name, sizeof name, "F%c", 'A' + (v.voie - rec::kNbAnalog));
      }
      c.name = name;
      columns_.push_back(c);
    }
    // The logic word is exported only when it is selected and the header's logique field is 1.
    if (sel_.logic && r_.entete.logique == 1) {
      Column c;
      c.kind = Column::logic;
      c.word = analog;
      c.name = "logic";
      columns_.push_back(c);
    }
  }

  // Attributes -------------------------------------------------------------
  bool text(int grp, int var, const char* name, const std::string& value) {
    // Each attribute helper passes its status through ok, with the attribute's name as the step
    // named in the message.
    return ok(nc_put_att_text(grp, var, name, value.size(), value.data()), name);
  }
  bool dbl(int grp, int var, const char* name, std::initializer_list<double> v) {
    return ok(nc_put_att_double(grp, var, name, NC_DOUBLE, v.size(), std::data(v)), name);
  }
  bool flt(int grp, int var, const char* name, std::initializer_list<float> v) {
    return ok(nc_put_att_float(grp, var, name, NC_FLOAT, v.size(), std::data(v)), name);
  }
  bool i64(int grp, int var, const char* name, long long v) {
    return ok(nc_put_att_longlong(grp, var, name, NC_INT64, 1, &v), name);
  }

  std::string time_units() const {
    // "1" is used for the external clock. Plain "microseconds" is used when the date is invalid,
    // so the times are offsets from the start. Otherwise the units count from the ISO start date.
    if (r_.entete.periode_us == 0) return "1";
    if (!rec::valid_date(r_.entete)) return "microseconds";
    return "microseconds since " + iso_date(r_.entete, 0);
  }
  long long time_of(uint64_t frame) const {
    // The argument is the absolute frame in the record, so times count from the record's start,
    // not from the selection's first frame. For example, a period of 500 us and frame 3 give 1500,
    // and with no period the result is the frame number.
    return r_.entete.periode_us ? (long long)(frame * r_.entete.periode_us) : (long long)frame;
  }

  bool time_variable(int grp, int dim, size_t chunk, int* varid, const char* long_name) {
    // The second and third deflate arguments turn on shuffle and deflate. NC_NOFILL is used
    // because stream writes every element of the variable.
    if (!ok(nc_def_var(grp, "time", NC_INT64, 1, &dim, varid), "time") ||
        !ok(nc_def_var_chunking(grp, *varid, NC_CHUNKED, &chunk), "chunking") ||
        !ok(nc_def_var_deflate(grp, *varid, 1, 1, kDeflateLevel), "deflate") ||
        !ok(nc_def_var_fill(grp, *varid, NC_NOFILL, nullptr), "fill"))
      return false;
    // With an external clock there is no time base, so the variable carries frame numbers with
    // units "1" and no standard_name or calendar.
    if (r_.entete.periode_us == 0)
      return text(grp, *varid, "long_name",
                  std::string(long_name) + ": frame number (external sampling clock, no time base)") &&
             text(grp, *varid, "units", "1") && text(grp, *varid, "axis", "T");
    return text(grp, *varid, "standard_name", "time") &&
           text(grp, *varid, "long_name",
                rec::valid_date(r_.entete) ? std::string(long_name)
                                           : std::string(long_name) + " since the start (the record's date is invalid)") &&
           text(grp, *varid, "units", time_units()) && text(grp, *varid, "calendar", "standard") &&
           text(grp, *varid, "axis", "T");
  }

  // A data variable of `grp` along `dim`, with the type and description of column c.
  bool data_variable(int grp, int dim, size_t chunk, const Column& c, const std::string& name, int* varid) {
    // The uint16 types hold raw codes and the logic word. Physical and function channels are
    // float32.
    const nc_type type = c.kind == Column::packed || c.kind == Column::logic ? NC_USHORT : NC_FLOAT;
    if (!ok(nc_def_var(grp, name.c_str(), type, 1, &dim, varid), "variable") ||
        !ok(nc_def_var_chunking(grp, *varid, NC_CHUNKED, &chunk), "chunking") ||
        !ok(nc_def_var_deflate(grp, *varid, 1, 1, kDeflateLevel), "deflate"))
      return false;
    if (type == NC_FLOAT) {
      const float nan = std::numeric_limits<float>::quiet_NaN();
      // A NaN fill matches what stream writes for any value that is not finite.
      if (!ok(nc_def_var_fill(grp, *varid, NC_FILL, &nan), "fill")) return false;
    } else if (!ok(nc_def_var_fill(grp, *varid, NC_NOFILL, nullptr), "fill")) {
      // Every code is a sample: no fill value may mask 65535.
      return false;
    }
    if (c.kind == Column::logic) {
      // The names are padded or cut to nb_logiques entries, and bit b gets mask 1 << b. For
      // example, 3 logic inputs give masks 1, 2 and 4, whose flag_meanings come from
      // flag_meanings() on those names.
      std::vector<std::string> names = r_.noms_logiques;
      names.resize(r_.entete.nb_logiques);
      std::vector<uint16_t> masks;
      std::string meanings;
      const std::vector<std::string> words = flag_meanings(names);
      for (size_t b = 0; b < words.size(); ++b) {
        masks.push_back(uint16_t(1u << b));
        meanings += (b ? " " : "") + words[b];
      }
      if (!text(grp, *varid, "long_name", "logic inputs (bit n = input n + 1)")) return false;
      // flag_masks and flag_meanings are written only when there is at least one logic input.
      if (!masks.empty() &&
          (!ok(nc_put_att_ushort(grp, *varid, "flag_masks", NC_USHORT, masks.size(), masks.data()), "flag_masks") ||
           !text(grp, *varid, "flag_meanings", meanings)))
        return false;
      std::string list;
      // logic_names keeps the readable names next to the reduced flag words, as "L1 name, L2
      // name".
      for (size_t b = 0; b < names.size(); ++b)
        list += (b ? ", " : "") + std::string("L") + std::to_string(b + 1) + " " + rec::printable_utf8(names[b]);
      return text(grp, *varid, "logic_names", list);
    }
    const rec::EnregVoie& v = voie(c);
    const std::string unit = channel_unit(v);
    if (!text(grp, *varid, "long_name", channel_name(v)) || !text(grp, *varid, "units", unit.empty() ? "1" : unit))
      return false;
    // Example: decal 0, pos_zero 0 and calibre 20 give lo = -10 and a range of -10..10. pos_zero
    // -100 gives lo = 0 and a range of 0..20.
    const double lo = double(v.decal) - (double(v.pos_zero) + 100.0) * double(v.calibre) / 200.0;
    if (!dbl(grp, *varid, "display_range", {lo, lo + double(v.calibre)})) return false;
    if (c.kind == Column::function) {
      // Only the low two bits of oper choose the formula, so each value maps to one of the four.
      static const char* const kOps[4] = {"a*x + c*y + b", "a*(x - y) + b", "a*x*y + b", "a*x/y + b"};
      char src[64];
      std::snprintf(src, sizeof src, "x = input %d, y = input %d", v.voie_x + 1, v.voie_y + 1);
      return text(grp, *varid, "channel", c.name) && text(grp, *varid, "function", kOps[v.oper & 3]) &&
             text(grp, *varid, "function_sources", src) &&
             flt(grp, *varid, "function_coefficients", {v.coef_a, v.coef_b, v.coef_c});
    }
    if (!text(grp, *varid, "channel", std::to_string(v.voie + 1)) ||
        !text(grp, *varid, "input_type", input_type_name(v.type_entree())) ||
        !flt(grp, *varid, "converter_offset", {v.decal_can_f()}) ||
        !flt(grp, *varid, "converter_gain", {v.gain_f()}))
      return false;
    if (c.kind == Column::physical) {
      // The values are already converted here, so the user function and its coefficients are only
      // recorded, not applied by readers.
      return i64(grp, *varid, "user_function", v.fonction) &&
             flt(grp, *varid, "user_function_coefficients", {v.coef_a, v.coef_b, v.coef_c, v.coef_d}) &&
             text(grp, *varid, "comment",
                  "physical values: (code - converter_offset) * converter_gain through the user function");
    }
    // value = (code - offset) x gain = code x gain + (-offset x gain); the
    // double attributes make readers unpack to float64.
    const double gain = double(v.gain_f()), offset = double(v.decal_can_f());
    // valid_range is the full uint16 span because there is no fill value: every code is a sample.
    const uint16_t valid[2] = {0, 65535};
    return dbl(grp, *varid, "scale_factor", {gain}) && dbl(grp, *varid, "add_offset", {-offset * gain}) &&
           ok(nc_put_att_ushort(grp, *varid, "valid_range", NC_USHORT, 2, valid), "valid_range");
  }

  bool define() {
    // Writes every global attribute and defines the main time dimension, the columns, the events
    // and the overview. All of this must happen before nc_enddef.
    const rec::EnteteFixe& e = r_.entete;
    const std::string identity = text_field(e.identite, sizeof e.identite);
    const size_t slash = input_.rfind('/');
    const std::string base = slash == std::string::npos ? input_ : input_.substr(slash + 1);
    const bool dated = rec::valid_date(e);
    if (!text(ncid_, NC_GLOBAL, "Conventions", "CF-1.10") ||
        !text(ncid_, NC_GLOBAL, "title", "Record " + rec::printable_utf8(base)) ||
        !text(ncid_, NC_GLOBAL, "source", "xx57 recorder " + identity) ||
        !text(ncid_, NC_GLOBAL, "instrument", identity))
      return false;
    // The identity is split at its last underscore, so "M_7_42" gives model "M_7" and serial "42".
    // With no underscore, neither attribute is written.
    const size_t us = identity.rfind('_');
    if (us != std::string::npos &&
        (!text(ncid_, NC_GLOBAL, "instrument_model", identity.substr(0, us)) ||
         !text(ncid_, NC_GLOBAL, "instrument_serial", identity.substr(us + 1))))
      return false;
    const std::string version = program_version();
    if (!text(ncid_, NC_GLOBAL, "program_version", version) ||
        !text(ncid_, NC_GLOBAL, "history", "exported by xx57rec " + version + " from " + rec::printable_utf8(base)) ||
        !text(ncid_, NC_GLOBAL, "source_record", rec::printable_utf8(base)) ||
        !text(ncid_, NC_GLOBAL, "start_time", dated ? iso_date(e, 0) : "invalid date") ||
        !i64(ncid_, NC_GLOBAL, "sampling_period_us", e.periode_us) ||
        !text(ncid_, NC_GLOBAL, "sampling",
              e.periode_us ? std::to_string(e.periode_us) + " us" : std::string("external clock")) ||
        !i64(ncid_, NC_GLOBAL, "trigger_frame", e.position_trigger) ||
        !i64(ncid_, NC_GLOBAL, "record_frames", (long long)r_.trames) ||
        !i64(ncid_, NC_GLOBAL, "first_frame", (long long)sel_.first) ||
        !text(ncid_, NC_GLOBAL, "record_sealed", r_.scelle ? "yes" : "no"))
      return false;
    if (e.periode_us) {
      // Example: trigger frame 2000 at 500 us gives t = 1,000,000 us, so trigger_offset_s is 1.0.
      // trigger_time is that much past the start date, and only when the date is valid.
      const uint64_t t = uint64_t(e.position_trigger) * e.periode_us;
      if (!dbl(ncid_, NC_GLOBAL, "trigger_offset_s", {double(t) * 1e-6})) return false;
      if (dated && !text(ncid_, NC_GLOBAL, "trigger_time", iso_date(e, t))) return false;
    }
    if (e.variante == 'E' && !text(ncid_, NC_GLOBAL, "power_analysis", "yes")) return false;

    int dim = -1, tvar = -1;
    // The chunk is capped at the selection length, so a selection of 1000 frames gets one chunk of
    // 1000. The same value is used again by stream, so the HDF5 writes match the declared chunks.
    const size_t chunk = size_t(std::min<uint64_t>(kChunkFrames, frames_));
    if (!ok(nc_def_dim(ncid_, "time", frames_, &dim), "time") || !time_variable(ncid_, dim, chunk, &tvar, "time"))
      return false;
    // Each column's varid is kept for write_ranges, which reopens the file by name.
    for (Column& c : columns_)
      if (!data_variable(ncid_, dim, chunk, c, c.name, &c.varid)) return false;
    return define_events() && define_overview();
  }

  // Notes and titles ------------------------------------------------------------
  struct Event {
    // The defaults are the declared fill values, which a title keeps, so its time and frame read
    // as missing.
    long long time = kTimeFill, frame = -1;
    std::string kind, text;
  };
  std::vector<Event> events_;
  // The ids are in this order: time, frame, kind, text.
  int ev_ids_[4] = {-1, -1, -1, -1};

  bool define_events() {
    // Titles (genre 2) are kept whatever the selection. A note's frame is its word position
    // divided by the frame's word count. For example, position 8000 with 40 words gives frame 200.
    // A note outside [first, end) is dropped, and a kept note keeps its absolute frame.
    for (const rec::Annotation& a : r_.annotations) {
      Event ev;
      ev.text = rec::printable_utf8(a.texte);
      if (a.genre == 2) {
        ev.kind = "title";
      } else {
        const uint64_t f = a.position / r_.mots_par_trame;
        if (f < sel_.first || f >= sel_.end) continue;
        ev.kind = "note";
        ev.frame = (long long)f;
        ev.time = time_of(f);
      }
      events_.push_back(ev);
    }
    int dim = -1;
    // A length of 0 makes the dimension unlimited: an empty list stays valid.
    if (!ok(nc_def_dim(ncid_, "event", events_.size(), &dim), "event")) return false;
    if (!ok(nc_def_var(ncid_, "event_time", NC_INT64, 1, &dim, &ev_ids_[0]), "event_time") ||
        !ok(nc_def_var(ncid_, "event_frame", NC_INT64, 1, &dim, &ev_ids_[1]), "event_frame") ||
        !ok(nc_def_var(ncid_, "event_kind", NC_STRING, 1, &dim, &ev_ids_[2]), "event_kind") ||
        !ok(nc_def_var(ncid_, "event_text", NC_STRING, 1, &dim, &ev_ids_[3]), "event_text"))
      return false;
    // The fill values match Event's defaults, so a title reads as missing in both variables.
    const long long tf = kTimeFill, ff = -1;
    return ok(nc_def_var_fill(ncid_, ev_ids_[0], NC_FILL, &tf), "fill") &&
           ok(nc_def_var_fill(ncid_, ev_ids_[1], NC_FILL, &ff), "fill") &&
           text(ncid_, ev_ids_[0], "long_name",
                r_.entete.periode_us ? "time of the note (none for a title)"
                                     : "frame number of the note (external sampling clock; none for a title)") &&
           text(ncid_, ev_ids_[0], "units", time_units()) &&
           (r_.entete.periode_us == 0 || text(ncid_, ev_ids_[0], "calendar", "standard")) &&
           text(ncid_, ev_ids_[1], "long_name", "frame of the note in the record (none for a title)") &&
           text(ncid_, ev_ids_[2], "long_name", "note or title") &&
           text(ncid_, ev_ids_[3], "long_name", "text of the note or title");
  }

  bool write_events() {
    // Nothing is written when the list is empty. The dimension then has length 0.
    if (events_.empty()) return true;
    std::vector<long long> t, f;
    // The string pointers point into events_, which outlives the puts.
    std::vector<const char*> k, x;
    for (const Event& e : events_) {
      t.push_back(e.time);
      f.push_back(e.frame);
      k.push_back(e.kind.c_str());
      x.push_back(e.text.c_str());
    }
    const size_t start = 0, count = events_.size();
    return ok(nc_put_vara_longlong(ncid_, ev_ids_[0], &start, &count, t.data()), "event_time") &&
           ok(nc_put_vara_longlong(ncid_, ev_ids_[1], &start, &count, f.data()), "event_frame") &&
           ok(nc_put_vara_string(ncid_, ev_ids_[2], &start, &count, k.data()), "event_kind") &&
           ok(nc_put_vara_string(ncid_, ev_ids_[3], &start, &count, x.data()), "event_text");
  }

  // The overview ---------------------------------------------------------------

  bool define_overview() {
    // Each level K gets its own group with a time variable and _min/_max twins of every main
    // column. frames_per_point is multiplied by kOverviewFactor once per level, so it is
    // kOverviewFactor^K.
    int og = -1;
    if (!ok(nc_def_grp(ncid_, "overview", &og), "overview")) return false;
    const std::vector<uint64_t> points = overview_levels(frames_);
    if (!text(og, NC_GLOBAL, "comment",
              "min/max of every variable over bins of 16^K frames in group levelK; each bin covers the "
              "full-resolution frames from its time on, so no spike is lost; the logic word's min/max are the "
              "bitwise AND/OR") ||
        !i64(og, NC_GLOBAL, "levels", (long long)points.size()) ||
        !i64(og, NC_GLOBAL, "factor", (long long)kOverviewFactor))
      return false;
    uint64_t per = 1;
    for (size_t l = 0; l < points.size(); ++l) {
      per *= kOverviewFactor;
      int g = -1, dim = -1, tv = -1;
      const std::string name = "level" + std::to_string(l + 1);
      // The chunk is capped at a level's point count. stream computes the same value when it opens
      // the datasets.
      const size_t chunk = size_t(std::min<uint64_t>(kOverviewChunk, points[l]));
      if (!ok(nc_def_grp(og, name.c_str(), &g), "overview level") ||
          !ok(nc_def_dim(g, "time", points[l], &dim), "overview time") ||
          !time_variable(g, dim, chunk, &tv, "start of the bin") ||
          !i64(g, NC_GLOBAL, "frames_per_point", (long long)per))
        return false;
      for (Column& c : columns_) {
        int lo = -1, hi = -1;
        if (!data_variable(g, dim, chunk, c, c.name + "_min", &lo) ||
            !data_variable(g, dim, chunk, c, c.name + "_max", &hi) ||
            !text(g, lo, "cell_methods", "time: minimum") || !text(g, hi, "cell_methods", "time: maximum"))
          return false;
      }
    }
    return true;
  }

  void overview_sink(size_t level, size_t channel, uint64_t start, const double* lo, const double* hi,
                     size_t count) {
    // Overview hands over doubles, which are narrowed to each dataset's element type. A reversed
    // column swaps the datasets, so with a negative gain the lowest code, which is the highest
    // value, lands in _max.
    const Column& c = columns_[channel];
    int lo_ds = c.min_ds[level], hi_ds = c.max_ds[level];
    if (c.reversed) std::swap(lo_ds, hi_ds);
    if (c.kind == Column::packed || c.kind == Column::logic) {
      std::vector<uint16_t> a(lo, lo + count), b(hi, hi + count);
      // The && means the _max put is skipped once the _min put fails. The writer's error is
      // checked later in stream.
      writer_->put(lo_ds, start, a.data(), count) && writer_->put(hi_ds, start, b.data(), count);
    } else {
      std::vector<float> a(lo, lo + count), b(hi, hi + count);
      writer_->put(lo_ds, start, a.data(), count) && writer_->put(hi_ds, start, b.data(), count);
    }
  }

  // Does for HDF5 and writer errors what ok does for netCDF: errno is read first, only the first
  // message is kept, and it always returns false so callers can return its result.
  bool hdf5_failed(const std::string& what) {
    const int system_error = errno;
    if (error_->empty()) {
      *error_ = output_ + ": cannot write (" + what + ")";
      if (system_error == ENOSPC || system_error == EDQUOT || system_error == EFBIG || system_error == EIO)
        *error_ += std::string(": ") + std::strerror(system_error);
    }
    return false;
  }

  // The frames ---------------------------------------------------------------
  // Opens every dataset the frames fill, then streams the record through
  // them a chunk of frames at a time.
  bool stream() {
    // One worker thread per hardware thread. hardware_concurrency may return 0, hence the floor of
    // 1.
    writer_ = std::make_unique<ChunkWriter>(h5_, std::max(1u, std::thread::hardware_concurrency()), kDeflateLevel);
    const size_t chunk = size_t(std::min<uint64_t>(kChunkFrames, frames_));
    // The paths match the names given in define, so each dataset opened here is a variable netCDF
    // already declared. Open errors are checked once, after every open.
    const int time_ds = writer_->open("/time", sizeof(long long), chunk);
    for (Column& c : columns_) c.ds = writer_->open("/" + c.name, c.element_size(), chunk);
    const std::vector<uint64_t> points = overview_levels(frames_);
    std::vector<int> level_time_ds;
    for (size_t l = 0; l < points.size(); ++l) {
      const std::string g = "/overview/level" + std::to_string(l + 1) + "/";
      const size_t ochunk = size_t(std::min<uint64_t>(kOverviewChunk, points[l]));
      level_time_ds.push_back(writer_->open(g + "time", sizeof(long long), ochunk));
      for (Column& c : columns_) {
        c.min_ds.push_back(writer_->open(g + c.name + "_min", c.element_size(), ochunk));
        c.max_ds.push_back(writer_->open(g + c.name + "_max", c.element_size(), ochunk));
      }
    }
    if (!writer_->error().empty()) return hdf5_failed(writer_->error());

    std::vector<Overview::Kind> kinds;
    // codes and bits are handled by Overview for raw uint16 values, with bits combined by AND/OR
    // as the group's comment states. reals covers every float32 column.
    for (const Column& c : columns_)
      kinds.push_back(c.kind == Column::packed  ? Overview::Kind::codes
                      : c.kind == Column::logic ? Overview::Kind::bits
                                                : Overview::Kind::reals);
    // The overview hands over whole chunks of its levels (its flush size).
    overview_ = std::make_unique<Overview>(
        kinds, frames_,
        [this](size_t l, size_t ch, uint64_t s, const double* lo, const double* hi, size_t n) {
          overview_sink(l, ch, s, lo, hi, n);
        },
        kOverviewChunk);

    const size_t words = r_.mots_par_trame;
    // Each buffer holds one full chunk of frames. The raw buffer holds words × 2 bytes per frame.
    std::vector<uint8_t> raw(kChunkFrames * words * 2);
    std::vector<long long> times(kChunkFrames);
    std::vector<uint16_t> codes(kChunkFrames);
    std::vector<float> reals(kChunkFrames);
    std::map<size_t, std::vector<double>> physical;  // sources of function channels, per block
    for (const Column& c : columns_)
      if (c.kind == Column::function) {
        // Each source is converted once per block, even when several function channels share it,
        // keyed by its record index.
        physical[c.x].resize(kChunkFrames);
        physical[c.y].resize(kChunkFrames);
      }
    // The same word numbering as in plan_columns, which function sources need because they may not
    // be exported columns themselves.
    std::vector<size_t> word(r_.voies.size(), 0);
    for (size_t i = 0, a = 0; i < r_.voies.size(); ++i)
      if (r_.voies[i].voie < rec::kNbAnalog) word[i] = a++;

    for (uint64_t t0 = sel_.first; t0 < sel_.end; t0 += kChunkFrames) {
      // The last block may be short. For example, 300,000 frames from first 0 give blocks of
      // 131,072, 131,072 and 37,856.
      const size_t k = size_t(std::min<uint64_t>(kChunkFrames, sel_.end - t0));
      // The byte offset is the header length plus frame × words × 2, read as one contiguous run of
      // k frames.
      if (!file_.lire(r_.longueur_entete + t0 * words * 2, raw.data(), k * words * 2)) {
        *error_ = input_ + ": read error at frame " + std::to_string(t0);
        return false;
      }
      const uint8_t* p = raw.data();
      // Output positions count from the selection's start, while times use the absolute frame.
      const uint64_t start = t0 - sel_.first;
      for (size_t i = 0; i < k; ++i) times[i] = time_of(t0 + i);
      writer_->put(time_ds, start, times.data(), k);
      // The sources are filled before the columns because function columns read them in the same
      // block.
      for (auto& [idx, vals] : physical) {
        const size_t w = word[idx];
        for (size_t i = 0; i < k; ++i)
          vals[i] = rec::valeur_physique(r_.voies[idx], rec::get_u16(p + 2 * (i * words + w)));
      }
      for (size_t ci = 0; ci < columns_.size(); ++ci) {
        const Column& c = columns_[ci];
        switch (c.kind) {
          case Column::packed:
          case Column::logic:
            for (size_t i = 0; i < k; ++i) codes[i] = rec::get_u16(p + 2 * (i * words + c.word));
            writer_->put(c.ds, start, codes.data(), k);
            if (c.kind == Column::logic)
              overview_->add_bits(ci, codes.data(), k);
            else
              overview_->add_codes(ci, codes.data(), k);
            break;
          case Column::physical:
            for (size_t i = 0; i < k; ++i) {
              const float v = float(rec::valeur_physique(voie(c), rec::get_u16(p + 2 * (i * words + c.word))));
              // Values that are not finite become NaN, the declared fill.
              reals[i] = std::isfinite(v) ? v : std::numeric_limits<float>::quiet_NaN();
            }
            writer_->put(c.ds, start, reals.data(), k);
            overview_->add_reals(ci, reals.data(), k);
            break;
          case Column::function: {
            const std::vector<double>& x = physical[c.x];
            const std::vector<double>& y = physical[c.y];
            for (size_t i = 0; i < k; ++i) {
              const float v = float(rec::valeur_fonction(voie(c), x[i], y[i]));
              reals[i] = std::isfinite(v) ? v : std::numeric_limits<float>::quiet_NaN();
            }
            writer_->put(c.ds, start, reals.data(), k);
            overview_->add_reals(ci, reals.data(), k);
            break;
          }
        }
      }
      // The writer's error is checked once per block, after every put of that block.
      if (!writer_->error().empty()) return hdf5_failed(writer_->error());
    }
    // finish is called before the level times are written and before write_ranges reads the
    // totals.
    overview_->finish();
    // The start time of every bin of every level.
    for (size_t l = 0; l < points.size(); ++l) {
      // Bin i of level l starts at absolute frame first + i × per. For example, per 16 and bin 3
      // give frame first + 48. The times are written in runs of kOverviewChunk.
      const uint64_t per = overview_->frames_per_point(l);
      std::vector<long long> t;
      for (uint64_t s = 0; s < points[l]; s += kOverviewChunk) {
        t.clear();
        for (uint64_t i = s; i < std::min<uint64_t>(points[l], s + kOverviewChunk); ++i)
          t.push_back(time_of(sel_.first + i * per));
        writer_->put(level_time_ds[l], s, t.data(), t.size());
      }
    }
    const bool written = writer_->finish();
    // The error text is copied before the reset destroys the writer.
    const std::string werr = writer_->error();
    writer_.reset();  // the datasets closed, the threads joined
    return written || hdf5_failed(werr);
  }

  // The extremes of the exported data, in physical units.
  bool write_ranges() {
    // A packed column's extreme codes are converted to physical values and ordered, since a
    // negative gain reverses them. The logic word gets no range. A float column gets one only when
    // lo is finite, so a column of only NaN gets none.
    for (size_t ci = 0; ci < columns_.size(); ++ci) {
      const Column& c = columns_[ci];
      const double lo = overview_->total_lo(ci), hi = overview_->total_hi(ci);
      if (c.kind == Column::packed) {
        double a = rec::valeur_physique(voie(c), uint16_t(lo)), b = rec::valeur_physique(voie(c), uint16_t(hi));
        if (a > b) std::swap(a, b);
        if (!dbl(ncid_, c.varid, "actual_range", {a, b})) return false;
      } else if (c.kind != Column::logic && std::isfinite(lo)) {
        if (!flt(ncid_, c.varid, "actual_range", {float(lo), float(hi)})) return false;
      }
    }
    return true;
  }

  std::string input_, output_;
  std::string* error_;
  rec::SourceFichier file_;
  rec::InfoRecord r_;
  rec_select::Selection sel_;
  uint64_t frames_ = 0;
  std::vector<Column> columns_;
  // -1 means not open. abandon checks both handles against it.
  int ncid_ = -1;
  hid_t h5_ = -1;
  std::unique_ptr<Overview> overview_;
  std::unique_ptr<ChunkWriter> writer_;
};

}  // namespace

int write_netcdf(const std::string& input, const std::string& output, const rec_select::Options& options,
                 std::string* error) {
  // ok and hdf5_failed keep only the first message, so the error must start out empty.
  error->clear();
  NetcdfExport e(input, output, error);
  return e.run(options);
}

// Turns the logic names into CF flag words. A NUL ends a name. ASCII letters, digits and _ . + - @
// stay as they are. Bytes from 0xC0 come from kPlain, and any other byte becomes '_'. Examples:
// "Door open" gives "Door_open"; "2nd pump" as input 1 gives "L1_2nd_pump"; and a second "Door"
// gives "Door_2".
std::vector<std::string> flag_meanings(const std::vector<std::string>& latin1_names) {
  // Latin-1 letters 0xC0..0xFF without their accents ('_' where none fits).
  static const char kPlain[] = "AAAAAAACEEEEIIII" "DNOOOOO_OUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo_ouuuuyty";
  std::vector<std::string> out;
  for (size_t k = 0; k < latin1_names.size(); ++k) {
    std::string w;
    for (unsigned char ch : latin1_names[k]) {
      if (ch == 0) break;
      char o = '_';
      if (std::isalnum(ch) && ch < 0x80)
        o = char(ch);
      else if (ch == '_' || ch == '.' || ch == '+' || ch == '-' || ch == '@')
        o = char(ch);
      else if (ch >= 0xC0)
        o = kPlain[ch - 0xC0];
      w += o;
    }
    // Spaces and other marks become one '_', none at the ends.
    std::string t;
    for (char ch : w)
      if (!(ch == '_' && (t.empty() || t.back() == '_'))) t += ch;
    while (!t.empty() && t.back() == '_') t.pop_back();
    // A word that is empty or does not start with a letter gets the input's L prefix, as "L3" or
    // "L3_9v".
    if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) t = "L" + std::to_string(k + 1) + (t.empty() ? "" : "_" + t);
    std::string u = t;
    // Duplicates take _2, _3 and so on, the first free suffix being used.
    for (int n = 2; std::find(out.begin(), out.end(), u) != out.end(); ++n) u = t + "_" + std::to_string(n);
    out.push_back(u);
  }
  return out;
}

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: xx57rec export FILE OUT.nc [--from T] [--to T] [--channels LIST]\n"
               "       xx57rec export --csv [--raw] FILE [OUT.csv] [--from T] [--to T] [--channels LIST]\n"
               "  T: seconds from the start (12.5 or 12.5s) or a frame number (1500f); --to is not included\n"
               "  LIST: inputs 1-36, ranges (3-7), function channels FA-FF, logic; separated by commas\n");
  // 2 is the same status select failures return.
  return 2;
}
}  // namespace

int run_command(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  rec_select::Options options;
  std::string error;
  // What is left in args after take_options is scanned for --csv, --raw and file names. Any other
  // dash option gives usage, while "-" alone counts as a file name.
  if (!rec_select::take_options(args, &options, &error)) {
    std::fprintf(stderr, "xx57rec: %s\n", error.c_str());
    return usage();
  }
  bool csv = false, raw = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--csv")
      csv = true;
    else if (a == "--raw")
      raw = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-")
      return usage();
    else
      files.push_back(a);
  }
  int st = 0;
  // CSV takes one file, with an optional output. netCDF needs exactly two names, no --raw, and an
  // output other than "-".
  if (csv && (files.size() == 1 || files.size() == 2))
    st = write_csv(files[0], files.size() == 2 ? files[1] : "", options, raw, &error);
  else if (!csv && !raw && files.size() == 2 && files[1] != "-") {
    st = write_netcdf(files[0], files[1], options, &error);
    if (st == 1) {
      // The HDF5 library keeps a file whose writes failed (a full drive) in
      // its tables and crashes closing it again at exit; the temporary file
      // is already removed and nothing else is pending, so leave at once.
      std::fprintf(stderr, "xx57rec: %s\n", error.c_str());
      std::fflush(nullptr);
      std::_Exit(st);
    }
  } else
    return usage();
  // The CSV path and the netCDF statuses other than 1 print their message here and return
  // normally.
  if (st != 0) std::fprintf(stderr, "xx57rec: %s\n", error.c_str());
  return st;
}

}  // namespace rec_export
