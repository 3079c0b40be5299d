// Record header glue: the header built from the settings and the block
// header, the file status of a read through OUVRIR_FICHIER_REC (and that a
// failed read changes nothing), the note trailer written and read back, the
// seal kept valid across trailer rewrites, the dates, and the setup restored
// from a record.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/record_format.h"
#include "ui/afftxtc.h"

namespace fs = std::filesystem;

namespace {

// Each listed channel is switched on in an empty set, so a repeated channel changes nothing and an
// empty list gives an empty set.
tOnOff set_of(std::initializer_list<int> cs) {
  tOnOff s{};
  for (int c : cs) onoff_put(s, c, true);
  return s;
}
// Folds channels 0 to 63 into a mask with bit c for channel c, so {0, 2} gives 0b101; channels
// above 63 are not looked at.
uint64_t mask_of(const tOnOff& s) {
  uint64_t m = 0;
  for (int c = 0; c < 64; ++c)
    if (onoff_has(s, c)) m |= uint64_t(1) << c;
  return m;
}
// Snapshot of the whole Config image, compared before and after a read to show that reading never
// touches the setup.
std::vector<uint8_t> config_bytes() {
  std::vector<uint8_t> v(kConfigSize);
  Config.read_bytes(0, v.data(), v.size());
  return v;
}
// Snapshot of the whole current block header, compared byte for byte to show that a failed read
// leaves it as it was.
std::vector<uint8_t> block_bytes() {
  std::vector<uint8_t> v(kTailleBloc);
  BlocCourant.read_bytes(0, v.data(), v.size());
  return v;
}

// Factory settings in a private root, UTC, a stepped clock at
// 2026-01-05 10:20:30.456 UTC.
class RecordHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name give each test its own directory, and remove_all clears
    // what an earlier run left there.
    dir_ = fs::temp_directory_path() / ("xx57_hdr_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    old_cwd_ = fs::current_path();
    // Relative paths now land in the test directory; TearDown returns to the old directory before
    // deleting this one.
    fs::current_path(dir_);
    set_root_dir((dir_ / "root").string());
    Emulation.store(1);
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) old_tz_ = tz;
    // UTC makes the header dates follow the stepped clock without a local offset; the old TZ is
    // kept so TearDown can put it back or unset it.
    setenv("TZ", "UTC", 1);
    tzset();
    set_clock(&clock_);
    LEC_EEPROM(0);
    // The images are zeroed before REINITIALISER_CONFIG, so every test starts from the same
    // factory setup whatever an earlier test left behind.
    Config.fill(0);
    ConfBase.fill(0);
    BlocCourant.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    RAZ_ANNOT_MEM();
    std::memset(EnteteRECTotal, 0, sizeof EnteteRECTotal);
    // Millisecond stamping is on, so headers carry the 456 ms of kStart; DatesInTheFixedHeader
    // shows the field with stamping off.
    HorodatageMilliseconde.store(1);
    // The 42 matches the trailing 00042 of the identity string checked in two tests.
    ConfApp.NumeroAppareil = 42;
  }
  void TearDown() override {
    // The clock is detached first, then everything SetUp changed is undone, so a later test never
    // sees this test's clock, root, directory or TZ.
    set_clock(nullptr);
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
    restore_root_dir();
    Emulation.store(0);
    if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // Block of the given inputs (and logic), shown on screen, captured.
  void block(std::initializer_list<int> inputs, bool logic, int nb_logic = 8) {
    // The logic settings are set before SAUVE_ENTETE so it captures them; the input set is stored
    // after it, so tests choose the captured inputs apart from the screen set.
    cfg::ValidLogique.set(logic ? 1 : 0);
    cfg::NbVoiesLogiques.set(uint8_t(nb_logic));
    SAUVE_ENTETE();
    BlocCourant.put<tOnOff>(bloc::OnOff, set_of(inputs));
  }
  // Builds the header, writes it and `frames` frames; returns the path.
  std::string write_record(const std::string& name, int frames, int depuis_memoire = 0) {
    // The buffer is sized for the largest header and then cut to the length CALCUL_ENTETE returns,
    // which also fills OnOffFichier used on the next lines.
    std::vector<uint8_t> h(kTailleEnteteMaxi);
    h.resize(CALCUL_ENTETE(h.data(), depuis_memoire, 0));
    const std::string path = (dir_ / name).string();
    rec::EcrivainRecord w;
    EXPECT_EQ(w.creer(path, h), 0);
    // Word values 1000 + 8t + i differ from frame to frame, so a read that slips by a word sees
    // other values.
    const int n = rec::mots_par_trame(mask_of(OnOffFichier), VarVoieSupFichier != 0);
    std::vector<uint16_t> words;
    for (int t = 0; t < frames; ++t)
      for (int i = 0; i < n; ++i) words.push_back(uint16_t(1000 + t * 8 + i));
    EXPECT_EQ(w.ecrire(words.data(), words.size()), 0);
    // Running sum of every header byte after the fixed part plus the low and high byte of every
    // data word; word 1000 (0x03E8) adds 0xE8 + 0x03 = 235. Seal tests hand it to CALCUL_CRYPTAGE.
    sum_before_trailer_ = 0;
    for (size_t i = rec::kEnteteFixe; i < h.size(); ++i) sum_before_trailer_ += h[i];
    for (uint16_t v : words) sum_before_trailer_ += uint32_t(v & 0xFF) + uint32_t(v >> 8);
    // Closed with no notes, so the file ends at its last frame.
    EXPECT_EQ(w.fermer({}, false), 0);
    return path;
  }
  std::vector<uint8_t> bytes(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
  }
  void put_bytes(const std::string& p, const std::vector<uint8_t>& b) {
    // The file is truncated first, so a shorter vector leaves no old bytes behind it.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  rec::Annotation note(uint64_t pos, const std::string& text) {
    // Kind, stroke and colour are fixed, so notes differ only by position and text.
    rec::Annotation a;
    a.position = pos;
    a.genre = 1;
    a.trait = 1;
    a.couleur = 0xFF0000;
    a.texte = text;
    return a;
  }

  fs::path dir_, old_cwd_;
  std::string old_tz_;
  bool had_tz_ = false;
  // Microseconds: whole seconds times 1e6 plus 456000 µs, which the headers show as 456 ms.
  static constexpr int64_t kStart = 1767608430LL * 1000000 + 456000;  // 2026-01-05 10:20:30.456 UTC
  SteppedClock clock_{kStart};
  // Filled by write_record; holds the sum of that record only until the next write_record call.
  uint32_t sum_before_trailer_ = 0;
};

