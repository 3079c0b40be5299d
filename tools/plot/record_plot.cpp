/*
 * Draws a chosen stretch of a record as a PNG, SVG or PDF picture through cairo. parse_arguments
 * turns the command line into Options. plot then selects the channels and creates the surface, and
 * asks a Figure how many columns its plot area holds. reduce turns the frames into a min and max
 * per column, and Figure::draw lays out the heading, note rows, bands and time axis and paints
 * them. Figure::columns must run before draw, because it sets the traces and the horizontal
 * margins that draw uses. The picture is written under a hidden name in the output's folder, then
 * synced and renamed when complete.
 */
#include "tools/plot/record_plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tools/plot/plot_columns.h"

namespace rec_plot {

const char* const kUsage =
    "usage: xx57rec plot FILE -o OUT.png|OUT.svg|OUT.pdf [--size WxH | --size WxHmm]\n"
    "                    [--overlay] [--fit] [--from T] [--to T] [--channels LIST]\n";

namespace {

// A size in millimetres becomes pixels at 150 per inch, so 297 mm gives 297 x 150 / 25.4, about
// 1754 pixels.
constexpr double kPngDpi = 150.0;  // a size in mm asked of a PNG
// About 2.835 points per millimetre, so 297 mm gives about 842 pt.
constexpr double kPtPerMm = 72.0 / 25.4;

struct Rgb {
  double r, g, b;
};

// The chart's default channel colours as the screen defines them (channel c
// takes slot c % 16), and its logic colour.
constexpr uint8_t kChartColours[16][3] = {
    {255, 255, 255}, {255, 255, 0},   {0, 0, 255},     {0, 255, 0},     {255, 0, 0},     {255, 0, 255},
    {255, 255, 127}, {127, 127, 127}, {255, 170, 0},   {127, 127, 255}, {127, 255, 127}, {127, 255, 255},
    {255, 127, 127}, {255, 127, 255}, {255, 170, 0},   {127, 127, 127}};
constexpr uint8_t kChartLogic[3] = {255, 255, 0};

// The chart draws on black; on white paper white becomes near black and the
// light colours are darkened, keeping their hue.
Rgb on_paper(const uint8_t c[3]) {
  if (c[0] == 255 && c[1] == 255 && c[2] == 255) return {0.1, 0.1, 0.1};
  double r = c[0] / 255.0, g = c[1] / 255.0, b = c[2] / 255.0;
  const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  constexpr double kMax = 0.42;
  if (l > kMax) {
    r *= kMax / l;
    g *= kMax / l;
    b *= kMax / l;
  }
  return {r, g, b};
}

const Rgb kInk{0.12, 0.12, 0.12};
const Rgb kGrid{0.86, 0.86, 0.86};
const Rgb kFrame{0.55, 0.55, 0.55};
const Rgb kTrigger{0.75, 0.05, 0.05};
const Rgb kNote{0.1, 0.3, 0.6};

void colour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Texts ---------------------------------------------------------------------

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// The pen advance, which counts trailing spaces too, unlike the inked width.
double width_of(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Shown at baseline y; align 0 left, 0.5 centre, 1 right of x.
void show(cairo_t* cr, double x, double y, const std::string& s, double align = 0) {
  cairo_move_to(cr, x - align * width_of(cr, s), y);
  cairo_show_text(cr, s.c_str());
}

// Cut (at a character boundary) with an ellipsis until it fits.
std::string fit(cairo_t* cr, std::string s, double room) {
  if (width_of(cr, s) <= room) return s;
  while (!s.empty()) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
    if (width_of(cr, s + "\u2026") <= room) return s + "\u2026";
  }
  return s;
}

// A file name for the heading: as it is when it is UTF-8 (control bytes
// escaped), else read as Latin-1. Cairo takes nothing but valid UTF-8.
std::string file_text(const std::string& s) {
  // Checks the whole string as UTF-8 first; a single bad sequence sends all of it down the other
  // path.
  size_t i = 0;
  bool utf8 = true;
  while (utf8 && i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4; a stray continuation byte or F8 to FF gives 0, which fails.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and leads past F4 would encode
    // beyond U+10FFFF.
    utf8 = n != 0 && i + n <= s.size() && !(n == 2 && c < 0xC2) && !(n == 4 && c > 0xF4);
    for (size_t k = 1; utf8 && k < n; ++k) utf8 = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (utf8 && n >= 3) {
      // No overlong forms, surrogates or code points past U+10FFFF.
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // The second byte settles the rest: after E0 it must be at least A0 (else overlong), after
      // ED below A0 (else a surrogate), after F0 at least 90, and after F4 below 90.
      utf8 = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) && !(c == 0xF0 && d < 0x90) &&
             !(c == 0xF4 && d >= 0x90);
    }
    i += n;
  }
  if (!utf8) return rec::printable_utf8(s);
  std::string o;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Control bytes become visible escapes; a tab, for example, shows as \x09.
    if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    } else {
      o += ch;
    }
  }
  return o;
}

// A fixed-width field: it ends at the first NUL or after n bytes, and trailing spaces are trimmed.
std::string field(const char* p, size_t n) {
  size_t k = 0;
  while (k < n && p[k]) ++k;
  std::string s(p, k);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return rec::printable_utf8(s);
}

// Numbers -------------------------------------------------------------------

double nice_step(double span, double target) {
  if (!(span > 0) || !(target > 0)) return 1;
  const double raw = span / target;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
}

// The multiples of step from lo to hi (at most 200 of them).
std::vector<double> ticks(double lo, double hi, double step) {
  std::vector<double> out;
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step)) return out;
  // The small tolerance keeps an end that sits on a multiple, give or take rounding. With lo
  // -1.05, hi 2.1 and step 0.5, k runs from -2 to 4: -1, -0.5, ..., 2.
  const double k0 = std::ceil(lo / step - 1e-9), k1 = std::floor(hi / step + 1e-9);
  // Also rejects a NaN count, which fails every comparison.
  if (!(k1 - k0 < 200)) return out;
  for (double k = k0; k <= k1; ++k) out.push_back(k * step);
  return out;
}

