// `xx57rec plot` run as a user runs it, its pictures read back by programs
// that did not draw them: pngtopnm for the PNG, an XML parser for the SVG,
// pdftoppm for the PDF.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "support/harness.h"

namespace {

std::string outil() {
  std::string b = XX57_BINARY;
  return b.substr(0, b.rfind('/')) + "/xx57rec";
}

// Runs a command line; returns its exit status, its output (stdout and
// stderr) in out.
int run(const std::string& line, std::string* out) {
  FILE* p = ::popen((line + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  out->clear();
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int st = ::pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

// A binary PPM (P6, maxval 255) as pngtopnm and pdftoppm write it.
bool read_ppm(const std::string& path, Image* im) {
  const std::string b = xx57test::read_file(path);
  size_t pos = 0;
  auto token = [&]() {
    while (pos < b.size() && (std::isspace(static_cast<unsigned char>(b[pos])) || b[pos] == '#')) {
      if (b[pos] == '#')
        while (pos < b.size() && b[pos] != '\n') ++pos;
      else
        ++pos;
    }
    size_t s = pos;
    while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
    return b.substr(s, pos - s);
  };
  if (token() != "P6") return false;
  im->w = std::atoi(token().c_str());
  im->h = std::atoi(token().c_str());
  if (token() != "255") return false;
  ++pos;
  const size_t n = size_t(im->w) * size_t(im->h) * 3;
  if (im->w <= 0 || im->h <= 0 || b.size() - pos != n) return false;
  im->rgb.assign(b.begin() + long(pos), b.end());
  return true;
}

bool near(const uint8_t* p, const uint8_t c[3], int tol = 3) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(p[k]) - int(c[k])) > tol) return false;
  return true;
}

// The bands of a picture: rows where the grey band frame runs across most of
// the width, paired top and bottom.
std::vector<std::pair<int, int>> bands(const Image& im) {
  static const uint8_t kFrame[3] = {140, 140, 140};
  std::vector<int> rows;
  for (int y = 0; y < im.h; ++y) {
    int n = 0;
    for (int x = 0; x < im.w; ++x) n += near(im.at(x, y), kFrame, 1);
    if (n > im.w / 3) rows.push_back(y);
  }
  std::vector<std::pair<int, int>> out;
  for (size_t k = 0; k + 1 < rows.size(); k += 2) out.emplace_back(rows[k], rows[k + 1]);
  return out;
}

// First and last column of a band's frame on its top row: the plot's width.
std::pair<int, int> span(const Image& im, int row) {
  static const uint8_t kFrame[3] = {140, 140, 140};
  int a = -1, b = -1;
  for (int x = 0; x < im.w; ++x)
    if (near(im.at(x, row), kFrame, 1)) {
      if (a < 0) a = x;
      b = x;
    }
  return {a, b};
}

// Pixels of colour c inside a band (its frame left out).
int count_in(const Image& im, std::pair<int, int> band, const uint8_t c[3]) {
  int n = 0;
  for (int y = band.first + 1; y < band.second; ++y)
    for (int x = 0; x < im.w; ++x) n += near(im.at(x, y), c);
  return n;
}

rec::EnregVoie input(int voie, const char* nom, const char* unite) {
  rec::EnregVoie v;
  v.voie = voie;
  v.decal_can = std::bit_cast<uint32_t>(32768.0f);
  v.gain = std::bit_cast<uint32_t>(10.0f / 32768.0f);
  v.calibre = 20.0f;
  std::snprintf(v.nom, sizeof v.nom, "%s", nom);
  std::memcpy(v.unite, unite, std::min<size_t>(6, std::strlen(unite)));
  return v;
}

// Expected colours on paper of the chart's slots used here.
const uint8_t kBlue[3] = {0, 0, 255};     // input 3
const uint8_t kRed[3] = {255, 0, 0};      // input 5
const uint8_t kGreen[3] = {0, 150, 0};    // input 4, darkened
const uint8_t kOlive[3] = {111, 111, 55};  // function channel FC (slot 6), darkened
const uint8_t kLogic[3] = {115, 115, 0};  // the logic colour, darkened
const uint8_t kWhite[3] = {255, 255, 255};

class RecordPlot : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = xx57test::make_temp_dir("xx57_plot_e2e"); }
  void TearDown() override { xx57test::remove_tree(dir_); }

  // Inputs 3, 4 and 5, function channel FC (3 - 4), two logic inputs; a
  // date, a trigger, two notes and a title.
  std::string showcase(bool sceller) {
    rec::EnteteFixe e;
    rec::ecrire_identite(e, "5710", 42);
    e.periode_us = 1000;
    e.logique = 1;
    e.nb_logiques = 2;
    e.position_trigger = 600;
    e.annee = 24;
    e.mois = 2;
    e.jour = 5;
    e.heure = 14;
    e.minute = 30;
    e.seconde = 10;
    e.millisecondes = 250;
    std::vector<rec::EnregVoie> voies = {input(2, "Pressure inlet", "bar"), input(3, "Valve", "V"),
                                         input(4, "Temperature", "\xb0" "C")};
    rec::EnregVoie fc;
    fc.voie = 38;
    fc.oper = 1;  // a.(x - y) + b
    fc.coef_a = 1;
    fc.voie_x = 2;
    fc.voie_y = 3;
    fc.calibre = 40;
    std::snprintf(fc.nom, sizeof fc.nom, "Difference");
    voies.push_back(fc);
    const std::string p = dir_ + "/showcase.rec";
    rec::EcrivainRecord w;
    EXPECT_EQ(w.creer(p, rec::construire_entete(e, voies, {"Door", "Pump"})), 0);
    std::vector<uint16_t> f;
    for (int t = 0; t < 3000; ++t) {
      const double s = 7 * std::sin(t * 2 * M_PI / 1000) + ((t * 7919) % 97) / 97.0 - 0.5;
      const double sq = (t / 400) % 2 ? 5 : -5;
      const double r = -8 + 16.0 * t / 3000;
      for (double v : {s, sq, r}) f.push_back(uint16_t(32768 + std::lround(v * 3276.8)));
      f.push_back(uint16_t(((t / 250) & 1) | (t > 1500 ? 2 : 0)));
    }
    EXPECT_EQ(w.ecrire(f.data(), f.size()), 0);
    rec::Annotation n1, n2, titre;
    n1.position = 900 * 4;
    n1.texte = "valve opened";
    n2.position = 2200 * 4;
    n2.texte = "pump started";
    titre.genre = 2;
    titre.position = 500;
    titre.texte = "Test bench 7 - run 12";
    EXPECT_EQ(w.fermer({n1, titre, n2}, sceller), 0);
    return p;
  }

  // The picture of a plot as pixels (PNG via pngtopnm).
  Image png(const std::string& path) {
    std::string out;
    EXPECT_EQ(run("pngtopnm " + path + " > " + path + ".ppm", &out), 0) << out;
    Image im;
    EXPECT_TRUE(read_ppm(path + ".ppm", &im));
    return im;
  }

  std::vector<std::string> listing() {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr)
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    if (d) ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

}  // namespace