// --- Header lengths -------------------------------------------------------------

struct LengthCase {
  const char* name;
  std::vector<int> block;   // inputs of the block
  std::vector<int> screen;  // OnOffEcran
  bool logic;
  // -1 and -2 both switch functions off; sources are set only for values of 0 or more.
  int fx, fy;               // sources of function channel 36 (-1: functions off)
  // Expected header length: 52 fixed bytes, 72 per channel record and 20 per logic input, so two
  // inputs with 8 logic give 52 + 144 + 160 = 356.
  size_t length;
  int words;
  std::vector<int> file_set;
};

TEST_F(RecordHeader, HeaderLengthsFromTheSetup) {
  // The file set is the block inputs also on screen plus the sources of screen functions: input 4
  // is dropped as hidden, 3 and 5 come in for function 36, and 36 is dropped when source 5 is not
  // in the block. A function channel adds a record but no data word.
  const LengthCase cases[] = {
      {"two inputs", {0, 2}, {0, 2}, false, -1, -1, 196, 2, {0, 2}},
      {"two inputs and 8 logic", {0, 2}, {0, 2}, true, -1, -1, 356, 3, {0, 2}},
      {"hidden input left out", {0, 2, 4}, {0, 2}, false, -1, -1, 196, 2, {0, 2}},
      {"function of 3 and 5", {3, 5}, {36}, false, 3, 5, 52 + 3 * 72, 2, {3, 5, 36}},
      {"function with a source not acquired", {3}, {3, 36}, false, 3, 5, 52 + 72, 1, {3}},
      {"function channels off", {3, 5}, {3, 5, 36}, false, -2, -2, 52 + 2 * 72, 2, {3, 5}},
  };
  for (const LengthCase& k : cases) {
    SCOPED_TRACE(k.name);
    tOnOff screen{};
    for (int c : k.screen) onoff_put(screen, c, true);
    cfg::OnOffEcran.set(screen);
    // -2 keeps channel 36 on screen with functions off, so it gets neither a record nor its
    // sources.
    cfg::ValidFonctions.set(k.fx == -2 ? 0 : (k.fx >= 0 ? 1 : 0));
    if (k.fx >= 0) {
      cfg::FoncVoieX.set(0, uint8_t(k.fx));
      cfg::FoncVoieY.set(0, uint8_t(k.fy));
      cfg::FoncOper.set(0, 1);
    }
    cfg::ValidLogique.set(k.logic ? 1 : 0);
    cfg::NbVoiesLogiques.set(8);
    SAUVE_ENTETE();
    tOnOff b{};
    for (int c : k.block) onoff_put(b, c, true);
    BlocCourant.put<tOnOff>(bloc::OnOff, b);
    std::vector<uint8_t> h(kTailleEnteteMaxi);
    EXPECT_EQ(CALCUL_ENTETE(h.data(), 0, 0), k.length);
    uint64_t want = 0;
    for (int c : k.file_set) want |= uint64_t(1) << c;
    EXPECT_EQ(mask_of(OnOffFichier), want);
    // Bytes 28 to 35 hold the 64-bit channel mask as two 32-bit halves, low half first.
    EXPECT_EQ(rec::get_u32(h.data() + 28) | (uint64_t(rec::get_u32(h.data() + 32)) << 32), want);
    // Byte 44 is the logic flag and byte 45 the logic count, which is 0 whenever logic is off.
    EXPECT_EQ(h[44], k.logic ? 1 : 0);
    EXPECT_EQ(h[45], k.logic ? 8 : 0);
    EXPECT_EQ(rec::mots_par_trame(want, k.logic), k.words);
    // The file opens with that many words per frame.
    const std::string p = write_record(std::string("len_") + std::to_string(&k - cases) + ".rec", 5);
    EXPECT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
    EXPECT_EQ(RecordLu.longueur_entete, k.length);
    EXPECT_EQ(RecordLu.mots_par_trame, uint32_t(k.words));
    EXPECT_EQ(RecordLu.trames, 5u);
  }
}

TEST_F(RecordHeader, WordsPerFrameAddsFunctionSources) {
  // Function entry 1 feeds channel 37, as entry 0 feeds channel 36.
  cfg::ValidFonctions.set(1);
  cfg::FoncVoieX.set(1, 3);
  cfg::FoncVoieY.set(1, 5);
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(4);
  tOnOff s = set_of({0, 37});
  // CALCUL_NOMBRE_DE_VOIE_FICHIER adds the sources 3 and 5 to the set in place; channel 37 stays
  // in the set but adds no data word, so the count is 3 inputs plus 1 logic word.
  EXPECT_EQ(CALCUL_NOMBRE_DE_VOIE_FICHIER(s), 4u);  // 0, 3, 5 and the logic word
  EXPECT_EQ(mask_of(s), (uint64_t(1) << 0) | (1u << 3) | (1u << 5) | (uint64_t(1) << 37));
  cfg::ValidFonctions.set(0);
  cfg::ValidLogique.set(0);
  s = set_of({0, 37});
  // With functions and logic off, 37 is neither expanded nor counted, leaving input 0 alone.
  EXPECT_EQ(CALCUL_NOMBRE_DE_VOIE_FICHIER(s), 1u);
}

