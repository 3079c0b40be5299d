// Runs the waveform measurements over codes read from stdin, for the
// cross-check against an independent computation.
// Input: "n bdt_us vmin vmax rise1585" then n codes. Output: one
// "name value" line per result and per level.
#include <cstdio>
#include <vector>

#include "analysis/math.h"
#include "platform/root.h"

int main() {
  use_private_root("xx57-math-dump");  // like every test program
  int n = 0, rise = 0;
  double bdt = 0, vmin = 0, vmax = 0;
  if (std::scanf("%d %lf %lf %lf %d", &n, &bdt, &vmin, &vmax, &rise) != 5 || n < 0 || n > kPointsMathMax) {
    std::fprintf(stderr, "bad header\n");
    return 2;
  }
  std::vector<uint16_t> v(size_t(n) + 1);
  for (int i = 0; i < n; ++i) {
    unsigned x = 0;
    if (std::scanf("%u", &x) != 1 || x > 65535) {
      std::fprintf(stderr, "bad code %d\n", i);
      return 2;
    }
    v[size_t(i)] = uint16_t(x);
  }
  double out[kNbMesuresMath];
  calcul_mesures_math(v.data(), n, bdt, vmin, vmax, rise != 0, out);
  for (int m = 0; m < kNbMesuresMath; ++m) std::printf("%s %.9g\n", NomMesureMath[m], out[m]);
  std::printf("lv_min %d\nlv_max %d\nlv_low %d\nlv_high %d\nlv_centre %d\nlv_10 %d\nlv_90 %d\n", int(Math_Min),
              int(Math_Max), int(Math_Low), int(Math_High), int(Math_Centre), int(Ord_10P), int(Ord_90P));
  std::printf("found_base %d\nfound_top %d\nrising %d\nfalling %d\n", Recherche[0], Recherche[1], IncrM, IncrD);
  return 0;
}