// Decimals come from the step: -log10(step) rounded up and clamped to 0..9, so step 0.05 gives 2
// and step 5 gives 0. The %.3g form is used only when both the value and the step are extreme, so
// the labels along one axis keep one style.
std::string number(double v, double step) {
  char b[64];
  if (v == 0) v = 0;  // no "-0"
  const double a = std::fabs(v);
  if ((a >= 1e7 || (a > 0 && a < 1e-4)) && step > 0 && (step >= 1e6 || step < 1e-4)) {
    std::snprintf(b, sizeof b, "%.3g", v);
  } else {
    int d = step > 0 ? int(std::ceil(-std::log10(step) - 1e-9)) : 0;
    d = std::clamp(d, 0, 9);
    std::snprintf(b, sizeof b, "%.*f", d, v);
    // Drops the sign from a result that prints as all zeros: -0.001 with 2 decimals prints "-0.00"
    // and becomes "0.00". The memmove also moves the terminating NUL.
    if (std::strcmp(b, "-0") == 0 || (b[0] == '-' && std::strspn(b + 1, "0.") == std::strlen(b + 1)))
      std::memmove(b, b + 1, std::strlen(b));
  }
  return b;
}

// 0 stands for an external clock; 250 gives "sampling 250 µs" and 2500 gives "sampling 2.5 ms".
std::string period_text(uint32_t us) {
  char b[48];
  if (us == 0) return "external clock";
  if (us < 1000)
    std::snprintf(b, sizeof b, "sampling %u \u00b5s", unsigned(us));
  else if (us < 1000000)
    std::snprintf(b, sizeof b, "sampling %g ms", us / 1e3);
  else
    std::snprintf(b, sizeof b, "sampling %g s", us / 1e6);
  return b;
}

// Days since 1970-01-01 of a civil date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of days_from_civil: splits the day count into era, year of era and day of year, then
// turns the March-based month back into a calendar month and year.
void civil_from_days(int64_t z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int(int64_t(yoe) + era * 400 + (*m <= 2));
}

// Clock time of the record: the header's date is the trigger instant (the
// start when not triggered), so frame g is date + (g - trigger) x period.
struct Clock {
  bool valid = false;
  bool ms = false;
  // From year, month and day of the header.
  int64_t day = 0;     // days since 1970 of the header date
  double second = 0;   // seconds into that day
  double period = 0;   // seconds per frame
  double trigger = 0;  // frame of the header's date

  // Seconds since midnight of the header's day; the result can be negative, or past one day.
  double at(double g) const { return second + (g - trigger) * period; }
  // "hh:mm:ss" with `decimals` digits of the second; the date when asked.
  std::string text(double g, int decimals, bool with_date) const {
    // Rounds before splitting, so 86399.9996 s with 3 decimals becomes 86400 and carries into the
    // next day instead of printing 60 seconds.
    double t = at(g);
    const double scale = std::pow(10.0, decimals);
    t = std::round(t * scale) / scale;
    int64_t dd = int64_t(std::floor(t / 86400));
    double s = t - double(dd) * 86400;
    // Guards against floor leaving a full day in s through floating-point error.
    if (s >= 86400) {
      s -= 86400;
      ++dd;
    }
    const int h = int(s / 3600), mi = int((s - h * 3600) / 60);
    const double sec = s - h * 3600 - mi * 60;
    char b[64], sb[24];
    // Zero-padded so the seconds always have two integer digits: 5.25 s with 3 decimals prints as
    // "05.250".
    std::snprintf(sb, sizeof sb, "%0*.*f", decimals ? 3 + decimals : 2, decimals, sec);
    if (with_date) {
      int y;
      unsigned m, d;
      civil_from_days(day + dd, &y, &m, &d);
      std::snprintf(b, sizeof b, "%04d-%02u-%02u %02d:%02d:%s", y, m, d, h, mi, sb);
    } else if (dd != 0) {
      std::snprintf(b, sizeof b, "%+lldd %02d:%02d:%s", static_cast<long long>(dd), h, mi, sb);
    } else {
      std::snprintf(b, sizeof b, "%02d:%02d:%s", h, mi, sb);
    }
    return b;
  }
};

// No clock when the date fails valid_date or the period is 0. The year is stored from 2000 and the
// month from 0, hence the offsets. A millisecond field of 0xFFFF means none, and any other value
// is taken modulo 1000.
Clock clock_of(const rec::InfoRecord& info) {
  Clock c;
  const rec::EnteteFixe& e = info.entete;
  if (!rec::valid_date(e) || e.periode_us == 0) return c;
  c.valid = true;
  c.ms = e.millisecondes != 0xFFFF;
  c.day = days_from_civil(2000 + e.annee, e.mois + 1u, e.jour);
  c.second = e.heure * 3600.0 + e.minute * 60.0 + e.seconde + (c.ms ? (e.millisecondes % 1000) / 1000.0 : 0.0);
  c.period = e.periode_us * 1e-6;
  c.trigger = e.position_trigger;
  return c;
}

struct TimeUnit {
  double seconds;
  const char* name;
};

// Spans under 2 ms are shown in µs, under 2 s in ms, under 10 min in s and under 10 h in min, else
// in h.
TimeUnit time_unit(double span_s) {
  if (span_s < 2e-3) return {1e-6, "\u00b5s"};
  if (span_s < 2) return {1e-3, "ms"};
  if (span_s < 600) return {1, "s"};
  if (span_s < 36000) return {60, "min"};
  return {3600, "h"};
}

// One selected channel as drawn.
struct Trace {
  size_t index = 0;  // into the selection's channels (and the columns)
  std::string id, name, unit;
  Rgb rgb{};
  double lo = 0, hi = 1;  // the scale: values at the bottom and the top of the band
};

// In surface units; a logic band has logic_bit >= 0 and no traces.
struct Band {
  double top = 0, bottom = 0;
  std::vector<size_t> traces;  // one, or all of them overlaid
  int logic_bit = -1;          // a logic input's band
};

// Output --------------------------------------------------------------------

struct Sink {
  int fd = -1;
  int error = 0;
};

// Loops because write may take only part of the data, and retries when a signal interrupts it.
cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Sink* s = static_cast<Sink*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(s->fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      s->error = errno;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= unsigned(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Takes "WxH" or "WxHmm"; the suffix is only taken off when something comes before it, and the
// text is split at the first x or X.
bool parse_size(const std::string& text, Options* o, std::string* error) {
  std::string s = text;
  bool mm = false;
  if (s.size() > 2 && (s.ends_with("mm") || s.ends_with("MM"))) {
    mm = true;
    s.resize(s.size() - 2);
  }
  const size_t x = s.find_first_of("xX");
  double v[2] = {0, 0};
  bool ok = x != std::string::npos && x > 0 && x + 1 < s.size();
  for (int k = 0; ok && k < 2; ++k) {
    const std::string part = k == 0 ? s.substr(0, x) : s.substr(x + 1);
    char* end = nullptr;
    errno = 0;
    v[k] = std::strtod(part.c_str(), &end);
    // strtod accepts leading spaces and signs, so they are refused here; isfinite refuses inf and
    // nan.
    ok = *end == '\0' && errno == 0 && std::isfinite(v[k]) && part.find_first_of(" +-") == std::string::npos;
  }
  if (ok && mm) ok = v[0] >= 20 && v[0] <= 2000 && v[1] >= 20 && v[1] <= 2000;
  // Pixel sizes must be whole: 1600x1000 passes, 1600.5x1000 does not.
  if (ok && !mm) ok = v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]) && v[0] >= 200 && v[0] <= 10000 &&
                      v[1] >= 150 && v[1] <= 10000;
  if (!ok) {
    *error = "not a size: \"" + text + "\" (pixels 200x150 to 10000x10000, such as 1600x1000, or millimetres "
             "20x20mm to 2000x2000mm, such as 297x210mm)";
    return false;
  }
  o->width = v[0];
  o->height = v[1];
  o->mm = mm;
  return true;
}

}  // namespace

