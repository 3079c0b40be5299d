// Record file format: header layout and lengths, the reader's status codes on
// good, damaged and crafted files, the annotation trailer (older and newer
// forms, rewritten in place), the seal kept while writing, and the dates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <bit>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "records/record_format.h"

namespace fs = std::filesystem;
using namespace rec;

namespace {

// Analog channel c, with offset and gain stored as f32 bit patterns in integer fields: code 32768
// reads as 0 and each count as 10/32768, so the codes cover about -10 to +10 within a span of 20.
// The name is numbered from 1 and the unit padded with spaces to six bytes.
EnregVoie analogique(int c) {
  EnregVoie v;
  v.voie = c;
  v.decal_can = std::bit_cast<uint32_t>(32768.0f);
  v.gain = std::bit_cast<uint32_t>(10.0f / 32768.0f);
  v.calibre = 20.0f;
  v.decal = 0.0f;
  std::snprintf(v.nom, sizeof v.nom, "Voie %d", c + 1);
  std::memcpy(v.unite, "V     ", 6);
  return v;
}

// Function channel f takes the channel number after the kNbAnalog inputs, with operation 1 on
// sources x and y; its offset stays at the default, which encodes as 0.
EnregVoie fonction(int f, int x, int y) {
  EnregVoie v;
  v.voie = kNbAnalog + f;
  v.calibre = 10.0f;
  v.oper = 1;
  v.voie_x = uint8_t(x);
  v.voie_y = uint8_t(y);
  return v;
}

EnteteFixe entete(bool logique = false, int nb_logiques = 0) {
  EnteteFixe e;
  ecrire_identite(e, "5710", 42);
  e.periode_us = 1000;
  e.logique = logique;
  e.nb_logiques = uint8_t(nb_logiques);
  return e;
}

class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named from the process id and the test name, so concurrent runs and tests do not share a
    // folder; removed first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() / ("xx57_rec_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A record of `trames` frames whose words encode (frame, word index).
  std::string ecrire(const std::string& nom, const std::vector<EnregVoie>& voies, bool logique, int trames,
                     const std::vector<Annotation>& notes = {}, bool sceller = false) {
    const std::string chemin = (dir_ / nom).string();
    // A logic record always declares 8 inputs, matching the 8 names L1 to L8 built next.
    EnteteFixe e = entete(logique, logique ? 8 : 0);
    std::vector<std::string> noms;
    for (int k = 0; k < 8; ++k) noms.push_back("L" + std::to_string(k + 1));
    const auto h = construire_entete(e, voies, noms);
    EcrivainRecord w;
    EXPECT_EQ(w.creer(chemin, h), 0);
    uint64_t set = 0;
    // The channel set has bit voie for each channel, function channels included; mots_par_trame
    // turns it into the frame width, which a function channel does not widen, as the header-length
    // cases show.
    for (auto& v : voies) set |= uint64_t(1) << v.voie;
    const int n = mots_par_trame(set, logique);
    std::vector<uint16_t> mots;
    for (int t = 0; t < trames; ++t)
      for (int i = 0; i < n; ++i) mots.push_back(uint16_t(t * 16 + i));
    EXPECT_EQ(w.ecrire(mots.data(), mots.size()), 0);
    // fermer appends the annotation trailer and, with sceller, the seal mark and sum checked by
    // the sealed-record test.
    EXPECT_EQ(w.fermer(notes, sceller), 0);
    return chemin;
  }

