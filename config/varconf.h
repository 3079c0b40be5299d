// The settings blocks Config (6900 bytes) and ConfBase (1268 bytes).
//
// One declarative list per block (XX57_CONFIG_FIELDS, XX57_CONFBASE_FIELDS)
// gives every field its offset, type, count, coherence table, range and
// default. From it come:
//   - typed accessors by name: cfg::CalibreFloat.get(c), cfg::ModeMemoire.set(1),
//     cfb::LangueIHM.get(); each field also converts to its plain offset, so
//     Config.get<float>(cfg::SeuilVoie + 4 * i) keeps working;
//   - the rows of kConfigFields / kConfBaseFields that drive the defaults
//     (REINITIALISER_CONFIG) and the coherence rule tables (COHERENCE).
//
// Offsets of cfb:: fields are offsets inside ConfBase; their persistent image
// offset is kConfBaseImageOffset + offset (field.image_offset). Pass a field,
// not its converted offset, to SAUVE_CONFIG for ConfBase fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "config/image.h"
#include "config/types.h"

// rows_well_formed in varconf.cpp checks every Config list entry against this size. kCnfFileSize
// is the same 6900.
inline constexpr size_t kConfigSize = 6900;
// The last 4 bytes (1264..1267) lie past the persisted part of ConfBase. A cfb field saved through
// SAUVE_CONFIG has to end by offset 1264, as cfb::LargeurFenetre (1256 + 8) does.
inline constexpr size_t kConfBaseSize = 1268;
// Persistent image: Config, 12 bytes of gap, then the first 1264 bytes of
// ConfBase.
inline constexpr size_t kConfBaseImageOffset = 6912;
// 6912 + 1264 = 8176, so the image ends exactly where the persisted part of ConfBase ends.
inline constexpr size_t kImageSize = 8176;
inline constexpr size_t kSlotSize = 6896;       // an internal setup slot
// Matches the 15 elements of cfb::NomSetupInterne and cfb::ValidSetupInterne.
inline constexpr int kSlotCount = 15;
inline constexpr size_t kCnfFileSize = 6900;    // a setup file
// Equals the fixed range and default of the NumFormat row (18/18/18), so a reinitialised Config
// carries this number in its byte 0.
inline constexpr uint8_t kFormatNumber = 18;
inline constexpr uint16_t kSlotValid = 1234;
inline constexpr uint16_t kEtatSetupCharge = 0x1234;
inline constexpr double cMaxFenetre = 1.0e9;

using tConfigImage = ByteImage<kConfigSize>;
using tConfBaseImage = ByteImage<kConfBaseSize>;

// Both blocks are plain byte images: each typed access goes through get/put at a byte offset, so
// the field list alone fixes the layout.
extern tConfigImage Config;
extern tConfBaseImage ConfBase;

// Write-through of changed bytes to the persistent image (savconf).
void SAUVE_CONFIG(size_t image_offset, size_t length);

// Selects the image a Field or FieldRow works on, and whether kConfBaseImageOffset is added to its
// offsets.
enum class Block : uint8_t { config, base };

// Which coherence table checks a row.
enum class CoherTable : uint8_t {
  NONE,  // special rules in COHERENCE (or none)
  BASE,  // TabCoherBaseChar: bytes, clamped
  DECL,  // TabCoherDeclenChar: start/stop bytes, clamped
  PLUS,  // TabCoherEnPlusChar: ConfBase bytes, clamped
  U16,   // TabCoherUnsignedShort: 16-bit, out of range replaced by default
};

// Recorded in each FieldRow, so a row carries its element type as a value and not only as
// elem_size.
enum class FieldKind : uint8_t { u8, i8, u16, i16, u32, f32, f64, text, onoff, trigger, retic };