// take_options first removes the selection options from a copy; the remaining words are handled
// here. A lone "-" is taken as the record's name, while any longer word starting with '-' is an
// unknown option.
bool parse_arguments(const std::vector<std::string>& args, std::string* record, Options* out, std::string* error) {
  *out = Options{};
  record->clear();
  std::vector<std::string> a = args;
  if (!rec_select::take_options(a, &out->select, error)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& w = a[i];
    if (w == "-o" || w == "--output" || w == "--size") {
      if (i + 1 >= a.size()) {
        *error = w + " needs a value";
        return false;
      }
      const std::string& v = a[++i];
      if (w == "--size") {
        if (!parse_size(v, out, error)) return false;
      } else {
        out->output = v;
      }
    } else if (w == "--overlay") {
      out->overlay = true;
    } else if (w == "--fit") {
      out->fit = true;
    } else if (w.size() > 1 && w[0] == '-') {
      *error = "unknown option " + w;
      return false;
    } else if (record->empty()) {
      *record = w;
    } else {
      *error = "one record at a time (\"" + w + "\")";
      return false;
    }
  }
  if (record->empty()) {
    *error = "which record?";
    return false;
  }
  if (out->output.empty()) {
    *error = "the picture's name is missing (-o OUT.png, OUT.svg or OUT.pdf)";
    return false;
  }
  // With no dot, rfind returns npos, the min gives the size and the extension is empty; the
  // comparison ignores case.
  std::string ext = out->output.substr(std::min(out->output.size(), out->output.rfind('.')));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t slash = out->output.rfind('/');
  if (ext == ".png")
    out->format = Format::kPng;
  else if (ext == ".svg")
    out->format = Format::kSvg;
  else if (ext == ".pdf")
    out->format = Format::kPdf;
  else {
    *error = "the picture's name ends in .png, .svg or .pdf: \"" + out->output + "\"";
    return false;
  }
  // More than four characters after the last slash, so a bare "dir/.png" is refused.
  if (out->output.size() - (slash == std::string::npos ? 0 : slash + 1) <= 4) {
    *error = "the picture needs a name before its extension: \"" + out->output + "\"";
    return false;
  }
  return true;
}

namespace {

// Everything drawn, laid out in the surface's units (pixels for PNG, points
// for SVG and PDF).
class Figure {
 public:
  // f_ is the base text size, and every margin and spacing is a multiple of it: 1600 x 1000 gives
  // min(14.3, 17.8), so 14.3, kept between 6 and 30.
  Figure(cairo_t* cr, double w, double h, bool raster, const rec::InfoRecord& info,
         const rec_select::Selection& sel, const Options& o, const std::string& name)
      : cr_(cr), W_(w), H_(h), raster_(raster), info_(info), sel_(sel), o_(o), name_(name) {
    f_ = std::clamp(std::min(H_ / 70.0, W_ / 90.0), 6.0, 30.0);
  }

  // Plot width in columns: one per pixel (or point).
  size_t columns() {
    layout_horizontal();
    return size_t(std::max(1.0, std::round(right_ - left_)));
  }

  void draw(const Columns& cols);

 private:
  // In a PNG, edges are rounded to whole pixels so the bands start and end on pixel boundaries.
  double snap(double v) const { return raster_ ? std::round(v) : v; }
  // Centre of a hairline at x or y: pixel centres in a PNG.
  double hair(double v) const { return raster_ ? std::floor(v) + 0.5 : v; }
  double line_width() const { return raster_ ? 1.0 : std::max(0.4, f_ * 0.05); }

  void make_traces();
  void layout_horizontal();
  void layout_vertical(size_t notes_rows);
  void scales(const Columns& cols);
  // Linear from [g0_, g1_] frames onto [left_, right_].
  double x_of(double g) const { return left_ + (g - g0_) / (g1_ - g0_) * (right_ - left_); }
  // t.lo maps to the bottom and t.hi to the top: with lo 0, hi 10 and a band from 100 to 200, the
  // value 5 lands at 150.
  double y_of(const Trace& t, const Band& b, double v) const {
    const double y = b.bottom - (v - t.lo) / (t.hi - t.lo) * (b.bottom - b.top);
    const double h = b.bottom - b.top;
    return std::clamp(y, b.top - h, b.bottom + h);  // cairo's fixed point has a range
  }
  void draw_band_grid(const Band& b, const std::vector<double>& xticks);
  void draw_analog(const Band& b, const Columns& cols);
  void draw_logic(const Band& b, const Columns& cols);
  void draw_y_labels(const Band& b);
  void draw_legend(const Band& b);
  void draw_time_axis(const std::vector<double>& xticks, const std::vector<std::string>& rel,
                      const std::vector<std::string>& clock, const std::string& unit_label);
  void draw_marks(const Columns& cols);
  void draw_heading(const Columns& cols);
  std::string channel_id(const rec::EnregVoie& v) const;

