// Draws the program's icons as raw PPM files on the key colour that the
// graphics layer treats as background.
// Usage: mkicons <output folder>   (the project keeps them in assets/icons)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
// Eight bits per channel, in the r, g, b order that save writes them out.
struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kKey{107, 222, 222};  // 0x6EFB in the 5-6-5 layout
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{220, 30, 30}, kGreen{30, 170, 60},
    kBlue{30, 60, 200}, kYellow{250, 210, 40}, kGrey{128, 128, 128}, kDark{60, 60, 60}, kOrange{240, 140, 20},
    kBrown{120, 70, 30}, kLight{200, 200, 200};

// A w by h image stored row by row and filled with the key colour, so any pixel left undrawn reads
// as background. Each drawing call overwrites what is under it, so every icon function paints from
// back to front.
struct Icon {
  int w, h;
  std::vector<Rgb> px;
  Icon(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, kKey) {}
  // Pixels outside the image are ignored, so any shape may run past the edges without harm.
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  // Both corners are inclusive: rect(15, 12, 17, 21) fills a block 3 pixels wide and 10 high.
  void rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  // Four strips of thickness t lying inside the rectangle's outer edge; frame(4, 4, 315, 115,
  // kDark, 3), for example, covers the columns 4 to 6 and 313 to 315.
  void frame(int x0, int y0, int x1, int y1, Rgb c, int t = 1) {
    rect(x0, y0, x1, y0 + t - 1, c);
    rect(x0, y1 - t + 1, x1, y1, c);
    rect(x0, y0, x0 + t - 1, y1, c);
    rect(x1 - t + 1, y0, x1, y1, c);
  }
  // Tests every pixel of the image against the circle, with pixel centres at whole coordinates, so
  // each call costs w x h tests.
  void disc(double cx, double cy, double r, Rgb c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }
  // Pixels whose distance from the centre lies in [r - t, r], so the thickness grows inward from
  // radius r; ring(16, 11, 6, 3) covers distances 3 to 6.
  void ring(double cx, double cy, double r, double t, Rgb c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d <= r && d >= r - t) set(x, y, c);
      }
  }
  // Samples the segment at n + 1 evenly spaced points and stamps a round brush of radius t at each
  // of them; the brush is capped at 2 pixels by the fixed -2..2 loops.
  void line(double x0, double y0, double x1, double y1, Rgb c, double t = 1.5) {
    // Twice the longer span keeps the samples under a pixel apart; from (5, 22) to (11, 22) the
    // span is 6, so n is 13 and 14 points are stamped.
    int n = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) * 2) + 1;
    for (int i = 0; i <= n; ++i) {
      double x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (dx * dx + dy * dy <= t * t) set(int(std::lround(x)) + dx, int(std::lround(y)) + dy, c);
    }
  }
  // Filled triangle.
  void tri(double ax, double ay, double bx, double by, double cx, double cy, Rgb c) {
    // The cross product of the edge with the point: its sign tells which side of the edge the
    // point lies on.
    auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
      return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s1 = side(x, y, ax, ay, bx, by), s2 = side(x, y, bx, by, cx, cy), s3 = side(x, y, cx, cy, ax, ay);
        // Inside when all three signs agree, whichever way the corners wind; a zero counts, so the
        // edges themselves are filled.
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) set(x, y, c);
      }
  }
  // 5 x 7 digits, scaled.
  void digit(int d, int x0, int y0, int s, Rgb c) {
    // Each digit is seven row strings of five characters; each '1' becomes an s x s square, so a
    // glyph covers 5s x 7s pixels (30 x 42 at the logo's s = 6).
    static const char* const kDigits[10][7] = {
        {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
        {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
        {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
        {"11111", "00010", "00100", "00010", "00001", "10001", "01110"},
        {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
        {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
        {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
        {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
        {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
        {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}};
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 5; ++k)
        if (kDigits[d][r][k] == '1') rect(x0 + k * s, y0 + r * s, x0 + k * s + s - 1, y0 + r * s + s - 1, c);
  }
  // A binary PPM (P6): a text header with width, height and a maximum of 255, then three bytes per
  // pixel in row order. Success is judged by fclose, which also reports errors while flushing the
  // buffered bytes.
  bool save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (const Rgb& p : px) {
      std::fputc(p.r, f);
      std::fputc(p.g, f);
      std::fputc(p.b, f);
    }
    return std::fclose(f) == 0;
  }
};

// A 320 x 120 white card with a 3-pixel dark border: a chart on the left, then digits and an
// orange bar on the right.
Icon logo() {
  Icon i(320, 120);
  i.rect(4, 4, 315, 115, kWhite);
  i.frame(4, 4, 315, 115, kDark, 3);
  // A paper chart with three traces.
  i.rect(14, 14, 150, 105, Rgb{245, 245, 235});
  // Grid lines every 17 pixels across and every 13 pixels down the chart area.
  for (int x = 14; x <= 150; x += 17) i.rect(x, 14, x, 105, kLight);
  for (int y = 14; y <= 105; y += 13) i.rect(14, y, 150, y, kLight);
  const Rgb tr[3] = {kRed, kBlue, kGreen};
  // Three sine traces, each 25 pixels lower and with a longer period than the one before; joining
  // consecutive x by segments keeps the steep parts connected.
  for (int k = 0; k < 3; ++k) {
    // The previous point's y; the first x has no predecessor and draws nothing.
    double py = 0;
    for (int x = 14; x <= 150; ++x) {
      double y = 35 + 25 * k + 10 * std::sin((x - 14) / (8.0 + 3 * k) + k);
      if (x > 14) i.line(x - 1, py, x, y, tr[k], 1.2);
      py = y;
    }
  }
  const int digits[4] = {5, 7, 1, 0};
  // Glyphs 30 pixels wide placed 36 apart, which leaves a 6-pixel gap.
  for (int k = 0; k < 4; ++k) i.digit(digits[k], 168 + k * 36, 25, 6, kDark);
  i.rect(168, 78, 300, 84, kOrange);
  return i;
}

Icon attention() {
  Icon i(32, 32);
  // A black triangle with a smaller yellow one on top, leaving a black border.
  i.tri(16, 2, 1, 29, 31, 29, kBlack);
  i.tri(16, 6, 5, 27, 27, 27, kYellow);
  i.rect(15, 12, 17, 21, kBlack);
  i.rect(15, 23, 17, 25, kBlack);
  return i;
}

Icon toolbar() {
  Icon i(48, 16);
  // Three 12 x 12 buttons starting at x = 2, 18 and 34.
  for (int k = 0; k < 3; ++k) {
    i.rect(2 + 16 * k, 2, 13 + 16 * k, 13, kLight);
    i.frame(2 + 16 * k, 2, 13 + 16 * k, 13, kDark);
  }
  i.tri(6, 5, 6, 11, 11, 8, kGreen);
  i.rect(21, 5, 26, 10, kRed);
  i.rect(37, 5, 39, 10, kBlue);
  i.rect(42, 5, 44, 10, kBlue);
  return i;
}

Icon nouvelan() {
  Icon i(200, 200);
  const Rgb cols[5] = {kRed, kYellow, kGreen, kOrange, Rgb{180, 80, 220}};
  const double cx[5] = {100, 50, 150, 70, 135}, cy[5] = {70, 110, 115, 160, 165}, r[5] = {45, 30, 32, 22, 25};
  // Five bursts, each made of 16 spokes 22.5 degrees apart running from 0.3 r out to r, with a
  // white dot at each tip.
  for (int b = 0; b < 5; ++b)
    for (int k = 0; k < 16; ++k) {
      double a = k * M_PI / 8;
      i.line(cx[b] + 0.3 * r[b] * std::cos(a), cy[b] + 0.3 * r[b] * std::sin(a), cx[b] + r[b] * std::cos(a),
             cy[b] + r[b] * std::sin(a), cols[b], 1.5);
      i.disc(cx[b] + r[b] * std::cos(a), cy[b] + r[b] * std::sin(a), 2.5, kWhite);
    }
  return i;
}

Icon cafe() {
  Icon i(96, 96);
  i.rect(18, 36, 66, 84, kWhite);
  i.frame(18, 36, 66, 84, kDark, 2);
  i.rect(22, 40, 62, 50, kBrown);
  i.ring(70, 58, 13, 4, kWhite);
  i.rect(10, 86, 80, 90, kLight);
  for (int k = 0; k < 3; ++k)
    for (int y = 8; y < 32; ++y) i.set(30 + 12 * k + int(3 * std::sin(y / 3.0)), y, kGrey);
  return i;
}

Icon clavier() {
  Icon i(40, 40);
  i.ring(20, 16, 11, 4, kDark);
  i.rect(6, 17, 34, 37, kOrange);
  i.frame(6, 17, 34, 37, kBrown, 2);
  i.disc(20, 25, 3.5, kBlack);
  i.rect(19, 26, 21, 32, kBlack);
  return i;
}

Icon local() {
  Icon i(32, 32);
  i.tri(16, 3, 2, 15, 30, 15, kRed);
  i.rect(6, 15, 26, 29, kWhite);
  i.frame(6, 15, 26, 29, kDark);
  i.rect(13, 20, 19, 29, kBrown);
  return i;
}

Icon aide() {
  Icon i(32, 32);
  i.disc(16, 16, 14, kBlue);
  i.ring(16, 11, 6, 3, kWhite);
  i.rect(10, 11, 15, 16, kBlue);  // open the ring's lower left
  i.rect(15, 16, 18, 21, kWhite);
  i.rect(15, 24, 18, 27, kWhite);
  return i;
}

Icon voie(bool on) {
  Icon i(20, 20);
  i.ring(10, 10, 8, 2, kDark);
  if (on) i.disc(10, 10, 5, kGreen);
  return i;
}

Icon alarme(bool on) {
  Icon i(32, 32);
  Rgb body = on ? kRed : kGrey;
  i.disc(16, 14, 9, body);
  i.rect(7, 14, 25, 23, body);
  i.rect(4, 23, 28, 25, body);
  i.disc(16, 28, 3, kDark);
  if (on) {
    i.line(2, 6, 6, 10, kOrange);
    i.line(30, 6, 26, 10, kOrange);
  }
  return i;
}

// A logic output: a square pulse, lit when the output is active.
Icon alarme5v(bool on) {
  Icon i(32, 32);
  const Rgb c = on ? kRed : kGrey;
  i.frame(2, 4, 29, 27, kDark);
  // The five segments trace a pulse that is low at y = 22 and high at y = 9.
  i.line(5, 22, 11, 22, c, 2);
  i.line(11, 22, 11, 9, c, 2);
  i.line(11, 9, 20, 9, c, 2);
  i.line(20, 9, 20, 22, c, 2);
  i.line(20, 22, 26, 22, c, 2);
  return i;
}

Icon gonogo() {
  Icon i(40, 20);
  i.line(3, 10, 8, 16, kGreen, 2);
  i.line(8, 16, 17, 3, kGreen, 2);
  i.line(24, 4, 36, 16, kRed, 2);
  i.line(36, 4, 24, 16, kRed, 2);
  return i;
}

Icon texte() {
  Icon i(28, 32);
  i.rect(3, 2, 24, 29, kWhite);
  i.frame(3, 2, 24, 29, kDark);
  for (int y = 7; y < 27; y += 4) i.rect(7, y, 20, y, kGrey);
  return i;
}

Icon cle() {
  Icon i(40, 20);
  i.rect(2, 4, 28, 15, kBlue);
  i.rect(28, 6, 37, 13, kLight);
  i.frame(28, 6, 37, 13, kDark);
  i.rect(31, 8, 32, 9, kDark);
  i.rect(34, 8, 35, 9, kDark);
  return i;
}

Icon disque() {
  Icon i(32, 32);
  i.rect(3, 5, 28, 26, kGrey);
  i.frame(3, 5, 28, 26, kDark);
  i.disc(14, 15, 8, kLight);
  i.disc(14, 15, 2, kDark);
  i.rect(23, 22, 25, 24, kGreen);
  return i;
}

Icon printer() {
  Icon i(36, 32);
  i.rect(9, 2, 26, 12, kWhite);
  i.frame(9, 2, 26, 12, kDark);
  i.rect(2, 12, 33, 24, kGrey);
  i.frame(2, 12, 33, 24, kDark);
  i.rect(9, 20, 26, 30, kWhite);
  i.frame(9, 20, 26, 30, kDark);
  i.rect(28, 15, 30, 16, kGreen);
  return i;
}

Icon tracer() {
  Icon i(24, 24);
  i.tri(5, 3, 5, 21, 20, 12, kGreen);
  return i;
}

Icon stop() {
  Icon i(24, 24);
  i.rect(4, 4, 19, 19, kRed);
  return i;
}
}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 for a usage error.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  // Each entry pairs a file name with the function that draws it; the lambdas fix the on and off
  // variants. Each icon is written as <folder>/<name>.ppm.
  const std::vector<std::pair<std::string, std::function<Icon()>>> icons = {
      {"logo5710", logo},    {"attention", attention}, {"toolbar", toolbar},
      {"nouvelan", nouvelan}, {"cafe", cafe},           {"clavier", clavier},
      {"local", local},      {"aide", aide},           {"voieon", [] { return voie(true); }},
      {"voieoff", [] { return voie(false); }},          {"alarmeON", [] { return alarme(true); }},
      {"alarmeOFF", [] { return alarme(false); }},      {"gonogo", gonogo},
      {"alarme5VON", [] { return alarme5v(true); }},   {"alarme5VOFF", [] { return alarme5v(false); }},
      {"texte", texte},      {"cle", cle},             {"disque", disque},
      {"printer", printer},  {"tracer", tracer},       {"stop", stop}};
  int failed = 0;
  // Every icon is attempted even after a failure; the exit status is 1 when any one could not be
  // written.
  for (const auto& [name, draw] : icons)
    if (!draw().save(dir + "/" + name + ".ppm")) {
      std::fprintf(stderr, "mkicons: cannot write %s/%s.ppm\n", dir.c_str(), name.c_str());
      ++failed;
    }
  return failed ? 1 : 0;
}