TEST_F(RecordHeader, ChannelRecordsCarryTheCaptureAndTheSetup) {
  cfg::OnOffEcran.set(set_of({1}));
  cfg::TypeVoie.set(1, 0);
  cfg::ShuntVoie.set(1, 3);
  cfg::ModeVoie.set(1, 1);
  cfg::CalibreFloat.set(1, 20.0f);
  cfg::DecalFloat.set(1, 1.5f);
  cfg::PosZeroVoie.set(1, -20);
  cfg::NomVoie.set_text(1, "Pressure in");
  cfg::FonctionVoie.set(1, 0);
  block({1}, false);
  // A setup change after the capture does not reach the span.
  cfg::CalibreFloat.set(1, 50.0f);
  std::vector<uint8_t> h(kTailleEnteteMaxi);
  // Channel 1 is the only channel, so its record is the first one after the 52 fixed bytes.
  ASSERT_EQ(CALCUL_ENTETE(h.data(), 0, 0), 52 + 72);
  const rec::EnregVoie v = rec::decoder_voie(h.data() + 52, 1);
  // The type word packs the type in the low byte, the shunt from bit 8 and the mode from bit 11: 0
  // + 768 + 2048 = 2816.
  EXPECT_EQ(v.type, 0 | (3 << 8) | (1 << 11));
  EXPECT_FLOAT_EQ(v.calibre, 20.0f);
  EXPECT_FLOAT_EQ(v.decal, 1.5f);
  EXPECT_EQ(v.pos_zero, -20);
  EXPECT_STREQ(v.nom, "Pressure in");
  // Correction factors are stored as their raw float bits, so the compare is exact.
  EXPECT_EQ(v.decal_can, std::bit_cast<uint32_t>(DecalCANDirect[1]));
  EXPECT_EQ(v.gain, std::bit_cast<uint32_t>(CoefGainDirect[1]));
  EXPECT_EQ(std::string(v.unite, 6), "V     ");  // base unit, NUL replaced by spaces
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 4)), "5710_00042");
}

TEST_F(RecordHeader, FixedHeaderAloneFromTheBlockHeader) {
  // Resets the clock to kStart, which the set-up's settle pauses had moved on.
  clock_.set_us(kStart);
  block({1, 4}, true, 5);
  BlocCourant.put<uint32_t>(bloc::Periode, 2000);
  uint8_t h[rec::kEnteteFixe];
  // Only the fixed part is built, with the trigger position passed straight in rather than taken
  // from the block.
  CALCUL_ENTETE_DEBUT(h, 77);
  const rec::EnteteFixe e = rec::decoder_entete_fixe(h);
  EXPECT_EQ(e.marque, rec::kMarqueNormale);
  EXPECT_EQ(e.version, 2);
  EXPECT_EQ(e.constante, 3);
  EXPECT_STREQ(e.identite, "5710_00042");
  EXPECT_EQ(e.variante, 0);
  EXPECT_EQ(e.periode_us, 2000u);
  EXPECT_EQ(e.position_trigger, 77u);
  // Inputs 1 and 4 give mask 0b10010.
  EXPECT_EQ(e.voies, 0b10010u);
  EXPECT_EQ(e.logique, 1);
  EXPECT_EQ(e.nb_logiques, 5);
  // Checksum and trailer length stay 0 until a seal or notes are written.
  EXPECT_EQ(e.somme, 0);
  EXPECT_EQ(e.longueur_annot, 0);
  EXPECT_EQ(e.annee, 26);
  EXPECT_EQ(e.millisecondes, 456);
}

TEST_F(RecordHeader, TriggerPositionOfASavedBlock) {
  cfg::OnOffEcran.set(set_of({0, 1}));
  // Two inputs and the logic word give 3 words per frame.
  block({0, 1}, true);  // 3 words per frame
  BlocCourant.put<uint64_t>(bloc::PosTrig, 300);
  const uint32_t saved_length = Longueur_Acquisition.load();
  // Acquisition length is global state, saved here and restored at the end of the test.
  Longueur_Acquisition.store(500);
  struct {
    double start;
    uint32_t frames;
  } cases[] = {{0.0, 100}, {0.1e9, 50}, {0.5e9, 0}};
  // PosTrig 300 words over 3 words per frame puts the trigger at frame 100 with the window at 0;
  // later window starts move it down, to 0 for the latest.
  for (auto& k : cases) {
    ConfBase.put<double>(cfb::DebutFenetre, k.start);
    std::vector<uint8_t> h(kTailleEnteteMaxi);
    CALCUL_ENTETE(h.data(), 1, 0);
    EXPECT_EQ(rec::get_u32(h.data() + 24), k.frames) << k.start;
    // Built without the memory flag, the trigger field is 0 in every case.
    CALCUL_ENTETE(h.data(), 0, 0);
    EXPECT_EQ(rec::get_u32(h.data() + 24), 0u);
  }
  Longueur_Acquisition.store(saved_length);
  ConfBase.put<double>(cfb::DebutFenetre, 0.0);
}

// --- Dates -------------------------------------------------------------------

TEST_F(RecordHeader, DatesInTheFixedHeader) {
  cfg::OnOffEcran.set(set_of({0}));
  clock_.set_us(kStart);  // the set-up's settle pauses moved the clock on
  block({0}, false);
  std::vector<uint8_t> h(kTailleEnteteMaxi);
  CALCUL_ENTETE(h.data(), 0, 0);
  // Bytes 46 to 51 hold second, minute, hour, day, month and year; the month counts from 0 for
  // January and the year keeps two digits.
  EXPECT_EQ(h[51], 26);  // 2026
  EXPECT_EQ(h[50], 0);   // January
  EXPECT_EQ(h[49], 5);
  EXPECT_EQ(h[48], 10);
  EXPECT_EQ(h[47], 20);
  EXPECT_EQ(h[46], 30);
  EXPECT_EQ(rec::get_u16(h.data() + 40), 456);

  // With stamping off and the block re-saved, the millisecond field reads 0xFFFF rather than 0.
  HorodatageMilliseconde.store(0);
  SAUVE_ENTETE();
  CALCUL_ENTETE(h.data(), 0, 0);
  EXPECT_EQ(rec::get_u16(h.data() + 40), 0xFFFF);

  // Slow-recording file: the date of now, its own period, no logic.
  clock_.advance_us(int64_t(86400) * 40 * 1000000);  // 2026-02-14
  cfg::OnOffFichierPlus.set(set_of({0, 2}));
  cfg::PeriodeFichierPlus.set(15);
  cfg::ValidLogique.set(1);
  // The third argument selects the slow-recording header: OnOffFichierPlus gives two records, the
  // logic flag is 0 although ValidLogique is 1, and the date is the current clock, not the
  // block's.
  EXPECT_EQ(CALCUL_ENTETE(h.data(), 0, 1), 52 + 2 * 72);
  EXPECT_EQ(h[50], 1);
  EXPECT_EQ(h[49], 14);
  EXPECT_EQ(h[44], 0);
  // The period field at offset 20 follows PeriodeFichierPlus rather than the block period.
  EXPECT_EQ(rec::get_u32(h.data() + 20), 100000u);
}

