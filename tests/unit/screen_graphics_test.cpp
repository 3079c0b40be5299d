// The graphics layer against a real X server (Xvfb) at depth 16 and 24:
// window sizes, colour model, primitives read back pixel by pixel, fonts,
// icons, the BMP capture and its naming.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/depart.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "config/varconf.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "support/harness.h"

namespace {

// Holds one private X server for one test. open starts an Xvfb at the given depth, points DISPLAY
// at it, waits for it, sets the screen type and the paper strip flag, then builds the window and
// the colours. It returns false at any failed step, so callers can ASSERT on it. The destructor
// body runs before xvfb_ is destroyed, so the window's connection is closed while its server still
// runs. It also clears EmulPapier so the next test starts without the strip.
class Screen {
 public:
  // Starts a private X server and opens the instrument's window on it.
  bool open(int depth, uint8_t type = 1, bool paper = false) {
    // The server's screen is larger than every window size the tests below expect, so no window is
    // clipped by the screen.
    xvfb_ = std::make_unique<xx57test::Xvfb>(depth, "1600x1024");
    if (!xvfb_->start()) return false;
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    if (!wait_for_display(5000)) return false;
    // Both globals must be set before INIT_ECRAN, which sizes the window from them (see
    // SizesFollowTheScreenTypeAndThePaperStrip).
    TypeEcr.store(type);
    EmulPapier.store(paper ? 1 : 0);
    INIT_ECRAN();
    DEFINI_COULEUR();
    // open succeeds only when the layer really holds a screen, not just when the server started.
    return screen_available();
  }
  ~Screen() {
    close_screen();
    EmulPapier.store(0);
  }

 private:
  std::unique_ptr<xx57test::Xvfb> xvfb_;
};

// Reads four bytes at offset o as a little-endian unsigned value, as BMP headers store them; each
// char goes through uint8_t so bytes above 0x7F are not sign-extended. Bytes 0x40 0x01 0x00 0x00
// give 0x140 = 320.
uint32_t le32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
         uint32_t(uint8_t(b[o + 3])) << 24;
}

// Each call makes a new folder; the caller removes it with remove_tree.
std::string temp_dir() { return xx57test::make_temp_dir("screen"); }

// Writes a PPM: the magic, "w h", a maximum of 255, then the raw bytes. keep, when given, cuts the
// whole file, header included. For the 4 x 2 icon the header "P6\n4 2\n255\n" is 11 bytes and the
// pixels 24, so keep = 20 leaves only 9 pixel bytes.
void write_ppm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb, const char* magic = "P6",
               size_t keep = size_t(-1)) {
  std::string s = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  if (keep != size_t(-1)) s.resize(keep);
  xx57test::write_file(path, s);
}

// A 4 x 2 icon: key colour in the left column, red, green, blue elsewhere.
std::vector<uint8_t> sample_icon() {
  const uint8_t k[3] = {kIconKeyRgb[0], kIconKeyRgb[1], kIconKeyRgb[2]};
  std::vector<uint8_t> px;
  // Column 0 holds the key colour that drawing replaces with the background; columns 1 to 3 are
  // pure red, green and blue.
  const uint8_t row[4][3] = {{k[0], k[1], k[2]}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Both rows are the same, giving 4 x 2 x 3 = 24 bytes.
  for (int y = 0; y < 2; ++y)
    for (const auto& p : row) px.insert(px.end(), p, p + 3);
  return px;
}

}  // namespace

TEST(ScreenWindow, SizesFollowTheScreenTypeAndThePaperStrip) {
  struct Case {
    uint8_t type;
    bool paper;
    int w, h;
  };
  // The paper strip widens the window and leaves the height: 800 becomes 1024 and 1024 becomes
  // 1248, both 224 more.
  const Case cases[] = {{0, false, 640, 480}, {1, false, 800, 600}, {2, false, 1024, 768},
                        {3, false, 1280, 768}, {1, true, 1024, 600}, {2, true, 1248, 768}};
  // One server serves every case; close_screen at the end of each case lets the next INIT_ECRAN
  // build a new window on it.
  xx57test::Xvfb x(16, "1600x1024");
  ASSERT_TRUE(x.start());
  setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(wait_for_display(5000));
  for (const Case& c : cases) {
    ASSERT_TRUE(wait_for_display(5000));
    TypeEcr.store(c.type);
    EmulPapier.store(c.paper ? 1 : 0);
    INIT_ECRAN();
    int w = 0, h = 0;
    ASSERT_TRUE(window_geometry(&w, &h));
    EXPECT_EQ(w, c.w) << int(c.type);
    EXPECT_EQ(h, c.h) << int(c.type);
    EXPECT_EQ(MaxEcranY, c.h);
    // The menu keys start four fifths across the window plus 4 pixels; a MaxEcranX of 800 gives
    // 644.
    EXPECT_EQ(cDebToucheMenu, 4 * MaxEcranX / 5 + 4);
    close_screen();
    ASSERT_TRUE(wait_for_display(5000));
  }
  close_screen();  // the probe connection too, before its server ends
  EmulPapier.store(0);
}