  std::vector<uint8_t> octets(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
  }
  void remplacer(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // Reads a byte buffer through SourceMemoire so a damaged copy needs no file; tmp takes the
  // result when the caller wants only the status.
  int statut(const std::vector<uint8_t>& b, InfoRecord* info = nullptr) {
    InfoRecord tmp;
    SourceMemoire s(b.data(), b.size());
    return lire_record(s, true, false, info ? info : &tmp);
  }

  fs::path dir_;
};

// The fixed header is 52 bytes: mark at 0, identity from 4, byte 19 zero for this kind of record
// ('E' there is the power-analysis record refused below), period at 20, trigger at 24, the 64-bit
// channel set at 28, sum at 36, trailer length at 38, milliseconds at 40, logic flag and count at
// 44 and 45, then the date from seconds to year.
TEST(RecordLayout, FixedHeaderFieldsAtTheirOffsets) {
  EnteteFixe e = entete(true, 5);
  e.position_trigger = 0x01020304;
  e.voies = (uint64_t(1) << 0) | (uint64_t(1) << 37);
  e.longueur_annot = 304;
  e.millisecondes = 999;
  e.seconde = 59, e.minute = 58, e.heure = 23, e.jour = 31, e.mois = 11, e.annee = 26;
  uint8_t b[kEnteteFixe];
  coder_entete_fixe(e, b);
  EXPECT_EQ(get_u16(b + 0), 1096);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[3], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "5710_00042");
  EXPECT_EQ(b[19], 0);
  EXPECT_EQ(get_u32(b + 20), 1000u);
  EXPECT_EQ(get_u32(b + 24), 0x01020304u);
  // The set is little-endian 64-bit: bit 0 gives 1 in the low word and bit 37 gives 1 << 5 in the
  // word at 32.
  EXPECT_EQ(get_u32(b + 28), 1u);
  EXPECT_EQ(get_u32(b + 32), 1u << 5);
  EXPECT_EQ(get_u16(b + 38), 304);
  EXPECT_EQ(get_u16(b + 40), 999);
  EXPECT_EQ(get_u16(b + 42), 0);
  EXPECT_EQ(b[44], 1);
  EXPECT_EQ(b[45], 5);
  const uint8_t date[6] = {59, 58, 23, 31, 11, 26};
  EXPECT_EQ(std::memcmp(b + 46, date, 6), 0);
  const EnteteFixe d = decoder_entete_fixe(b);
  EXPECT_EQ(d.voies, e.voies);
  EXPECT_EQ(d.position_trigger, e.position_trigger);
}

// A channel record is 72 bytes: offset, gain and span at 0, 4 and 8, coefficients a to d from 16
// to 28, name at 32, six-byte unit at 58, type at 64, format, user function and signed zero
// position at 66 to 68, and the function's operation and sources at 69 to 71, zero on an analog
// channel.
TEST(RecordLayout, ChannelRecordFieldsAtTheirOffsets) {
  EnregVoie v = analogique(3);
  v.type = uint16_t(3 | (2 << 8) | (1 << 11));
  v.format = 2;
  v.fonction = 4;
  v.pos_zero = -50;
  v.coef_a = 1.5f, v.coef_b = 2.5f, v.coef_c = 3.5f, v.coef_d = 4.5f;
  uint8_t b[kEnregVoie];
  coder_voie(v, b);
  EXPECT_EQ(get_u32(b + 0), std::bit_cast<uint32_t>(32768.0f));  // f32 pattern of the converter offset
  EXPECT_EQ(get_f32(b + 8), 20.0f);
  EXPECT_EQ(get_f32(b + 16), 1.5f);
  EXPECT_EQ(get_f32(b + 28), 4.5f);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 32), "Voie 4");
  EXPECT_EQ(std::memcmp(b + 58, "V     ", 6), 0);
  EXPECT_EQ(get_u16(b + 64), v.type);
  EXPECT_EQ(b[66], 2);
  EXPECT_EQ(b[67], 4);
  EXPECT_EQ(int8_t(b[68]), -50);
  EXPECT_EQ(b[69] | b[70] | b[71], 0);

  const EnregVoie f = fonction(2, 3, 5);
  coder_voie(f, b);
  EXPECT_EQ(get_u32(b + 0), 0u);
  EXPECT_EQ(b[69], 1);
  EXPECT_EQ(b[70], 3);
  EXPECT_EQ(b[71], 5);
}