TEST_F(RecordHeader, TriggerRewriteOfAnOpenRecord) {
  cfg::OnOffEcran.set(set_of({0}));
  block({0}, false);
  const std::string p = write_record("trig.rec", 10);
  const auto before = bytes(p);
  DateTrigDecl = tDateEntete{};
  DateTrigDecl.seconde = 7;
  DateTrigDecl.minute = 8;
  DateTrigDecl.heure = 9;
  DateTrigDecl.jour = 31;
  DateTrigDecl.mois = 11;
  DateTrigDecl.annee = 27;
  DateTrigDecl.millisecondes = 999;
  // Rewrites the trigger at offset 24, the milliseconds at 40 and the date at 46 to 51 in the
  // closed file; the loop below checks that no other byte and not the size moved.
  ASSERT_EQ(CALCUL_DATE_FIC_DIRECT(p.c_str(), 4), 0);
  const auto after = bytes(p);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(rec::get_u32(after.data() + 24), 4u);
  EXPECT_EQ(rec::get_u16(after.data() + 40), 999);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 46, after.begin() + 52), (std::vector<uint8_t>{7, 8, 9, 31, 11, 27}));
  for (size_t i = 0; i < after.size(); ++i)
    if (!(i >= 24 && i < 28) && !(i >= 40 && i < 42) && !(i >= 46 && i < 52)) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  // Read back into the block header: trigger as a word offset.
  RECUP_DATE_POUR_ENTETE();
  EXPECT_EQ(BlocCourant.u8(bloc::Date + 4), 11);
  // One input and no logic give one word per frame, so trigger frame 4 is also word offset 4 in
  // the block.
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(BlocCourant.get<uint64_t>(bloc::PosTrig), 4u);
  EXPECT_EQ(BlocCourant.get<uint16_t>(bloc::Millis), 999);
  // A missing file returns the errno value, while OUVRIR_FICHIER_REC returns 1 for the same case.
  EXPECT_EQ(CALCUL_DATE_FIC_DIRECT((dir_ / "missing.rec").c_str(), 1), ENOENT);
}

// --- Status of a read, and a failed read changes nothing ---------------------------

TEST_F(RecordHeader, StatusOfAReadAndNothingChangesOnFailure) {
  cfg::OnOffEcran.set(set_of({0, 2}));
  // Two inputs and 4 logic give 3 words (6 bytes) per frame and a header of 52 + 144 + 80 = 276
  // bytes.
  block({0, 2}, true, 4);
  const std::string good = write_record("good.rec", 20);
  const std::vector<uint8_t> base = bytes(good);
  // Offsets of the records of channels 0 and 2; inside a record, +8 is the span, +64 the type, +65
  // the selectors, +66 the format, and +69 to +71 the function operation and operands.
  const size_t rec0 = 52, rec2 = 52 + 72;
  auto f32 = [](std::vector<uint8_t>& b, size_t off, float v) { rec::put_f32(b.data() + off, v); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // summary is the status of a read with mode 0 and full the status with mode 1; 1 is unreadable
    // or empty, 8 a checksum fault, 9 the power-analysis variant, 10 not a record.
    int summary, full;
  };
  // Channel record faults are caught only by the full read. Selector 7 is refused on the voltage
  // record but passes on the thermocouple record, so the selector check depends on the type byte.
  const Case cases[] = {
      {"good", [](auto&) {}, 0, 0},
      {"cut mid-frame", [](auto& b) { b.resize(b.size() - 3); }, 0, 0},
      {"nothing", [](auto& b) { b.clear(); }, 1, 1},
      {"51 bytes", [](auto& b) { b.resize(51); }, 1, 1},
      {"not a record", [](auto& b) { rec::put_u16(b.data(), 1234); }, 10, 10},
      {"empty set, header only", [](auto& b) { b.resize(52); rec::put_u32(b.data() + 28, 0); b[44] = 0; }, 1, 1},
      {"no samples", [](auto& b) { b.resize(52 + 2 * 72 + 4 * 20); }, 1, 1},
      {"power-analysis record", [](auto& b) { b[19] = 'E'; }, 9, 9},
      {"17 logic inputs", [](auto& b) { b[45] = 17; }, 1, 1},
      {"trailer longer than the file", [](auto& b) { rec::put_u16(b.data() + 38, uint16_t(b.size())); }, 1, 1},
      {"span 0", [&](auto& b) { f32(b, rec0 + 8, 0.0f); }, 0, 1},
      {"span NaN", [&](auto& b) { f32(b, rec2 + 8, std::numeric_limits<float>::quiet_NaN()); }, 0, 1},
      {"format 9", [](auto& b) { b[rec0 + 66] = 9; }, 0, 1},
      {"shunt selector 7", [](auto& b) { b[rec0 + 65] = 7; }, 0, 1},
      {"cold junction selector 2", [](auto& b) { b[rec2 + 64] = 3; b[rec2 + 65] = 2 << 3; }, 0, 1},
      {"thermocouple with its selectors", [](auto& b) { b[rec2 + 64] = 3; b[rec2 + 65] = 7 | (1 << 3); }, 0, 0},
      {"sealed, wrong checksum", [](auto& b) { rec::put_u16(b.data(), 1097); rec::put_u16(b.data() + 36, 1); }, 0, 8},
  };
  // A function channel whose operands or operation index outside the tables.
  cfg::OnOffEcran.set(set_of({0, 2, 36}));
  // Function 0 has operation 2 on inputs 0 and 2, so channel 36 gets the third record, at rec36.
  cfg::ValidFonctions.set(1);
  cfg::FoncVoieX.set(0, 0);
  cfg::FoncVoieY.set(0, 2);
  cfg::FoncOper.set(0, 2);
  const std::string with_function = write_record("func.rec", 20);
  const std::vector<uint8_t> fbase = bytes(with_function);
  const size_t rec36 = 52 + 2 * 72;
  const Case fcases[] = {
      {"function good", [](auto&) {}, 0, 0},
      {"function operand 50", [&](auto& b) { b[rec36 + 70] = 50; }, 0, 1},
      {"function operand not recorded", [&](auto& b) { b[rec36 + 71] = 5; }, 0, 1},
      {"function operation 9", [&](auto& b) { b[rec36 + 69] = 9; }, 0, 1},
  };
  auto run = [&](const Case& k, const std::vector<uint8_t>& from) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> b = from;
    k.damage(b);
    const std::string p = (dir_ / "case.rec").string();
    put_bytes(p, b);
    // Known contents before the read.
    BlocCourant.fill(0x5A);
    Config.write_bytes(cfg::NomVoie.at(0), "unchanged", 9);
    const auto cfg_before = config_bytes();
    const auto blk_before = block_bytes();
    const int summary = OUVRIR_FICHIER_REC(p.c_str(), 0);
    EXPECT_EQ(summary, k.summary);
    // StatusFloppy holds the same status as the return value after each read.
    EXPECT_EQ(StatusFloppy.load(), k.summary);
    if (summary != 0) {
      EXPECT_EQ(block_bytes(), blk_before);
    }
    BlocCourant.fill(0x5A);
    const int full = OUVRIR_FICHIER_REC(p.c_str(), 1);
    EXPECT_EQ(full, k.full);
    EXPECT_EQ(StatusFloppy.load(), k.full);
    EXPECT_EQ(config_bytes(), cfg_before);
    if (full != 0) {
      EXPECT_EQ(block_bytes(), blk_before);
      // Every failing status has a message entry.
      EXPECT_NE(TAB_MESSAGE_LECTURE(full), nullptr);
    }
  };
  for (const Case& k : cases) run(k, base);
  // The file cut mid-frame opens with its whole frames.
  std::vector<uint8_t> cut = base;
  // Three bytes off the last 6-byte frame leave 19 whole frames out of 20.
  cut.resize(cut.size() - 3);
  put_bytes((dir_ / "cut.rec").string(), cut);
  ASSERT_EQ(OUVRIR_FICHIER_REC((dir_ / "cut.rec").c_str(), 1), 0);
  EXPECT_EQ(RecordLu.trames, 19u);
  for (const Case& k : fcases) run(k, fbase);
  EXPECT_EQ(OUVRIR_FICHIER_REC((dir_ / "missing.rec").c_str(), 1), 1);
  // A null path reads as an unreadable file rather than failing another way.
  EXPECT_EQ(OUVRIR_FICHIER_REC(nullptr, 0), 1);
  EXPECT_EQ(TAB_MESSAGE_LECTURE(0), nullptr);
  EXPECT_EQ(TAB_MESSAGE_LECTURE(8)->message, &M_CryptageFauxLecture);
  EXPECT_EQ(TAB_MESSAGE_LECTURE(9)->message, &M_ModeFauxLecture);
  EXPECT_EQ(TAB_MESSAGE_LECTURE(10)->message, &M_Erreur_Lecture);
}

