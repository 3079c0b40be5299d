// What the chart needs from the graphics layer: screen geometry, font
// heights, a few named colours and the one request that puts a picture on the
// screen. Without a display the geometry follows the screen type and the
// put does nothing, so the chart's pictures can be built and inspected in
// memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/graphbas.h"

// A picture in client memory in the screen's pixel format (2 bytes per pixel
// at depth 16, 4 at depth 24), put on the screen with one request.
struct tImageChart {
  int largeur = 0;
  int hauteur = 0;
  int bpp = 4;
  size_t pas = 0;  // bytes per row
  ScreenImage image;

  void allouer(int w, int h);
  bool vide() const { return !image.valid(); }
  uint8_t* ligne(int y) { return base_ + size_t(y) * pas; }
  const uint8_t* ligne(int y) const { return base_ + size_t(y) * pas; }
  uint32_t pixel(int x, int y) const;
  void poser(int x, int y, uint32_t c);  // ignored outside the picture
  // Fills the rectangle [x0, x1] x [y0, y1] (inclusive), clipped.
  void remplir(int x0, int y0, int x1, int y1, uint32_t c);

 private:
  uint8_t* base_ = nullptr;
};

int ecran_max_x();
int ecran_max_y();
int ecran_deb_touche_menu();
int ecran_hauteur_police(int i);
int ecran_largeur_texte(int police, const char* texte);
uint32_t ecran_rouge();
// Scales each component of a pixel value by f / 1000.
uint32_t ecran_change_couleur(uint32_t c, int f);
// Mixes (a + 2 b) / 3 per component.
uint32_t ecran_melange_gris(uint32_t a, uint32_t b);
// Puts a w x h part of a picture, from (sx, sy), at screen (dx, dy).
void ecran_put_image(tImageChart& img, int sx, int sy, int dx, int dy, int w, int h);
// Tests capture what would be put on the screen.
using tPutHook = void (*)(const tImageChart& img, int sx, int sy, int dx, int dy, int w, int h);
extern tPutHook ecran_put_hook;
// Whether a display is open (pictures are shown).
bool ecran_ouvert();

// Text and boxes for the value displays. Without a display they only record
// what would be drawn (tests read it through ecran_texte_hook).
// Writes text with its top at y; returns the x after it.
int ecran_texte(int police, int x, int y, const char* texte, uint32_t fg, uint32_t bg);
void ecran_barre(int x0, int y0, int x1, int y1, uint32_t c);
void ecran_rectangle(int x0, int y0, int x1, int y1, uint32_t c);
void ecran_carre_3d(int x, int y, int h, int w, int mx, int my, uint32_t fond);
uint32_t ecran_gris_tres_clair();
uint32_t ecran_noir();
using tTexteHook = void (*)(int police, int x, int y, const char* texte, uint32_t fg);
extern tTexteHook ecran_texte_hook;
