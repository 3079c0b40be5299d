#include "paper/tracexy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "paper/envoietete.h"
#include "paper/moteur.h"

std::atomic<uint32_t> LigneXY{0};
std::atomic<uint8_t> XYFini{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr int kPointsMm = 8;     // dots a millimetre across the paper
constexpr int kLignesMm = 4;     // picture lines a millimetre (each printed twice)
constexpr int kMaxCourbes = 42;

struct ImageXY {
  int lignes = 0;  // along the paper (X)
  int points = 0;  // across the paper (Y)
  std::vector<uint32_t> mots;
  int ancien_x = -1;
  int ancien_y[kMaxCourbes] = {};
  void poser(int l, int d) {
    if (l < 0 || l >= lignes || d < 0 || d >= points) return;
    mots[size_t(l) * kMotsLigne + size_t(d >> 5)] |= 1u << (d & 31);
  }
  // A segment, one dot per step of the longer axis.
  void segment(int l0, int d0, int l1, int d1) {
    const int n = std::max(std::abs(l1 - l0), std::abs(d1 - d0));
    for (int i = 0; i <= n; ++i) {
      const int l = n ? l0 + (l1 - l0) * i / n : l0;
      const int d = n ? d0 + (d1 - d0) * i / n : d0;
      poser(l, d);
    }
  }
};

// Main thread owns `construction`; the tick reads `publiee` (acquire)
// between the publication and the release that follows its stop.
std::unique_ptr<ImageXY> construction;
std::unique_ptr<ImageXY> publiee_proprio;
std::atomic<const ImageXY*> publiee{nullptr};
// Ticks inside LIGNE_XY: the picture is freed only once none is (the tick
// never waits on the main thread, so waiting for it to leave always ends).
std::atomic<int> dans_xy{0};
}  // namespace

int cote_xy_mm(int type_xy) {
  static const int kCotes[4] = {100, 200, 250, 250};
  const int c = kCotes[std::clamp(type_xy, 0, 3)];
  return std::clamp<int>(c, 10, std::clamp<int>(HautReticPapierTotalmm, 10, kMotsLigne * 32 / kPointsMm));
}

bool XY_NOUVELLE_IMAGE(int cote_mm) {
  auto img = std::unique_ptr<ImageXY>(new (std::nothrow) ImageXY);
  if (!img) return false;
  img->lignes = cote_mm * kLignesMm;
  img->points = std::min(cote_mm * kPointsMm, kMotsLigne * 32);
  try {
    img->mots.assign(size_t(img->lignes) * kMotsLigne, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Frame, and a dotted grid every 10 mm.
  const int L = img->lignes, P = img->points;
  for (int l = 0; l < L; ++l) {
    img->poser(l, 0);
    img->poser(l, P - 1);
    const bool ligne_grille = l % (10 * kLignesMm) == 0;
    for (int d = 0; d < P; ++d) {
      if (l == 0 || l == L - 1) img->poser(l, d);
      else if (ligne_grille && d % 8 == 0) img->poser(l, d);
      else if (d % (10 * kPointsMm) == 0 && l % 2 == 0) img->poser(l, d);
    }
  }
  img->ancien_x = -1;
  construction = std::move(img);
  return true;
}

void XY_AJOUT_POINT(uint16_t x, const uint16_t* y, int nb_y) {
  ImageXY* img = construction.get();
  if (!img) return;
  nb_y = std::clamp(nb_y, 0, kMaxCourbes);
  const int l = int(uint32_t(x) * uint32_t(img->lignes - 1) / 65535u);
  for (int k = 0; k < nb_y; ++k) {
    const int d = int(uint32_t(y[k]) * uint32_t(img->points - 1) / 65535u);
    if (img->ancien_x < 0) img->poser(l, d);
    else img->segment(img->ancien_x, img->ancien_y[k], l, d);
    img->ancien_y[k] = d;
  }
  img->ancien_x = l;
}

namespace {
// Unpublishes the picture the tick may hold and frees it once no tick is
// inside LIGNE_XY. Sequentially consistent with the tick's entry count: a
// tick that took the old picture is seen inside until it has copied its line.
void retirer_publiee() {
  publiee.store(nullptr, std::memory_order_seq_cst);
  while (dans_xy.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  publiee_proprio.reset();
}
}  // namespace

void XY_PUBLIER() {
  retirer_publiee();
  publiee_proprio = std::move(construction);
  LigneXY.store(0, rlx);
  XYFini.store(0, rlx);
  publiee.store(publiee_proprio.get(), std::memory_order_release);
}

void XY_LIBERER() {
  retirer_publiee();
  construction.reset();
}

int xy_lignes() {
  const ImageXY* img = publiee_proprio.get();
  return img ? img->lignes : 0;
}

void LIGNE_XY() {
  dans_xy.fetch_add(1, std::memory_order_seq_cst);
  struct Sortie {
    ~Sortie() { dans_xy.fetch_sub(1, std::memory_order_release); }
  } sortie;
  const ImageXY* img = publiee.load(std::memory_order_seq_cst);
  const uint32_t l = LigneXY.load(rlx);
  if (!img || l >= uint32_t(img->lignes)) {
    std::memset(Mot_Tete, 0, sizeof(uint32_t) * kMotsLigne);
    if (!XYFini.load(rlx)) {
      ARRET_MOTEUR();
      XYFini.store(1, std::memory_order_release);
    }
    return;
  }
  std::memcpy(Mot_Tete, img->mots.data() + size_t(l) * kMotsLigne, sizeof(uint32_t) * kMotsLigne);
  LigneXY.store(l + 1, rlx);
  if (l + 1 >= uint32_t(img->lignes)) {
    ARRET_MOTEUR();
    XYFini.store(1, std::memory_order_release);
  }
}