template <class T>
constexpr FieldKind field_kind_of() {
  // Chosen at compile time by exact type. Any type not listed, each tTexte<N> included, falls
  // through to text. A new record type therefore needs its own branch here, or its rows are marked
  // text.
  if constexpr (std::is_same_v<T, uint8_t>) return FieldKind::u8;
  else if constexpr (std::is_same_v<T, int8_t>) return FieldKind::i8;
  else if constexpr (std::is_same_v<T, uint16_t>) return FieldKind::u16;
  else if constexpr (std::is_same_v<T, int16_t>) return FieldKind::i16;
  else if constexpr (std::is_same_v<T, uint32_t>) return FieldKind::u32;
  else if constexpr (std::is_same_v<T, float>) return FieldKind::f32;
  else if constexpr (std::is_same_v<T, double>) return FieldKind::f64;
  else if constexpr (std::is_same_v<T, tOnOff>) return FieldKind::onoff;
  else if constexpr (std::is_same_v<T, tTrigger>) return FieldKind::trigger;
  else if constexpr (std::is_same_v<T, tReticEcran>) return FieldKind::retic;
  else return FieldKind::text;
}

// A named field of one block: T elements, Count of them, at offset Off.
template <class T, size_t Off, size_t Count, Block B>
struct Field {
  using type = T;
  // All members are static. The Field object is an empty constexpr tag, so passing one by value,
  // as onoff_change does, carries only its type.
  static constexpr size_t offset = Off;
  static constexpr size_t count = Count;
  static constexpr size_t stride = sizeof(T);
  // size is stride * Count, the same product FieldRow::size gives for the field's row and that
  // rows_well_formed checks against the block size.
  static constexpr size_t size = sizeof(T) * Count;
  static constexpr Block block = B;
  // Example: cfb::LangueIHM (Off 0) has image_offset 6912, while cfg::TypeVoie (Off 24) keeps 24.
  static constexpr size_t image_offset = (B == Block::config ? 0 : kConfBaseImageOffset) + Off;

  // Lets a field stand for its block offset in plain arithmetic. Example: cfg::SeuilVoie + 4 * 2
  // converts to 3276 + 8 = 3284, the third threshold.
  constexpr operator size_t() const { return Off; }
  // Offset (in its block) and image offset of element i.
  static constexpr size_t at(size_t i) { return Off + i * stride; }
  // Example: cfg::CalibreFloat.at(3) is 420 + 3 * 4 = 432, and image_at(3) is the same for a
  // Config field. cfb::NomSetupInterne.image_at(2) is 6912 + 21 + 2 * 16 = 6965.
  static constexpr size_t image_at(size_t i) { return image_offset + i * stride; }

  // Returns the live block by reference, so get and set act directly on Config or ConfBase. A set
  // shows at once to every reader, even before any save.
  static auto& image() {
    if constexpr (B == Block::config) return Config;
    else return ConfBase;
  }
  // i is expected below Count, since at(i) only scales it by stride. With the default i = 0, a
  // single-value field reads as get().
  static T get(size_t i = 0) { return image().template get<T>(at(i)); }
  // Writes the block only. The image keeps its old bytes until save(i), save_all or store is
  // called.
  static void set(size_t i, T v) { image().template put<T>(at(i), v); }
  // The index-free form exists only for single-element fields. A 42-element field such as
  // cfg::CalibreFloat must name its element.
  static void set(T v) requires(Count == 1) { image().template put<T>(Off, v); }
  // Reads like get(i). There is no writing operator[], so assignment goes through set or store.
  T operator[](size_t i) const { return get(i); }
  // Persist element i, or the whole field.
  static void save(size_t i) { SAUVE_CONFIG(image_at(i), stride); }
  // Covers all Count elements. For cfg::NomVoie that is 42 * 27 = 1134 bytes from image offset
  // 1764.
  static void save_all() { SAUVE_CONFIG(image_offset, size); }
  // Set and persist.
  static void store(size_t i, T v) { set(i, v); save(i); }
  // Persists the whole field, which for a tTrigger field such as cfg::TrigDepart is all 48 bytes.
  static void store(T v) requires(Count == 1) { set(v); save_all(); }

  // Text fields: element i as a string of its full width, or up to the
  // first NUL when stop_at_nul.
  static std::string text(size_t i = 0, bool stop_at_nul = true) {
    // Always reads the element's full width, then trims. A text that fills its width has no NUL
    // and comes back whole. Example: a 7-byte unit holding "mV" and five NULs gives "mV", or all 7
    // bytes with stop_at_nul false.
    std::string s(stride, '\0');
    image().read_bytes(at(i), s.data(), stride);
    if (stop_at_nul) {
      auto n = s.find('\0');
      if (n != std::string::npos) s.resize(n);
    }
    return s;
  }
  // Writes s into element i, cut to the element's width, padded with pad.
  static void set_text(size_t i, std::string_view s, char pad = '\0') {
    // Positions past the end of s become pad, and a longer s is cut. Writing "Celsius!" into a
    // 7-byte UniteVoie leaves "Celsius" with no terminating NUL. Nothing is persisted here; follow
    // with save(i).
    for (size_t k = 0; k < stride; ++k)
      image().set_u8(at(i) + k, static_cast<uint8_t>(k < s.size() ? s[k] : pad));
  }
};