// PNG: every channel band holds its channel's colour, the logic bands theirs;
// overlay puts the inputs in one band; the size is the one asked.
TEST_F(RecordPlot, PngHasABandPerChannel) {
  const std::string rec = showcase(true);
  std::string out;
  ASSERT_EQ(run(outil() + " plot " + rec + " -o " + dir_ + "/bands.png", &out), 0) << out;
  Image im = png(dir_ + "/bands.png");
  EXPECT_EQ(im.w, 1600);
  EXPECT_EQ(im.h, 1000);
  auto b = bands(im);
  ASSERT_EQ(b.size(), 6u);  // four channels, two logic inputs
  const uint8_t* colours[] = {kBlue, kGreen, kRed, kOlive, kLogic, kLogic};
  for (size_t k = 0; k < b.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(count_in(im, b[k], colours[k]), 1000);  // a trace across the width
    for (size_t j = 0; j < 4; ++j)
      if (colours[j] != colours[k]) {
        EXPECT_LT(count_in(im, b[k], colours[j]), 50);
      }
  }
  // The logic bands are thin; the input bands share the rest.
  EXPECT_LT(b[4].second - b[4].first, (b[0].second - b[0].first) / 2);

  ASSERT_EQ(run(outil() + " plot " + rec + " --overlay --channels 3-5,logic --size 900x700 -o " + dir_ +
                    "/overlay.png",
                &out),
            0)
      << out;
  im = png(dir_ + "/overlay.png");
  EXPECT_EQ(im.w, 900);
  EXPECT_EQ(im.h, 700);
  b = bands(im);
  ASSERT_EQ(b.size(), 3u);  // the inputs overlaid, two logic inputs
  for (const uint8_t* c : {kBlue, kGreen, kRed}) EXPECT_GT(count_in(im, b[0], c), 300);
  EXPECT_EQ(count_in(im, b[0], kOlive), 0);

  // Only input 5, from 1 s to 2 s: one band, no logic.
  ASSERT_EQ(run(outil() + " plot " + rec + " --channels 5 --from 1 --to 2s -o " + dir_ + "/one.png", &out), 0)
      << out;
  im = png(dir_ + "/one.png");
  b = bands(im);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_GT(count_in(im, b[0], kRed), 300);  // fewer frames than columns: a smooth line
  EXPECT_EQ(count_in(im, b[0], kBlue), 0);
}

