// Repair of unfinished records: what a power cut leaves (a cut last frame,
// no trailer, a trailer half written, the notes only in the side file) made
// into a readable record, and what cannot be repaired refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "records/record_format.h"
#include "records/record_repair.h"
#include "records/side_notes.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMots = 3;  // two inputs and the logic word

std::vector<uint8_t> entete() {
  rec::EnteteFixe e;
  e.periode_us = 1000;
  e.voies = 0b11;
  e.logique = 1;
  e.nb_logiques = 2;
  std::vector<rec::EnregVoie> vs(2);
  for (int c = 0; c < 2; ++c) {
    vs[size_t(c)].voie = c;
    vs[size_t(c)].calibre = 10.0f;
  }
  return rec::construire_entete(e, vs, {"door", "pump"});
}

// A record as the writer leaves it while recording: header, then frames
// (word k of frame f = 3f + k), then `extra` raw bytes.
std::string ecrire_brut(const std::string& chemin, uint64_t trames, const std::string& extra = "") {
  std::vector<uint8_t> h = entete();
  std::string b(h.begin(), h.end());
  for (uint64_t f = 0; f < trames; ++f)
    for (uint32_t k = 0; k < kMots; ++k) {
      const uint16_t w = uint16_t(f * kMots + k);
      b += char(w & 0xFF);
      b += char(w >> 8);
    }
  b += extra;
  std::ofstream(chemin, std::ios::binary) << b;
  return b;
}

rec::Annotation note(const std::string& texte, uint32_t genre = 1, uint64_t position = 30) {
  rec::Annotation a;
  a.texte = texte;
  a.genre = genre;
  a.position = position;
  return a;
}

void verifier_trames(const std::string& chemin, uint64_t attendu) {
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  ASSERT_EQ(info.trames, attendu);
  rec::SourceFichier src(chemin);
  std::vector<uint16_t> m(kMots);
  for (uint64_t f = 0; f < attendu; ++f) {
    ASSERT_TRUE(rec::lire_trame(src, info, f, m.data()));
    ASSERT_EQ(m[0], uint16_t(f * kMots)) << f;
  }
}

class RecordRepair : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = xx57test::make_temp_dir("repair"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

}  // namespace

TEST_F(RecordRepair, PowerCutWithNotesInTheSideFile) {
  // Killed while recording: no trailer, a cut last frame, the seal not yet
  // written; the side file holds the notes, the title, the trigger and the seal.
  const std::string r = dir_ + "/Cut_________0001.rec";
  ecrire_brut(r, 500, std::string(4, '\x7f'));
  {
    side_notes::Writer w;
    ASSERT_EQ(w.open(r, true), 0);
    ASSERT_EQ(w.add_note(note("Chart title", 2, 2000)), 0);
    rec::EnteteFixe d;
    d.jour = 12;
    d.mois = 11;
    d.annee = 26;
    d.heure = 9;
    d.millisecondes = 250;
    ASSERT_EQ(w.add_trigger(120, d), 0);
    ASSERT_EQ(w.add_note(note("valve open")), 0);
    ASSERT_EQ(w.add_note(note("valve shut", 1, 900)), 0);
    // (the program is killed here: the writer keeps the file)
  }
  const rec_repair::Report ex = rec_repair::examine(r);
  EXPECT_EQ(ex.status, 0);
  EXPECT_TRUE(ex.needed);
  EXPECT_TRUE(ex.side_file);

  const std::string sortie = rec_repair::default_output(r);
  EXPECT_EQ(sortie, dir_ + "/Cut_________0001_repaired.rec");
  const rec_repair::Report rp = rec_repair::repair(r, sortie);
  ASSERT_EQ(rp.status, 0) << rp.error;
  EXPECT_EQ(rp.frames, 500u);
  EXPECT_EQ(rp.bytes_dropped, 4u);
  EXPECT_TRUE(rp.sealed);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(sortie, true, false, &info), rec::kOk);  // the seal checks
  EXPECT_TRUE(info.scelle);
  EXPECT_EQ(info.entete.position_trigger, 120u);
  EXPECT_EQ(info.entete.jour, 12);
  EXPECT_EQ(info.entete.millisecondes, 250);
  ASSERT_EQ(info.annotations.size(), 3u);
  EXPECT_EQ(info.annotations[0].texte, "valve open");
  EXPECT_EQ(info.annotations[1].texte, "valve shut");
  EXPECT_EQ(info.annotations[1].position, 900u);
  EXPECT_EQ(info.annotations[2].texte, "Chart title");  // the title closes the trailer, as at a clean close
  EXPECT_EQ(info.noms_logiques[1], "pump");
  verifier_trames(sortie, 500);
  // The damaged file and its side file are left as they were.
  EXPECT_EQ(fs::file_size(r), entete().size() + 500 * 6 + 4);
  EXPECT_TRUE(fs::exists(side_notes::path_for(r)));
  // The output is never replaced.
  EXPECT_NE(rec_repair::repair(r, sortie).status, 0);
}