// At depth 16 the pixel is 5-6-5: red and blue top at 31, green at 63. Red is placed by
// multiplying by 2048 (1 << 11) and green by 32 (1 << 5). ORANGE adds two thirds of the full green
// field: 0x07E0 * 2 / 3 = 0x540, which is 42 << 5.
TEST(ScreenColours, NamedColoursAtDepth16) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  EXPECT_EQ(nplanes, 16);
  EXPECT_EQ(cMaxRouge, 31u);
  EXPECT_EQ(cMaxVert, 63u);
  EXPECT_EQ(cPosRouge, 2048u);
  EXPECT_EQ(cPosVert, 32u);
  EXPECT_EQ(WHITE, 0xFFFFu);
  EXPECT_EQ(RED, 0xF800u);
  EXPECT_EQ(GREEN, 0x07E0u);
  EXPECT_EQ(BLUE, 0x001Fu);
  EXPECT_EQ(LIGHTGRAY, (15u << 11) | (31u << 5) | 15u);
  EXPECT_EQ(ORANGE, 0xF800u + 0x07E0u * 2 / 3);
  EXPECT_EQ(BLUE_SOMBRE, 0x1Fu * 2 / 3);
  EXPECT_EQ(InitColor[0], WHITE);
  EXPECT_EQ(InitColor[8], ORANGE);
  EXPECT_EQ(RECUP_COULEUR_VERT(GREEN), 63u);
  // Starting from black and raising red and blue to 31 must give MAGENTA. This shows CHANGE_ROUGE
  // and CHANGE_BLEU each write one component in place.
  uint32_t c = BLACK;
  CHANGE_ROUGE(&c, 31);
  CHANGE_BLEU(&c, 31);
  EXPECT_EQ(c, MAGENTA);
}

TEST(ScreenColours, NamedColoursAtDepth24) {
  Screen s;
  ASSERT_TRUE(s.open(24));
  EXPECT_EQ(nplanes, 24);
  EXPECT_EQ(WHITE, 0xFFFFFFu);
  EXPECT_EQ(RED, 0xFF0000u);
  EXPECT_EQ(YELLOW, 0xFFFF00u);
  EXPECT_EQ(GRISTRESCLAIR, 0xAAAAAAu);
  EXPECT_EQ(DARKGRAY, 0x3F3F3Fu);
  EXPECT_EQ(RECUP_COULEUR_ROUGE(ORANGE), 255u);
  // At depth 24 ORANGE's green is two thirds of 255, 170.
  EXPECT_EQ(RECUP_COULEUR_VERT(ORANGE), 170u);
  // Drawn colours come back from the server unchanged.
  for (uint32_t col : {RED, GREEN, BLUE, ORANGE, LIGHTCYAN}) {
    CoulCar = col;
    bar(5, 5, 20, 20);
    EXPECT_EQ(read_pixel(12, 12), col);
  }
}

// No server is opened: set_colour_model sets the masks directly, and DEFINI_COULEUR rebuilds the
// named colours from them.
TEST(ScreenColours, ScalingClampsEachComponent) {
  for (int depth : {16, 24}) {
    if (depth == 16)
      set_colour_model(16, 0xF800, 0x07E0, 0x001F);
    else
      set_colour_model(24, 0xFF0000, 0x00FF00, 0x0000FF);
    DEFINI_COULEUR();
    // As these cases show, a factor of 1000 leaves a colour as it is, larger factors stop each
    // component at its maximum, 0 gives black, and 500 halves a component. Full red at depth 16
    // then gives 31 / 2 = 15.
    EXPECT_EQ(CHANGE_COULEUR(WHITE, 1500), WHITE) << depth;
    for (uint32_t c : {RED, LIGHTBLUE, BROWN, DARKGRAY}) EXPECT_EQ(CHANGE_COULEUR(c, 1000), c) << depth;
    EXPECT_EQ(CHANGE_COULEUR(WHITE, 0), BLACK) << depth;
    EXPECT_EQ(RECUP_COULEUR_ROUGE(CHANGE_COULEUR(RED, 500)), cMaxRouge / 2) << depth;
  }
}