// Shorthands used by the declaration macros below. The block argument decides the image and the
// image offset.
template <class T, size_t Off, size_t Count>
using CfgField = Field<T, Off, Count, Block::config>;
template <class T, size_t Off, size_t Count>
using CfbField = Field<T, Off, Count, Block::base>;

// Default marker for rows whose default is set by code (texts, colours,
// channel sets, triggers, zones): REINITIALISER_CONFIG writes those itself.
inline constexpr double kDefaultSpecial = -1.0e300;

namespace field_list {
using u8 = uint8_t;
using i8 = int8_t;
using u16 = uint16_t;
using i16 = int16_t;
using u32 = uint32_t;
using f32 = float;
using f64 = double;
using ::tOnOff;
using ::tReticEcran;
using ::tTexte;
using ::tTrigger;
// Together with the short type names above, lets each list entry be written as bare tokens. The
// declaration macros qualify the type as field_list::T, and varconf.cpp opens this namespace
// before expanding the lists.
inline constexpr double SPECIAL = kDefaultSpecial;
}  // namespace field_list

// F(name, offset, type, count, table, min, max, default)
//   a field; for table rows min/max are the range (97/97: a channel number;
//   98/98: an input below Entree_Maximum).
// P(field, first, count, table, min, max, default)
//   a rule row for part of a field whose elements have different ranges.
// Bytes not listed are reserved: zero after reinitialisation, kept as is.
#define XX57_CONFIG_FIELDS(F, P)                                              \
  F(NumFormat, 0, u8, 1, NONE, 18, 18, 18)                                    \
  F(PapierEgalEcran, 1, u8, 1, BASE, 0, 1, 1)                                 \
  F(ModeGabarit, 2, u8, 1, BASE, 0, 1, 0)                                     \
  F(EnregDirect, 3, u8, 1, BASE, 0, 1, 0)                                     \
  F(ModeMemoire, 4, u8, 1, BASE, 0, 1, 0)                                     \
  F(ModeFichier, 5, u8, 1, BASE, 0, 1, 0)                                     \
  F(ValidFonctions, 6, u8, 1, BASE, 0, 1, 0)                                  \
  F(ModeEnveloppe, 7, u8, 1, BASE, 0, 1, 0)                                   \
  F(OnOffEcran, 8, tOnOff, 1, NONE, 0, 0, SPECIAL)                            \
  F(OnOffPapierConf, 16, tOnOff, 1, NONE, 0, 0, SPECIAL)                      \
  F(TypeVoie, 24, u8, 36, NONE, 0, 7, 0)                                      \
  F(ModeVoie, 60, u8, 36, BASE, 0, 3, 0)                                      \
  F(CalibreDerive, 96, u8, 36, BASE, 0, 18, 9)                                \
  F(ShuntVoie, 132, u8, 36, BASE, 0, 5, 0)                                    \
  F(TypePT100, 168, u8, 36, BASE, 0, 2, 0)                                    \
  F(ResisLignePT100, 204, u8, 36, NONE, 0, 200, 0)                            \
  F(TypeThermo, 240, u8, 36, BASE, 0, 8, 0)                                   \
  F(SoudureThermo, 276, u8, 36, BASE, 0, 1, 0)                                \
  F(UniteTemp, 312, u8, 36, BASE, 0, 2, 0)                                    \
  F(FiltreVoie, 348, u8, 36, BASE, 0, 7, 0)                                   \
  F(FonctionVoie, 384, u8, 36, BASE, 0, 9, 0)                                 \
  F(CalibreFloat, 420, f32, 42, NONE, 0, 0, 10.0)                             \
  F(DecalFloat, 588, f32, 42, NONE, 0, 0, 0.0)                                \
  F(CoefA, 756, f32, 42, NONE, 0, 0, 1.0)                                     \
  F(CoefB, 924, f32, 42, NONE, 0, 0, 0.0)                                     \
  F(CoefC, 1092, f32, 42, NONE, 0, 0, 0.0)                                    \
  F(CoefD, 1260, f32, 42, NONE, 0, 0, 1.0)                                    \
  F(PosZeroVoie, 1428, i8, 42, BASE, -100, 100, 0)                            \
  F(EpaisseurVoie, 1470, u8, 42, BASE, 1, 8, 1)                               \
  F(CouleurVoie, 1512, u32, 42, NONE, 0, 0, SPECIAL)                          \
  F(PosAnnotVoie, 1680, u8, 42, NONE, 4, 250, 0)                              \
  F(NomVoie, 1764, tTexte<27>, 42, NONE, 0, 0, SPECIAL)                       \
  F(UniteVoie, 2898, tTexte<7>, 42, NONE, 0, 0, SPECIAL)                      \
  F(DecalAutoVoie, 3192, u8, 36, BASE, 0, 1, 0)                               \
  F(FormatVoie, 3234, u8, 42, BASE, 0, 2, 0)                                  \
  F(SeuilVoie, 3276, f32, 84, NONE, 0, 0, SPECIAL)                            \
  F(ValidSeuil, 3612, u8, 84, BASE, 0, 1, 0)                                  \
  F(FoncVoieX, 3696, u8, 6, NONE, 0, 41, 0)                                   \
  F(FoncVoieY, 3702, u8, 6, NONE, 0, 41, 0)                                   \
  F(FoncOper, 3708, u8, 6, BASE, 0, 3, 0)                                     \
  F(TypeDeclDepart, 3714, u8, 1, DECL, 0, 3, 3)                               \
  F(TypeDeclArret, 3715, u8, 1, DECL, 0, 3, 0)                                \
  F(TrigDepart, 3716, tTrigger, 1, NONE, 0, 0, SPECIAL)                       \
  F(HeureDepart, 3764, u8, 3, NONE, 0, 0, 0)                                  \
  P(HeureDepart, 0, 1, DECL, 0, 23, 0)                                        \
  P(HeureDepart, 1, 2, DECL, 0, 59, 0)                                        \
  F(DateDepart, 3768, u8, 3, NONE, 0, 0, 0)                                   \
  P(DateDepart, 0, 1, DECL, 1, 12, 1)                                         \
  P(DateDepart, 1, 1, DECL, 1, 31, 1)                                         \
  P(DateDepart, 2, 1, DECL, 0, 95, 7)                                         \
  F(TrigArret, 3772, tTrigger, 1, NONE, 0, 0, SPECIAL)                        \
  F(HeureArret, 3820, u8, 3, NONE, 0, 0, 0)                                   \
  P(HeureArret, 0, 1, DECL, 0, 23, 0)                                         \
  P(HeureArret, 1, 2, DECL, 0, 59, 0)                                         \
  F(DateArret, 3824, u8, 3, NONE, 0, 0, 0)                                    \
  P(DateArret, 0, 1, DECL, 1, 12, 1)                                          \
  P(DateArret, 1, 1, DECL, 1, 31, 1)                                          \
  P(DateArret, 2, 1, DECL, 0, 95, 5)                                          \
  F(DepartSurDate, 3828, u8, 1, DECL, 0, 1, 0)                                \
  F(ArretSurDate, 3829, u8, 1, DECL, 0, 1, 0)                                 \
  F(LongueurArret, 3830, u8, 1, DECL, 1, 50, 1)                               \
  F(DeltaPente, 3831, u8, 1, NONE, 12, 29, 0)                                 \
  F(ModeRearm, 3832, u8, 1, DECL, 0, 2, 0)                                    \
  F(SauveMixteMem, 3833, u8, 1, DECL, 0, 1, 0)                                \
  F(SetupRearm, 3834, u8, 1, DECL, 1, 15, 1)                                  \
  F(SansLimiteFichier, 3835, u8, 1, DECL, 0, 1, 1)                            \
  F(UniteLimiteFichier, 3836, u8, 1, DECL, 0, 1, 1)                           \
  F(EnregDisque, 3837, u8, 1, DECL, 0, 1, 0)                                  \
  F(LimiteFichier, 3838, u16, 1, U16, 1, 1000, 1)                             \
  F(TracerTexte, 3840, u8, 1, BASE, 0, 1, 0)                                  \
  F(VitBase, 3841, u8, 1, NONE, 0, 18, 13)                                    \
  F(VitessePapier, 3842, u8, 1, NONE, 0, 18, 12)                              \
  F(VitessePapierExt, 3843, u8, 1, BASE, 0, 1, 0)                             \
  F(EchantExterne, 3844, u8, 1, BASE, 0, 1, 0)                                \
  F(VitesseTexte, 3845, u8, 1, BASE, 18, 29, 18)                              \
  F(PeriodeMemoire, 3846, u8, 1, BASE, 0, 26, 7)                              \
  F(NbBlocsLog, 3847, u8, 1, BASE, 0, 7, 0)                                   \
  F(PosTrigger, 3848, i8, 1, BASE, -100, 100, 20)                             \
  F(SauveMemoireFin, 3849, u8, 1, BASE, 0, 1, 0)                              \
  F(TracerFinMemoire, 3850, u8, 1, BASE, 0, 1, 0)                             \
  F(SousEchantSortie, 3851, u8, 1, BASE, 0, 12, 0)                            \
  F(TypeEcranPapier, 3852, u8, 1, BASE, 0, 5, 0)                              \
  F(TypeXY, 3853, u8, 1, BASE, 0, 3, 1)                                       \
  F(EntreeX, 3854, u8, 1, BASE, 97, 97, 0)                                    \
  F(XYOption, 3855, u8, 1, BASE, 0, 1, 0)                                     \
  F(EntreeY, 3856, u8, 1, BASE, 97, 97, 1)                                    \
  F(TypeReticule, 3857, u8, 1, BASE, 0, 3, 2)                                 \
  F(ReticuleOption, 3858, u8, 1, BASE, 0, 1, 1)                               \
  F(ZonesPapier, 3859, tReticEcran, 1, NONE, 0, 0, SPECIAL)                   \
  F(ModeAnnotation, 3986, u8, 1, BASE, 0, 3, 0)                               \
  F(AnnotParam1, 3987, u8, 1, BASE, 1, 5, 1)                                  \
  F(AnnotParam2, 3988, u8, 1, BASE, 10, 50, 20)                               \
  F(TypeAnnotation, 3989, u8, 1, BASE, 0, 1, 1)                               \
  F(AnnotParam3, 3990, u8, 1, BASE, 0, 1, 0)                                  \
  F(BordureChart, 3991, u8, 1, BASE, 0, 1, 0)                                 \
  F(DateChart, 3992, u8, 1, BASE, 0, 1, 0)                                    \
  F(AnnotParam4, 3993, u8, 1, BASE, 0, 4, 0)                                  \
  F(BaseTempsEcran, 3994, u8, 1, BASE, 6, 29, 15)                             \
  F(TypeAffichage, 3995, u8, 1, BASE, 0, 2, 0)                                \
  F(AffOptions, 3996, u8, 4, NONE, 0, 1, 0)                                   \
  P(AffOptions, 0, 1, BASE, 0, 1, 0)                                          \
  P(AffOptions, 1, 3, BASE, 0, 1, 1)                                          \
  F(VoieTrigScope, 4000, u8, 1, BASE, 98, 98, 0)                              \
  F(NiveauTrigScope, 4001, i8, 1, BASE, -100, 100, 0)                         \
  F(FrontTrigScope, 4002, u8, 1, BASE, 0, 1, 0)                               \
  F(ParamTrigScope, 4003, u8, 1, BASE, 0, 10, 0)                              \
  F(NbVoiesLogiques, 4004, u8, 1, BASE, 1, 16, 4)                             \
  F(ValidLogique, 4005, u8, 1, BASE, 0, 1, 0)                                 \
  F(HauteurLogique, 4006, u8, 1, NONE, 3, 250, 50)                            \
  F(LogiqueOption, 4007, u8, 1, BASE, 0, 1, 0)                                \
  F(NbFonctionsMath, 4008, u8, 1, NONE, 0, 5, 0)                              \
  F(FonctionsMath, 4009, u8, 10, NONE, 0, 0, SPECIAL)                         \
  F(SauveMixte, 4019, u8, 1, DECL, 0, 2, 2)                                   \
  F(TrigMixte, 4020, tTrigger, 1, NONE, 0, 0, SPECIAL)                        \
  F(ModeAlarme, 4068, u8, 4, DECL, 0, 3, 0)                                   \
  F(TrigAlarme, 4072, tTrigger, 4, NONE, 0, 0, SPECIAL)                       \
  F(CouleurFond, 4264, u32, 1, NONE, 0, 0, SPECIAL)                           \
  F(CouleurReticule, 4268, u32, 1, NONE, 0, 0, SPECIAL)                       \
  F(CouleurCurseur, 4272, u32, 1, NONE, 0, 0, SPECIAL)                        \
  F(CouleurGabarit, 4276, u32, 1, NONE, 0, 0, SPECIAL)                        \
  F(HeureAbsolue, 4280, u8, 1, BASE, 0, 1, 0)                                 \
  F(ModeScroll, 4281, u8, 1, BASE, 0, 3, 1)                                   \
  F(FormatDate, 4282, u8, 1, BASE, 0, 2, 0)                                   \
  F(TypeFichierTexte, 4283, u8, 1, BASE, 0, 2, 0)                             \
  F(DisqueEnreg, 4284, u8, 1, NONE, 0, 0, 0)                                  \
  F(TitreChart, 4285, tTexte<124>, 1, NONE, 0, 0, SPECIAL)                    \
  F(RepertoireEnreg, 4411, tTexte<256>, 1, NONE, 0, 0, SPECIAL)               \
  F(ModeAnalyseReseau, 4667, u8, 1, BASE, 0, 1, 0)                            \
  F(BMPDirect, 4668, u8, 1, BASE, 0, 1, 0)                                    \
  F(RepertoireBMP, 4669, tTexte<256>, 1, NONE, 0, 0, 0)                       \
  F(NomFichierBMP, 4925, tTexte<16>, 1, NONE, 0, 0, 0)                        \
  F(ValidFondBMP, 4941, u8, 1, BASE, 0, 1, 0)                                 \
  F(XYVecteurs, 4942, u8, 1, BASE, 0, 1, 0)                                   \
  F(CalibreIntegre, 4943, u8, 1, BASE, 7, 18, 7)                              \
  F(ImpulsionsExt, 4944, u16, 1, U16, 160, 50000, 160)                        \
  F(InhibTrigger, 4946, u8, 1, DECL, 0, 1, 1)                                 \
  F(BaseTempsPapier, 4947, u8, 1, BASE, 0, 1, 0)                              \
  F(AffNumerique, 4949, u8, 1, BASE, 0, 1, 1)                                 \
  F(CouleurAnnotation, 4952, u32, 1, NONE, 0, 0, SPECIAL)                     \
  F(PreTrigFichier, 4956, u16, 1, U16, 0, 100, 0)                             \
  F(PostTrigFichier, 4958, u16, 1, U16, 0, 100, 0)                            \
  F(OnOffGabarit, 4976, tOnOff, 1, NONE, 0, 0, SPECIAL)                       \
  F(CouleurLogique, 4984, u32, 16, NONE, 0, 0, SPECIAL)                       \
  F(NomLogique, 5048, tTexte<20>, 16, NONE, 0, 0, SPECIAL)                    \
  F(InverseCouleur, 5496, u8, 1, BASE, 0, 1, 1)                               \
  F(InitReticules, 5497, u8, 1, BASE, 0, 1, 1)                                \
  F(LettreModele, 5498, u8, 1, NONE, 0, 0, SPECIAL)                           \
  F(ZonesAnalyseReseau, 6068, tReticEcran, 1, NONE, 0, 0, SPECIAL)            \
  F(AlimJauge, 6300, u8, 36, BASE, 0, 1, 0)                                   \
  F(PontJauge, 6336, u8, 36, BASE, 0, 1, 0)                                   \
  F(SeuilComptage, 6372, i16, 36, NONE, -999, 999, 0)                         \
  F(FacteurJauge, 6444, i16, 36, NONE, 0, 0, 0)                               \
  F(OnOffFichierPlus, 6528, tOnOff, 1, NONE, 0, 0, SPECIAL)                   \
  F(PeriodeFichierPlus, 6536, u8, 1, BASE, 12, 26, 12)                        \
  F(ValidFichierPlus, 6537, u8, 1, BASE, 0, 1, 0)                             \
  F(NomFichierPlus, 6538, tTexte<14>, 1, NONE, 0, 0, 0)                       \
  F(NomFichierEnreg, 6552, tTexte<14>, 1, NONE, 0, 0, SPECIAL)                \
  F(FichierHarmonique, 6566, u8, 1, BASE, 0, 1, 1)                            \
  F(PapierA4, 6567, u8, 1, BASE, 0, 1, 0)                                     \
  F(ResisFilPT100, 6568, u16, 36, NONE, 0, 3000, 0)                           \
  F(CommutAff1, 6640, u8, 1, BASE, 0, 1, 0)                                   \
  F(CommutAff2, 6641, u8, 1, BASE, 0, 1, 0)                                   \
  F(FiltreDMM, 6646, u8, 1, BASE, 0, 1, 0)                                    \
  F(CommutFiltre2, 6647, u8, 1, BASE, 0, 1, 0)                                \
  F(GabaritEt, 6660, u8, 1, BASE, 0, 1, 0)                                    \
  F(AffPartiel, 6661, u8, 1, BASE, 0, 1, 0)                                   \
  F(TitreDansFichier, 6662, u8, 1, NONE, 0, 0, 0)