TEST_F(RecordRepair, CutWhileTheTrailerWasWritten) {
  // The side file's closing entry says where the data ended; the half
  // trailer after it is not taken for frames.
  const std::string r = dir_ + "/r.rec";
  std::vector<uint8_t> t(rec::kAnnot);
  rec::coder_annotation(note("half"), t.data());
  ecrire_brut(r, 200, std::string(t.begin(), t.begin() + 100));
  side_notes::Writer w;
  ASSERT_EQ(w.open(r, false), 0);
  ASSERT_EQ(w.add_note(note("half")), 0);
  ASSERT_EQ(w.add_closing(200 * 6), 0);
  w.keep();
  const rec_repair::Report rp = rec_repair::repair(r, dir_ + "/out.rec");
  ASSERT_EQ(rp.status, 0) << rp.error;
  verifier_trames(dir_ + "/out.rec", 200);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(dir_ + "/out.rec", true, false, &info), rec::kOk);
  EXPECT_FALSE(info.scelle);
  ASSERT_EQ(info.annotations.size(), 1u);
  EXPECT_EQ(info.annotations[0].texte, "half");
}

TEST_F(RecordRepair, DamagedRecordsWithoutASideFile) {
  struct Cas {
    const char* quoi;
    uint64_t trames;
    std::string extra;
    uint16_t longueur_annot;  // written into the header
    int status;
    uint64_t gardees;
  } cas[] = {
      {"last frame cut", 300, std::string(5, 'x'), 0, 0, 300},
      {"trailer longer than the file", 300, "", 3 * 152, 0, 300},
      {"header only", 0, "", 0, rec::kErreurLecture, 0},
      {"less than one frame", 0, std::string(5, 'x'), 0, rec::kErreurLecture, 0},
  };
  int n = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.quoi);
    const std::string r = dir_ + "/d" + std::to_string(n++) + ".rec";
    std::string b = ecrire_brut(r, c.trames, c.extra);
    if (c.longueur_annot) {
      rec::put_u16(reinterpret_cast<uint8_t*>(b.data()) + 38, c.longueur_annot);
      std::ofstream(r, std::ios::binary) << b;
    }
    const rec_repair::Report rp = rec_repair::repair(r, r + ".out");
    EXPECT_EQ(rp.status, c.status) << rp.error;
    if (c.status == 0) {
      EXPECT_TRUE(rp.needed);
      verifier_trames(r + ".out", c.gardees);
    } else {
      EXPECT_FALSE(fs::exists(r + ".out"));
      EXPECT_FALSE(rp.error.empty());
    }
  }
  // Not a record at all.
  std::ofstream(dir_ + "/text.rec") << std::string(400, 'a');
  EXPECT_EQ(rec_repair::examine(dir_ + "/text.rec").status, rec::kPasUnRecord);
}