TEST(ScreenPrimitives, PixelsAtDepth16) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  CoulCar = BLACK;
  bar(0, 0, 199, 199);
  // One-pixel bar and a degenerate rectangle.
  CoulCar = RED;
  bar(10, 10, 10, 10);
  EXPECT_EQ(read_pixel(10, 10), RED);
  EXPECT_EQ(read_pixel(11, 10), BLACK);
  EXPECT_EQ(read_pixel(10, 11), BLACK);
  CoulCar = GREEN;
  rectangle(30, 30, 30, 30);
  EXPECT_EQ(read_pixel(30, 30), GREEN);
  EXPECT_EQ(read_pixel(31, 30), BLACK);
  // bar includes both corners.
  CoulCar = BLUE;
  // The bar covers x 40 to 43 and y 40 to 42 inclusive, so (43, 42) is blue and the pixels just
  // past it are not.
  bar(40, 40, 43, 42);
  EXPECT_EQ(read_pixel(43, 42), BLUE);
  EXPECT_EQ(read_pixel(44, 42), BLACK);
  EXPECT_EQ(read_pixel(43, 43), BLACK);
  // lineto moves the position, line does not.
  CoulCar = WHITE;
  moveto(50, 60);
  lineto(70, 60);
  EXPECT_EQ(CurseurX, 70);
  EXPECT_EQ(read_pixel(60, 60), WHITE);
  line(0, 100, 5, 100);
  EXPECT_EQ(CurseurX, 70);
  // linerel moves relative to the position left by lineto, (70, 60), so the cursor ends at (70,
  // 70) and the pixel halfway along is lit.
  linerel(0, 10);
  EXPECT_EQ(CurseurY, 70);
  EXPECT_EQ(read_pixel(70, 65), WHITE);
  // Rectangle edges, not filled.
  CoulCar = YELLOW;
  rectangle(100, 100, 120, 110);
  EXPECT_EQ(read_pixel(100, 105), YELLOW);
  EXPECT_EQ(read_pixel(120, 110), YELLOW);
  EXPECT_EQ(read_pixel(110, 105), BLACK);
  // putpixel sets the colour.
  putpixel(150, 150, MAGENTA);
  EXPECT_EQ(CoulCar, MAGENTA);
  EXPECT_EQ(read_pixel(150, 150), MAGENTA);
  // Filled circle covers its centre.
  CoulCar = CYAN;
  circlePlein(170, 50, 6);
  EXPECT_EQ(read_pixel(170, 50), CYAN);
}

TEST(ScreenPrimitives, LineStyles) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  // A thickness of 3 is taken with style 1. A following call with style 2 and thickness 7 leaves
  // it at 3, and style 0 brings it back to 1.
  setlinestyle(1, 0, 3);
  EXPECT_EQ(EpaissLigne, 3);
  setlinestyle(2, 0, 7);
  EXPECT_EQ(EpaissLigne, 3);
  setlinestyle(0, 0, 5);
  EXPECT_EQ(EpaissLigne, 1);
  // A broken line leaves gaps.
  CoulCar = BLACK;
  bar(0, 0, 300, 50);
  CoulCar = WHITE;
  // With the style left by the last call, a 300-pixel line must light more than 50 pixels and
  // fewer than all 300.
  line(0, 20, 300, 20);
  int lit = 0;
  for (int x = 0; x < 300; ++x) lit += read_pixel(x, 20) == WHITE;
  EXPECT_GT(lit, 50);
  EXPECT_LT(lit, 300);
  LigneGrosse(1);
}

TEST(ScreenPrimitives, ColourCacheAppliesDirectAssignments) {
  Screen s;
  ASSERT_TRUE(s.open(24));
  // setcolor applies red at once. The plain assignment to CoulCar that follows is picked up by the
  // next primitive, which SavColorText then records.
  setcolor(RED);
  bar(0, 0, 5, 5);
  CoulCar = GREEN;  // assigned directly: the next primitive applies it
  bar(10, 0, 15, 5);
  EXPECT_EQ(read_pixel(2, 2), RED);
  EXPECT_EQ(read_pixel(12, 2), GREEN);
  EXPECT_EQ(SavColorText, GREEN);
}

