// Record files (.rec): the fixed header, channel records, logic names,
// interleaved 16-bit frames and the annotation trailer, with the optional
// seal. Everything is encoded explicitly little-endian at fixed offsets, so
// the layout does not depend on the compiler's struct packing.
//
// The reader works over a byte source (a file or a buffer) and checks every
// length, count and index against the file before use: a damaged or crafted
// record is refused with a status code, never read out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace rec {

inline constexpr uint16_t kMarqueNormale = 1096;
inline constexpr uint16_t kMarqueScellee = 1097;
inline constexpr uint8_t kVersionFloppy = 2;
inline constexpr size_t kEnteteFixe = 52;
inline constexpr size_t kEnregVoie = 72;
inline constexpr size_t kNomLogique = 20;
inline constexpr size_t kBlocPuissance = 884;
inline constexpr size_t kAnnot = 152;
inline constexpr size_t kAnnotAncienne = 44;
inline constexpr size_t kMaxAnnotations = 431;
inline constexpr size_t kEnteteMax = 3396;      // EnteteRECTotal
inline constexpr size_t kNomsLogiquesA = 3076;  // logic names inside EnteteRECTotal
inline constexpr int kNbVoiesRec = 42;           // channels 0..35 analog, 36..41 function
inline constexpr int kNbAnalog = 36;
inline constexpr int kMaxLogiques = 16;
inline constexpr int kNbOperations = 8;          // operations of a function channel (0..7)

// File status codes (StatusFloppy) of a read.
enum Statut : int {
  kOk = 0,
  kErreurLecture = 1,   // short, unreadable, inconsistent or empty record
  kCryptageFaux = 8,    // sealed record whose checksum differs
  kModeFaux = 9,        // power-analysis record outside that mode, or the reverse
  kPasUnRecord = 10,    // mark neither 1096 nor 1097
};

// Little-endian field access.
inline uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get_u64(const uint8_t* p) { return uint64_t(get_u32(p)) | (uint64_t(get_u32(p + 4)) << 32); }
float get_f32(const uint8_t* p);
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put_u64(uint8_t* p, uint64_t v) {
  put_u32(p, uint32_t(v));
  put_u32(p + 4, uint32_t(v >> 32));
}
void put_f32(uint8_t* p, float v);

// Sum of n bytes (the check of a transfer frame is its low 16 bits), eight
// at a time: four 16-bit lanes take two bytes each a step and are folded
// before they can overflow (128 steps add at most 65280 to a lane).
inline uint32_t somme_octets(const uint8_t* p, size_t n) {
  constexpr uint64_t kOctetsPairs = 0x00ff00ff00ff00ffull;
  uint64_t total = 0;
  size_t i = 0;
  while (n - i >= 8) {
    const size_t pas = (n - i) / 8 < 128 ? (n - i) / 8 : 128;
    const size_t fin = i + pas * 8;
    uint64_t voies = 0;
    for (; i < fin; i += 8) {
      uint64_t x;
      __builtin_memcpy(&x, p + i, 8);
      voies += (x & kOctetsPairs) + ((x >> 8) & kOctetsPairs);
    }
    total += (voies & 0xffff) + ((voies >> 16) & 0xffff) + ((voies >> 32) & 0xffff) + (voies >> 48);
  }
  for (; i < n; ++i) total += p[i];
  return uint32_t(total);
}

struct EnteteFixe {
  uint16_t marque = kMarqueNormale;
  uint8_t version = kVersionFloppy;
  uint8_t constante = 3;
  char identite[15] = {};   // "5710_00042", NUL-terminated
  uint8_t variante = 0;     // 0, or 'E' for a power-analysis record
  uint32_t periode_us = 0;  // 0: external sampling clock
  uint32_t position_trigger = 0;  // frames before the trigger
  uint64_t voies = 0;             // channel set, bit n = channel n
  uint16_t somme = 0;             // checksum of a sealed record
  uint16_t longueur_annot = 0;    // trailer length in bytes
  uint16_t millisecondes = 0xFFFF;
  uint8_t logique = 0;
  uint8_t nb_logiques = 0;
  uint8_t seconde = 0, minute = 0, heure = 0, jour = 1, mois = 0, annee = 0;
};
void coder_entete_fixe(const EnteteFixe& e, uint8_t out[kEnteteFixe]);
EnteteFixe decoder_entete_fixe(const uint8_t in[kEnteteFixe]);
// Identity string "<model>_<serial %05d>" cut to the 15-byte field.
void ecrire_identite(EnteteFixe& e, const char* modele, uint16_t numero_serie);
// Date fields from a broken-down local time: the year as years since 2000 cut
// to 8 bits, January as month 0; milliseconds 0xFFFF when time-stamping is off.
void dater(EnteteFixe& e, const struct tm& t, int millisecondes, bool horodatage_ms);

