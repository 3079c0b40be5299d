// The settings layout: every field of Config and ConfBase at its offset, with
// its width and count, as the setup-file and record-header formats fix them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/savconf.h"
#include "config/varconf.h"

namespace {

// One field as the formats fix it: it fills elem times count bytes from offset.
struct Expected {
  const char* name;
  size_t offset;
  size_t elem;   // bytes per element
  size_t count;
};

// Written out independently of the field list, one line per field.
const Expected kConfigLayout[] = {
    {"NumFormat", 0, 1, 1},          {"PapierEgalEcran", 1, 1, 1},
    {"ModeGabarit", 2, 1, 1},        {"EnregDirect", 3, 1, 1},
    {"ModeMemoire", 4, 1, 1},        {"ModeFichier", 5, 1, 1},
    {"ValidFonctions", 6, 1, 1},     {"ModeEnveloppe", 7, 1, 1},
    {"OnOffEcran", 8, 8, 1},         {"OnOffPapierConf", 16, 8, 1},
    {"TypeVoie", 24, 1, 36},         {"ModeVoie", 60, 1, 36},
    {"CalibreDerive", 96, 1, 36},    {"ShuntVoie", 132, 1, 36},
    {"TypePT100", 168, 1, 36},       {"ResisLignePT100", 204, 1, 36},
    {"TypeThermo", 240, 1, 36},      {"SoudureThermo", 276, 1, 36},
    {"UniteTemp", 312, 1, 36},       {"FiltreVoie", 348, 1, 36},
    {"FonctionVoie", 384, 1, 36},    {"CalibreFloat", 420, 4, 42},
    {"DecalFloat", 588, 4, 42},      {"CoefA", 756, 4, 42},
    {"CoefB", 924, 4, 42},           {"CoefC", 1092, 4, 42},
    {"CoefD", 1260, 4, 42},          {"PosZeroVoie", 1428, 1, 42},
    {"EpaisseurVoie", 1470, 1, 42},  {"CouleurVoie", 1512, 4, 42},
    {"PosAnnotVoie", 1680, 1, 42},   {"NomVoie", 1764, 27, 42},
    {"UniteVoie", 2898, 7, 42},      {"DecalAutoVoie", 3192, 1, 36},
    {"FormatVoie", 3234, 1, 42},     {"SeuilVoie", 3276, 4, 84},
    {"ValidSeuil", 3612, 1, 84},     {"FoncVoieX", 3696, 1, 6},
    {"FoncVoieY", 3702, 1, 6},       {"FoncOper", 3708, 1, 6},
    {"TypeDeclDepart", 3714, 1, 1},  {"TypeDeclArret", 3715, 1, 1},
    {"TrigDepart", 3716, 48, 1},     {"HeureDepart", 3764, 1, 3},
    {"DateDepart", 3768, 1, 3},      {"TrigArret", 3772, 48, 1},
    {"HeureArret", 3820, 1, 3},      {"DateArret", 3824, 1, 3},
    {"DepartSurDate", 3828, 1, 1},   {"ArretSurDate", 3829, 1, 1},
    {"LongueurArret", 3830, 1, 1},   {"DeltaPente", 3831, 1, 1},
    {"ModeRearm", 3832, 1, 1},       {"SauveMixteMem", 3833, 1, 1},
    {"SetupRearm", 3834, 1, 1},      {"SansLimiteFichier", 3835, 1, 1},
    {"UniteLimiteFichier", 3836, 1, 1}, {"EnregDisque", 3837, 1, 1},
    {"LimiteFichier", 3838, 2, 1},   {"TracerTexte", 3840, 1, 1},
    {"VitBase", 3841, 1, 1},         {"VitessePapier", 3842, 1, 1},
    {"VitessePapierExt", 3843, 1, 1}, {"EchantExterne", 3844, 1, 1},
    {"VitesseTexte", 3845, 1, 1},    {"PeriodeMemoire", 3846, 1, 1},
    {"NbBlocsLog", 3847, 1, 1},      {"PosTrigger", 3848, 1, 1},
    {"SauveMemoireFin", 3849, 1, 1}, {"TracerFinMemoire", 3850, 1, 1},
    {"SousEchantSortie", 3851, 1, 1}, {"TypeEcranPapier", 3852, 1, 1},
    {"TypeXY", 3853, 1, 1},          {"EntreeX", 3854, 1, 1},
    {"XYOption", 3855, 1, 1},        {"EntreeY", 3856, 1, 1},
    {"TypeReticule", 3857, 1, 1},    {"ReticuleOption", 3858, 1, 1},
    {"ZonesPapier", 3859, 127, 1},   {"ModeAnnotation", 3986, 1, 1},
    {"AnnotParam1", 3987, 1, 1},     {"AnnotParam2", 3988, 1, 1},
    {"TypeAnnotation", 3989, 1, 1},  {"AnnotParam3", 3990, 1, 1},
    {"BordureChart", 3991, 1, 1},    {"DateChart", 3992, 1, 1},
    {"AnnotParam4", 3993, 1, 1},     {"BaseTempsEcran", 3994, 1, 1},
    {"TypeAffichage", 3995, 1, 1},   {"AffOptions", 3996, 1, 4},
    {"VoieTrigScope", 4000, 1, 1},   {"NiveauTrigScope", 4001, 1, 1},
    {"FrontTrigScope", 4002, 1, 1},  {"ParamTrigScope", 4003, 1, 1},
    {"NbVoiesLogiques", 4004, 1, 1}, {"ValidLogique", 4005, 1, 1},
    {"HauteurLogique", 4006, 1, 1},  {"LogiqueOption", 4007, 1, 1},
    {"NbFonctionsMath", 4008, 1, 1}, {"FonctionsMath", 4009, 1, 10},
    {"SauveMixte", 4019, 1, 1},      {"TrigMixte", 4020, 48, 1},
    {"ModeAlarme", 4068, 1, 4},      {"TrigAlarme", 4072, 48, 4},
    {"CouleurFond", 4264, 4, 1},     {"CouleurReticule", 4268, 4, 1},
    {"CouleurCurseur", 4272, 4, 1},  {"CouleurGabarit", 4276, 4, 1},
    {"HeureAbsolue", 4280, 1, 1},    {"ModeScroll", 4281, 1, 1},
    {"FormatDate", 4282, 1, 1},      {"TypeFichierTexte", 4283, 1, 1},
    {"DisqueEnreg", 4284, 1, 1},     {"TitreChart", 4285, 124, 1},
    {"RepertoireEnreg", 4411, 256, 1}, {"ModeAnalyseReseau", 4667, 1, 1},
    {"BMPDirect", 4668, 1, 1},       {"RepertoireBMP", 4669, 256, 1},
    {"NomFichierBMP", 4925, 16, 1},  {"ValidFondBMP", 4941, 1, 1},
    {"XYVecteurs", 4942, 1, 1},      {"CalibreIntegre", 4943, 1, 1},
    {"ImpulsionsExt", 4944, 2, 1},   {"InhibTrigger", 4946, 1, 1},
    {"BaseTempsPapier", 4947, 1, 1}, {"AffNumerique", 4949, 1, 1},
    {"CouleurAnnotation", 4952, 4, 1}, {"PreTrigFichier", 4956, 2, 1},
    {"PostTrigFichier", 4958, 2, 1}, {"OnOffGabarit", 4976, 8, 1},
    {"CouleurLogique", 4984, 4, 16}, {"NomLogique", 5048, 20, 16},
    {"InverseCouleur", 5496, 1, 1},  {"InitReticules", 5497, 1, 1},
    {"LettreModele", 5498, 1, 1},    {"ZonesAnalyseReseau", 6068, 127, 1},
    {"AlimJauge", 6300, 1, 36},      {"PontJauge", 6336, 1, 36},
    {"SeuilComptage", 6372, 2, 36},  {"FacteurJauge", 6444, 2, 36},
    {"OnOffFichierPlus", 6528, 8, 1}, {"PeriodeFichierPlus", 6536, 1, 1},
    {"ValidFichierPlus", 6537, 1, 1}, {"NomFichierPlus", 6538, 14, 1},
    {"NomFichierEnreg", 6552, 14, 1}, {"FichierHarmonique", 6566, 1, 1},
    {"PapierA4", 6567, 1, 1},        {"ResisFilPT100", 6568, 2, 36},
    {"CommutAff1", 6640, 1, 1},      {"CommutAff2", 6641, 1, 1},
    {"FiltreDMM", 6646, 1, 1},       {"CommutFiltre2", 6647, 1, 1},
    {"GabaritEt", 6660, 1, 1},       {"AffPartiel", 6661, 1, 1},
    {"TitreDansFichier", 6662, 1, 1},
};

// The same for ConfBase, whose fields are not packed: LangueIHM fills byte 0 and EtatAcquisition
// starts at 2, while NomSetupInterne ends at 21 + 16 x 15 = 261, just before ValidSetupInterne at
// 262.
const Expected kConfBaseLayout[] = {
    {"LangueIHM", 0, 1, 1},          {"EtatAcquisition", 2, 1, 1},
    {"TracerMemoire", 3, 1, 1},      {"TracerEnCours", 4, 1, 1},
    {"VerrouClavier", 6, 2, 1},      {"NomBaseEnAttente", 8, 12, 1},
    {"NomSetupInterne", 21, 16, 15}, {"ValidSetupInterne", 262, 2, 15},
    {"EtatSetup", 292, 2, 1},        {"NomSetupCourant", 294, 17, 1},
    {"LgNomBaseEnAttente", 311, 1, 1}, {"TexteLibre", 312, 124, 1},
    {"FichierMath", 438, 1, 1},      {"CheminsValides", 440, 2, 1},
    {"SupportCourant", 442, 1, 1},   {"CheminsSupport", 443, 10, 1},
    {"RepertoireEnregBase", 699, 256, 1}, {"DisqueCourant", 955, 1, 1},
    {"DisqueCopie", 956, 1, 1},      {"EclairageEcran", 957, 1, 1},
    {"NiveauEclairage", 958, 1, 1},  {"TypeInterface", 960, 1, 1},
    {"CommutReseau", 961, 1, 2},     {"TerminateurItf", 963, 1, 1},
    {"MargePage", 966, 1, 1},        {"ReticuleXYImage", 967, 1, 1},
    {"RepertoireReticuleXY", 968, 256, 1}, {"NomReticuleXY", 1224, 16, 1},
    {"PosBargraphe", 1244, 1, 1},    {"SetupDansRecord", 1246, 1, 1},
    {"DebutFenetre", 1248, 8, 1},    {"LargeurFenetre", 1256, 8, 1},
};

// Checks every row for its block, bounds and count; whole-field rows must match the expected table
// by name, offset, width and count, with no duplicates and as many fields as the table has; part
// rows are then checked against the field of the same name.
void check_block(std::span<const FieldRow> rows, std::span<const Expected> layout, Block block,
                 size_t block_size) {
  std::set<std::string> seen;
  size_t fields = 0;
  for (const FieldRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.block, block);
    // No row may run past the end of its block.
    EXPECT_LE(r.offset + r.size(), block_size);
    EXPECT_GT(r.count, 0);
    // Part rows are left for the second loop and do not count as fields.
    if (r.part) continue;
    ++fields;
    EXPECT_TRUE(seen.insert(r.name).second) << "duplicate field";
    const Expected* e = nullptr;
    for (const Expected& x : layout)
      if (r.name == std::string(x.name)) e = &x;
    ASSERT_NE(e, nullptr) << "field not in the layout";
    EXPECT_EQ(r.offset, e->offset);
    EXPECT_EQ(r.elem_size, e->elem);
    EXPECT_EQ(r.count, e->count);
    // Lookup by name must give the whole field at the same offset, not a part row.
    const FieldRow* found = find_field(r.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->offset, r.offset);
  }
  // Unique names, each found in the table, and equal counts mean the list and the table name
  // exactly the same fields.
  EXPECT_EQ(fields, layout.size());
  // Part rows lie inside the field they refine.
  for (const FieldRow& r : rows) {
    if (!r.part) continue;
    const FieldRow* f = find_field(r.name);
    ASSERT_NE(f, nullptr) << r.name;
    EXPECT_GE(r.offset, f->offset) << r.name;
    EXPECT_LE(r.offset + r.size(), f->offset + f->size()) << r.name;
  }
}