TEST_F(RecordRepair, InPlaceKeepsTheOriginalFirst) {
  const std::string r = dir_ + "/p.rec";
  const std::string avant = ecrire_brut(r, 50, "zz");
  side_notes::Writer w;
  ASSERT_EQ(w.open(r, true), 0);
  ASSERT_EQ(w.add_note(note("kept")), 0);
  w.keep();
  const rec_repair::Report rp = rec_repair::repair_in_place(r);
  ASSERT_EQ(rp.status, 0) << rp.error;
  EXPECT_EQ(xx57test::read_file(r + ".orig"), avant);
  EXPECT_TRUE(fs::exists(r + ".orig.notes"));
  EXPECT_FALSE(fs::exists(r + ".notes"));
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(r, true, false, &info), rec::kOk);
  EXPECT_TRUE(info.scelle);
  EXPECT_EQ(info.annotations.size(), 1u);
  // A sound record needs nothing.
  EXPECT_FALSE(rec_repair::examine(r).needed);
}

TEST_F(RecordRepair, ATornLastEntryOfTheSideFileIsIgnored) {
  const std::string r = dir_ + "/t.rec";
  side_notes::Writer w;
  ASSERT_EQ(w.open(r, false), 0);
  ASSERT_EQ(w.add_note(note("whole")), 0);
  ASSERT_EQ(w.add_note(note("torn")), 0);
  w.keep();
  const std::string side = side_notes::path_for(r);
  fs::resize_file(side, fs::file_size(side) - 40);
  side_notes::Contents c;
  ASSERT_TRUE(side_notes::read(side, &c));
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_EQ(c.notes[0].texte, "whole");
  // Something else under that name is no side file.
  std::ofstream(side) << "not a side file at all";
  EXPECT_FALSE(side_notes::read(side, &c));
}

// The record writer (slow recording, repair) under a real short write: the
// kernel's file size limit stops a write part way, as a full drive does.
TEST_F(RecordRepair, WriterKeepsWholeFramesAndItsSealOnAShortWrite) {
  struct Cas {
    uint64_t limite;  // bytes the file may reach
    bool notes;
    bool fichier;     // false: not even the header fits
  } cas[] = {{entete().size() + 10001, true, true}, {entete().size() + 10001, false, true}, {40, false, false}};
  int n = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.limite);
    const std::string r = dir_ + "/w" + std::to_string(n++) + ".rec";
    rlimit avant{};
    ::getrlimit(RLIMIT_FSIZE, &avant);
    auto ancien = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = avant;
    lim.rlim_cur = rlim_t(c.limite);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    rec::EcrivainRecord w;
    int err = w.creer(r, entete());
    int err_ecrire = 0, err_fermer = 0;
    if (err == 0) {
      std::vector<uint16_t> mots(kMots * 5000);
      for (size_t i = 0; i < mots.size(); ++i) mots[i] = uint16_t(i);
      err_ecrire = w.ecrire(mots.data(), mots.size());
      err_fermer = w.fermer(c.notes ? std::vector<rec::Annotation>{note("lost or kept")} : std::vector<rec::Annotation>{},
                            true);
    }
    ::setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, ancien);
    if (!c.fichier) {
      EXPECT_NE(err, 0);
      EXPECT_FALSE(fs::exists(r)) << "a file without its header is left";
      continue;
    }
    ASSERT_EQ(err, 0);
    EXPECT_EQ(err_ecrire, EFBIG);
    EXPECT_EQ(err_fermer, c.notes ? EFBIG : 0);
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(r, true, false, &info), rec::kOk);  // sealed over exactly what is kept
    EXPECT_TRUE(info.scelle);
    EXPECT_EQ(info.trames, 10001u / 6);
    EXPECT_EQ(info.fin_donnees, info.longueur_fichier);
    verifier_trames(r, info.trames);
  }
}