// Same F/P form as the Config list, with offsets inside ConfBase and no P rows. Unlisted bytes
// such as 1, 5 and 20 are reserved. Every field here ends by offset 1264, inside the persisted
// part.
#define XX57_CONFBASE_FIELDS(F, P)                                            \
  F(LangueIHM, 0, u8, 1, PLUS, 0, 5, 1)                                 \
  F(EtatAcquisition, 2, u8, 1, NONE, 0, 0, 0)                                 \
  F(TracerMemoire, 3, u8, 1, PLUS, 0, 1, 0)                                   \
  F(TracerEnCours, 4, u8, 1, NONE, 0, 0, 0)                                   \
  F(VerrouClavier, 6, u16, 1, NONE, 0, 0, 0)                                  \
  F(NomBaseEnAttente, 8, tTexte<12>, 1, NONE, 0, 0, 0)                        \
  F(NomSetupInterne, 21, tTexte<16>, 15, NONE, 0, 0, 0)                       \
  F(ValidSetupInterne, 262, u16, 15, NONE, 0, 0, 0)                           \
  F(EtatSetup, 292, u16, 1, NONE, 0, 0, 0)                                    \
  F(NomSetupCourant, 294, tTexte<17>, 1, NONE, 0, 0, 0)                       \
  F(LgNomBaseEnAttente, 311, u8, 1, NONE, 0, 0, 0)                            \
  F(TexteLibre, 312, tTexte<124>, 1, NONE, 0, 0, SPECIAL)                     \
  F(FichierMath, 438, u8, 1, NONE, 0, 1, 0)                                   \
  F(CheminsValides, 440, u16, 1, NONE, 0, 0, 0)                               \
  F(SupportCourant, 442, u8, 1, NONE, 0, 0, 0)                                \
  F(CheminsSupport, 443, tTexte<10>, 1, NONE, 0, 0, 0)                        \
  F(RepertoireEnregBase, 699, tTexte<256>, 1, NONE, 0, 0, SPECIAL)            \
  F(DisqueCourant, 955, u8, 1, NONE, 0, 0, 0)                                 \
  F(DisqueCopie, 956, u8, 1, NONE, 0, 0, 0)                                   \
  F(EclairageEcran, 957, u8, 1, PLUS, 0, 1, 1)                                \
  F(NiveauEclairage, 958, u8, 1, PLUS, 1, 30, 10)                             \
  F(TypeInterface, 960, u8, 1, NONE, 0, 0, 0)                                 \
  F(CommutReseau, 961, u8, 2, PLUS, 0, 1, 0)                                  \
  F(TerminateurItf, 963, u8, 1, NONE, 0, 0, 0)                                \
  F(MargePage, 966, u8, 1, NONE, 0, 0, 0)                                     \
  F(ReticuleXYImage, 967, u8, 1, PLUS, 0, 1, 0)                               \
  F(RepertoireReticuleXY, 968, tTexte<256>, 1, NONE, 0, 0, 0)                 \
  F(NomReticuleXY, 1224, tTexte<16>, 1, NONE, 0, 0, 0)                        \
  F(PosBargraphe, 1244, u8, 1, PLUS, 0, 1, 0)                                 \
  F(SetupDansRecord, 1246, u8, 1, NONE, 0, 0, 0)                              \
  F(DebutFenetre, 1248, f64, 1, NONE, 0, 0, 0)                                \
  F(LargeurFenetre, 1256, f64, 1, NONE, 0, 0, 0)