TEST(SettingsFields, EveryConfigFieldAtItsOffset) {
  check_block(config_field_rows(), kConfigLayout, Block::config, kConfigSize);
}

TEST(SettingsFields, EveryConfBaseFieldAtItsOffset) {
  // ConfBase sits at 6912 plus its offset in the persistent image (VerrouClavier at 6 gives 6918),
  // and each of its fields must end within kImageSize.
  check_block(confbase_field_rows(), kConfBaseLayout, Block::base, kConfBaseSize);
  // Only the first 1264 bytes of ConfBase are in the persistent image.
  for (const FieldRow& r : confbase_field_rows())
    EXPECT_LE(r.image_offset() + r.size(), kImageSize) << r.name;
}

TEST(SettingsFields, RuleRowsHaveUsableRanges) {
  for (auto rows : {config_field_rows(), confbase_field_rows()})
    for (const FieldRow& r : rows) {
      SCOPED_TRACE(r.name);
      // Rows of the byte tables must be one-byte fields whose range fits the type, and must not
      // use the special default; rows of the U16 table need min <= default <= max; rows in no
      // table are not checked.
      switch (r.table) {
        case CoherTable::BASE:
        case CoherTable::DECL:
        case CoherTable::PLUS:
          ASSERT_TRUE(r.kind == FieldKind::u8 || r.kind == FieldKind::i8);
          // A range with min equal to max is accepted only for the values 97 and 98.
          if (r.min == r.max) {
            EXPECT_TRUE(r.min == 97 || r.min == 98);
          } else {
            EXPECT_LT(r.min, r.max);
            EXPECT_GE(r.min, r.kind == FieldKind::i8 ? -128 : 0);
            EXPECT_LE(r.max, r.kind == FieldKind::i8 ? 127 : 255);
          }
          EXPECT_NE(r.def, kDefaultSpecial);
          break;
        case CoherTable::U16:
          ASSERT_EQ(r.kind, FieldKind::u16);
          EXPECT_LE(r.min, r.def);
          EXPECT_LE(r.def, r.max);
          break;
        case CoherTable::NONE:
          break;
      }
    }
}

