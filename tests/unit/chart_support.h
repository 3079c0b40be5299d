// Shared set-up of the chart tests: a known settings block, the chart built in
// memory, and a capture of what the chart puts on the screen.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/chart_ecran.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"

namespace chart_test {

inline constexpr uint32_t kFond = 0x0000;
inline constexpr uint32_t kReticule = 0x7BEF;
inline constexpr uint32_t kCanary = 0xABCD;
inline uint32_t couleur_voie(int c) { return 0x0841u * uint32_t(c + 1) + 0x20u; }

// What was put on the screen, in chart coordinates.
inline tImageChart ecran;
inline void capture(const tImageChart& img, int sx, int sy, int dx, int dy, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ecran.poser(dx - PosScrollX + x, dy - PosScrollY + y, img.pixel(sx + x, sy + y));
}

struct Options {
  bool vertical = false;
  bool anneau = false;  // scrolling graticule
  float periode = 200.0f;
  int type_ecran = 0;
};

// Screen geometry and colours of a 16-bit screen, without a display.
inline void regler_ecran(int type_ecran) {
  TypeEcr.store(uint8_t(type_ecran));
  static const int16_t tailles[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 768}};
  MaxEcranX = ScrollXMax = tailles[type_ecran][0];
  MaxEcranY = ScrollYMax = tailles[type_ecran][1];
  cDebToucheMenu = int16_t(4 * MaxEcranX / 5 + 4);
  set_colour_model(16, 0xF800, 0x07E0, 0x001F);
  DEFINI_COULEUR();
  INIT_POLICE();
}

inline void regler_config(const Options& o) {
  Config.fill(0);
  regler_ecran(o.type_ecran);
  Config.set_u8(cfg::ZonesPapier, 1);
  Config.set_u8(cfg::ZonesPapier + 1, 0);
  Config.set_u8(cfg::ZonesPapier + 43, 250);
  for (int c = 0; c < 42; ++c) {
    Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), 1);
    cfg::CouleurVoie.set(c, couleur_voie(c));
    cfg::EpaisseurVoie.set(size_t(c), 1);
    Config.put<float>(420 + 4 * size_t(c), 10.0f);
  }
  for (int i = 0; i < 16; ++i) cfg::CouleurLogique.set(i, 0x0100u + uint32_t(i));
  cfg::CouleurFond.set(kFond);
  cfg::CouleurReticule.set(kReticule);
  onoff_change(cfg::OnOffEcran, 0, true);
  cfg::AffOptions.set(0, o.vertical ? 1 : 0);
  cfg::AffOptions.set(2, o.anneau ? 1 : 0);
  cfg::NbVoiesLogiques.set(4);
  cfg::HauteurLogique.set(50);
  cfg::BaseTempsEcran.set(15);
}

// The chart tests give display codes directly: the conversion is the
// identity and every window is -5 .. 5.
inline uint16_t identite(int, uint16_t raw) { return raw; }

inline void demarrer(const Options& o) {
  ConversionChart = identite;
  for (int c = 0; c < 42; ++c) {
    MinVoie[c] = -5.0f;
    MaxVoie[c] = 5.0f;
  }
  Valid_Aff_Numerique = 0;
  GraphiqueComplet = 0;
  ecran_put_hook = capture;
  cyc_reset_for_test(o.periode);
  INIT_SCROLLING();
  DEMARRAGE_SCROLL();
  ecran.allouer(ScrollX, ScrollY);
}

inline void echantillon(uint16_t v0, uint16_t logique = 0, int voie = 0) {
  uint16_t in[36] = {};
  in[voie] = v0;
  cyc_sample(in, logique);
}

// Row (or column when vertical) across the chart of value v of channel c.
inline int position(int c, uint16_t v) { return position_dans_zone(EcranLCD[c], v); }

// Pixel of the shown chart at (column t counted from the newest, position p).
inline uint32_t ecran_pixel(int t, int p) {
  if (!VerticScroll) return ecran.pixel(ScrollX - 1 - t, p);
  return ecran.pixel(p, t);
}

// Whether position p of any column carries a graticule dot (any pattern).
inline bool position_reticule(int p) {
  for (auto* m : {&ReticuleExtremite, &ReticuleLigne, &ReticuleLigne_PixH, &ReticuleLigne_PixH_PixV})
    if (p >= 0 && p < int(m->size()) && (*m)[size_t(p)]) return true;
  return false;
}

// A value whose row is free of graticule dots, near v.
inline uint16_t valeur_libre(int c, uint16_t v) {
  while (position_reticule(position(c, v))) v = uint16_t(v + 97);
  return v;
}

}  // namespace chart_test
