// Settings read by the chart and the value display, in one place: the
// chart reads them through these accessors only.
#pragma once
#include <cstdint>

#include "config/varconf.h"

namespace chart_cfg {
// Config offsets of the fields the chart uses.
inline constexpr size_t kValidFonctions = 6;
inline constexpr size_t kOnOffEcran = 8;
inline constexpr size_t kOnOffPapierConf = 16;
inline constexpr size_t kTypeVoie = 24;
inline constexpr size_t kFonctionVoie = 384;
inline constexpr size_t kEpaisseurVoie = 1470;
inline constexpr size_t kCouleurVoie = 1512;
inline constexpr size_t kNomVoie = 1764;
inline constexpr size_t kSeuilVoie = 3276;
inline constexpr size_t kValidSeuil = 3612;
inline constexpr size_t kEntreeX = 3854;
inline constexpr size_t kXYOption = 3855;
inline constexpr size_t kEntreeY = 3856;
inline constexpr size_t kTypeReticule = 3857;
inline constexpr size_t kReticuleOption = 3858;
inline constexpr size_t kZonesPapier = 3859;
inline constexpr size_t kBaseTempsEcran = 3994;
inline constexpr size_t kTypeAffichage = 3995;
inline constexpr size_t kAffOptions = 3996;
inline constexpr size_t kNbVoiesLogiques = 4004;
inline constexpr size_t kValidLogique = 4005;
inline constexpr size_t kHauteurLogique = 4006;
inline constexpr size_t kLogiqueOption = 4007;
inline constexpr size_t kCouleurFond = 4264;
inline constexpr size_t kCouleurReticule = 4268;
inline constexpr size_t kCouleurGabarit = 4276;
inline constexpr size_t kModeScroll = 4281;
inline constexpr size_t kXYVecteurs = 4942;
inline constexpr size_t kBaseTempsPapier = 4947;
inline constexpr size_t kAffNumerique = 4949;
inline constexpr size_t kCouleurLogique = 4984;
inline constexpr size_t kNomLogique = 5048;
inline constexpr size_t kInitReticules = 5497;

inline bool on_off(size_t set_off, int c) {
  if (c < 0 || c > 63) return false;
  uint16_t w = Config.get<uint16_t>(set_off + 2 * (c / 16));
  return (w >> (c % 16)) & 1;
}
inline void set_on_off(size_t set_off, int c, bool on) {
  if (c < 0 || c > 63) return;
  uint16_t w = Config.get<uint16_t>(set_off + 2 * (c / 16));
  w = on ? uint16_t(w | (1u << (c % 16))) : uint16_t(w & ~(1u << (c % 16)));
  Config.put<uint16_t>(set_off + 2 * (c / 16), w);
}
inline uint8_t u8(size_t off) { return Config.u8(off); }
inline uint32_t u32(size_t off) { return Config.get<uint32_t>(off); }
inline float f32(size_t off) { return Config.get<float>(off); }
}  // namespace chart_cfg
