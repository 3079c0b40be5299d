// Writes the records the export tests read, through the record writer:
//   make_test_records DIR            the table of small records (see below)
//   make_test_records --big FILE MiB one large record of 8 inputs and the
//                                    logic word (noisy sines), for measuring
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace {

rec::EnregVoie input(int voie, float offset, float gain, const char* name, const char* unit) {
  rec::EnregVoie v;
  v.voie = voie;
  v.decal_can = std::bit_cast<uint32_t>(offset);
  v.gain = std::bit_cast<uint32_t>(gain);
  v.calibre = 20.0f;
  v.decal = 1.0f;
  v.pos_zero = -20;
  std::memcpy(v.nom, name, std::min(std::strlen(name), sizeof v.nom - 1));
  std::memcpy(v.unite, unit, std::min(std::strlen(unit), sizeof v.unite));
  return v;
}

rec::EnregVoie function(int f, uint8_t oper, int x, int y, float a, float b, float c, const char* name) {
  rec::EnregVoie v;
  v.voie = rec::kNbAnalog + f;
  v.oper = oper;
  v.voie_x = uint8_t(x);
  v.voie_y = uint8_t(y);
  v.coef_a = a;
  v.coef_b = b;
  v.coef_c = c;
  v.calibre = 100.0f;
  std::memcpy(v.nom, name, std::min(std::strlen(name), sizeof v.nom - 1));
  std::memcpy(v.unite, "V", 1);
  return v;
}

rec::EnteteFixe header(uint32_t period, int serial) {
  rec::EnteteFixe e;
  rec::ecrire_identite(e, "5710", uint16_t(serial));
  e.periode_us = period;
  struct tm t {};
  t.tm_year = 124;  // 2024
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_sec = 15;
  rec::dater(e, t, 250, true);
  return e;
}

bool write_record(const std::string& path, const rec::EnteteFixe& e, const std::vector<rec::EnregVoie>& voies,
           const std::vector<std::string>& logic, uint64_t frames, const std::vector<rec::Annotation>& notes,
           bool seal, uint16_t (*code)(uint64_t frame, size_t word)) {
  std::vector<uint8_t> h = rec::construire_entete(e, voies, logic);
  if (e.variante == 'E') h.insert(h.begin() + rec::kEnteteFixe, rec::kBlocPuissance, 0);
  uint64_t set = 0;
  for (const rec::EnregVoie& v : voies) set |= uint64_t(1) << v.voie;
  const size_t words = size_t(rec::mots_par_trame(set, e.logique == 1));
  rec::EcrivainRecord w;
  if (w.creer(path, h) != 0) return false;
  std::vector<uint16_t> block;
  for (uint64_t f = 0; f < frames; ++f) {
    for (size_t k = 0; k < words; ++k) block.push_back(code(f, k));
    if (block.size() >= 65536 || f + 1 == frames) {
      if (w.ecrire(block.data(), block.size()) != 0) return false;
      block.clear();
    }
  }
  return w.fermer(notes, seal) == 0;
}

rec::Annotation note(uint64_t frame, size_t words, const char* text) {
  rec::Annotation a;
  a.position = frame * words;
  a.texte = text;
  return a;
}

rec::Annotation title(const char* text) {
  rec::Annotation a;
  a.genre = 2;
  a.position = 500;
  a.texte = text;
  return a;
}

// Codes that go through the whole range, 0 and 65535 included.
uint16_t sweep(uint64_t f, size_t k) { return uint16_t((f * 977 + k * 12345) & 0xFFFF) | (f == 7 ? 0xFFFF : 0); }
uint16_t sweep_logic(uint64_t f, size_t k) { return k == 3 ? uint16_t(f * 5 & 0x7) : sweep(f, k); }
uint16_t around_zero(uint64_t f, size_t k) { return uint16_t(32768 + int(std::lround(3000 * std::sin(0.1 * double(f) + double(k))))); }
// A quiet signal with one spike at frame 777777, and one pulse of the logic
// input 2 at frame 654321.
uint16_t spike(uint64_t f, size_t k) {
  if (k == 1) return f == 654321 ? 2 : 0;
  return f == 777777 ? 65000 : uint16_t(32768 + (f % 7) * 10);
}

int table(const std::string& dir) {
  bool ok = true;
  // Three inputs, one with a negative gain; notes and a title.
  {
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.001f, "Pressure, inlet", "bar"),
                                     input(4, 32768.0f, -0.0025f, "Flow", "l/min"),
                                     input(35, 0.0f, 1.0f / 3276.8f, "", "V")};
    const std::vector<rec::Annotation> n = {note(10, 3, "valve opened"), note(900, 3, "pump off"),
                                            title("Test run 7")};
    ok &= write_record(dir + "/plain.rec", header(500, 42), v, {}, 1000, n, false, sweep);
    ok &= write_record(dir + "/sealed.rec", header(1000, 43), v, {}, 300, {note(5, 3, "sealed note")}, true, sweep);
  }
  // Logic inputs with Latin-1, repeated and odd names.
  {
    rec::EnteteFixe e = header(200, 44);
    e.logique = 1;
    e.nb_logiques = 4;
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.01f, "A", "V"), input(1, 32768.0f, 0.01f, "B", "V"),
                                     input(2, 32768.0f, 0.01f, "C", "V")};
    ok &= write_record(dir + "/logic.rec", e, v, {"Pompe \xE0 eau", "Door", "Door", "2nd stage"}, 500, {}, false,
                sweep_logic);
  }
  // Function channels (every operation, a division by zero) and user
  // functions (a linear one, a logarithm outside its domain).
  {
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.001f, "X", "V"), input(1, 32768.0f, 0.002f, "Y", "V"),
                                     input(2, 32768.0f, 0.01f, "Scaled", "mm"), input(3, 32768.0f, 0.01f, "Log", "dB")};
    v[2].fonction = 2;  // a.x + b
    v[2].coef_a = 3.5f;
    v[2].coef_b = -1.25f;
    v[3].fonction = 5;  // a.log(x) + b: no value below 0
    v[3].coef_a = 20.0f;
    v[3].coef_b = 1.0f;
    v.push_back(function(0, 0, 0, 1, 2.0f, 0.5f, -1.0f, "Sum"));
    v.push_back(function(1, 1, 0, 1, 1.0f, 0.0f, 0.0f, "Delta"));
    v.push_back(function(2, 2, 0, 1, 0.5f, 1.0f, 0.0f, "Product"));
    v.push_back(function(3, 3, 0, 1, 1.0f, 0.0f, 0.0f, "Ratio"));
    ok &= write_record(dir + "/functions.rec", header(1000, 45), v, {}, 400, {note(100, 4, "half way")}, false,
                [](uint64_t f, size_t k) -> uint16_t {
                  if (k == 1 && f % 50 == 0) return 32768;  // y = 0: the ratio has no value
                  return around_zero(f, k);
                });
  }
  // Latin-1 names, units and notes, and a control byte in a name.
  {
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.05f, "Temp\xE9rature \xE9tuve", "\xB0" "C"),
                                     input(1, 32768.0f, 0.05f, "Bad\x1b[2Jname", "%")};
    ok &= write_record(dir + "/latin1.rec", header(100000, 46), v, {}, 50, {note(3, 2, "d\xE9marrage")}, false,
                around_zero);
  }
  // The external clock: frame numbers, no time base; logic too.
  {
    rec::EnteteFixe e = header(0, 47);
    e.logique = 1;
    e.nb_logiques = 2;
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.001f, "Ext", "V")};
    ok &= write_record(dir + "/external.rec", e, v, {"Run", "Stop"}, 100, {note(40, 2, "clocked note")}, false,
                sweep_logic);
  }
  // A power-analysis record with an impossible date.
  {
    rec::EnteteFixe e = header(1000, 48);
    e.variante = 'E';
    e.mois = 13;
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.001f, "P", "W")};
    ok &= write_record(dir + "/power.rec", e, v, {}, 64, {}, false, around_zero);
  }
  // A long quiet record with one single-frame spike: three overview levels.
  {
    rec::EnteteFixe e = header(10, 49);
    e.logique = 1;
    e.nb_logiques = 2;
    std::vector<rec::EnregVoie> v = {input(0, 32768.0f, 0.001f, "Quiet", "V")};
    ok &= write_record(dir + "/long.rec", e, v, {"Alarm", "Pulse"}, 1000003, {}, false, spike);
  }
  if (!ok) std::fprintf(stderr, "make_test_records: cannot write in %s\n", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int big(const std::string& path, uint64_t mib) {
  rec::EnteteFixe e = header(10, 50);
  e.logique = 1;
  e.nb_logiques = 4;
  std::vector<rec::EnregVoie> v;
  for (int c = 0; c < 8; ++c) v.push_back(input(c, 32768.0f, 0.0005f, ("Input " + std::to_string(c + 1)).c_str(), "V"));
  const uint64_t frames = mib * 1024 * 1024 / (2 * 9);
  return write_record(path, e, v, {"A", "B", "C", "D"}, frames, {}, false,
               [](uint64_t f, size_t k) -> uint16_t {
                 if (k == 8) return uint16_t((f >> 12) & 0xF);
                 // A slow sine with a little noise, as an input really shows.
                 static uint32_t seed = 12345;
                 seed = seed * 1664525u + 1013904223u;
                 return uint16_t(32768 + int(20000 * std::sin(double(f) * 1e-4 * double(k + 1))) + int(seed >> 28));
               })
             ? 0
             : 1;
}

int main(int argc, char** argv) {
  if (argc == 2) return table(argv[1]);
  if (argc == 4 && std::strcmp(argv[1], "--big") == 0) return big(argv[2], std::strtoull(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: make_test_records DIR | --big FILE MiB\n");
  return 2;
}