  cairo_t* cr_;
  double W_, H_;
  bool raster_;
  const rec::InfoRecord& info_;
  const rec_select::Selection& sel_;
  const Options& o_;
  std::string name_;
  double f_ = 12;
  double left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, legend_x_ = 0;
  double g0_ = 0, g1_ = 1;
  std::vector<Trace> traces_;
  std::vector<Band> bands_;
  // Logic bands to draw: 0 unless the selection takes the logic inputs and the header's logique is
  // 1.
  int logic_count_ = 0;
  // True when every trace has the same lo, hi and unit; this chooses between value labels and
  // percent labels for overlaid traces.
  bool same_scale_ = false;
  Clock clock_;
  struct Note {
    double frame;
    std::string text;
    // Which of the note rows (at most three) above the bands holds it.
    size_t row;
  };
  std::vector<Note> notes_;
  size_t note_rows_ = 0;
};

std::string Figure::channel_id(const rec::EnregVoie& v) const {
  // Inputs are numbered from 1; channels from kNbAnalog on are named F followed by A, B, ...
  if (v.voie >= rec::kNbAnalog) return std::string("F") + char('A' + (v.voie - rec::kNbAnalog));
  return std::to_string(v.voie + 1);
}

void Figure::make_traces() {
  traces_.clear();
  for (size_t k = 0; k < sel_.channels.size(); ++k) {
    const rec::EnregVoie& v = info_.voies[sel_.channels[k]];
    Trace t;
    // The position in sel_.channels, which is the order reduce uses, so cols.lo[index] belongs to
    // this trace.
    t.index = k;
    t.id = channel_id(v);
    t.name = field(v.nom, sizeof v.nom);
    t.unit = field(v.unite, sizeof v.unite);
    // The chart's colour slot is the channel number modulo 16.
    t.rgb = on_paper(kChartColours[v.voie % 16]);
    traces_.push_back(t);
  }
  logic_count_ = sel_.logic && info_.entete.logique == 1 ? info_.entete.nb_logiques : 0;
}

// Calls make_traces so traces_ is ready. The legend is as wide as its widest entry plus 2.2 f_ for
// the swatch, at least 6 f_ and at most a quarter of the width.
void Figure::layout_horizontal() {
  make_traces();
  // Legend: the widest entry, within a quarter of the width.
  font(cr_, 0.85 * f_);
  double legend = 6 * f_;
  for (const Trace& t : traces_) {
    std::string s = t.id + "  " + t.name + (t.unit.empty() ? "" : " [" + t.unit + "]");
    legend = std::max(legend, width_of(cr_, s) + 2.2 * f_);
  }
  for (int k = 0; k < logic_count_; ++k) {
    std::string s = k < int(info_.noms_logiques.size()) ? rec::printable_utf8(info_.noms_logiques[size_t(k)]) : "";
    legend = std::max(legend, width_of(cr_, "L" + std::to_string(k + 1) + "  " + s) + 2.2 * f_);
  }
  legend = std::min(legend, 0.25 * W_);
  font(cr_, 0.75 * f_);
  // Sample texts set the left margin wide enough for a long value label and for the axis rows'
  // names.
  const double labels = std::max({width_of(cr_, "-88888.8"), width_of(cr_, "time (min)"), width_of(cr_, "clock")});
  left_ = snap(labels + 1.2 * f_);
  right_ = snap(W_ - legend - 0.8 * f_);
  legend_x_ = right_ + 0.8 * f_;
}

// The heading takes 3.3 f_, each note row 1.1 f_, plus 1 f_. Analog bands share the room equally;
// each logic band gets 0.35 of an analog band's height but at most 1.2 f_.
void Figure::layout_vertical(size_t rows) {
  const bool clock = clock_.valid;
  top_ = snap(3.3 * f_ + double(rows) * 1.1 * f_ + 1.0 * f_);
  bottom_ = snap(H_ - (clock ? 3.0 : 2.0) * f_);
  const double hp = bottom_ - top_;
  const size_t na = traces_.empty() ? 0 : (o_.overlay ? 1 : traces_.size());
  const size_t nl = size_t(logic_count_);
  // Example with f_ 14, 800 units of height, 2 analog and 4 logic bands: gap 4.2, logic_gap 3 in a
  // PNG, gaps 21.6, room 778.4; unit 228.9, so hl 16.8 and ha 355.6.
  const double gap = std::min(0.3 * f_, 0.25 * hp / double(std::max<size_t>(1, na + nl)));
  // Logic bands closer together, yet with their frames apart.
  const double logic_gap = std::max(0.5 * gap, raster_ ? 3.0 : 0.15 * f_);
  const double gaps = (na > 1 ? double(na - 1) * gap : 0) + (na && nl ? 2 * gap : 0) +
                      (nl > 1 ? double(nl - 1) * logic_gap : 0);
  const double room = std::max(hp - gaps, 1.0);
  double ha = 0, hl = 0;
  if (na == 0) {
    // With logic bands only, each takes up to 1.6 f_.
    hl = std::min(1.6 * f_, room / double(nl));
  } else {
    const double unit = room / (double(na) + 0.35 * double(nl));
    hl = std::min(0.35 * unit, 1.2 * f_);
    ha = (room - hl * double(nl)) / double(na);
  }
  bands_.clear();
  double y = top_;
  for (size_t k = 0; k < na; ++k) {
    Band b;
    b.top = snap(y);
    b.bottom = snap(y + ha);
    if (o_.overlay)
      for (size_t t = 0; t < traces_.size(); ++t) b.traces.push_back(t);
    else
      b.traces.push_back(k);
    bands_.push_back(b);
    y += ha + gap;
  }
  if (na) y += gap;
  for (size_t k = 0; k < nl; ++k) {
    Band b;
    b.top = snap(y);
    b.bottom = snap(y + hl);
    // Keeps a band at least one unit tall after snapping.
    if (b.bottom <= b.top) b.bottom = b.top + 1;
    b.logic_bit = int(k);
    bands_.push_back(b);
    y += hl + logic_gap;
  }
  // Thin bands alone leave room below them: the time axis follows them.
  if (!bands_.empty()) bottom_ = std::min(bottom_, bands_.back().bottom);
}

// The default scale spans calibre, placed by pos_zero: lo = decal - (pos_zero + 100) x calibre /
// 200. With decal 0 and calibre 20, pos_zero 0 gives -10..10 and pos_zero -100 gives 0..20.
void Figure::scales(const Columns& cols) {
  for (Trace& t : traces_) {
    const rec::EnregVoie& v = info_.voies[sel_.channels[t.index]];
    double lo = double(v.decal) - (double(v.pos_zero) + 100) * double(v.calibre) / 200;
    double hi = lo + double(v.calibre);
    if (lo > hi) std::swap(lo, hi);
    // With --fit, or when the calibration gives no usable range, the values drawn set the scale
    // instead.
    if (o_.fit || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
      lo = std::numeric_limits<double>::infinity();
      hi = -lo;
      for (size_t c = 0; c < cols.count; ++c) {
        if (std::isfinite(cols.lo[t.index][c])) lo = std::min(lo, cols.lo[t.index][c]);
        if (std::isfinite(cols.hi[t.index][c])) hi = std::max(hi, cols.hi[t.index][c]);
      }
      // No finite value: 0..1. A constant value v gets plus or minus 10% of |v| (or 1 at 0);
      // otherwise a 5% margin is added at each end.
      if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
      } else if (lo == hi) {
        const double d = lo != 0 ? std::fabs(lo) * 0.1 : 1;
        lo -= d;
        hi += d;
      } else {
        const double m = (hi - lo) * 0.05;
        lo -= m;
        hi += m;
      }
    }
    t.lo = lo;
    t.hi = hi;
  }
  same_scale_ = !traces_.empty();
  for (const Trace& t : traces_)
    same_scale_ = same_scale_ && t.lo == traces_[0].lo && t.hi == traces_[0].hi && t.unit == traces_[0].unit;
}