TEST(SettingsFields, TypedAccessorsReadAndWriteTheImage) {
  Config.fill(0);
  ConfBase.fill(0);
  // SeuilVoie holds 4-byte floats, so element 5 lies 20 bytes past the field's offset, and
  // indexing reads back the same value.
  cfg::SeuilVoie.set(5, 2.5f);
  EXPECT_EQ(Config.get<float>(cfg::SeuilVoie + 4 * 5), 2.5f);
  EXPECT_EQ(cfg::SeuilVoie[5], 2.5f);
  cfg::ModeMemoire.set(1);
  EXPECT_EQ(Config.u8(4), 1);
  // A signed byte is stored in two's complement: -50 becomes 256 - 50 = 206, which is 0xCE.
  cfg::PosTrigger.set(int8_t(-50));
  EXPECT_EQ(Config.u8(3848), 0xCE);
  // Two-byte values are stored low byte first: 0x1234 gives 0x34 at 4944 and 0x12 at 4945.
  cfg::ImpulsionsExt.set(uint16_t(0x1234));
  EXPECT_EQ(Config.u8(4944), 0x34);
  EXPECT_EQ(Config.u8(4945), 0x12);
  cfb::VerrouClavier.set(uint16_t(1941));
  EXPECT_EQ(ConfBase.get<uint16_t>(6), 1941);
  // Element 14 of ValidSetupInterne, two bytes per element, is 28 bytes past the field's offset in
  // the image.
  EXPECT_EQ(cfb::VerrouClavier.image_offset, 6918u);
  EXPECT_EQ(cfb::ValidSetupInterne.image_at(14), 6912u + 262 + 28);
  // set_text fills the 27-byte element with the pad character, so "Voie A 4" is followed by 19
  // spaces; element 3 starts at 1764 + 3 x 27.
  cfg::NomVoie.set_text(3, "Voie A 4", ' ');
  EXPECT_EQ(cfg::NomVoie.text(3, false), "Voie A 4" + std::string(19, ' '));
  EXPECT_EQ(Config.u8(1764 + 3 * 27), 'V');
  // Triggers are 48-byte records, and changing Voie in element 2 changes byte 3 of that record, at
  // 4072 + 96 + 3.
  tTrigger t = cfg::TrigAlarme.get(2);
  t.Voie = 7;
  cfg::TrigAlarme.set(2, t);
  EXPECT_EQ(Config.u8(4072 + 2 * 48 + 3), 7);
  EXPECT_EQ(cfg::ZonesPapier.get().NbZones, 0);
  // Both blocks are cleared again so later tests start from zeros.
  Config.fill(0);
  ConfBase.fill(0);
}

}  // namespace