// Turns an F entry into a named constant: F(CalibreFloat, 420, f32, 42, ...) becomes
// cfg::CalibreFloat of type CfgField<float, 420, 42>. The table, range and default arguments are
// dropped here and used only by the row macros in varconf.cpp.
#define XX57_FIELD_DECL_CFG(name, off, T, n, tab, mn, mx, def) \
  inline constexpr CfgField<field_list::T, off, n> name{};
// Same for ConfBase: F(NomSetupInterne, 21, tTexte<16>, 15, ...) becomes cfb::NomSetupInterne of
// type CfbField<tTexte<16>, 21, 15>.
#define XX57_FIELD_DECL_CFB(name, off, T, n, tab, mn, mx, def) \
  inline constexpr CfbField<field_list::T, off, n> name{};
// P rows name no new field, so they expand to nothing in the declarations.
#define XX57_FIELD_DECL_NOP(...)

namespace cfg {
// The list is expanded once here and once in varconf.cpp. Editing one entry therefore changes both
// the named constant and its row together.
XX57_CONFIG_FIELDS(XX57_FIELD_DECL_CFG, XX57_FIELD_DECL_NOP)
}  // namespace cfg
namespace cfb {
XX57_CONFBASE_FIELDS(XX57_FIELD_DECL_CFB, XX57_FIELD_DECL_NOP)
}  // namespace cfb

