// The record tool's plot: the column reduction against a frame-by-frame
// computation of the same values, and the command's arguments.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "records/record_select.h"
#include "support/harness.h"
#include "tools/plot/plot_columns.h"
#include "tools/plot/record_plot.h"

namespace {

// Offset and gain are stored as the bit patterns of floats in 32-bit fields, so bit_cast keeps the
// exact float bits rather than converting the value to an integer.
rec::EnregVoie input(int voie, float offset, float gain) {
  rec::EnregVoie v;
  v.voie = voie;
  v.decal_can = std::bit_cast<uint32_t>(offset);
  v.gain = std::bit_cast<uint32_t>(gain);
  v.calibre = 20.0f;
  return v;
}

// A record of `frames` frames whose words come from `word(frame, w)`.
template <class F>
std::string write_record(const std::string& path, const std::vector<rec::EnregVoie>& voies, int logic,
                         uint64_t frames, F word) {
  rec::EnteteFixe e;
  e.periode_us = 1000;
  e.logique = logic ? 1 : 0;
  e.nb_logiques = uint8_t(logic);
  // W counts one word per analog input (voie below kNbAnalog) plus one logic word when logic
  // inputs exist; function channels take no word, so the mixed test's four inputs, channel 36 and
  // three logic inputs give W = 5, with the logic word at index 4.
  int analog = 0;
  for (const auto& v : voies) analog += v.voie < rec::kNbAnalog;
  const size_t W = size_t(analog + (logic ? 1 : 0));
  rec::EcrivainRecord w;
  EXPECT_EQ(w.creer(path, rec::construire_entete(e, voies, std::vector<std::string>(size_t(logic), "L"))), 0);
  std::vector<uint16_t> buf;
  for (uint64_t f = 0; f < frames; ++f) {
    for (size_t k = 0; k < W; ++k) buf.push_back(word(f, k));
    // Flushing once 65536 words have built up bounds the buffer for long records; the partial
    // buffer left after the last frame is written below.
    if (buf.size() >= 65536) {
      EXPECT_EQ(w.ecrire(buf.data(), buf.size()), 0);
      buf.clear();
    }
  }
  if (!buf.empty()) {
    EXPECT_EQ(w.ecrire(buf.data(), buf.size()), 0);
  }
  EXPECT_EQ(w.fermer({}, false), 0);
  return path;
}

// The same columns computed frame by frame.
void expect_columns(const rec::InfoRecord& info, const rec::Source& s, const rec_select::Selection& sel,
                    const rec_plot::Columns& cols) {
  const size_t W = info.mots_par_trame;
  // word maps a channel's index to its word in the frame: analog channels take words in order,
  // function channels keep 0 and are read only through their x and y inputs; the logic word
  // follows all analog words, at index analog.
  std::vector<size_t> word(info.voies.size());
  size_t analog = 0;
  for (size_t i = 0; i < info.voies.size(); ++i)
    if (info.voies[i].voie < rec::kNbAnalog) word[i] = analog++;
  auto index_of = [&](int voie) {
    for (size_t i = 0; i < info.voies.size(); ++i)
      if (info.voies[i].voie == voie) return i;
    return size_t(0);
  };
  // An analog channel converts its own word; a function channel combines the physical values of
  // its x and y inputs through valeur_fonction.
  auto value = [&](size_t ch, const std::vector<uint16_t>& f) {
    const rec::EnregVoie& v = info.voies[sel.channels[ch]];
    if (v.voie < rec::kNbAnalog) return rec::valeur_physique(v, f[word[sel.channels[ch]]]);
    const size_t x = index_of(v.voie_x), y = index_of(v.voie_y);
    return rec::valeur_fonction(v, rec::valeur_physique(info.voies[x], f[word[x]]),
                                rec::valeur_physique(info.voies[y], f[word[y]]));
  };
  ASSERT_EQ(cols.lo.size(), sel.channels.size());
  std::vector<uint16_t> f(W);
  for (size_t c = 0; c < cols.count; ++c) {
    uint64_t a = cols.column_start(c), b = cols.column_start(c + 1);
    ASSERT_LT(a, b);
    // With more than one frame a column, each column but the last also takes the next column's
    // first frame, so neighbouring columns share a frame and the trace joins; this is why a single
    // spike can show in two columns.
    if (!cols.one_frame_each() && c + 1 < cols.count) ++b;  // joined to the next column's first frame
    // Starting lo at +inf and hi at -inf leaves lo > hi when no finite value is seen, the case
    // checked below where the column must hold NaN.
    std::vector<double> lo(sel.channels.size(), INFINITY), hi(sel.channels.size(), -INFINITY);
    // OR starts from no bits and AND from all bits, so each ends as the OR and the AND of the
    // column's logic words alone.
    uint16_t lor = 0, land = 0xFFFF;
    for (uint64_t t = a; t < b; ++t) {
      ASSERT_TRUE(rec::lire_trame(s, info, t, f.data()));
      lor |= f[analog];
      land &= f[analog];
      for (size_t ch = 0; ch < sel.channels.size(); ++ch) {
        const double v = value(ch, f);
        // Non-finite values, such as the log of a negative input, are left out of the minimum and
        // maximum instead of spreading NaN.
        if (std::isfinite(v)) {
          lo[ch] = std::min(lo[ch], v);
          hi[ch] = std::max(hi[ch], v);
        }
      }
    }
    if (!cols.logic_or.empty()) {
      EXPECT_EQ(cols.logic_or[c], lor) << "column " << c;
      EXPECT_EQ(cols.logic_and[c], land) << "column " << c;
    }
    for (size_t ch = 0; ch < sel.channels.size(); ++ch) {
      if (lo[ch] > hi[ch]) {
        EXPECT_TRUE(std::isnan(cols.lo[ch][c]) && std::isnan(cols.hi[ch][c])) << "column " << c;
      } else {
        EXPECT_DOUBLE_EQ(cols.lo[ch][c], lo[ch]) << "channel " << ch << " column " << c;
        EXPECT_DOUBLE_EQ(cols.hi[ch][c], hi[ch]) << "channel " << ch << " column " << c;
      }
    }
  }
}

class RecordPlot : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = xx57test::make_temp_dir("xx57_plot"); }
  void TearDown() override { xx57test::remove_tree(dir_); }
  std::string dir_;
};

}  // namespace