// 52 fixed bytes plus 72 per channel: two channels give 196, the eight logic names add 160 for 356
// and one logic word per frame, and a function channel adds a 72-byte record but no sample word.
TEST(RecordLayout, HeaderLengthsAndWordsPerFrame) {
  struct Cas {
    std::vector<EnregVoie> voies;
    bool logique;
    size_t longueur;
    int mots;
  };
  const Cas cas[] = {
      {{analogique(0), analogique(2)}, false, 196, 2},
      {{analogique(0), analogique(2)}, true, 356, 3},
      {{analogique(3), analogique(5), fonction(0, 3, 5)}, false, 52 + 3 * 72, 2},
  };
  for (const Cas& c : cas) {
    const auto h = construire_entete(entete(c.logique, c.logique ? 8 : 0), c.voies,
                                     std::vector<std::string>(8, "x"));
    EXPECT_EQ(h.size(), c.longueur);
    const EnteteFixe e = decoder_entete_fixe(h.data());
    EXPECT_EQ(longueur_entete(e.voies, c.logique, 8, false), c.longueur);
    EXPECT_EQ(mots_par_trame(e.voies, c.logique), c.mots);
  }
  // Every channel bit from 0 to 41 together with 16 logic inputs reaches kEnteteMax.
  EXPECT_EQ(longueur_entete((uint64_t(1) << 42) - 1, true, 16, false), kEnteteMax);
}

// The byte sum of transfer frames against the plain sum: every length
// around the points where its lanes are folded, from any start, with all
// bytes at 255 (the largest a lane takes) and with mixed bytes.
TEST(RecordLayout, ByteSumOfAnyLengthAndAlignment) {
  std::vector<uint8_t> plein(3000, 255), mele(3000);
  for (size_t i = 0; i < mele.size(); ++i) mele[i] = uint8_t(i * 2654435761u >> 11);
  for (const std::vector<uint8_t>* v : {&plein, &mele})
    for (size_t debut : {0, 1, 3, 7})
      for (size_t n : {0, 1, 7, 8, 9, 1023, 1024, 1025, 1031, 2047, 2048, 2049, 2990})
        if (debut + n <= v->size()) {
          uint32_t attendu = 0;
          // The plain sum stays small, at most 2990 * 255 = 762450, so it cannot wrap and any
          // mismatch comes from the lane folding.
          for (size_t i = 0; i < n; ++i) attendu += (*v)[debut + i];
          EXPECT_EQ(rec::somme_octets(v->data() + debut, n), attendu) << "from " << debut << ", " << n << " bytes";
        }
}

TEST(RecordLayout, DatesFromLocalTime) {
  struct tm t {};
  t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 7, t.tm_min = 8, t.tm_sec = 9;
  EnteteFixe e;
  // tm_year counts from 1900, so 126 is stored as 26, the year less 100, while tm_mon keeps its
  // count from 0; the last argument false stores 0xFFFF instead of the milliseconds.
  dater(e, t, 123, true);
  EXPECT_EQ(e.annee, 26);
  EXPECT_EQ(e.mois, 0);
  EXPECT_EQ(e.millisecondes, 123);
  dater(e, t, 123, false);
  EXPECT_EQ(e.millisecondes, 0xFFFF);
}