TEST_F(RecordHeader, ReadMessagesInEveryLanguage) {
  struct {
    const tMess* m;
    int lines;
    const char* english0;
  } cases[] = {{&M_Erreur_Lecture, 3, "File error warning :"},
               {&M_CryptageFauxLecture, 2, "The checksum of this file"},
               {&M_ModeFauxLecture, 2, "Incompatible Mode"}};
  for (auto& k : cases) {
    // Entries are laid out line by line with every language of a line side by side, at line *
    // kNbLangues + language; entry 1 is the English first line.
    EXPECT_STREQ(POS_MESS_N(*k.m, 1), k.english0);
    for (int line = 0; line < k.lines; ++line)
      for (int lang = 0; lang < kNbLangues; ++lang) {
        const char* t = POS_MESS_N(*k.m, line * kNbLangues + lang);
        ASSERT_NE(t, nullptr);
        EXPECT_GT(std::strlen(t), 0u) << k.m->name << " line " << line << " language " << lang;
        // A text starting with '?' counts as untranslated.
        EXPECT_NE(t[0], '?') << k.m->name << " line " << line << " language " << lang;
      }
  }
}

TEST_F(RecordHeader, FullReadLoadsTheBlockHeader) {
  cfg::OnOffEcran.set(set_of({0, 2}));
  cfg::CalibreFloat.set(2, 5.0f);
  cfg::DecalFloat.set(2, 1.0f);
  cfg::PosZeroVoie.set(2, 0);
  block({0, 2}, true, 4);
  const uint32_t period = BlocCourant.get<uint32_t>(bloc::Periode);
  const std::string p = write_record("load.rec", 30);
  BlocCourant.fill(0);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(mask_of(BlocCourant.get<tOnOff>(bloc::OnOff)), 0b101u);
  EXPECT_EQ(BlocCourant.u8(bloc::Logique), 1);
  EXPECT_EQ(BlocCourant.u8(bloc::NbLogique), 4);
  EXPECT_EQ(BlocCourant.get<uint32_t>(bloc::Periode), period);
  // 30 frames of 3 words give a length of 90 words.
  EXPECT_EQ(BlocCourant.get<uint64_t>(bloc::Longueur), 30u * 3);
  // Calibres are 4-byte floats per channel, so channel 2 sits 8 bytes in.
  EXPECT_FLOAT_EQ(BlocCourant.get<float>(bloc::Calibre + 8), 5.0f);
  // The memory range is offset minus and plus half the span: 1 - 2.5 and 1 + 2.5.
  EXPECT_FLOAT_EQ(MinVoieMem[2], 1.0f - 2.5f);
  EXPECT_FLOAT_EQ(MaxVoieMem[2], 1.0f + 2.5f);
  EXPECT_EQ(RecordLu.trames, 30u);
  // A full read keeps the whole header image in EnteteRECTotal, which RECUP_ENTETE_TOT later uses.
  EXPECT_EQ(rec::get_u16(EnteteRECTotal), rec::kMarqueNormale);
}