TEST(ScreenPrimitives, ThreeDPanelOnBlackStillShowsItsBevel) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  CoulFond = BLACK;
  // The panel's left edge is at x 20 and its right edge at x 120. Its inside at (50, 50) keeps the
  // black background, while both bevel edges must show a colour of their own.
  CARRE_3D(20, 20, 60, 100, 10, 10);
  EXPECT_EQ(read_pixel(50, 50), BLACK);
  EXPECT_NE(read_pixel(20, 40), BLACK);   // outer shadow, left edge
  EXPECT_NE(read_pixel(120, 40), BLACK);  // outer light, right edge
  EXPECT_NE(read_pixel(120, 40), read_pixel(20, 40));
  // On a grey panel the shadow is darker and the light brighter.
  CoulFond = LIGHTGRAY;
  CARRE_3D(200, 20, 60, 100, 10, 10);
  uint8_t r, g, b, r2, g2, b2;
  pixel_rgb(read_pixel(200, 40), &r, &g, &b);
  pixel_rgb(read_pixel(300, 40), &r2, &g2, &b2);
  // The green component is compared because the grey panel has all three components.
  EXPECT_LT(g, g2);
  EXPECT_EQ(read_pixel(250, 50), LIGHTGRAY);
}

TEST(ScreenPrimitives, GradientsAndPolyline) {
  Screen s;
  ASSERT_TRUE(s.open(24));
  CoulCar = BLACK;
  bar(0, 0, 300, 300);
  // The gradient runs from about mid-grey at row 10 to near white at row 109. Row 110, the lower
  // bound given, stays black.
  DegradeCarre(10, 10, 60, 110, RED);
  uint8_t r0, g0, b0, r1, g1, b1;
  pixel_rgb(read_pixel(30, 10), &r0, &g0, &b0);
  pixel_rgb(read_pixel(30, 109), &r1, &g1, &b1);
  EXPECT_NEAR(r0, 127, 2);  // mid-grey at the top
  EXPECT_GT(r1, 240);       // near white at the bottom
  EXPECT_EQ(read_pixel(30, 110), BLACK);  // row y2 is not drawn
  // Polyline relative to the position, which does not move.
  const int8_t shape[] = {0, 0, 10, 0, 10, 10, 0, 0};
  CoulCar = GREEN;
  moveto(150, 150);
  AFF_DESSIN(shape);
  EXPECT_EQ(read_pixel(155, 150), GREEN);
  EXPECT_EQ(read_pixel(160, 155), GREEN);
  EXPECT_EQ(CurseurX, 150);
  // A start point followed at once by the end pair draws no segment.
  const int8_t nothing[] = {5, 5, 0, 0};
  CoulCar = RED;
  moveto(200, 200);
  AFF_DESSIN(nothing);
  EXPECT_EQ(read_pixel(205, 205), BLACK);
}

TEST(ScreenFonts, EightFontsOfBothListsLoadWithTheirMetrics) {
  // A new Screen is opened for each type, so each type loads its own font list.
  for (uint8_t type : {uint8_t(1), uint8_t(2)}) {
    Screen s;
    ASSERT_TRUE(s.open(16, type));
    const char* const* list = type < 2 ? TabPoliceSVGA : TabPoliceXVGA;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(loaded_font_name(i), list[i]) << "font " << i;
      EXPECT_GT(HauteurPolice[i], 8) << i;
      EXPECT_LT(HauteurPolice[i], 50) << i;
    }
    EXPECT_EQ(PoliceCourante, 3);
    EXPECT_EQ(PoliceDeSecours, 0);
    CHANGE_POLICE(1);  // fixed width
    EXPECT_EQ(HauteurCarac, CoteHaute + CoteBasse);
    // Font 1 has fixed width, so four letters are exactly four times as wide as one. ECR_TEXTE
    // moves the cursor right by the width of what it wrote.
    EXPECT_EQ(LongMessX("ZZZZ"), 4 * LongMessX("Z"));
    EXPECT_EQ(LongCarMax % 2, 0);
    moveto(10, 10);
    ECR_TEXTE("abc");
    EXPECT_EQ(CurseurX, 10 + LongMessX("abc"));
    CHANGE_POLICE(3);
  }
  // The large list uses larger fonts for the keyboard font.
  EXPECT_GT(HauteurPolice[4], 20);
}

