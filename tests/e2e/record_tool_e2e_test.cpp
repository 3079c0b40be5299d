// The record tool run as a user runs it: info, check (exit status) and csv on
// records written by the record writer, good, damaged and sealed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "support/harness.h"

namespace {

std::string outil() {
  std::string b = XX57_BINARY;
  return b.substr(0, b.rfind('/')) + "/xx57rec";
}

// Runs the tool; returns the exit status and fills out with its stdout.
int lancer(const std::string& args, std::string* out) {
  FILE* p = ::popen((outil() + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  out->clear();
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int st = ::pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class RecordTool : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = xx57test::make_temp_dir("xx57_rectool"); }
  void TearDown() override { xx57test::remove_tree(dir_); }

  std::string ecrire(const std::string& nom, bool sceller) {
    rec::EnteteFixe e;
    rec::ecrire_identite(e, "5710", 7);
    e.periode_us = 500;
    e.logique = 1;
    e.nb_logiques = 2;
    std::vector<rec::EnregVoie> voies(2);
    for (int i = 0; i < 2; ++i) {
      voies[size_t(i)].voie = i * 3;
      voies[size_t(i)].decal_can = std::bit_cast<uint32_t>(32768.0f);
      voies[size_t(i)].gain = std::bit_cast<uint32_t>(0.001f);
      voies[size_t(i)].calibre = 20.0f;
    }
    std::snprintf(voies[0].nom, sizeof voies[0].nom, "Pressure, inlet");
    std::memcpy(voies[0].unite, "bar   ", 6);
    voies[0].fonction = 2;  // a.x + b
    voies[0].coef_a = 2.0f;
    voies[0].coef_b = 1.0f;
    const std::string p = dir_ + "/" + nom;
    rec::EcrivainRecord w;
    EXPECT_EQ(w.creer(p, rec::construire_entete(e, voies, {"Door", "Pump"})), 0);
    for (int t = 0; t < 4; ++t) {
      const uint16_t f[3] = {uint16_t(32768 + 1000 * t), uint16_t(32768 - 500 * t), uint16_t(t & 3)};
      EXPECT_EQ(w.ecrire(f, 3), 0);
    }
    rec::Annotation n;
    n.position = 6;
    n.texte = "valve opened";
    EXPECT_EQ(w.fermer({n}, sceller), 0);
    return p;
  }
  std::string dir_;
};

TEST_F(RecordTool, InfoCheckAndCsv) {
  const std::string p = ecrire("a.rec", true);
  std::string out;
  ASSERT_EQ(lancer("info " + p, &out), 0);
  EXPECT_NE(out.find("5710_00007"), std::string::npos) << out;
  EXPECT_NE(out.find("sealed (checksum ok)"), std::string::npos);
  EXPECT_NE(out.find("frames:      4"), std::string::npos);
  EXPECT_NE(out.find("Pressure, inlet"), std::string::npos);
  EXPECT_NE(out.find("note at frame 2: valve opened"), std::string::npos);
  EXPECT_NE(out.find("L2 Pump"), std::string::npos);
  EXPECT_EQ(lancer("check " + p, &out), 0);

  ASSERT_EQ(lancer("csv " + p, &out), 0);
  EXPECT_EQ(out,
            "time_s,\"Pressure, inlet (bar)\",4,Door,Pump\n"
            "0.000000,1,0,0,0\n"
            "0.000500,3,-0.5,1,0\n"
            "0.001000,5,-1,0,1\n"
            "0.001500,7,-1.5,1,1\n");
  ASSERT_EQ(lancer("csv " + p + " --raw", &out), 0);
  EXPECT_NE(out.find("0.001500,35768,31268,1,1\n"), std::string::npos) << out;
}

TEST_F(RecordTool, DamagedFilesGiveTheirStatus) {
  const std::string p = ecrire("s.rec", true);
  std::string b = xx57test::read_file(p);
  b[b.size() - 160] ^= 1;  // a data byte of the sealed record
  xx57test::write_file(dir_ + "/flipped.rec", b);
  xx57test::write_file(dir_ + "/short.rec", b.substr(0, 30));
  b[0] = 0;
  xx57test::write_file(dir_ + "/mark.rec", b);
  std::string out;
  EXPECT_EQ(lancer("check " + dir_ + "/flipped.rec", &out), 8);
  EXPECT_EQ(lancer("check " + dir_ + "/short.rec", &out), 1);
  EXPECT_EQ(lancer("check " + dir_ + "/mark.rec", &out), 10);
  EXPECT_EQ(lancer("check " + dir_ + "/missing.rec", &out), 1);
  EXPECT_EQ(lancer("csv " + dir_ + "/flipped.rec", &out), 8);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(lancer("frobnicate " + p, &out), 2);
}

// A function channel is a computed column; a power-analysis record opens;
// info shows each input's conversion and the trigger time; Latin-1 texts
// come out as UTF-8.
TEST_F(RecordTool, FunctionChannelsAndPowerAnalysisRecords) {
  for (bool puissance : {false, true}) {
    SCOPED_TRACE(puissance);
    rec::EnteteFixe e;
    rec::ecrire_identite(e, "5710", 7);
    e.periode_us = 1000;
    e.position_trigger = 2;
    if (puissance) e.variante = 'E';
    std::vector<rec::EnregVoie> voies(3);
    for (int i = 0; i < 2; ++i) {
      voies[size_t(i)].voie = i;
      voies[size_t(i)].decal_can = std::bit_cast<uint32_t>(32768.0f);
      voies[size_t(i)].gain = std::bit_cast<uint32_t>(0.01f);
    }
    voies[2].voie = 36;
    voies[2].oper = 1;  // a.(x - y) + b
    voies[2].voie_x = 0;
    voies[2].voie_y = 1;
    voies[2].coef_a = 2.0f;
    voies[2].coef_b = 0.5f;
    std::snprintf(voies[2].nom, sizeof voies[2].nom, "Delta");
    std::memcpy(voies[2].unite, "V\0\0\0\0\0", 6);
    std::memcpy(voies[0].unite, "\xB0" "C    ", 6);  // Latin-1 in the record, UTF-8 out
    std::vector<uint8_t> h = rec::construire_entete(e, voies, {});
    if (puissance) h.insert(h.begin() + rec::kEnteteFixe, rec::kBlocPuissance, 0);
    const std::string p = dir_ + (puissance ? "/e.rec" : "/f.rec");
    rec::EcrivainRecord w;
    ASSERT_EQ(w.creer(p, h), 0);
    for (int t = 0; t < 3; ++t) {
      const uint16_t f[2] = {uint16_t(32768 + 100 * t), uint16_t(32768 - 100 * t)};
      ASSERT_EQ(w.ecrire(f, 2), 0);
    }
    ASSERT_EQ(w.fermer({}, false), 0);
    std::string out;
    ASSERT_EQ(lancer("check " + p, &out), 0) << out;
    ASSERT_EQ(lancer("info " + p, &out), 0);
    EXPECT_NE(out.find("trigger:     frame 2 (0.002000 s after the start)"), std::string::npos) << out;
    EXPECT_NE(out.find("value = (code - 32768) x 0.01"), std::string::npos) << out;
    EXPECT_NE(out.find("FA Delta"), std::string::npos) << out;
    EXPECT_EQ(out.find("power analysis") != std::string::npos, puissance) << out;
    ASSERT_EQ(lancer("csv " + p, &out), 0);
    EXPECT_EQ(out,
              "time_s,1 (\xC2\xB0" "C),2,Delta (V)\n"
              "0.000000,0,0,0.5\n"
              "0.001000,1,-1,4.5\n"
              "0.002000,2,-2,8.5\n");
    ASSERT_EQ(lancer("csv " + p + " --raw", &out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "time_s,1,2");
  }
}

// A crafted record, as one could arrive on a USB key: control bytes in the
// names, the unit, a logic name and a note, an impossible date, a user
// function outside its domain and a function channel dividing by zero. The
// tool escapes the control bytes, says the date is invalid, and leaves every
// value that is not a number empty.
TEST_F(RecordTool, CraftedTextsDatesAndNonFiniteValues) {
  rec::EnteteFixe e;
  rec::ecrire_identite(e, "5710", 7);
  e.periode_us = 1000;
  e.logique = 1;
  e.nb_logiques = 1;
  e.annee = e.mois = e.jour = e.heure = e.minute = e.seconde = 255;
  e.millisecondes = 534;
  std::vector<rec::EnregVoie> voies(3);
  for (int i = 0; i < 2; ++i) {
    voies[size_t(i)].voie = i;
    voies[size_t(i)].decal_can = std::bit_cast<uint32_t>(32768.0f);
    voies[size_t(i)].gain = std::bit_cast<uint32_t>(1.0f);
  }
  std::snprintf(voies[0].nom, sizeof voies[0].nom, "Tank\x1b[2J\x07");
  std::memcpy(voies[0].unite, "\x1b]0;V", 6);
  voies[0].fonction = 5;  // a.log(x) + b: no value below 0
  voies[0].coef_a = 1.0f;
  voies[1].fonction = 0;
  voies[2].voie = 36;
  voies[2].oper = 3;  // a.x / y + b
  voies[2].voie_x = 0;
  voies[2].voie_y = 1;
  voies[2].coef_a = 1.0f;
  std::snprintf(voies[2].nom, sizeof voies[2].nom, "Ratio\x9b" "1m");
  const std::string p = dir_ + "/crafted.rec";
  rec::EcrivainRecord w;
  ASSERT_EQ(w.creer(p, rec::construire_entete(e, voies, {"Door\x1b[31m"})), 0);
  // x = e, y = 0 | x = -1, y = 2 | x = 1, y = 1
  const uint16_t f[3][3] = {{32771, 32768, 1}, {32767, 32770, 0}, {32769, 32769, 1}};
  for (const auto& t : f) ASSERT_EQ(w.ecrire(t, 3), 0);
  rec::Annotation n;
  n.position = 3;
  n.texte = "ring\x07\x1b[H";
  ASSERT_EQ(w.fermer({n}, false), 0);

  std::string out;
  ASSERT_EQ(lancer("info " + p, &out), 0);
  SCOPED_TRACE(out);
  EXPECT_EQ(out.find_first_of("\x07\x1b\x9b"), std::string::npos);
  EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos);  // nor as a UTF-8 control character
  EXPECT_NE(out.find("date:        invalid date\n"), std::string::npos);
  EXPECT_NE(out.find("Tank\\x1b[2J\\x07"), std::string::npos);
  EXPECT_NE(out.find("\\x1b]0;V"), std::string::npos);
  EXPECT_NE(out.find("FA Ratio\\x9b1m"), std::string::npos);
  EXPECT_NE(out.find("L1 Door\\x1b[31m"), std::string::npos);
  EXPECT_NE(out.find("note at frame 1: ring\\x07\\x1b[H"), std::string::npos);

  ASSERT_EQ(lancer("csv " + p, &out), 0);
  EXPECT_EQ(out,
            "time_s,Tank\\x1b[2J\\x07 (\\x1b]0;V),2,Ratio\\x9b1m,Door\\x1b[31m\n"
            "0.000000,1.098612,0,,1\n"  // divided by 0
            "0.001000,,2,,0\n"          // log of -1, and a function of it
            "0.002000,0,1,0,1\n");
}

}  // namespace