// --- Trailer and seal ---------------------------------------------------------------

TEST_F(RecordHeader, TrailerOfTwoOlderAndThreeNewerNotes) {
  cfg::OnOffEcran.set(set_of({0}));
  block({0}, false);
  const std::string p = write_record("old_new.rec", 10);
  std::vector<uint8_t> b = bytes(p);
  for (int k = 0; k < 2; ++k) {
    // Older notes are 44 bytes, with the position as 64 bits at byte 0 and the text from byte 12.
    uint8_t o[44] = {};
    rec::put_u64(o, uint64_t(k + 1));
    std::snprintf(reinterpret_cast<char*>(o + 12), 32, "old %d", k);
    b.insert(b.end(), o, o + 44);
  }
  for (int k = 0; k < 3; ++k) {
    uint8_t o[152];
    rec::coder_annotation(note(uint64_t(10 * k), "new " + std::to_string(k)), o);
    b.insert(b.end(), o, o + 152);
  }
  // Trailer length at offset 38: 2 older notes of 44 bytes and 3 newer of 152 bytes give 88 + 456;
  // the read splits the trailer into both tables from it.
  rec::put_u16(b.data() + 38, 88 + 456);
  put_bytes(p, b);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  ASSERT_EQ(Cpt_AnnotMemOld, 2);
  ASSERT_EQ(CptAnnotMem, 3);
  EXPECT_EQ(Tab_AnnotMemOld[1].texte, "old 1");
  EXPECT_EQ(Tab_AnnotMemOld[1].position, 2u);
  EXPECT_EQ(TabAnnotMem[2].texte, "new 2");
  EXPECT_EQ(TabAnnotMem[2].position, 20u);
  EXPECT_EQ(RecordLu.trames, 10u);
  // A summary read leaves the notes as they were.
  RAZ_ANNOT_MEM();
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 0), 0);
  EXPECT_EQ(CptAnnotMem, 0);
}

TEST_F(RecordHeader, CloseReopenCloseKeepsTheSealValid) {
  cfg::OnOffEcran.set(set_of({0, 1}));
  // File mode asks for the trailer and text type 2 for the seal; both are set before the record is
  // written.
  cfg::ModeFichier.set(1);
  cfg::TypeFichierTexte.set(2);
  block({0, 1}, false);
  const std::string p = write_record("sealed.rec", 200);
  const uint32_t data_sum = sum_before_trailer_;
  const uint64_t data_end = fs::file_size(p);
  // First close: two notes, then the seal from the writer's running sum.
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(4, "first")), 0);
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(8, "second")), 0);
  ASSERT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  // Sealing from the writer's running sum skips rereading the data; the marker becomes the sealed
  // one and the seal goes to offset 36.
  ASSERT_EQ(CALCUL_CRYPTAGE(p.c_str(), &data_sum), 0);
  auto b = bytes(p);
  EXPECT_EQ(rec::get_u16(b.data()), rec::kMarqueScellee);
  EXPECT_EQ(rec::get_u16(b.data() + 38), 2 * 152);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(CptAnnotMem, 2);

  // Reopened: a third note and the title; the trailer is rewritten in place
  // and the seal follows it without a new sealing pass.
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(12, "third")), 0);
  cfg::TitreDansFichier.set(1);
  cfg::TitreChart.set_text(0, "Bench test   ");
  // The title is stored as an extra note placed first, with its trailing spaces trimmed, so four
  // notes are written.
  ASSERT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  b = bytes(p);
  EXPECT_EQ(rec::get_u16(b.data() + 38), 4 * 152);
  // The new trailer replaces the old one after the data instead of being added after it.
  EXPECT_EQ(b.size(), data_end + 4 * 152);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  ASSERT_EQ(CptAnnotMem, 4);
  EXPECT_EQ(TabAnnotMem[0].genre, 2u);
  EXPECT_EQ(TabAnnotMem[0].position, 2000u);
  EXPECT_EQ(TabAnnotMem[0].vertical, 20);
  EXPECT_EQ(TabAnnotMem[0].trait, 0);
  EXPECT_EQ(TabAnnotMem[0].texte, "Bench test");
  EXPECT_EQ(TabAnnotMem[3].texte, "third");
  EXPECT_EQ(RecordLu.trames, 200u);

  // Closed again with fewer notes: the trailer shrinks, no old note is left
  // to be read as frames, and sealing again (full sum) agrees.
  RAZ_ANNOT_MEM();
  cfg::TitreDansFichier.set(0);
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(16, "only")), 0);
  ASSERT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  // The file is cut back to one trailer note, so none of the four old notes stays after it to be
  // read as frames.
  EXPECT_EQ(fs::file_size(p), data_end + 152);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(RecordLu.trames, 200u);
  const uint16_t seal = rec::get_u16(bytes(p).data() + 36);
  // Sealing again over the whole file gives the same seal that the trailer rewrites kept up to
  // date.
  ASSERT_EQ(CALCUL_CRYPTAGE(p.c_str()), 0);
  EXPECT_EQ(rec::get_u16(bytes(p).data() + 36), seal);
  uint32_t s = 0;
  // TST_CRYPTAGE returns the sum, whose low 16 bits are the seal.
  ASSERT_TRUE(TST_CRYPTAGE(p.c_str(), &s));
  EXPECT_EQ(uint16_t(s), seal);

  // One data byte changed: refused with the checksum status.
  b = bytes(p);
  // The header is 196 bytes and the data 800, so byte 400 lies in the frames.
  b[400] ^= 0x10;
  put_bytes(p, b);
  EXPECT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 8);
  // The summary read does not check the seal; CHANGER_CRYPTAGE reseals the changed data so the
  // full read accepts it again.
  EXPECT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 0), 0);
  ASSERT_EQ(CHANGER_CRYPTAGE(p.c_str()), 0);
  EXPECT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
}