// Linear inputs (one of negative gain), a user function that is not
// monotonic (|x|) and one with a domain (log), a function channel (x.y) and
// logic inputs, over stretches and column counts that divide the frames
// evenly or not, or exceed them.
TEST_F(RecordPlot, ColumnsHoldTheMinAndMaxOfTheirFrames) {
  // Every offset is 32768, the middle code; the second input's negative gain puts its minimum at
  // the highest code.
  std::vector<rec::EnregVoie> voies = {input(0, 32768, 0.001f), input(1, 32768, -0.002f), input(4, 32768, 0.01f),
                                       input(7, 32768, 0.001f)};
  voies[2].fonction = 3;  // a.|x| + b
  voies[2].coef_a = 1;
  voies[3].fonction = 5;  // a.log(x) + b: NaN below zero
  voies[3].coef_a = 1;
  rec::EnregVoie fa;
  fa.voie = 36;
  fa.oper = 2;  // a.x.y + b
  fa.coef_a = 1;
  fa.voie_x = 0;
  fa.voie_y = 1;
  voies.push_back(fa);
  // The generator advances once per word in write order, so the record's contents are fixed for
  // every run.
  uint32_t seed = 12345;
  const std::string p = write_record(dir_ + "/mixed.rec", voies, 3, 1000, [&](uint64_t f, size_t w) {
    seed = seed * 1664525u + 1013904223u;
    if (w == 4) return uint16_t((seed >> 16) & 7);
    // Word 3 is the fourth analog input (voie 7, the log channel); frames 500 to 699 get a code
    // below the offset, a negative x and so NaN.
    if (w == 3 && f >= 500 && f < 700) return uint16_t(32768 - 100);  // log of a negative value
    return uint16_t(32768 + int((seed >> 16) % 2001) - 1000);
  });
  rec::SourceFichier s(p);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(s, true, false, &info), rec::kOk);
  // Cases cover 1000 frames into 10 and 7 columns, into 1, into 1000 (one frame each) and into
  // 5000, capped at 1000; a frame stretch; 0.5 to 0.7 s at 1 ms, frames 500 to 699, all NaN on
  // channel 8 (voie 7); the |x|, FA and logic channels over 333 columns; and a stretch of the last
  // frame only.
  struct Cas {
    const char *from, *to, *channels;
    size_t columns;
  } cas[] = {
      {"", "", "", 10},      {"", "", "", 7},   {"", "", "", 1},        {"", "", "", 1000},
      {"", "", "", 5000},    {"3f", "40f", "", 16}, {"0.5", "0.7", "8", 3},   {"", "", "5,FA,logic", 333},
      {"", "", "logic", 64}, {"999f", "", "", 100},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.channels + " " + std::to_string(c.columns));
    rec_select::Selection sel;
    std::string error;
    ASSERT_TRUE(rec_select::select(info, {c.from, c.to, c.channels}, &sel, &error)) << error;
    rec_plot::Columns cols;
    ASSERT_TRUE(rec_plot::reduce(s, info, sel, c.columns, &cols, &error)) << error;
    EXPECT_EQ(cols.count, std::min<uint64_t>(c.columns, sel.end - sel.first));
    EXPECT_EQ(cols.logic_or.empty(), !sel.logic);
    expect_columns(info, s, sel, cols);
  }

  // |x| over codes from -1000 to +1000: its minimum is near 0, which converting
  // only the extreme codes would miss.
  rec_select::Selection sel;
  std::string error;
  // Channel 5 is voie 4, the |x| input with gain 0.01: codes within 1000 of the offset give values
  // up to about 10 in size, so the one column's maximum is near 10 and its minimum near 0.
  ASSERT_TRUE(rec_select::select(info, {"", "", "5"}, &sel, &error));
  rec_plot::Columns cols;
  ASSERT_TRUE(rec_plot::reduce(s, info, sel, 1, &cols, &error));
  EXPECT_LT(cols.lo[0][0], 0.2);
  EXPECT_GT(cols.hi[0][0], 9.5);
}