struct EnregVoie {
  int voie = 0;             // channel number, not stored: the position in the set gives it
  uint32_t decal_can = 0;   // f32 bit pattern of DecalCANDirect
  uint32_t gain = 0;        // f32 bit pattern of CoefGainDirect
  float calibre = 10.0f, decal = 0.0f;
  float coef_a = 0, coef_b = 0, coef_c = 0, coef_d = 0;
  char nom[26] = {};
  char unite[6] = {};
  uint16_t type = 0;        // type word (input type, selectors)
  uint8_t format = 0;       // display number format 0..3
  uint8_t fonction = 0;     // user function, 0 none
  int8_t pos_zero = 0;      // zero line position, percent
  uint8_t oper = 0, voie_x = 0, voie_y = 0;  // function channels only

  float decal_can_f() const;
  float gain_f() const;
  uint8_t type_entree() const { return uint8_t(type & 7); }
};
void coder_voie(const EnregVoie& v, uint8_t out[kEnregVoie]);
EnregVoie decoder_voie(const uint8_t in[kEnregVoie], int voie);

struct Annotation {
  uint64_t position = 0;  // data words written (note) or thousandths of the width (title)
  uint32_t genre = 1;     // 1 note, 2 title; 0 only in the older form
  uint32_t couleur = 0;
  int16_t vertical = 0;
  uint8_t trait = 1;
  bool ancienne = false;  // read from a 44-byte record
  std::string texte;      // at most 123 bytes
};
void coder_annotation(const Annotation& a, uint8_t out[kAnnot]);
Annotation decoder_annotation(const uint8_t in[kAnnot]);

// Number of channel records, words per frame and header length of a set.
int nombre_voies(uint64_t voies);           // bits set among channels 0..41
int mots_par_trame(uint64_t voies, bool logique);  // analog channels + the logic word
size_t longueur_entete(uint64_t voies, bool logique, int nb_logiques, bool puissance);

// Everything a read learns about a record.
struct InfoRecord {
  EnteteFixe entete;
  uint64_t longueur_fichier = 0;
  uint64_t longueur_entete = 0;   // where the frames start
  uint64_t fin_donnees = 0;       // where the trailer starts
  uint32_t mots_par_trame = 0;
  uint64_t trames = 0;            // whole frames (a cut last frame is not counted)
  bool scelle = false;
  std::vector<EnregVoie> voies;   // in set order
  std::vector<std::string> noms_logiques;
  std::vector<Annotation> annotations;
  uint8_t entete_total[kEnteteMax] = {};  // EnteteRECTotal as loaded
};

// A random-access byte source.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t taille() const = 0;
  // Reads exactly n bytes at off; false on any shortfall.
  virtual bool lire(uint64_t off, void* dst, size_t n) const = 0;
};

class SourceMemoire : public Source {
 public:
  SourceMemoire(const uint8_t* data, size_t n) : data_(data), n_(n) {}
  uint64_t taille() const override { return n_; }
  bool lire(uint64_t off, void* dst, size_t n) const override;

 private:
  const uint8_t* data_;
  size_t n_;
};

class SourceFichier : public Source {
 public:
  explicit SourceFichier(const std::string& chemin);
  ~SourceFichier() override;
  SourceFichier(const SourceFichier&) = delete;
  SourceFichier& operator=(const SourceFichier&) = delete;
  bool ouvert() const { return fd_ >= 0; }
  uint64_t taille() const override { return taille_; }
  bool lire(uint64_t off, void* dst, size_t n) const override;