TEST_F(RecordHeader, TrailerAndSealOnlyWhereAsked) {
  cfg::OnOffEcran.set(set_of({0}));
  block({0}, false);
  const std::string p = write_record("plain.rec", 10);
  const auto before = bytes(p);
  // Not file mode: no trailer. Not the sealed format: no seal.
  cfg::ModeFichier.set(0);
  // Outside file mode AJOUT_ANNOT_FICHIER returns 0 and writes nothing; with text type 0
  // CALCUL_CRYPTAGE does the same.
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(1, "x")), 0);
  EXPECT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  cfg::TypeFichierTexte.set(0);
  EXPECT_EQ(CALCUL_CRYPTAGE(p.c_str()), 0);
  EXPECT_EQ(bytes(p), before);
  // File mode without notes or title: nothing written either.
  cfg::ModeFichier.set(1);
  RAZ_ANNOT_MEM();
  EXPECT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  EXPECT_EQ(bytes(p), before);
  // Files that are not records are left alone.
  const std::string junk = (dir_ / "junk.rec").string();
  put_bytes(junk, std::vector<uint8_t>(100, 7));
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(1, "x")), 0);
  // A file that is not a record gives non-zero statuses and keeps its bytes.
  EXPECT_NE(AJOUT_ANNOT_FICHIER(junk.c_str()), 0);
  cfg::TypeFichierTexte.set(2);
  EXPECT_NE(CALCUL_CRYPTAGE(junk.c_str()), 0);
  EXPECT_EQ(bytes(junk), std::vector<uint8_t>(100, 7));
}

// The drive refuses the trailer (file size limit standing in for a full
// drive): the record ends at its data, without notes, and still opens with
// every frame and a valid seal.
TEST_F(RecordHeader, RefusedTrailerLeavesARecordThatOpens) {
  cfg::OnOffEcran.set(set_of({0, 1}));
  cfg::ModeFichier.set(1);
  cfg::TypeFichierTexte.set(2);
  block({0, 1}, false);
  const std::string p = write_record("refused.rec", 50);
  const uint32_t data_sum = sum_before_trailer_;
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(4, "first")), 0);
  ASSERT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  ASSERT_EQ(CALCUL_CRYPTAGE(p.c_str(), &data_sum), 0);
  // Size after the first close minus its one 152-byte note, which leaves the end of the data.
  const uint64_t data_end = fs::file_size(p) - 152;
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(8, "second")), 0);
  ASSERT_EQ(AJOUT_ANNOT_MEM(note(12, "third")), 0);

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that going past the limit fails the write with EFBIG instead of ending
  // the process.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // 200 bytes hold one 152-byte note but not the three notes of 456 bytes.
  lim.rlim_cur = rlim_t(data_end + 200);  // room for one note, not three
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  const int err = AJOUT_ANNOT_FICHIER(p.c_str());
  // The limit and the handler are restored straight after the call, before any check can stop the
  // test.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(err, EFBIG);
  // After the refused write the file ends at its data, so the trailer length is 0, no note is
  // loaded and the full read still accepts the seal.
  EXPECT_EQ(fs::file_size(p), data_end);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(RecordLu.trames, 50u);
  EXPECT_EQ(RecordLu.entete.longueur_annot, 0);
  EXPECT_EQ(CptAnnotMem, 0);
}

TEST_F(RecordHeader, AtMost431NotesInMemory) {
  for (int k = 0; k < 431; ++k) ASSERT_EQ(AJOUT_ANNOT_MEM(note(uint64_t(k), "n")), 0);
  // A 432nd note is refused with status 3 and the count stays at 431.
  EXPECT_EQ(AJOUT_ANNOT_MEM(note(999, "one too many")), 3);
  EXPECT_EQ(CptAnnotMem, 431);
  // With 431 notes the title has no room left: the trailer length still fits.
  cfg::OnOffEcran.set(set_of({0}));
  block({0}, false);
  const std::string p = write_record("full.rec", 10);
  cfg::ModeFichier.set(1);
  cfg::TitreDansFichier.set(1);
  ASSERT_EQ(AJOUT_ANNOT_FICHIER(p.c_str()), 0);
  // 431 notes take 65512 bytes, which still fits the 16-bit length; the title would make 65664, so
  // it is left out.
  EXPECT_EQ(rec::get_u16(bytes(p).data() + 38), 431 * 152);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  EXPECT_EQ(CptAnnotMem, 431);
}

// --- Setup restored from a record ------------------------------------------------------