// SVG parses as XML with the size asked; PDF starts with %PDF and renders
// with the channels' colours on a page of the size asked.
TEST_F(RecordPlot, SvgAndPdf) {
  const std::string rec = showcase(false);
  std::string out;
  struct Cas {
    const char* name;
    const char* size;
    double width;  // the SVG's width attribute
    const char* unit;
  } svgs[] = {{"a.svg", "", 1600, "px"}, {"b.svg", "--size 297x210mm", 297 * 72 / 25.4, "pt"}};
  for (const Cas& c : svgs) {
    SCOPED_TRACE(c.name);
    const std::string p = dir_ + "/" + c.name;
    ASSERT_EQ(run(outil() + " plot " + rec + " " + c.size + " -o " + p, &out), 0) << out;
    ASSERT_EQ(run("/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
                  "r = E.parse(sys.argv[1]).getroot()\n"
                  "print(r.tag.split(\"}\")[-1], r.get(\"width\"), len(list(r.iter())))' " +
                      p,
                  &out),
              0)
        << out;
    ASSERT_EQ(out.substr(0, 4), "svg ") << out;
    char* end = nullptr;
    EXPECT_NEAR(std::strtod(out.c_str() + 4, &end), c.width, 0.01) << out;
    EXPECT_EQ(std::string(end, 2), c.unit) << out;
    EXPECT_GT(std::atoi(out.substr(out.rfind(' ')).c_str()), 50) << out;
  }

  struct Pdf {
    const char* size;
    int w, h;  // pixels at 144 dpi
  } pdfs[] = {{"", 3200, 2000}, {"--size 297x210mm", 1684, 1191}};
  for (const Pdf& c : pdfs) {
    SCOPED_TRACE(c.size);
    const std::string p = dir_ + "/plot.pdf";
    ASSERT_EQ(run(outil() + " plot " + rec + " " + c.size + " -o " + p, &out), 0) << out;
    EXPECT_EQ(xx57test::read_file(p).substr(0, 5), "%PDF-");
    ASSERT_EQ(run("pdftoppm -r 144 " + p + " " + dir_ + "/page", &out), 0) << out;
    Image im;
    ASSERT_TRUE(read_ppm(dir_ + "/page-1.ppm", &im));
    EXPECT_NEAR(im.w, c.w, 2);
    EXPECT_NEAR(im.h, c.h, 2);
    int blue = 0, red = 0, white = 0;
    for (int y = 0; y < im.h; ++y)
      for (int x = 0; x < im.w; ++x) {
        blue += near(im.at(x, y), kBlue, 40);
        red += near(im.at(x, y), kRed, 40);
        white += near(im.at(x, y), kWhite, 0);
      }
    EXPECT_GT(blue, 200);
    EXPECT_GT(red, 200);
    EXPECT_GT(white, im.w * im.h / 2);  // a document: white paper
  }
}