// Vertical lines at the time ticks; horizontal lines at the same value ticks as the labels, or at
// tenths for overlaid traces of different scales. All the lines go into one path that is stroked
// once.
void Figure::draw_band_grid(const Band& b, const std::vector<double>& xticks) {
  colour(cr_, kGrid);
  cairo_set_line_width(cr_, line_width());
  for (double x : xticks) {
    cairo_move_to(cr_, hair(x), b.top);
    cairo_line_to(cr_, hair(x), b.bottom);
  }
  if (b.logic_bit < 0 && !b.traces.empty()) {
    const Trace& t = traces_[b.traces[0]];
    const double h = b.bottom - b.top;
    if (o_.overlay && !same_scale_) {
      for (int k = 1; k < 10; ++k) {
        const double y = hair(b.top + h * k / 10);
        cairo_move_to(cr_, left_, y);
        cairo_line_to(cr_, right_, y);
      }
    } else {
      const double step = nice_step(t.hi - t.lo, std::max(1.0, h / (3.0 * 0.75 * f_)));
      for (double v : ticks(t.lo, t.hi, step)) {
        const double y = hair(y_of(t, b, v));
        // Skips lines within half a unit of the band's edges, where the frame is drawn.
        if (y <= b.top + 0.5 || y >= b.bottom - 0.5) continue;
        cairo_move_to(cr_, left_, y);
        cairo_line_to(cr_, right_, y);
      }
    }
  }
  cairo_stroke(cr_);
}

// Clipped to the band, so values beyond the scale are cut off at its edges.
void Figure::draw_analog(const Band& b, const Columns& cols) {
  cairo_save(cr_);
  cairo_rectangle(cr_, left_, b.top, right_ - left_, b.bottom - b.top);
  cairo_clip(cr_);
  const double pw = right_ - left_;
  const double C = double(cols.count);
  for (size_t ti : b.traces) {
    const Trace& t = traces_[ti];
    const std::vector<double>& lo = cols.lo[t.index];
    const std::vector<double>& hi = cols.hi[t.index];
    colour(cr_, t.rgb);
    if (!cols.one_frame_each()) {
      // Each column a segment from its min to its max.
      const double minh = raster_ ? 1.0 : std::max(0.5, 0.06 * f_);
      for (size_t c = 0; c < cols.count; ++c) {
        if (std::isnan(lo[c])) continue;
        const double xa = left_ + double(c) * pw / C, xb = left_ + double(c + 1) * pw / C;
        double y1 = y_of(t, b, hi[c]), y2 = y_of(t, b, lo[c]);
        if (raster_) {
          y1 = std::floor(y1);
          y2 = std::max(std::ceil(y2), y1 + minh);
        } else if (y2 - y1 < minh) {
          const double m = (y1 + y2) / 2;
          y1 = m - minh / 2;
          y2 = m + minh / 2;
        }
        cairo_rectangle(cr_, xa, y1, xb - xa, y2 - y1);
      }
      cairo_fill(cr_);
    } else {
      // Fewer frames than columns: a line through the samples.
      cairo_set_line_width(cr_, std::max(line_width(), 0.1 * f_));
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
      bool pen = false;
      for (size_t c = 0; c < cols.count; ++c) {
        // A NaN lifts the pen, leaving a gap in the line.
        if (std::isnan(lo[c])) {
          pen = false;
          continue;
        }
        // Each column holds a single frame, for which reduce makes lo and hi equal.
        const double x = x_of(double(cols.first + c)), y = y_of(t, b, lo[c]);
        if (pen) {
          cairo_line_to(cr_, x, y);
        } else {
          cairo_move_to(cr_, x, y);
          cairo_line_to(cr_, x, y);  // a lone sample still shows as a dot
        }
        pen = true;
      }
      cairo_stroke(cr_);
    }
  }
  cairo_restore(cr_);
}