 private:
  int fd_ = -1;
  uint64_t taille_ = 0;
};

// Sum of the bytes from `debut` to the end, as the seal adds them (32-bit).
bool somme_octets(const Source& s, uint64_t debut, uint32_t* somme);

// Reads a record. With `complet` false only the fixed header and the lengths
// are examined (the summary shown before a replay). `mode_puissance` says
// whether the instrument is in the power-analysis mode. Returns a Statut.
int lire_record(const Source& s, bool complet, bool mode_puissance, InfoRecord* info);
int lire_record(const std::string& chemin, bool complet, bool mode_puissance, InfoRecord* info);

// Reads one frame's words; false when the frame is not whole in the data.
bool lire_trame(const Source& s, const InfoRecord& info, uint64_t trame, uint16_t* mots);

// Writing ---------------------------------------------------------------

// Builds the header bytes (fixed header, channel records, logic names).
std::vector<uint8_t> construire_entete(const EnteteFixe& e, const std::vector<EnregVoie>& voies,
                                       const std::vector<std::string>& noms_logiques);

// A record written front to back: header, frames, trailer, seal. The byte sum
// of the seal is kept while writing, so closing never re-reads the data.
class EcrivainRecord {
 public:
  EcrivainRecord() = default;
  ~EcrivainRecord();
  EcrivainRecord(const EcrivainRecord&) = delete;
  EcrivainRecord& operator=(const EcrivainRecord&) = delete;

  // Creates the file exclusively (an existing file is never replaced), mode
  // 0644, and writes the header. Returns 0 or the system error number; a
  // header that does not fit leaves no file.
  int creer(const std::string& chemin, const std::vector<uint8_t>& entete);
  // Appends frame words. Returns 0 or the system error number; after a short
  // write (a full drive) the file ends on the last whole frame on the disk.
  int ecrire(const uint16_t* mots, size_t n);
  // Rewrites the fixed header's trigger fields (bytes 24, 40, 46..51).
  int dater_trigger(uint32_t position_trigger, const EnteteFixe& date);
  // Appends the annotation trailer (at most 431 records), seals when asked,
  // and closes. Returns 0 or the system error number; a trailer that does not
  // fit is cut off again, so the record still opens (sealed over its frames).
  int fermer(const std::vector<Annotation>& annotations, bool sceller);
  uint64_t mots_ecrits() const { return mots_; }
  bool ouvert() const { return fd_ >= 0; }

 private:
  int ecrire_brut(const void* p, size_t n, size_t* fait = nullptr);
  int couper(uint64_t present, uint64_t octets_donnees);
  int fd_ = -1;
  uint64_t mots_ = 0;
  uint64_t entete_ = 0;     // header length: where the frames start
  uint32_t trame_ = 1;      // words per frame
  uint32_t somme_ = 0;  // bytes after the fixed header, written so far
  uint8_t fixe_[kEnteteFixe] = {};
};

// Rewrites the trailer of an existing record in place (the file ends right
// after it) and, for a sealed record, updates the checksum from the old and
// new trailer bytes. Returns 0, a Statut of the read, or -errno.
int reecrire_annotations(const std::string& chemin, const std::vector<Annotation>& annotations);

// Physical value of a raw code from a channel record: the input quantity
// (code - offset) x gain, through the user function when there is one.
double valeur_physique(const EnregVoie& v, uint16_t code);
// Value of a function channel from the physical values x and y of its two
// sources: operation 0 a.x + c.y + b, 1 a.(x - y) + b, 2 a.x.y + b,
// 3 a.x / y + b (NaN when y is 0).
double valeur_fonction(const EnregVoie& f, double x, double y);

// The header's date is a real instant: month 1-12, a day of that month (leap
// years counted), hour below 24, minute and second below 60.
bool valid_date(const EnteteFixe& e);
// A Latin-1 text of a record, for a terminal or a csv field: printable
// characters as UTF-8, control bytes (0-31, 127 and 128-159) escaped as
// "\x1b", so that a record cannot send escape sequences to a terminal.
std::string printable_utf8(const std::string& latin1);

}  // namespace rec