TEST(ScreenFonts, TextIsDrawnWithItsTopAtTheCursor) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  CoulFond = BLUE;
  CoulCar = WHITE;
  bar(0, 0, 200, 100);
  CoulCar = YELLOW;
  TexteSansFond = 0;
  // With TexteSansFond at 0 the text cell is filled with CoulFond, so every pixel of the cell is
  // yellow or blue.
  outtextxy(20, 30, "MMMM");
  // Image text fills its cell with the background colour.
  int yellow = 0;
  for (int y = 30; y < 30 + HauteurCarac; ++y)
    for (int x = 20; x < 20 + LongMessX("MMMM"); ++x) {
      uint32_t p = read_pixel(x, y);
      yellow += p == YELLOW;
      EXPECT_TRUE(p == YELLOW || p == BLUE);
    }
  EXPECT_GT(yellow, 10);
  // The row just above the cursor keeps the white of the bar, which shows the text starts at y 30
  // and not above it.
  EXPECT_EQ(read_pixel(25, 29), WHITE);
}

TEST(ScreenIcons, GoodTruncatedAndWrongFiles) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  std::string dir = temp_dir();
  write_ppm(dir + "/good.ppm", 4, 2, sample_icon());
  write_ppm(dir + "/short.ppm", 4, 2, sample_icon(), "P6", 20);
  write_ppm(dir + "/magic.ppm", 4, 2, sample_icon(), "P3");
  // The header claims 100000 x 100000 pixels but no pixel data follows; loading must still fail.
  xx57test::write_file(dir + "/huge.ppm", "P6\n100000 100000\n255\n");
  struct Case {
    const char* file;
    bool loads;
  };
  // The short file is cut to 20 bytes, "magic" uses the P3 text format, and "absent" names no
  // file. Only the good file loads.
  for (const Case& c : {Case{"good", true}, Case{"short", false}, Case{"magic", false}, Case{"huge", false},
                        Case{"absent", false}}) {
    tXicone icon(dir + "/" + c.file + ".ppm");
    CHARGER_ICONE_AVEC_NOM(&icon, 1);
    EXPECT_EQ(icon.loaded(), c.loads) << c.file;
    AFFICH_ICONE(BLACK, &icon, 0, 0);  // an unloaded icon draws nothing, safely
    if (c.loads) {
      EXPECT_EQ(icon.width, 4);
      EXPECT_EQ(icon.height, 2);
      EXPECT_EQ(icon.image.bytes_per_pixel(), 2);
    }
  }
  xx57test::remove_tree(dir);
}

TEST(ScreenIcons, KeyColourFollowsTheBackgroundAndNeverEatsIconPixels) {
  for (int depth : {16, 24}) {
    Screen s;
    ASSERT_TRUE(s.open(depth));
    std::string dir = temp_dir();
    write_ppm(dir + "/i.ppm", 4, 2, sample_icon());
    tXicone icon(dir + "/i.ppm");
    CHARGER_ICONE_AVEC_NOM(&icon, 1);
    ASSERT_TRUE(icon.loaded());
    EXPECT_EQ(icon.image.bytes_per_pixel(), depth == 16 ? 2 : 4);
    if (depth == 16) {
      // At depth 16 a freshly loaded icon starts with couleur_fond set to the 5-6-5 form of the
      // key colour.
      EXPECT_EQ(icon.couleur_fond, kIconKeyColour565);
    }
    AFFICH_ICONE(WHITE, &icon, 10, 10);
    EXPECT_EQ(read_pixel(10, 10), WHITE);
    EXPECT_EQ(read_pixel(11, 10), RED);
    // A background equal to one of the icon's colours, then another one: the
    // red pixel stays red.
    AFFICH_ICONE(RED, &icon, 10, 10);
    EXPECT_EQ(read_pixel(10, 10), RED);
    AFFICH_ICONE(BLUE, &icon, 10, 10);
    EXPECT_EQ(read_pixel(10, 10), BLUE);
    EXPECT_EQ(read_pixel(11, 10), RED);
    EXPECT_EQ(read_pixel(13, 11), BLUE);  // the icon's own blue
    EXPECT_EQ(icon.couleur_fond, BLUE);
    // Only the red pixels turn yellow. Putting the image again shows the key column as the blue
    // from the last AFFICH_ICONE.
    CHANGER_UNECOULEUR_ICONE(RED, YELLOW, &icon);
    icon.image.put(10, 10);
    EXPECT_EQ(read_pixel(11, 10), YELLOW);
    EXPECT_EQ(read_pixel(10, 10), BLUE);
    EFFACER_ICONE(&icon);
    EXPECT_FALSE(icon.loaded());
    xx57test::remove_tree(dir);
  }
}