// One frame out of ten million stands out at its place: its column reaches
// the spike's height, up and down.
TEST_F(RecordPlot, SingleFrameSpikeInTenMillionFrames) {
  rec::EnteteFixe e;
  e.periode_us = 10;
  const std::string p = dir_ + "/long.rec";
  {
    rec::EcrivainRecord w;
    ASSERT_EQ(w.creer(p, rec::construire_entete(e, {input(2, "Signal", "V")}, {})), 0);
    std::vector<uint16_t> bloc(1 << 20);
    uint32_t seed = 7;
    const uint64_t total = 10000000, up = 7777777, down = 2222222;
    for (uint64_t f0 = 0; f0 < total; f0 += bloc.size()) {
      const size_t n = size_t(std::min<uint64_t>(bloc.size(), total - f0));
      for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bloc[i] = uint16_t(32768 + int(seed >> 27) - 16);  // +-5 mV of noise
        if (f0 + i == up) bloc[i] = uint16_t(32768 + 29491);    // +9 V
        if (f0 + i == down) bloc[i] = uint16_t(32768 - 29491);  // -9 V
      }
      ASSERT_EQ(w.ecrire(bloc.data(), n), 0);
    }
    ASSERT_EQ(w.fermer({}, false), 0);
  }
  std::string out;
  ASSERT_EQ(run(outil() + " plot " + p + " -o " + dir_ + "/long.png", &out), 0) << out;
  const Image im = png(dir_ + "/long.png");
  const auto b = bands(im);
  ASSERT_EQ(b.size(), 1u);
  const int top = b[0].first, bottom = b[0].second, h = bottom - top;
  // Highest and lowest blue pixel of each column.
  std::vector<int> hi(size_t(im.w), -1), lo(size_t(im.w), -1);
  int x0 = im.w, x1 = -1;
  const auto [left, right] = span(im, top);
  for (int x = left + 1; x < right; ++x)
    for (int y = top + 1; y < bottom; ++y)
      if (near(im.at(x, y), kBlue)) {
        if (hi[size_t(x)] < 0) hi[size_t(x)] = y;
        lo[size_t(x)] = y;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
  ASSERT_LT(x0, x1);
  EXPECT_EQ(x0, left + 1);  // the trace fills the plot's width
  EXPECT_EQ(x1, right - 1);
  const int mid = top + h / 2;
  std::vector<int> up_cols, down_cols;
  for (int x = x0; x <= x1; ++x) {
    ASSERT_GE(hi[size_t(x)], 0) << "a column without its trace: " << x;
    if (hi[size_t(x)] < mid - h / 4) up_cols.push_back(x);
    if (lo[size_t(x)] > mid + h / 4) down_cols.push_back(x);
  }
  ASSERT_FALSE(up_cols.empty());
  ASSERT_FALSE(down_cols.empty());
  EXPECT_LE(up_cols.size(), 2u);
  EXPECT_LE(down_cols.size(), 2u);
  // +9 V of a -10..10 V band is 5% under its top; -9 V 5% above its bottom.
  const int up_x = up_cols.back(), down_x = down_cols.back();
  EXPECT_NEAR(hi[size_t(up_x)], top + 0.05 * h, 3);
  EXPECT_NEAR(lo[size_t(down_x)], bottom - 0.05 * h, 3);
  const double width = x1 - x0 + 1;
  EXPECT_NEAR((up_x - x0) / width, 0.7777777, 1.5 / width);
  EXPECT_NEAR((down_x - x0) / width, 0.2222222, 1.5 / width);
}

// Refusals: each a clear message and its status, and no picture or hidden
// file left behind; an existing picture is replaced whole.
TEST_F(RecordPlot, RefusalsLeaveNothingBehind) {
  const std::string rec = showcase(true);
  std::string b = xx57test::read_file(rec);
  b[b.size() - 2000] ^= 1;
  xx57test::write_file(dir_ + "/flipped.rec", b);
  ::mkdir((dir_ + "/folder.png").c_str(), 0755);
  struct Cas {
    std::string args;
    int status;
    const char* message;
  } cas[] = {
      {rec + " -o " + dir_ + "/x.jpg", 2, ".png, .svg or .pdf"},
      {rec, 2, "picture's name is missing"},
      {rec + " -o " + dir_ + "/x.png --size 10x10", 2, "not a size"},
      {rec + " -o " + dir_ + "/x.png --channels 9", 2, "input 9 is not in the record"},
      {rec + " -o " + dir_ + "/x.png --from 10s", 2, "holds no frame"},
      {dir_ + "/flipped.rec -o " + dir_ + "/x.png", 8, "checksum"},
      {dir_ + "/missing.rec -o " + dir_ + "/x.png", 1, "cannot open"},
      {rec + " -o " + dir_ + "/no/such/folder/x.png", 3, "cannot write"},
      {rec + " -o " + dir_ + "/folder.png", 3, "cannot write"},
  };
  const std::vector<std::string> before = listing();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(run(outil() + " plot " + c.args, &out), c.status);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(listing(), before);
  }

  xx57test::write_file(dir_ + "/old.png", std::string(100000, 'x'));
  std::string out;
  ASSERT_EQ(run(outil() + " plot " + rec + " --size 400x300 -o " + dir_ + "/old.png", &out), 0) << out;
  EXPECT_EQ(xx57test::read_file(dir_ + "/old.png").substr(1, 3), "PNG");
  EXPECT_EQ(png(dir_ + "/old.png").w, 400);
}
