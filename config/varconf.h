// The settings blocks Config (6900 bytes) and ConfBase (1268 bytes).
#pragma once
#include "config/image.h"

inline constexpr size_t kConfigSize = 6900;
inline constexpr size_t kConfBaseSize = 1268;

using tConfigImage = ByteImage<kConfigSize>;
using tConfBaseImage = ByteImage<kConfBaseSize>;

extern tConfigImage Config;
extern tConfBaseImage ConfBase;

// Offsets of the fields used across subsystems.
namespace cfg {
inline constexpr size_t ModeMemoire = 4;       // u8
inline constexpr size_t ModeFichier = 5;       // u8
inline constexpr size_t SeuilVoie = 3276;      // f32[42][2]
inline constexpr size_t ModeAnalyseReseau = 4667;  // u8
inline constexpr size_t FiltreDMM = 6646;      // u8, multimeter averaging switch
inline constexpr size_t NomFichierEnreg = 6552;  // 12 chars, length byte at 6565
}  // namespace cfg

namespace cfb {
inline constexpr size_t EtatAcquisition = 2;  // u8
inline constexpr size_t TracerEnCours = 4;    // u8
inline constexpr size_t VerrouClavier = 6;    // u16
}  // namespace cfb
