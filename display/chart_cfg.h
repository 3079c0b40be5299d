// Settings read by the chart and the value display, in one place: the
// chart reads them through these accessors only.
#pragma once
#include <cstdint>

#include "config/varconf.h"

namespace chart_cfg {
// Offsets of the fields the chart uses, from the settings field list.
inline constexpr size_t kValidFonctions = cfg::ValidFonctions.offset;
// Offsets come from the settings field descriptors at compile time, so a field moved in that list
// moves here too.
inline constexpr size_t kOnOffEcran = cfg::OnOffEcran.offset;
inline constexpr size_t kOnOffPapierConf = cfg::OnOffPapierConf.offset;
inline constexpr size_t kTypeVoie = cfg::TypeVoie.offset;
inline constexpr size_t kFonctionVoie = cfg::FonctionVoie.offset;
inline constexpr size_t kEpaisseurVoie = cfg::EpaisseurVoie.offset;
inline constexpr size_t kCouleurVoie = cfg::CouleurVoie.offset;
inline constexpr size_t kNomVoie = cfg::NomVoie.offset;
inline constexpr size_t kSeuilVoie = cfg::SeuilVoie.offset;
inline constexpr size_t kValidSeuil = cfg::ValidSeuil.offset;
inline constexpr size_t kEntreeX = cfg::EntreeX.offset;
inline constexpr size_t kXYOption = cfg::XYOption.offset;
inline constexpr size_t kEntreeY = cfg::EntreeY.offset;
inline constexpr size_t kTypeReticule = cfg::TypeReticule.offset;
inline constexpr size_t kReticuleOption = cfg::ReticuleOption.offset;
inline constexpr size_t kZonesPapier = cfg::ZonesPapier.offset;
inline constexpr size_t kBaseTempsEcran = cfg::BaseTempsEcran.offset;
inline constexpr size_t kTypeAffichage = cfg::TypeAffichage.offset;
inline constexpr size_t kAffOptions = cfg::AffOptions.offset;
inline constexpr size_t kNbVoiesLogiques = cfg::NbVoiesLogiques.offset;
inline constexpr size_t kValidLogique = cfg::ValidLogique.offset;
inline constexpr size_t kHauteurLogique = cfg::HauteurLogique.offset;
inline constexpr size_t kLogiqueOption = cfg::LogiqueOption.offset;
inline constexpr size_t kCouleurFond = cfg::CouleurFond.offset;
inline constexpr size_t kCouleurReticule = cfg::CouleurReticule.offset;
inline constexpr size_t kCouleurGabarit = cfg::CouleurGabarit.offset;
inline constexpr size_t kModeScroll = cfg::ModeScroll.offset;
inline constexpr size_t kXYVecteurs = cfg::XYVecteurs.offset;
inline constexpr size_t kBaseTempsPapier = cfg::BaseTempsPapier.offset;
inline constexpr size_t kAffNumerique = cfg::AffNumerique.offset;
inline constexpr size_t kCouleurLogique = cfg::CouleurLogique.offset;
inline constexpr size_t kNomLogique = cfg::NomLogique.offset;
inline constexpr size_t kInitReticules = cfg::InitReticules.offset;

// Channel flags are four 16-bit words covering channels 0 to 63. Channel 37 is bit 5 of word 2, at
// set_off+4. Channels outside that range read as off.
inline bool on_off(size_t set_off, int c) {
  if (c < 0 || c > 63) return false;
  uint16_t w = Config.get<uint16_t>(set_off + 2 * (c / 16));
  return (w >> (c % 16)) & 1;
}
// Read-modify-write of that one word leaves the other 63 flags unchanged. Out-of-range channels
// are ignored.
inline void set_on_off(size_t set_off, int c, bool on) {
  if (c < 0 || c > 63) return;
  uint16_t w = Config.get<uint16_t>(set_off + 2 * (c / 16));
  w = on ? uint16_t(w | (1u << (c % 16))) : uint16_t(w & ~(1u << (c % 16)));
  Config.put<uint16_t>(set_off + 2 * (c / 16), w);
}
// Plain typed reads of Config at a given offset, with no range check of their own.
inline uint8_t u8(size_t off) { return Config.u8(off); }
inline uint32_t u32(size_t off) { return Config.get<uint32_t>(off); }
inline float f32(size_t off) { return Config.get<float>(off); }
}  // namespace chart_cfg