TEST_F(RecordHeader, SetupRoundTrip) {
  // Setup A: a voltage input with its shunt and mode, a thermocouple with
  // cold junction, a function of the two, three named logic inputs.
  cfg::OnOffEcran.set(set_of({0, 2, 36}));
  cfg::ValidFonctions.set(1);
  cfg::FoncVoieX.set(0, 0);
  cfg::FoncVoieY.set(0, 2);
  cfg::FoncOper.set(0, 1);
  cfg::TypeVoie.set(0, 0);
  cfg::ShuntVoie.set(0, 2);
  cfg::ModeVoie.set(0, 1);
  cfg::TypeVoie.set(2, 3);
  cfg::TypeThermo.set(2, 4);
  cfg::SoudureThermo.set(2, 1);
  cfg::FonctionVoie.set(0, 1);
  cfg::CoefA.set(0, 2.5f);
  cfg::CoefB.set(0, -1.0f);
  cfg::UniteVoie.set_text(0, "bar");
  cfg::UniteVoie.set_text(36, "kW");
  cfg::NomVoie.set_text(0, "Inlet pressure");
  cfg::NomVoie.set_text(2, "Oven");
  cfg::NomVoie.set_text(36, "Power");
  cfg::CalibreFloat.set(0, 20.0f);
  cfg::DecalFloat.set(0, 2.0f);
  cfg::PosZeroVoie.set(0, -40);
  cfg::CalibreFloat.set(36, 100.0f);
  cfg::NomLogique.set_text(0, "Door");
  cfg::NomLogique.set_text(1, "Pump");
  cfg::NomLogique.set_text(2, "Alarm");
  // RESET_ETALON sets the span and offset of the thermocouple; they are read back before setup B
  // and compared after the restore.
  RESET_ETALON();
  block({0, 2}, true, 3);
  const std::string p = write_record("setup.rec", 10);
  const std::string a_name0 = cfg::NomVoie.text(0), a_name2 = cfg::NomVoie.text(2), a_name36 = cfg::NomVoie.text(36);
  const std::string a_logic1 = cfg::NomLogique.text(1);
  EXPECT_EQ(a_name0.substr(0, 14), "Inlet pressure");
  const auto a_type0 = MOT_TYPE_VOIE(0), a_type2 = MOT_TYPE_VOIE(2);
  const float a_span2 = cfg::CalibreFloat.get(2), a_zero2 = cfg::DecalFloat.get(2);

  // Setup B: everything different.
  cfg::OnOffEcran.set(set_of({5}));
  cfg::OnOffPapierConf.set(set_of({5}));
  cfg::ValidFonctions.set(0);
  cfg::FoncOper.set(0, 0);
  cfg::FoncVoieY.set(0, 7);
  cfg::TypeVoie.set(0, 4);
  cfg::TypeVoie.set(2, 0);
  cfg::FonctionVoie.set(0, 0);
  cfg::CoefA.set(0, 1.0f);
  cfg::NomVoie.set_text(0, "x");
  cfg::NomVoie.set_text(36, "y");
  cfg::UniteVoie.set_text(0, "Hz");
  cfg::CalibreFloat.set(0, 1.0f);
  cfg::PosZeroVoie.set(0, 0);
  cfg::NomLogique.set_text(1, "other");
  cfg::ValidLogique.set(0);
  cfg::NbVoiesLogiques.set(8);
  RESET_ETALON();

  // The full read fills EnteteRECTotal, from which RECUP_ENTETE_TOT writes setup A back over setup
  // B.
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  RECUP_ENTETE_TOT();
  // Screen and paper sets both become the record's set {0, 2, 36}.
  EXPECT_EQ(mask_of(cfg::OnOffEcran.get()), (uint64_t(1) << 36) | 0b101u);
  EXPECT_EQ(mask_of(cfg::OnOffPapierConf.get()), (uint64_t(1) << 36) | 0b101u);
  EXPECT_EQ(cfg::ValidLogique.get(), 1);
  // The logic count comes back as the 3 captured in the block, not the 8 of setup B.
  EXPECT_EQ(cfg::NbVoiesLogiques.get(), 3);
  EXPECT_EQ(cfg::NomLogique.text(1), a_logic1);
  EXPECT_EQ(cfg::NomVoie.text(0).substr(0, 26), a_name0.substr(0, 26));
  EXPECT_EQ(cfg::NomVoie.text(2).substr(0, 26), a_name2.substr(0, 26));
  EXPECT_EQ(cfg::NomVoie.text(36).substr(0, 26), a_name36.substr(0, 26));
  EXPECT_EQ(cfg::UniteVoie.text(0).substr(0, 3), "bar");
  EXPECT_EQ(cfg::UniteVoie.text(36).substr(0, 2), "kW");
  EXPECT_EQ(MOT_TYPE_VOIE(0), a_type0);
  EXPECT_EQ(MOT_TYPE_VOIE(2), a_type2);
  EXPECT_EQ(cfg::TypeVoie.get(2), 3);
  EXPECT_EQ(cfg::TypeThermo.get(2), 4);
  EXPECT_EQ(cfg::FonctionVoie.get(0), 1);
  EXPECT_FLOAT_EQ(cfg::CoefA.get(0), 2.5f);
  EXPECT_FLOAT_EQ(cfg::CoefB.get(0), -1.0f);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(0), 20.0f);
  EXPECT_FLOAT_EQ(cfg::DecalFloat.get(0), 2.0f);
  EXPECT_EQ(cfg::PosZeroVoie.get(0), -40);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(2), a_span2);
  EXPECT_FLOAT_EQ(cfg::DecalFloat.get(2), a_zero2);
  EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(36), 100.0f);
  EXPECT_EQ(cfg::ValidFonctions.get(), 1);
  EXPECT_EQ(cfg::FoncOper.get(0), 1);
  EXPECT_EQ(cfg::FoncVoieX.get(0), 0);
  EXPECT_EQ(cfg::FoncVoieY.get(0), 2);
}

TEST_F(RecordHeader, RestoreWithoutAFullReadDoesNothing) {
  const auto before = config_bytes();
  // EnteteRECTotal was zeroed in SetUp and no full read has run, so the restore changes nothing.
  RECUP_ENTETE_TOT();
  EXPECT_EQ(config_bytes(), before);
  // A failed full read after a good one keeps the good one's image.
  cfg::OnOffEcran.set(set_of({1}));
  block({1}, false);
  const std::string p = write_record("r.rec", 3);
  ASSERT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 0);
  uint8_t image[rec::kEnteteMax];
  std::memcpy(image, EnteteRECTotal, sizeof image);
  // 60 bytes of 1 are not a record: status 10, and the image from the good read stays.
  put_bytes(p, std::vector<uint8_t>(60, 1));
  EXPECT_EQ(OUVRIR_FICHIER_REC(p.c_str(), 1), 10);
  EXPECT_EQ(std::memcmp(image, EnteteRECTotal, sizeof image), 0);
}

// Runs without the fixture, so no setup or files are involved.
TEST(RecordFunctionValues, OperationsOnTheSourceValues) {
  struct {
    uint8_t oper;
    double x, y, expected;
  } cases[] = {{0, 2, 3, 2.5 * 2 + 0.5 * 3 - 1}, {1, 2, 3, 2.5 * (2 - 3) - 1}, {2, 2, 3, 2.5 * 6 - 1},
               {3, 3, 2, 2.5 * 1.5 - 1},         {3, 1, 0, NAN},              {7, 1, 1, NAN}};
  for (auto& k : cases) {
    rec::EnregVoie f;
    f.voie = 36;
    f.oper = k.oper;
    f.coef_a = 2.5f;
    f.coef_b = -1.0f;
    f.coef_c = 0.5f;
    const double v = rec::valeur_fonction(f, k.x, k.y);
    // NaN never equals itself, so NaN cases are checked with isnan.
    if (std::isnan(k.expected))
      EXPECT_TRUE(std::isnan(v)) << int(k.oper);
    else
      EXPECT_DOUBLE_EQ(v, k.expected) << int(k.oper);
  }
}

}  // namespace
