#include "display/chart_ecran.h"

#include <algorithm>
#include <cstring>

#include "core/depart.h"

void tImageChart::allouer(int w, int h, int b) {
  largeur = std::max(w, 1);
  hauteur = std::max(h, 1);
  bpp = (b == 4) ? 4 : 2;
  octets.assign(size_t(largeur) * size_t(hauteur) * size_t(bpp), 0);
}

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

namespace {
struct Taille {
  int x, y;
};
Taille taille_ecran() {
  switch (TypeEcr.load(std::memory_order_relaxed)) {
    case 0: return {640, 480};
    case 1: return {800, 600};
    case 2: return {1024, 768};
    default: return {1280, 768};
  }
}
}  // namespace

int ecran_max_x() { return taille_ecran().x; }
int ecran_max_y() { return taille_ecran().y; }
int ecran_deb_touche_menu() { return ecran_max_x() * 4 / 5 + 4; }
int ecran_hauteur_police(int i) {
  static const int small[8] = {10, 13, 14, 12, 16, 18, 13, 10};
  static const int large[8] = {13, 15, 20, 14, 26, 25, 18, 12};
  i = std::clamp(i, 0, 7);
  return TypeEcr.load(std::memory_order_relaxed) < 2 ? small[i] : large[i];
}
int ecran_largeur_texte(int police, const char* texte) {
  int w = (ecran_hauteur_police(police) * 3 + 2) / 5;
  return int(std::strlen(texte)) * w;
}
int ecran_bpp() { return 2; }

// 5-6-5 layout until the visual is known.
uint32_t ecran_rouge() { return 0xF800; }

uint32_t ecran_change_couleur(uint32_t c, int f) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = std::min<uint32_t>(r * uint32_t(f) / 1000, 31);
  g = std::min<uint32_t>(g * uint32_t(f) / 1000, 63);
  b = std::min<uint32_t>(b * uint32_t(f) / 1000, 31);
  return (r << 11) | (g << 5) | b;
}

uint32_t ecran_melange_gris(uint32_t a, uint32_t b) {
  uint32_t r = (((a >> 11) & 31) + 2 * ((b >> 11) & 31)) / 3;
  uint32_t g = (((a >> 5) & 63) + 2 * ((b >> 5) & 63)) / 3;
  uint32_t bl = ((a & 31) + 2 * (b & 31)) / 3;
  return (r << 11) | (g << 5) | bl;
}

tPutHook ecran_put_hook = nullptr;

void ecran_put_image(tImageChart& img, int sx, int sy, int dx, int dy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (ecran_put_hook) ecran_put_hook(img, sx, sy, dx, dy, w, h);
}
bool ecran_ouvert() { return false; }

tTexteHook ecran_texte_hook = nullptr;

int ecran_texte(int police, int x, int y, const char* texte, uint32_t fg, uint32_t) {
  if (ecran_texte_hook) ecran_texte_hook(police, x, y, texte, fg);
  return x + ecran_largeur_texte(police, texte);
}
void ecran_barre(int, int, int, int, uint32_t) {}
void ecran_rectangle(int, int, int, int, uint32_t) {}
void ecran_carre_3d(int, int, int, int, int, int, uint32_t) {}
uint32_t ecran_gris_tres_clair() { return (21u << 11) | (42u << 5) | 21u; }
uint32_t ecran_noir() { return 0; }