TEST(ScreenIcons, ProjectIconsAllLoad) {
  Screen s;
  ASSERT_TRUE(s.open(16));
  for (tXicone* i : {&XIconeattention, &XIconetoolbar, &XIconenouvelan, &XIconecafe, &XIconeclavier,
                     &XIconelocal, &XIconeaide, &XIconevoieon, &XIconevoieoff, &XIconealarmeON,
                     &XIconealarmeOFF, &XIconegonogo, &XIconetexte, &XIconecle, &XIconedisque, &XIconeprinter,
                     &XIconetracer, &XIconestop}) {
    CHARGER_ICONE(i);
    EXPECT_TRUE(i->loaded()) << i->name;
  }
  // Loaded by name only, with no file path.
  tXicone logo("logo5710");
  CHARGER_ICONE(&logo);
  EXPECT_TRUE(logo.loaded());
}

TEST(ScreenCapture, BmpMatchesTheWindow) {
  for (int depth : {16, 24}) {
    Screen s;
    // Type 0 gives a 640 x 480 window, the size the header checks below expect.
    ASSERT_TRUE(s.open(depth, 0));
    CoulCar = BLACK;
    bar(0, 0, 639, 479);
    const uint32_t cols[4] = {RED, GREEN, BLUE, WHITE};
    for (int k = 0; k < 4; ++k) {
      CoulCar = cols[k];
      bar(100 * k, 50 + 100 * k, 100 * k + 49, 99 + 100 * k);
    }
    std::string dir = temp_dir();
    ASSERT_TRUE(write_screen_bmp(dir + "/c.bmp"));
    std::string b = xx57test::read_file(dir + "/c.bmp");
    // The header is 54 bytes, followed by 640 * 480 * 3 pixel bytes, 921654 bytes in all. Each row
    // of 1920 bytes is a multiple of 4, so rows have no padding.
    ASSERT_EQ(b.size(), 54u + 640u * 480u * 3u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 18), 640u);
    EXPECT_EQ(le32(b, 22), 480u);
    // This checks the header's horizontal resolution field.
    EXPECT_EQ(le32(b, 38), 2834u);
    for (int y = 0; y < 480; y += 7)
      for (int x = 0; x < 640; x += 13) {
        uint8_t r, g, bl;
        pixel_rgb(read_pixel(x, y), &r, &g, &bl);
        // Rows are stored bottom first and each pixel as blue, green, red. For (13, 0) the offset
        // is 54 + 479 * 1920 + 39 = 919773. Only every 7th row and 13th column is checked.
        size_t o = 54 + size_t(479 - y) * 640 * 3 + size_t(x) * 3;
        ASSERT_EQ(uint8_t(b[o]), bl) << x << "," << y;
        ASSERT_EQ(uint8_t(b[o + 1]), g) << x << "," << y;
        ASSERT_EQ(uint8_t(b[o + 2]), r) << x << "," << y;
      }
    xx57test::remove_tree(dir);
  }
}

TEST(ScreenCapture, FileNumbering) {
  std::string dir = temp_dir();
  EXPECT_EQ(next_capture_number(dir), 0);
  xx57test::write_file(dir + "/BMP0007.bmp", "x");
  xx57test::write_file(dir + "/BMP0003.bmp", "x");
  // The highest number found plus one: 7 and 3 give 8.
  EXPECT_EQ(next_capture_number(dir), 8);
  mkdir((dir + "/BMP0042.bmp").c_str(), 0755);  // a folder named like a capture
  xx57test::write_file(dir + "/BMP12.bmp", "x");
  xx57test::write_file(dir + "/bmp0050.bmp", "x");
  xx57test::write_file(dir + "/BMP00a9.bmp", "x");
  // None of these count: the folder, the name with two digits, the lowercase name and the name
  // with a letter among its digits. Otherwise the folder alone would give 43.
  EXPECT_EQ(next_capture_number(dir), 8);
  // Past the last number the lowest free one is used, never the same file.
  xx57test::write_file(dir + "/BMP9999.bmp", "x");
  EXPECT_EQ(next_capture_number(dir), 0);
  xx57test::write_file(dir + "/BMP0000.bmp", "x");
  EXPECT_EQ(next_capture_number(dir), 1);
  EXPECT_EQ(next_capture_number(dir + "/absent"), 0);
  xx57test::remove_tree(dir);
}

