/*
 * Connects the chart to the screen. tImageChart wraps an off-screen image with bounds-checked
 * pixel access at 2 or 4 bytes per pixel. The ecran_ functions expose screen sizes, fonts, colours
 * and drawing primitives to the chart. ecran_put_image copies part of an image to the screen and
 * keeps an open help box on top. Optional hooks see each put and text call before it is drawn, and
 * the put hook is called even when no screen is open.
 */
#include "display/chart_ecran.h"

#include <algorithm>
#include <cstring>

#include "display/couleur.h"
#include "display/dessin.h"
#include "ui/afftxtc.h"

// Sizes are at least 1. When the image cannot be created, width, height, stride and base are all
// cleared.
void tImageChart::allouer(int w, int h) {
  largeur = std::max(w, 1);
  hauteur = std::max(h, 1);
  if (!image.create(largeur, hauteur)) {
    largeur = hauteur = 0;
    base_ = nullptr;
    pas = 0;
    return;
  }
  bpp = image.bytes_per_pixel();
  pas = size_t(image.stride());
  base_ = image.row(0);
}

// Reads outside the image return 0. memcpy avoids unaligned access, and 2-byte pixels come back in
// the low 16 bits.
uint32_t tImageChart::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= largeur || y >= hauteur) return 0;
  const uint8_t* p = ligne(y) + size_t(x) * size_t(bpp);
  if (bpp == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void tImageChart::poser(int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= largeur || y >= hauteur) return;
  uint8_t* p = ligne(y) + size_t(x) * size_t(bpp);
  if (bpp == 2) {
    uint16_t v = uint16_t(c);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &c, 4);
  }
}

// Bounds are inclusive and clipped. x0=-5 and x1=10 on a width of 8 fill columns 0 to 7; a
// rectangle fully outside fills nothing.
void tImageChart::remplir(int x0, int y0, int x1, int y1, uint32_t c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, largeur - 1);
  y1 = std::min(y1, hauteur - 1);
  if (x0 > x1 || y0 > y1) return;
  for (int y = y0; y <= y1; ++y) {
    if (bpp == 2) {
      auto* p = reinterpret_cast<uint16_t*>(ligne(y)) + x0;
      std::fill(p, p + (x1 - x0 + 1), uint16_t(c));
    } else {
      auto* p = reinterpret_cast<uint32_t*>(ligne(y)) + x0;
      std::fill(p, p + (x1 - x0 + 1), c);
    }
  }
}

int ecran_max_x() { return MaxEcranX; }
int ecran_max_y() { return MaxEcranY; }
int ecran_deb_touche_menu() { return cDebToucheMenu; }
int ecran_hauteur_police(int i) {
  // The font index is clamped to 0 to 7, and a height of 0 falls back to 15.
  const int h = HauteurPolice[std::clamp(i, 0, 7)];
  return h > 0 ? h : 15;
}
int ecran_largeur_texte(int police, const char* texte) {
  const uint8_t sauve = PoliceCourante;
  // The current font is switched only for the measurement and then put back.
  if (sauve != police) CHANGE_POLICE(police);
  const int w = LongMessX(texte);
  if (sauve != police) CHANGE_POLICE(sauve);
  return w;
}

uint32_t ecran_rouge() { return RED; }
uint32_t ecran_change_couleur(uint32_t c, int f) { return CHANGE_COULEUR(c, f); }

uint32_t ecran_melange_gris(uint32_t a, uint32_t b) {
  uint8_t ra, ga, ba, rb, gb, bb;
  pixel_rgb(a, &ra, &ga, &ba);
  pixel_rgb(b, &rb, &gb, &bb);
  // Each channel weighs a one third and b two thirds: a red of 255 with 0 gives 85.
  return rgb_pixel(uint8_t((ra + 2 * rb) / 3), uint8_t((ga + 2 * gb) / 3), uint8_t((ba + 2 * bb) / 3));
}

tPutHook ecran_put_hook = nullptr;

void ecran_put_image(tImageChart& img, int sx, int sy, int dx, int dy, int w, int h) {
  if (w <= 0 || h <= 0 || img.vide()) return;
  if (ecran_put_hook) ecran_put_hook(img, sx, sy, dx, dy, w, h);
  if (!screen_available()) return;
  if (!ModeAide || LargeurAide <= 0 || HauteurAide <= 0) {
    img.image.put_part(sx, sy, dx, dy, w, h);
    return;
  }
  // A help box stays on top: only the parts around it are put.
  const int bx0 = std::max<int>(DebutAideX, dx), by0 = std::max<int>(DebutAideY, dy);
  const int bx1 = std::min(DebutAideX + LargeurAide, dx + w), by1 = std::min(DebutAideY + HauteurAide, dy + h);
  if (bx0 >= bx1 || by0 >= by1) {
    img.image.put_part(sx, sy, dx, dy, w, h);
    return;
  }
  auto part = [&](int x0, int y0, int x1, int y1) {
    if (x1 > x0 && y1 > y0) img.image.put_part(sx + (x0 - dx), sy + (y0 - dy), x0, y0, x1 - x0, y1 - y0);
  };
  part(dx, dy, dx + w, by0);
  part(dx, by1, dx + w, dy + h);
  part(dx, by0, bx0, by1);
  part(bx1, by0, dx + w, by1);
}
bool ecran_ouvert() { return screen_available(); }

tTexteHook ecran_texte_hook = nullptr;

int ecran_texte(int police, int x, int y, const char* texte, uint32_t fg, uint32_t bg) {
  // The hook receives the foreground colour only. The return is the x just past the text, ready
  // for chaining.
  if (ecran_texte_hook) ecran_texte_hook(police, x, y, texte, fg);
  if (PoliceCourante != police) CHANGE_POLICE(police);
  CoulCar = fg;
  CoulFond = bg;
  outtextxy(x, y, texte);
  return x + LongMessX(texte);
}
void ecran_barre(int x0, int y0, int x1, int y1, uint32_t c) {
  // An inverted rectangle draws nothing.
  if (x1 < x0 || y1 < y0) return;
  setfillstyle(1, c);
  bar(x0, y0, x1, y1);
}
void ecran_rectangle(int x0, int y0, int x1, int y1, uint32_t c) {
  setcolor(c);
  rectangle(x0, y0, x1, y1);
}
void ecran_carre_3d(int x, int y, int h, int w, int mx, int my, uint32_t fond) {
  CoulFond = fond;
  CARRE_3D(x, y, h, w, mx, my);
}
uint32_t ecran_gris_tres_clair() { return GRISTRESCLAIR; }
uint32_t ecran_noir() { return BLACK; }