// One row of a block's field list: a field, or a rule row over part of one.
struct FieldRow {
  // Points at the string literal produced by #name in the row macros. A part row carries the name
  // of the field it belongs to.
  const char* name;
  Block block;
  // For a part row this is the offset of its first covered element, not of the field.
  uint16_t offset;     // in its block
  // For part rows this is the field's stride, so size() covers just the part.
  uint16_t elem_size;  // bytes per element
  uint16_t count;      // elements covered by the row
  FieldKind kind;
  CoherTable table;
  // Range as written in the list, with the channel markers 97/97 and 98/98 kept as they are.
  int32_t min;
  int32_t max;
  double def;          // kDefaultSpecial: set by code
  bool part;           // a rule row over part of the field of that name
  // Example: the part row P(HeureDepart, 1, 2, ...) has offset 3765, elem_size 1 and count 2, so
  // size() is 2. The NomVoie row gives 27 * 42 = 1134.
  constexpr size_t size() const { return size_t(elem_size) * count; }
  // Mirrors Field::image_offset, so code holding only a row can still pass SAUVE_CONFIG an image
  // offset.
  constexpr size_t image_offset() const {
    return (block == Block::config ? 0 : kConfBaseImageOffset) + offset;
  }
};

// Both spans view constant arrays with static storage, so they stay valid for the whole run. Each
// list keeps its fields in offset order, with part rows right after their field.
std::span<const FieldRow> config_field_rows();
std::span<const FieldRow> confbase_field_rows();
// The field (not a part row) of either block with that name, or nullptr.
const FieldRow* find_field(std::string_view name);

// Puts channel c in or out of a channel-set field (not persisted).
template <class SetField>
void onoff_change(SetField field, int c, bool on) {
  // Reads the whole set, changes one bit and writes it back. get() and set(s) take no index, so
  // only single-element set fields such as cfg::OnOffEcran fit here. Example: channel 17 is bit 1
  // of Mot[1]. A channel outside 0..63 leaves the value unchanged. Persisting is the caller's
  // step, for example cfg::OnOffEcran.save_all().
  tOnOff s = field.get();
  onoff_put(s, c, on);
  field.set(s);
}