TEST(ScreenPictures, BmpChecks) {
  std::string dir = temp_dir();
  // Writes a 62-byte file holding only a BMP header. The offsets are 2 for file size, 10 for pixel
  // data start, 14 for info size (40), 18 and 22 for width and height, 26 for planes, 28 for bits
  // per pixel and 30 for compression.
  auto bmp = [&](const std::string& name, const char* magic, int w, int h, int bits, int compression) {
    std::string b(62, '\0');
    b[0] = magic[0];
    b[1] = magic[1];
    auto put = [&](size_t o, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[o + i] = char(v >> (8 * i));
    };
    put(2, 62);
    put(10, 62);
    put(14, 40);
    put(18, uint32_t(w));
    put(22, uint32_t(h));
    b[26] = 1;
    b[28] = char(bits);
    put(30, uint32_t(compression));
    xx57test::write_file(dir + "/" + name, b);
    return dir + "/" + name;
  };
  tBmpInfoHeader info;
  tBmpFileHeader head;
  // The check returns the bits per pixel when it accepts a file, and 0 otherwise. As these cases
  // show, a 640 x 640 colour picture is accepted and a 640 x 480 one is not.
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("mono.bmp", "BM", 100, 50, 1, 0).c_str(), &info, &head), 1);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("c640.bmp", "BM", 640, 640, 24, 0).c_str(), &info, &head), 24);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("c480.bmp", "BM", 640, 480, 24, 0).c_str(), &info, &head), 0);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("magic.bmp", "BX", 100, 50, 1, 0).c_str(), &info, &head), 0);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("rle.bmp", "BM", 100, 50, 1, 1).c_str(), &info, &head), 0);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP(bmp("zero.bmp", "BM", 0, 50, 1, 0).c_str(), &info, &head), 0);
  EXPECT_EQ(VERIFICATION_FICHIER_BMP((dir + "/absent.bmp").c_str(), &info, &head), 0);
  xx57test::write_file(dir + "/tiny.bmp", "BM");
  EXPECT_EQ(VERIFICATION_FICHIER_BMP((dir + "/tiny.bmp").c_str(), &info, &head), 0);
  // A colour picture whose pixels are cut short is refused, not read past.
  tXicone xy("xy");
  // The header of cut.bmp is accepted as 640 x 640 x 24, but the file holds no pixel data, so
  // loading it must fail and leave the icon unloaded.
  EXPECT_FALSE(charger_bmp_couleur(bmp("cut.bmp", "BM", 640, 640, 24, 0), &xy));
  EXPECT_FALSE(xy.loaded());
  xx57test::remove_tree(dir);
}

TEST(ScreenMouse, DoubleClickWindowIs250ms) {
  SteppedClock clk;
  set_clock(&clk);
  // Two calls 249 ms apart count as a double click. After another 250 ms the next call no longer
  // does.
  TEMPS_SOURIS();
  clk.advance_us(249000);
  TEMPS_SOURIS();
  EXPECT_NE(Doubleclick, 0);
  clk.advance_us(250000);
  TEMPS_SOURIS();
  EXPECT_EQ(Doubleclick, 0);
  set_clock(nullptr);
}

TEST(ScreenHeadless, NoDisplayMeansNoScreenAndNoCrash) {
  setenv("DISPLAY", ":599", 1);  // nothing listens there
  TypeEcr.store(2);
  // With no server, type 2 still sets the window sizes and colours. Drawing and text calls must
  // run, and text still moves the cursor.
  INIT_ECRAN();
  DEFINI_COULEUR();
  EXPECT_FALSE(screen_available());
  EXPECT_EQ(x_connection_fd(), -1);
  EXPECT_EQ(MaxEcranX, 1024);
  EXPECT_NE(WHITE, 0u);
  bar(0, 0, 10, 10);
  outtextxy(5, 5, "text");
  EXPECT_GT(CurseurX, 5);
  CARRE_3D(0, 0, 10, 10, 2, 2);
  // An image works in memory without a server. Putting it draws nothing, so reading a pixel gives
  // 0.
  ScreenImage im;
  EXPECT_TRUE(im.create(8, 8));
  im.set(1, 1, 0x123456);
  EXPECT_EQ(im.get(1, 1), 0x123456u);
  im.put(0, 0);
  EXPECT_EQ(read_pixel(0, 0), 0u);
}

TEST(ScreenTunes, TablesEndWithZeroPairs) {
  for (uint8_t t = 1; t <= 8; ++t) {
    const int16_t* tune = tune_for(t);
    ASSERT_NE(tune, nullptr);
    int n = 0;
    while (tune[2 * n] != 0) ++n;
    EXPECT_GT(n, 1);
    EXPECT_EQ(tune[2 * n + 1], 0);
  }
  // Only numbers 1 to 8 name a tune.
  EXPECT_EQ(tune_for(0), nullptr);
  EXPECT_EQ(tune_for(9), nullptr);
  EXPECT_EQ(SonRigolo[14], 5000);
}