// Two analog channels with logic: 356 header bytes and 3 words per frame as in the layout cases;
// the count of 100 frames comes from the file length, and frame 100, one past the last, is
// refused.
TEST_F(RecordFiles, WrittenRecordReadsBackWithItsFrames) {
  const auto p = ecrire("a.rec", {analogique(0), analogique(2)}, true, 100);
  InfoRecord r;
  ASSERT_EQ(lire_record(p, true, false, &r), kOk);
  EXPECT_EQ(r.longueur_entete, 356u);
  EXPECT_EQ(r.mots_par_trame, 3u);
  EXPECT_EQ(r.trames, 100u);
  ASSERT_EQ(r.voies.size(), 2u);
  EXPECT_EQ(r.voies[1].voie, 2);
  EXPECT_STREQ(r.voies[1].nom, "Voie 3");
  ASSERT_EQ(r.noms_logiques.size(), 8u);
  EXPECT_EQ(r.noms_logiques[7], "L8");
  SourceFichier f(p);
  uint16_t m[3];
  ASSERT_TRUE(lire_trame(f, r, 99, m));
  EXPECT_EQ(m[0], 99 * 16);
  EXPECT_EQ(m[2], 99 * 16 + 2);  // the logic word last
  EXPECT_FALSE(lire_trame(f, r, 100, m));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(RecordFiles, CreationNeverReplacesAnExistingFile) {
  const auto p = ecrire("a.rec", {analogique(0)}, false, 10);
  const auto avant = octets(p);
  EcrivainRecord w;
  // creer refuses with EEXIST, and the bytes compared next show the file was neither truncated nor
  // rewritten.
  EXPECT_EQ(w.creer(p, construire_entete(entete(), {analogique(1)}, {})), EEXIST);
  EXPECT_EQ(octets(p), avant);
}

TEST_F(RecordFiles, ACutLastFrameIsNotCounted) {
  const auto p = ecrire("a.rec", {analogique(0), analogique(1)}, false, 10);
  auto b = octets(p);
  // Each frame is two words, 4 bytes, so cutting 2 leaves 9 whole frames and a stray half that the
  // reader drops without an error.
  b.resize(b.size() - 2);  // half of the last frame
  EXPECT_EQ(statut(b), kOk);
  InfoRecord r;
  statut(b, &r);
  EXPECT_EQ(r.trames, 9u);
}

TEST_F(RecordFiles, StatusOfDamagedAndCraftedFiles) {
  // Two analog channels, one function and logic: 3 words per frame, 20 frames of 6 bytes, so the
  // no-samples case cuts 120 bytes.
  const auto p = ecrire("a.rec", {analogique(3), analogique(5), fonction(0, 3, 5)}, true, 20);
  const auto bon = octets(p);
  ASSERT_EQ(statut(bon), kOk);
  const size_t fonc = kEnteteFixe + 2 * kEnregVoie;  // the function channel's record
  struct Cas {
    const char* quoi;
    std::function<void(std::vector<uint8_t>&)> abimer;
    int attendu;
  };
  // Offsets follow the layouts above: byte 35 is the top byte of the channel set, so 0x80 sets bit
  // 63, and 52 + 8, 52 + 4, 52 + 66 and 52 + 67 are the span, gain, format and user function of
  // the first channel record.
  const Cas cas[] = {
      {"empty file", [](auto& b) { b.clear(); }, kErreurLecture},
      {"shorter than the fixed header", [](auto& b) { b.resize(51); }, kErreurLecture},
      {"wrong mark", [](auto& b) { put_u16(b.data(), 1234); }, kPasUnRecord},
      {"power-analysis record", [](auto& b) { b[19] = 'E'; }, kModeFaux},
      {"more than 16 logic inputs", [](auto& b) { b[45] = 17; }, kErreurLecture},
      {"logic flag neither 0 nor 1", [](auto& b) { b[44] = 2; }, kErreurLecture},
      {"trailer longer than the file", [](auto& b) { put_u16(b.data() + 38, 60000); }, kErreurLecture},
      {"channels beyond 41", [](auto& b) { b[35] = 0x80; }, kErreurLecture},
      {"header but no samples", [&](auto& b) { b.resize(bon.size() - 20 * 3 * 2); }, kErreurLecture},
      {"function source beyond the inputs", [&](auto& b) { b[fonc + 70] = 40; }, kErreurLecture},
      {"function source not recorded", [&](auto& b) { b[fonc + 71] = 7; }, kErreurLecture},
      {"function operation unknown", [&](auto& b) { b[fonc + 69] = 9; }, kErreurLecture},
      {"span of zero", [](auto& b) { put_f32(b.data() + 52 + 8, 0.0f); }, kErreurLecture},
      {"span NaN", [](auto& b) { put_f32(b.data() + 52 + 8, std::numeric_limits<float>::quiet_NaN()); },
       kErreurLecture},
      {"infinite gain", [](auto& b) { put_f32(b.data() + 52 + 4, std::numeric_limits<float>::infinity()); },
       kErreurLecture},
      {"number format beyond 3", [](auto& b) { b[52 + 66] = 4; }, kErreurLecture},
      {"user function beyond 9", [](auto& b) { b[52 + 67] = 200; }, kErreurLecture},
  };
  for (const Cas& c : cas) {
    auto b = bon;
    c.abimer(b);
    EXPECT_EQ(statut(b), c.attendu) << c.quoi;
  }
  // A header of exactly 52 bytes with an empty set is an empty record.
  std::vector<uint8_t> vide(kEnteteFixe);
  coder_entete_fixe(EnteteFixe{}, vide.data());
  EXPECT_EQ(statut(vide), kErreurLecture);
}

// A record name standing for a pipe, a link or a folder is a file that cannot
// be read: refused at once (a pipe without a writer never stalls the
// reader), and the annotations are not written through a link either.
TEST_F(RecordFiles, OnlyRegularFilesNamedDirectlyAreRead) {
  const auto p = ecrire("a.rec", {analogique(0)}, false, 10);
  const auto avant = octets(p);
  ASSERT_EQ(mkfifo((dir_ / "pipe.rec").c_str(), 0600), 0);
  fs::create_symlink(p, dir_ / "link.rec");
  fs::create_directory(dir_ / "folder.rec");
  const struct {
    const char* nom;
    int erreur;
  } cas[] = {{"pipe.rec", EINVAL}, {"link.rec", ELOOP}, {"folder.rec", EISDIR}, {"absent.rec", ENOENT}};
  for (const auto& c : cas) {
    const std::string chemin = (dir_ / c.nom).string();
    // errno is cleared so the check below sees the value left by this open and not an earlier one.
    errno = 0;
    SourceFichier f(chemin);
    EXPECT_FALSE(f.ouvert()) << c.nom;
    EXPECT_EQ(errno, c.erreur) << c.nom;
    InfoRecord r;
    EXPECT_EQ(lire_record(chemin, true, false, &r), kErreurLecture) << c.nom;
  }
  // Rewriting through the link fails, and the target's unchanged bytes and good status show
  // nothing was written to it.
  EXPECT_NE(reecrire_annotations((dir_ / "link.rec").string(), {}), 0);
  EXPECT_EQ(octets(p), avant);
  InfoRecord r;
  EXPECT_EQ(lire_record(p, true, false, &r), kOk);
}

TEST_F(RecordFiles, SealedRecordRefusesAnyChangedByte) {
  const auto s = ecrire("s.rec", {analogique(0)}, false, 1000, {}, true);
  const auto o = ecrire("o.rec", {analogique(0)}, false, 1000, {}, false);
  auto bs = octets(s), bo = octets(o);
  EXPECT_EQ(get_u16(bs.data()), kMarqueScellee);
  InfoRecord r;
  ASSERT_EQ(statut(bs, &r), kOk);
  EXPECT_TRUE(r.scelle);
  uint32_t somme = 0;
  SourceMemoire m(bs.data(), bs.size());
  // Sums the bytes from offset 52 on; the low 16 bits of that sum must equal the field at 36.
  ASSERT_TRUE(somme_octets(m, kEnteteFixe, &somme));
  EXPECT_EQ(uint16_t(somme), get_u16(bs.data() + 36));  // the sum kept while writing is the file's
  bs[bs.size() / 2] ^= 0x40;
  bo[bo.size() / 2] ^= 0x40;
  // The flipped bit breaks the sealed sum and gives kCryptageFaux, while the unsealed copy with
  // the same change still reads as kOk.
  EXPECT_EQ(statut(bs), kCryptageFaux);
  EXPECT_EQ(statut(bo), kOk);
}

TEST_F(RecordFiles, TrailerRewrittenInPlaceKeepsTheSealValid) {
  Annotation n1;
  n1.position = 30;
  n1.texte = "first note   ";
  const auto p = ecrire("a.rec", {analogique(0), analogique(1)}, false, 50, {n1}, true);
  InfoRecord r;
  ASSERT_EQ(lire_record(p, true, false, &r), kOk);
  ASSERT_EQ(r.annotations.size(), 1u);
  EXPECT_EQ(r.annotations[0].texte, "first note");  // trailing spaces removed
  // Positions count words: 30 words at two words per frame is frame 15.
  EXPECT_EQ(r.annotations[0].position / r.mots_par_trame, 15u);

  Annotation titre;
  titre.genre = 2;
  titre.position = 2000;
  titre.vertical = 20;
  titre.trait = 0;
  titre.texte = "Title";
  for (int round = 0; round < 2; ++round) {  // close, reopen, close
    std::vector<Annotation> notes = {n1, n1, titre};
    ASSERT_EQ(reecrire_annotations(p, notes), 0);
    ASSERT_EQ(lire_record(p, true, false, &r), kOk) << "round " << round;
    EXPECT_EQ(r.entete.longueur_annot, 3 * kAnnot);
    EXPECT_EQ(r.annotations.size(), 3u);
    EXPECT_EQ(r.trames, 50u);
    // 50 frames of 4 bytes add 200; a length with exactly three annotation records after the
    // second round shows the trailer is replaced, not appended.
    EXPECT_EQ(r.longueur_fichier, r.longueur_entete + 50 * 4 + 3 * kAnnot);
  }
  EXPECT_EQ(r.annotations[2].genre, 2u);
  EXPECT_EQ(r.annotations[2].texte, "Title");
}

TEST_F(RecordFiles, OlderAndNewerAnnotationRecords) {
  const auto p = ecrire("a.rec", {analogique(0)}, false, 64);
  auto b = octets(p);
  std::vector<uint8_t> t(2 * kAnnotAncienne + 3 * kAnnot, 0);
  for (int k = 0; k < 2; ++k) {
    // An older record holds its position as a 64-bit value at 0 and its text from byte 12, written
    // here in at most 32 bytes.
    put_u64(t.data() + k * kAnnotAncienne, uint64_t(k) * 10);
    std::snprintf(reinterpret_cast<char*>(t.data() + k * kAnnotAncienne + 12), 32, "old %d", k);
  }
  for (int k = 0; k < 3; ++k) {
    Annotation a;
    a.position = uint64_t(k);
    a.texte = "new " + std::to_string(k);
    coder_annotation(a, t.data() + 2 * kAnnotAncienne + k * kAnnot);
  }
  b.insert(b.end(), t.begin(), t.end());
  put_u16(b.data() + 38, uint16_t(t.size()));  // L = 88 + 456
  InfoRecord r;
  ASSERT_EQ(statut(b, &r), kOk);
  ASSERT_EQ(r.annotations.size(), 5u);
  EXPECT_TRUE(r.annotations[1].ancienne);
  EXPECT_EQ(r.annotations[1].texte, "old 1");
  EXPECT_FALSE(r.annotations[2].ancienne);
  EXPECT_EQ(r.annotations[4].texte, "new 2");
  EXPECT_EQ(r.trames, 64u);
}

// 431 records of 152 bytes make the 65512 noted below; a 432nd would need 65664, more than the
// 16-bit trailer length at offset 38 can hold.
TEST_F(RecordFiles, AtMost431AnnotationsAreWritten) {
  std::vector<Annotation> notes(432);
  const auto p = ecrire("a.rec", {analogique(0)}, false, 10, notes);
  InfoRecord r;
  ASSERT_EQ(lire_record(p, true, false, &r), kOk);
  EXPECT_EQ(r.annotations.size(), kMaxAnnotations);
  EXPECT_EQ(r.entete.longueur_annot, kMaxAnnotations * kAnnot);  // 65512 fits 16 bits
}

TEST(RecordValues, PhysicalValueThroughOffsetGainAndUserFunction) {
  EnregVoie v = analogique(0);
  v.gain = std::bit_cast<uint32_t>(0.001f);
  // The value is (code minus offset) times gain: (33768 - 32768) * 0.001 = 1.0, and the offset
  // code itself gives 0; user function 2 then maps it to 2 * 1.0 + 1 = 3.
  EXPECT_NEAR(valeur_physique(v, 33768), 1.0, 1e-6);
  EXPECT_NEAR(valeur_physique(v, 32768), 0.0, 1e-9);
  v.fonction = 2;  // a.x + b
  v.coef_a = 2.0f;
  v.coef_b = 1.0f;
  EXPECT_NEAR(valeur_physique(v, 33768), 3.0, 1e-5);
}

TEST(RecordTexts, DatesOfTheCalendarOnly) {
  struct Cas {
    int annee, mois, jour, heure, minute, seconde;  // mois from 0, as stored
    bool valide;
  } cas[] = {
      {26, 0, 5, 7, 8, 9, true},        {26, 11, 31, 23, 59, 59, true},
      {24, 1, 29, 0, 0, 0, true},       {0, 1, 29, 0, 0, 0, true},  // 2000 is a leap year
      {25, 1, 29, 0, 0, 0, false},      {100, 1, 29, 0, 0, 0, false},  // 2100 is not
      {26, 3, 31, 0, 0, 0, false},      {26, 12, 1, 0, 0, 0, false},
      {26, 0, 0, 0, 0, 0, false},       {26, 0, 32, 0, 0, 0, false},
      {26, 0, 1, 24, 0, 0, false},      {26, 0, 1, 0, 60, 0, false},
      {26, 0, 1, 0, 0, 60, false},      {255, 255, 255, 255, 255, 255, false},
  };
  // Each field is checked against its own range and the month's length: month 12, hour 24, minute
  // or second 60 and day 31 of month index 3 all fail.
  for (const Cas& c : cas) {
    EnteteFixe e;
    e.annee = uint8_t(c.annee), e.mois = uint8_t(c.mois), e.jour = uint8_t(c.jour);
    e.heure = uint8_t(c.heure), e.minute = uint8_t(c.minute), e.seconde = uint8_t(c.seconde);
    EXPECT_EQ(valid_date(e), c.valide) << c.annee << "-" << c.mois + 1 << "-" << c.jour << " " << c.heure << ":"
                                       << c.minute << ":" << c.seconde;
  }
}

// Bytes below 0x20, 0x7F and 0x80 to 0x9F become \xNN in lowercase hex, and 0xA0 to 0xFF are taken
// as Latin-1 and written as two-byte UTF-8, so an escape sequence in a name reaches the output as
// plain text.
TEST(RecordTexts, ControlBytesEscapedPrintableLatin1AsUtf8) {
  const std::pair<std::string, std::string> cas[] = {
      {"Pump 3", "Pump 3"},
      {"\xB0" "C", "\xC2\xB0" "C"},
      {"\xB5" "s \xE9t\xE9", "\xC2\xB5" "s \xC3\xA9t\xC3\xA9"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"bell\x07", "bell\\x07"},
      {std::string("\x00\x01\x1f", 3), "\\x00\\x01\\x1f"},
      {"\x7f\x80\x9b\x9f\xA0", "\\x7f\\x80\\x9b\\x9f\xC2\xA0"},
      {"line\r\nnext", "line\\x0d\\x0anext"},
  };
  for (const auto& [in, out] : cas) EXPECT_EQ(printable_utf8(in), out) << in;
}

}  // namespace