// Frames wider than one lane of the kernel and a stretch longer than one
// block read: every column of 20 inputs still equals the frame-by-frame values.
TEST_F(RecordPlot, WideFramesAcrossReadBlocks) {
  std::vector<rec::EnregVoie> voies;
  for (int c = 0; c < 20; ++c) voies.push_back(input(c, 32768, c % 3 == 0 ? -0.001f : 0.0005f));
  uint32_t seed = 99;
  // 450001 frames of 21 words at 2 bytes make 18900042 bytes.
  const uint64_t frames = 450001;  // 21 words a frame: more than two 8 MiB blocks
  const std::string p = write_record(dir_ + "/wide.rec", voies, 16, frames, [&](uint64_t f, size_t w) {
    seed = seed * 1664525u + 1013904223u;
    if (f == 333333 && w == 17) return uint16_t(65535);  // one frame's spike
    if (f == 200000 && w == 2) return uint16_t(0);
    // seed >> 20 is at most 4095, so ordinary codes stay between 30000 and 34095 and only the
    // planted frames reach 65535 or 0.
    return uint16_t(30000 + (seed >> 20));
  });
  rec::SourceFichier s(p);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(s, true, false, &info), rec::kOk);
  rec_select::Selection sel;
  std::string error;
  // Empty options select every channel and every frame.
  ASSERT_TRUE(rec_select::select(info, {}, &sel, &error));
  rec_plot::Columns cols;
  ASSERT_TRUE(rec_plot::reduce(s, info, sel, 997, &cols, &error));
  expect_columns(info, s, sel, cols);
  size_t spikes = 0;
  // No ordinary code reaches 65535, so only columns holding the spike frame match its physical
  // value.
  for (size_t c = 0; c < cols.count; ++c) spikes += cols.hi[17][c] == rec::valeur_physique(voies[17], 65535);
  EXPECT_GE(spikes, 1u);
  EXPECT_LE(spikes, 2u);  // its column, and the one before when it starts a column
}

// Cases check the default size of 1600 by 1000, the format taken from the output's extension in
// any case, the mm suffix and an upper-case X; refused are an unknown extension, an extension with
// no name, a missing record or output, two records, options without values, and sizes that are
// malformed, negative, too large, fractional in pixels, too small in mm or not finite.
TEST(RecordPlotArguments, Parse) {
  struct Cas {
    std::vector<std::string> args;
    bool ok;
    rec_plot::Format format;
    double w, h;
    bool mm, overlay;
    std::string from;
  } cas[] = {
      {{"a.rec", "-o", "a.png"}, true, rec_plot::Format::kPng, 1600, 1000, false, false, ""},
      {{"-o", "x/A.SVG", "a.rec", "--overlay", "--from", "2s"}, true, rec_plot::Format::kSvg, 1600, 1000, false,
       true, "2s"},
      {{"a.rec", "--size", "297x210mm", "-o", "a.pdf"}, true, rec_plot::Format::kPdf, 297, 210, true, false, ""},
      {{"a.rec", "--size", "800X600", "-o", "a.png"}, true, rec_plot::Format::kPng, 800, 600, false, false, ""},
      {{"a.rec", "-o", "a.jpg"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", ".png"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "d/.png"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec"}, false, {}, 0, 0, false, false, ""},
      {{"-o", "a.png"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "b.rec", "-o", "a.png"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size", "1600"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size", "1600x-5"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size", "100000x1000"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size", "1600.5x1000"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.pdf", "--size", "5x5mm"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--size", "nanxinf"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--colour"}, false, {}, 0, 0, false, false, ""},
      {{"a.rec", "-o", "a.png", "--from"}, false, {}, 0, 0, false, false, ""},
  };
  for (const Cas& c : cas) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::string record, error;
    rec_plot::Options o;
    const bool ok = rec_plot::parse_arguments(c.args, &record, &o, &error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.width, c.w);
    EXPECT_EQ(o.height, c.h);
    EXPECT_EQ(o.mm, c.mm);
    EXPECT_EQ(o.overlay, c.overlay);
    EXPECT_EQ(o.select.from, c.from);
    EXPECT_EQ(record, "a.rec");
  }
}