TEST(ScreenPictures, PaperPictureIsBitReversedAndInvertedForAWhiteFirstColour) {
  std::string root = temp_dir();
  set_root_dir(root);
  make_parent_dirs(root + "/var/ftp/HD/pics/x");
  // 8 x 2 monochrome, rows of 4 bytes, palette entry 0 white.
  std::string b(62 + 8, '\0');
  auto put = [&](size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, 8);  // file-size field: only 8 bytes are taken
  put(10, 62);
  put(14, 40);
  put(18, 8);
  put(22, 2);
  b[26] = 1;
  b[28] = 1;
  put(34, 8);
  // Palette entry 0 is stored from offset 54; this sets its first byte.
  b[54] = char(0xFF);  // palette 0: white
  // Two stored rows of 4 bytes each: 0x01 at offset 62 and 0x80 at offset 66.
  b[62] = char(0x01);
  b[66] = char(0x80);
  xx57test::write_file(root + "/var/ftp/HD/pics/p.bmp", b);
  cfg::RepertoireBMP.set_text(0, "/pics");
  cfg::NomFichierBMP.set_text(0, "p");
  OUVERTURE_FICHIER_BMP();
  ASSERT_EQ(ValiditeBMP, 1);
  // The picture's width 8 comes back as HauteurBMP and its height 2 as LargeurBMP. VraiHauteurBMP
  // is the 4-byte row length.
  EXPECT_EQ(HauteurBMP, 8);
  EXPECT_EQ(LargeurBMP, 2);
  EXPECT_EQ(VraiHauteurBMP, 4);
  // Rows keep their file order. The first row's 0x01 is bit-reversed to 0x80 and then inverted to
  // 0x7F. The second row's 0x80 becomes 0x01 and then 0xFE.
  EXPECT_EQ(TabBMP[0], uint8_t(~0x80));
  EXPECT_EQ(TabBMP[4], uint8_t(~0x01));
  EXPECT_EQ(TEST_FIC_BMP_DEMARRAGE(), 1);
  // A name that leaves the folder, or a missing file, is cleared.
  cfg::NomFichierBMP.set_text(0, "../../p");
  cfg::ValidFondBMP.set(1);
  // A name that climbs out of the folder is refused. The name, the folder and the background flag
  // are all cleared.
  EXPECT_EQ(TEST_FIC_BMP_DEMARRAGE(), 0);
  EXPECT_EQ(cfg::NomFichierBMP.text(), "");
  EXPECT_EQ(cfg::RepertoireBMP.text(), "");
  EXPECT_EQ(cfg::ValidFondBMP.get(), 0);
  restore_root_dir();
  xx57test::remove_tree(root);
}

// Text colours made readable: a colour that reads stays as it is, one that
// does not is moved towards white on a dark background and towards black on
// a light one until it reaches 4.5 : 1, at both depths.
TEST(ScreenColours, ReadableColourReachesTheContrastOfText) {
  for (const int depth : {16, 24}) {
    SCOPED_TRACE(depth);
    if (depth == 16)
      set_colour_model(16, 0xF800, 0x07E0, 0x001F);
    else
      set_colour_model(24, 0xFF0000, 0x00FF00, 0x0000FF);
    DEFINI_COULEUR();
    struct Case {
      uint32_t fg, bg;
      bool kept;
    };
    const Case cases[] = {
        {WHITE, BLACK, true},
        {YELLOW, BLACK, true},
        {rgb_pixel(0, 0, 40), BLACK, false},  // a dark blue channel on the chart
        {BLUE, BLACK, false},
        {RED, GRISTRESCLAIR, false},         // the remote box on the empty key
        {BLACK, LIGHTBLUE, true},
        {WHITE, WHITE, false},
    };
    for (const Case& c : cases) {
      // readable_colour must return a colour reaching 4.5 : 1 against the background. kept tells
      // whether it returned the given colour unchanged.
      const uint32_t r = readable_colour(c.fg, c.bg);
      EXPECT_GE(contrast_ratio(r, c.bg), 4.5) << std::hex << c.fg << " on " << c.bg;
      EXPECT_EQ(r == c.fg, c.kept) << std::hex << c.fg << " on " << c.bg;
    }
    // White on black is the largest ratio, 21, in either order.
    EXPECT_NEAR(contrast_ratio(WHITE, BLACK), 21.0, 0.01);
    EXPECT_NEAR(contrast_ratio(BLACK, WHITE), 21.0, 0.01);
  }
}