// Level 0 is drawn 20% above the bottom and level 1 20% below the top. A column that saw the bit
// both at 1 and at 0 fills the space between the levels; otherwise it gets a th-thick line at its
// level. Everything is filled at once at the end.
void Figure::draw_logic(const Band& b, const Columns& cols) {
  const double h = b.bottom - b.top;
  const double ys[2] = {snap(b.bottom - 0.2 * h), snap(b.top + 0.2 * h)};  // levels 0 and 1
  const double th = raster_ ? 1.0 : std::max(0.4, 0.06 * f_);
  const uint16_t bit = uint16_t(1u << b.logic_bit);
  colour(cr_, on_paper(kChartLogic));
  cairo_save(cr_);
  cairo_rectangle(cr_, left_, b.top, right_ - left_, h);
  cairo_clip(cr_);
  const double pw = right_ - left_;
  const double C = double(cols.count);
  for (size_t c = 0; c < cols.count; ++c) {
    // one: the bit was at 1 in some frame of the column; zero: it was at 0 in some frame.
    const bool one = cols.logic_or[c] & bit, zero = !(cols.logic_and[c] & bit);
    double xa, xb;
    if (cols.one_frame_each()) {
      // One frame per column: each frame takes half a frame on each side of its own x.
      xa = x_of(double(cols.first + c) - 0.5);
      xb = x_of(double(cols.first + c) + 0.5);
      // A change from the previous frame: a vertical edge at the boundary.
      if (c > 0 && bool(cols.logic_or[c - 1] & bit) != one)
        cairo_rectangle(cr_, xa - th / 2, std::min(ys[0], ys[1]), th, std::fabs(ys[0] - ys[1]) + th);
    } else {
      xa = left_ + double(c) * pw / C;
      xb = left_ + double(c + 1) * pw / C;
    }
    if (one && zero)
      cairo_rectangle(cr_, xa, ys[1], xb - xa, ys[0] - ys[1] + th);
    else
      cairo_rectangle(cr_, xa, ys[one ? 1 : 0], xb - xa, th);
  }
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Figure::draw_y_labels(const Band& b) {
  colour(cr_, kInk);
  const double h = b.bottom - b.top;
  // The text shrinks with the band down to 0.42 of its height, but stays between 4 and 0.75 f_.
  const double fs = std::clamp(std::min(0.75 * f_, 0.42 * h), 4.0, 0.75 * f_);
  font(cr_, fs);
  const double x = left_ - 0.4 * f_;
  if (b.logic_bit >= 0) {
    show(cr_, x, b.bottom - 0.2 * h + 0.35 * fs, "0", 1);
    // The "1" only when the band is tall enough to keep it apart from the "0".
    if (h >= 2.2 * fs) show(cr_, x, b.top + 0.2 * h + 0.35 * fs, "1", 1);
    return;
  }
  if (b.traces.empty()) return;
  if (o_.overlay && !same_scale_) {
    show(cr_, x, b.top + fs, "100%", 1);
    show(cr_, x, b.bottom - 0.2 * fs, "0%", 1);
    return;
  }
  const Trace& t = traces_[b.traces[0]];
  if (h < 3.2 * fs) {
    // A narrow band: its two ends.
    const double step = nice_step(t.hi - t.lo, 4);
    show(cr_, x, b.top + 0.8 * fs, number(t.hi, step), 1);
    show(cr_, x, b.bottom, number(t.lo, step), 1);
    return;
  }
  const double step = nice_step(t.hi - t.lo, std::max(1.0, h / (3.0 * 0.75 * f_)));
  for (double v : ticks(t.lo, t.hi, step)) {
    // The 0.35 fs offset centres the digits on the tick; the clamp keeps labels inside the band.
    const double y = std::clamp(y_of(t, b, v) + 0.35 * fs, b.top + 0.8 * fs, b.bottom);
    show(cr_, x, y, number(v, step), 1);
  }
}

// A logic band gets a swatch and "L<n>  name". A single analog trace gets an entry centred in its
// band. Overlaid traces are stacked from the top, and each one shows its range when the scales
// differ. Stops once the entries are more than 2 f_ below the band.
void Figure::draw_legend(const Band& b) {
  const double room = W_ - legend_x_ - 0.4 * f_ - 1.6 * f_;
  const double h = b.bottom - b.top;
  if (b.logic_bit >= 0) {
    const int k = b.logic_bit;
    std::string n = k < int(info_.noms_logiques.size()) ? rec::printable_utf8(info_.noms_logiques[size_t(k)]) : "";
    const double fs = std::clamp(std::min(0.75 * f_, 1.1 * h), 4.0, 0.75 * f_);
    font(cr_, fs);
    colour(cr_, on_paper(kChartLogic));
    cairo_rectangle(cr_, legend_x_, b.top + h / 2 - 0.12 * f_, 1.2 * f_, 0.24 * f_);
    cairo_fill(cr_);
    colour(cr_, kInk);
    show(cr_, legend_x_ + 1.6 * f_, b.top + h / 2 + 0.35 * fs,
         fit(cr_, "L" + std::to_string(k + 1) + (n.empty() ? "" : "  " + n), room));
    return;
  }
  // One entry per trace, from the band's top (overlay) or at its middle.
  const double fs = std::clamp(std::min(0.85 * f_, 0.7 * h), 4.0, 0.85 * f_);
  const double line = 1.35 * fs;
  double y = b.traces.size() == 1 ? b.top + h / 2 : b.top + 0.6 * line;
  for (size_t ti : b.traces) {
    const Trace& t = traces_[ti];
    font(cr_, fs);
    colour(cr_, t.rgb);
    cairo_rectangle(cr_, legend_x_, y - 0.12 * f_, 1.2 * f_, 0.24 * f_);
    cairo_fill(cr_);
    colour(cr_, kInk);
    std::string s = t.id + "  " + t.name + (t.unit.empty() ? "" : " [" + t.unit + "]");
    show(cr_, legend_x_ + 1.6 * f_, y + 0.35 * fs, fit(cr_, s, room));
    y += line;
    if (b.traces.size() > 1 && !same_scale_) {
      // Overlaid channels of different scales: each one's range.
      font(cr_, 0.8 * fs);
      const double step = nice_step(t.hi - t.lo, 4);
      show(cr_, legend_x_ + 1.6 * f_, y + 0.2 * fs,
           fit(cr_, number(t.lo, step) + " \u2026 " + number(t.hi, step) + (t.unit.empty() ? "" : " " + t.unit),
               room));
      y += line;
    }
    if (y > b.bottom + 2 * f_) break;
  }
}

// rel and clock run parallel to xticks, and clock is empty when there is no valid clock.
void Figure::draw_time_axis(const std::vector<double>& xticks, const std::vector<std::string>& rel,
                            const std::vector<std::string>& clock, const std::string& unit_label) {
  colour(cr_, kInk);
  cairo_set_line_width(cr_, line_width());
  for (double x : xticks) {
    cairo_move_to(cr_, hair(x), bottom_);
    cairo_line_to(cr_, hair(x), bottom_ + 0.35 * f_);
  }
  cairo_stroke(cr_);
  // The rows' names at the left edge; tick labels that would run into them
  // or into the previous label are left out.
  const double y1 = bottom_ + 1.25 * f_, y2 = bottom_ + 2.25 * f_;
  font(cr_, 0.75 * f_, true);
  show(cr_, 0.4 * f_, y1, unit_label);
  double last = 0.4 * f_ + width_of(cr_, unit_label);
  if (!clock.empty()) {
    show(cr_, 0.4 * f_, y2, "clock");
    last = std::max(last, 0.4 * f_ + width_of(cr_, "clock"));
  }
  font(cr_, 0.75 * f_);
  for (size_t k = 0; k < xticks.size(); ++k) {
    const double w = std::max(width_of(cr_, rel[k]), clock.empty() ? 0.0 : width_of(cr_, clock[k]));
    // last grows only with the labels drawn, so crowded ticks are thinned from left to right.
    if (xticks[k] - w / 2 < last + 0.6 * f_) continue;
    show(cr_, xticks[k], y1, rel[k], 0.5);
    if (!clock.empty()) show(cr_, xticks[k], y2, clock[k], 0.5);
    last = xticks[k] + w / 2;
  }
}

// Each note's row sits where layout_vertical left room for it: 3.3 f_ + row x 1.1 f_.
void Figure::draw_marks(const Columns& cols) {
  const double lw = std::max(line_width(), 0.1 * f_);
  // The notes: a dashed line from the note's row down through the bands.
  for (const Note& n : notes_) {
    const double x = raster_ ? hair(x_of(n.frame)) : x_of(n.frame);
    const double row_y = 3.3 * f_ + double(n.row) * 1.1 * f_;
    colour(cr_, kNote);
    cairo_set_line_width(cr_, lw);
    const double dash[2] = {0.45 * f_, 0.3 * f_};
    cairo_set_dash(cr_, dash, 2, 0);
    cairo_move_to(cr_, x, row_y + 0.3 * f_);
    cairo_line_to(cr_, x, bottom_);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    font(cr_, 0.75 * f_);
    std::string s = fit(cr_, n.text, 0.35 * (right_ - left_));
    const double w = width_of(cr_, s);
    // The text goes to the left of its mark when it would run past the right edge.
    const bool left_of_mark = x + 0.3 * f_ + w > W_ - 0.3 * f_;
    show(cr_, left_of_mark ? x - 0.3 * f_ - w : x + 0.3 * f_, row_y + 0.05 * f_, s);
    cairo_arc(cr_, x, row_y + 0.3 * f_, 0.18 * f_, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  // The trigger: a line through the bands, a flag above them.
  const double trig = info_.entete.position_trigger;
  // Only when the header has a trigger position above 0 that lies within the frames shown; the
  // flag is a downward triangle above the bands.
  if (info_.entete.position_trigger > 0 && trig >= double(cols.first) && trig < double(cols.end)) {
    const double x = raster_ ? hair(x_of(trig)) : x_of(trig);
    colour(cr_, kTrigger);
    cairo_set_line_width(cr_, lw * 1.3);
    cairo_move_to(cr_, x, top_ - 0.2 * f_);
    cairo_line_to(cr_, x, bottom_);
    cairo_stroke(cr_);
    const double s = 0.45 * f_;
    cairo_move_to(cr_, x - s, top_ - 0.2 * f_ - 1.4 * s);
    cairo_line_to(cr_, x + s, top_ - 0.2 * f_ - 1.4 * s);
    cairo_line_to(cr_, x, top_ - 0.2 * f_);
    cairo_close_path(cr_);
    cairo_fill(cr_);
    font(cr_, 0.75 * f_, true);
    show(cr_, x + 1.3 * s, top_ - 0.35 * f_, "T");
  }
}

// The title is the text of the last annotation of genre 2, or else the file's base name; with a
// title, the base name leads the subtitle instead.
void Figure::draw_heading(const Columns& cols) {
  std::string title;
  for (const rec::Annotation& a : info_.annotations)
    if (a.genre == 2) title = rec::printable_utf8(a.texte);
  std::string base = name_.substr(name_.rfind('/') == std::string::npos ? 0 : name_.rfind('/') + 1);
  base = file_text(base);
  std::vector<std::string> parts;
  if (!title.empty()) parts.push_back(base);
  if (clock_.valid) {
    // Date of the first frame shown.
    parts.push_back(clock_.text(double(cols.first), clock_.ms ? 3 : 0, true));
  } else if (info_.entete.periode_us) {
    parts.push_back("no valid date");
  }
  parts.push_back(period_text(info_.entete.periode_us));
  char b[160];
  // cols.end is exclusive, hence end - 1 for the last frame shown.
  std::snprintf(b, sizeof b, "frames %llu to %llu of %llu", static_cast<unsigned long long>(cols.first),
                static_cast<unsigned long long>(cols.end - 1), static_cast<unsigned long long>(info_.trames));
  parts.push_back(b);
  if (info_.entete.position_trigger > 0) {
    std::snprintf(b, sizeof b, "trigger at frame %u", unsigned(info_.entete.position_trigger));
    parts.push_back(b);
  }
  std::string sub;
  for (const std::string& p : parts) sub += (sub.empty() ? "" : "   \u00b7   ") + p;
  colour(cr_, kInk);
  font(cr_, 1.25 * f_, true);
  show(cr_, left_, 1.5 * f_, fit(cr_, title.empty() ? base : title, W_ - left_ - f_));
  font(cr_, 0.8 * f_);
  colour(cr_, {0.3, 0.3, 0.3});
  show(cr_, left_, 2.65 * f_, fit(cr_, sub, W_ - left_ - f_));
}

// The order matters: clock, time range and note rows come first, because layout_vertical needs the
// rows and scales needs the bands. The grid is drawn before the traces so they cover it, and the
// frames after them.
void Figure::draw(const Columns& cols) {
  clock_ = clock_of(info_);
  if (cols.one_frame_each()) {
    // One frame per column: the range is shifted by half a frame, so each frame sits at the centre
    // of its column.
    g0_ = double(cols.first) - 0.5;
    g1_ = double(cols.end) - 0.5;
  } else {
    g0_ = double(cols.first);
    g1_ = double(cols.end);
  }

  // Notes in the stretch, placed in up to three rows over the bands.
  notes_.clear();
  const uint32_t W = info_.mots_par_trame;
  std::vector<std::pair<double, std::string>> found;
  for (const rec::Annotation& a : info_.annotations) {
    if (a.genre == 2 || W == 0) continue;
    // An annotation's position counts words; dividing by the words per frame gives its frame.
    const uint64_t fr = a.position / W;
    if (fr < cols.first || fr >= cols.end) continue;
    found.emplace_back(double(fr), rec::printable_utf8(a.texte));
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // Greedy rows: a note goes in the first row whose last note ends before its x - 0.2 f_, else in
  // the row that ends earliest, where it overlaps.
  note_rows_ = std::min<size_t>(found.size(), 3);
  std::vector<double> row_end(note_rows_, -1e300);
  font(cr_, 0.75 * f_);
  for (auto& [fr, text] : found) {
    const double x = x_of(fr);
    const double w = std::min(width_of(cr_, text), 0.35 * (right_ - left_));
    size_t best = 0;
    for (size_t r = 0; r < note_rows_; ++r) {
      if (row_end[r] < x - 0.2 * f_) {
        best = r;
        break;
      }
      if (row_end[r] < row_end[best]) best = r;
    }
    row_end[best] = x + 0.3 * f_ + w;
    notes_.push_back({fr, text, best});
  }
  layout_vertical(note_rows_);
  scales(cols);

  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);

  // Time ticks.
  std::vector<double> xticks;
  std::vector<std::string> rel, clock;
  std::string unit_label = "frame";
  const double pw = right_ - left_;
  // One tick per 7.5 f_ of plot width, at least 2.
  const double target = std::max(2.0, pw / (7.5 * f_));
  const uint32_t per = info_.entete.periode_us;
  if (per) {
    const double ps = per * 1e-6;
    const TimeUnit u = time_unit((g1_ - g0_) * ps);
    unit_label = std::string("time (") + u.name + ")";
    // Ticks are taken on absolute times (frame x period), so time 0 is frame 0 and not the first
    // frame shown.
    const double t0 = g0_ * ps / u.seconds, t1 = g1_ * ps / u.seconds;
    const double step = nice_step(t1 - t0, target);
    const double step_s = step * u.seconds;
    // The clock shows whole seconds for steps of 1 s or more, milliseconds for steps of 1 ms or
    // more, else microseconds; the 1e-15 tolerance lets a step computed as just under 1 ms count
    // as 1 ms.
    const int decimals = step_s >= 1 ? 0 : step_s >= 1e-3 - 1e-15 ? 3 : 6;
    for (double t : ticks(t0, t1, step)) {
      const double g = t * u.seconds / ps;
      const double x = x_of(g);
      // Drops ticks that rounding puts outside the plot area.
      if (x < left_ - 0.01 || x > right_ + 0.01) continue;
      xticks.push_back(x);
      rel.push_back(number(t, step));
      if (clock_.valid) clock.push_back(clock_.text(g, decimals, false));
    }
  } else {
    // With no period the ticks count frames; a step of at least 1 keeps the labels whole numbers.
    const double step = std::max(1.0, nice_step(g1_ - g0_, target));
    for (double g : ticks(std::max(0.0, g0_), g1_, step)) {
      xticks.push_back(x_of(g));
      rel.push_back(number(g, 1));
    }
  }

  for (const Band& b : bands_) draw_band_grid(b, xticks);
  for (const Band& b : bands_) {
    if (b.logic_bit >= 0)
      draw_logic(b, cols);
    else
      draw_analog(b, cols);
  }
  colour(cr_, kFrame);
  cairo_set_line_width(cr_, line_width());
  for (const Band& b : bands_) {
    // In a PNG the rectangle lies half a pixel outside the band, so the 1-pixel stroke falls on
    // the pixel row just outside it.
    if (raster_)
      cairo_rectangle(cr_, left_ - 0.5, b.top - 0.5, right_ - left_ + 1, b.bottom - b.top + 1);
    else
      cairo_rectangle(cr_, left_, b.top, right_ - left_, b.bottom - b.top);
  }
  cairo_stroke(cr_);
  draw_marks(cols);
  for (const Band& b : bands_) {
    draw_y_labels(b);
    draw_legend(b);
  }
  draw_time_axis(xticks, rel, clock, unit_label);
  draw_heading(cols);
}

}  // namespace

// Returns kBadArguments when the selection fails or nothing is chosen, rec::kErreurLecture when
// the frames cannot be read, and kCannotWrite when the picture cannot be written.
int plot(const rec::Source& s, const rec::InfoRecord& info, const std::string& name, const Options& o,
         std::string* error) {
  rec_select::Selection sel;
  if (!rec_select::select(info, o.select, &sel, error)) return kBadArguments;
  // The logic inputs count only when they are selected and the header says the record has some.
  if (sel.channels.empty() && !(sel.logic && info.entete.logique == 1 && info.entete.nb_logiques > 0)) {
    *error = "nothing to draw: no channel chosen";
    return kBadArguments;
  }

  // Surface units: pixels for PNG, points for SVG and PDF (a size in pixels
  // gives as many points).
  double w = o.width, h = o.height;
  if (o.mm) {
    // A size given in pixels is used unchanged as points for SVG and PDF.
    const double k = o.format == Format::kPng ? kPngDpi / 25.4 : kPtPerMm;
    w *= k;
    h *= k;
  }
  if (o.format == Format::kPng) {
    w = std::round(w);
    h = std::round(h);
  }

  // The picture goes to a hidden name beside the final one.
  const std::string& out = o.output;
  const size_t slash = out.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
  // The hidden name sits beside the output, so the rename stays on one file system: out/plot.png
  // is first written as out/.plot.png.XXXXXX.
  std::string tmp = (slash == std::string::npos ? "./" : dir) + "." +
                    out.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  Sink sink;
  sink.fd = ::mkstemp(tmp.data());
  if (sink.fd < 0) {
    *error = "cannot write " + out + ": " + std::strerror(errno);
    return kCannotWrite;
  }
  // mkstemp creates the file with mode 0600. umask can only be read by setting it, so it is put
  // straight back, and the file gets 0666 less the umask, as a newly created file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(sink.fd, 0666 & ~mask);
  // Closes and removes the hidden file on any failure.
  auto fail = [&](int status) {
    ::close(sink.fd);
    ::unlink(tmp.c_str());
    return status;
  };

  cairo_surface_t* surface = nullptr;
  switch (o.format) {
    // A PNG is drawn in memory and encoded to the sink only at the end; SVG and PDF stream to the
    // sink as cairo produces them.
    case Format::kPng: surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h)); break;
    case Format::kSvg:
      surface = cairo_svg_surface_create_for_stream(write_to_sink, &sink, w, h);
      // The unit is points when the size was given in millimetres, pixels otherwise.
      cairo_svg_surface_set_document_unit(surface, o.mm ? CAIRO_SVG_UNIT_PT : CAIRO_SVG_UNIT_PX);
      break;
    case Format::kPdf: surface = cairo_pdf_surface_create_for_stream(write_to_sink, &sink, w, h); break;
  }
  cairo_t* cr = cairo_create(surface);
  Figure fig(cr, w, h, o.format == Format::kPng, info, sel, o, name);
  Columns cols;
  // columns() lays out the figure before the reduction; reduce may return fewer columns when the
  // stretch holds fewer frames.
  if (!reduce(s, info, sel, fig.columns(), &cols, error)) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return fail(rec::kErreurLecture);
  }
  fig.draw(cols);
  // A drawing error stops the PNG from being encoded at all.
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  if (st == CAIRO_STATUS_SUCCESS && o.format == Format::kPng)
    st = cairo_surface_write_to_png_stream(surface, write_to_sink, &sink);
  // Finishing flushes the rest of an SVG or PDF stream into the sink, so the surface status is
  // read afterwards.
  cairo_surface_finish(surface);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + out + ": " + (sink.error ? std::strerror(sink.error) : cairo_status_to_string(st));
    return fail(kCannotWrite);
  }
  // Syncs before the rename, so the file is on disk under its final name.
  if (::fsync(sink.fd) != 0) {
    *error = "cannot write " + out + ": " + std::strerror(errno);
    return fail(kCannotWrite);
  }
  if (::close(sink.fd) != 0) {
    *error = "cannot write " + out + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return kCannotWrite;
  }
  if (::rename(tmp.c_str(), out.c_str()) != 0) {
    *error = "cannot write " + out + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return kCannotWrite;
  }
  return 0;
}

}  // namespace rec_plot
