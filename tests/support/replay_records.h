// Records written by tests: a known sample at every word (frame f, slot k
// holds (f * 7 + k * 1000) & 0xFFFF) and notes with chosen positions.
#pragma once
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace xx57test {

inline uint16_t mot_connu(uint64_t trame, int slot) { return uint16_t((trame * 7 + uint64_t(slot) * 1000) & 0xFFFF); }

struct RecordTest {
  uint64_t voies = 0b101;  // channels 1 and 3
  bool logique = false;
  int nb_logiques = 0;
  uint64_t trames = 100;
  bool sceller = false;
  std::vector<rec::Annotation> notes;
  uint64_t mots_en_plus = 0;  // words of a cut last frame
};

inline rec::EnregVoie voie_test(int c) {
  rec::EnregVoie v;
  v.voie = c;
  v.decal_can = std::bit_cast<uint32_t>(32768.0f);
  v.gain = std::bit_cast<uint32_t>(10.0f / 32768.0f);
  v.calibre = 20.0f;
  v.decal = 1.5f;
  v.pos_zero = 10;
  std::snprintf(v.nom, sizeof v.nom, "Rec %d", c + 1);
  std::memcpy(v.unite, "mbar  ", 6);
  // Channel 1 a thermocouple (type 3, sensor 2, external junction), the others current.
  v.type = c == 0 ? uint16_t(3 | (2 << 8) | (1 << 11)) : uint16_t(1);
  return v;
}

// Writes the record at `chemin`; returns its header length (0 on failure).
inline uint64_t ecrire_record_test(const std::string& chemin, const RecordTest& r) {
  rec::EnteteFixe e;
  rec::ecrire_identite(e, "5710", 42);
  e.periode_us = 1000;
  e.voies = r.voies;
  e.logique = r.logique;
  e.nb_logiques = uint8_t(r.nb_logiques);
  std::vector<rec::EnregVoie> voies;
  for (int c = 0; c < rec::kNbVoiesRec; ++c)
    if (r.voies & (uint64_t(1) << c)) voies.push_back(voie_test(c));
  std::vector<std::string> noms;
  for (int k = 0; k < r.nb_logiques; ++k) noms.push_back("Log" + std::to_string(k + 1));
  const auto entete = rec::construire_entete(e, voies, r.logique ? noms : std::vector<std::string>{});
  rec::EcrivainRecord w;
  if (w.creer(chemin, entete) != 0) return 0;
  const int n = rec::mots_par_trame(r.voies, r.logique);
  std::vector<uint16_t> bloc;
  for (uint64_t f = 0; f < r.trames; ++f) {
    for (int k = 0; k < n; ++k) bloc.push_back(mot_connu(f, k));
    if (bloc.size() >= 65536) {
      if (w.ecrire(bloc.data(), bloc.size()) != 0) return 0;
      bloc.clear();
    }
  }
  for (uint64_t k = 0; k < r.mots_en_plus; ++k) bloc.push_back(mot_connu(r.trames, int(k)));
  if (!bloc.empty() && w.ecrire(bloc.data(), bloc.size()) != 0) return 0;
  if (w.fermer(r.notes, r.sceller) != 0) return 0;
  return entete.size();
}

inline rec::Annotation note_test(uint64_t position, const std::string& texte, uint32_t couleur, uint8_t trait = 1,
                                 uint32_t genre = 1) {
  rec::Annotation a;
  a.position = position;
  a.genre = genre;
  a.couleur = couleur;
  a.trait = trait;
  a.vertical = genre == 2 ? 20 : 500;
  a.texte = texte;
  return a;
}

}  // namespace xx57test
