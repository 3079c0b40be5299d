/*
 * Reads and writes record files: a fixed header of kEnteteFixe bytes, an optional power block, one
 * channel record per channel in increasing channel number, the logic input names, frames of 16-bit
 * words, and an annotation trailer whose length the header holds. Reading goes through Source,
 * backed by memory or an open file: lire_record checks the lengths, can verify the seal and
 * decodes channels and annotations, and lire_trame fetches a frame. Writing starts with
 * construire_entete, whose bytes EcrivainRecord::creer writes. ecrire then appends frames while
 * keeping a running byte sum, dater_trigger patches the fixed header, and fermer adds the trailer
 * and can seal. reecrire_annotations swaps the trailer of an existing file in place and adjusts
 * the seal.
 */
#include "records/record_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/calfonc.h"
#include "platform/safe_open.h"

namespace rec {

// The float travels as its raw 32-bit pattern through get_u32 and put_u32, so it has the same byte
// order as the integers and NaN bits survive unchanged.
float get_f32(const uint8_t* p) { return std::bit_cast<float>(get_u32(p)); }
void put_f32(uint8_t* p, float v) { put_u32(p, std::bit_cast<uint32_t>(v)); }

// Fixed header ------------------------------------------------------------

void coder_entete_fixe(const EnteteFixe& e, uint8_t o[kEnteteFixe]) {
  // Zeroing first leaves bytes 42-43 and any reserved byte zero. The 64-bit channel set is split
  // into two 32-bit halves at offsets 28 and 32.
  std::memset(o, 0, kEnteteFixe);
  put_u16(o + 0, e.marque);
  o[2] = e.version;
  o[3] = e.constante;
  std::memcpy(o + 4, e.identite, sizeof e.identite);
  o[19] = e.variante;
  put_u32(o + 20, e.periode_us);
  put_u32(o + 24, e.position_trigger);
  put_u32(o + 28, uint32_t(e.voies));
  put_u32(o + 32, uint32_t(e.voies >> 32));
  put_u16(o + 36, e.somme);
  put_u16(o + 38, e.longueur_annot);
  put_u16(o + 40, e.millisecondes);
  put_u16(o + 42, 0);
  o[44] = e.logique;
  o[45] = e.nb_logiques;
  o[46] = e.seconde;
  o[47] = e.minute;
  o[48] = e.heure;
  o[49] = e.jour;
  o[50] = e.mois;
  o[51] = e.annee;
}

// Mirrors coder_entete_fixe field for field; bytes 42-43 are not read.
EnteteFixe decoder_entete_fixe(const uint8_t in[kEnteteFixe]) {
  EnteteFixe e;
  e.marque = get_u16(in);
  e.version = in[2];
  e.constante = in[3];
  std::memcpy(e.identite, in + 4, sizeof e.identite);
  e.variante = in[19];
  e.periode_us = get_u32(in + 20);
  e.position_trigger = get_u32(in + 24);
  e.voies = uint64_t(get_u32(in + 28)) | (uint64_t(get_u32(in + 32)) << 32);
  e.somme = get_u16(in + 36);
  e.longueur_annot = get_u16(in + 38);
  e.millisecondes = get_u16(in + 40);
  e.logique = in[44];
  e.nb_logiques = in[45];
  e.seconde = in[46];
  e.minute = in[47];
  e.heure = in[48];
  e.jour = in[49];
  e.mois = in[50];
  e.annee = in[51];
  return e;
}

void ecrire_identite(EnteteFixe& e, const char* modele, uint16_t numero_serie) {
  std::memset(e.identite, 0, sizeof e.identite);
  char tmp[64];
  // Model, underscore, then the serial number padded to five digits: model "X" with serial 42
  // gives "X_00042". The copy stops one byte short of the field, so the memset keeps the last byte
  // NUL.
  std::snprintf(tmp, sizeof tmp, "%s_%05u", modele ? modele : "", unsigned(numero_serie));
  std::memcpy(e.identite, tmp, std::min(std::strlen(tmp), sizeof e.identite - 1));
}

// The month stays 0-based as in tm_mon, and the year is stored as tm_year minus 100, so tm_year
// 124 is stored as 24. Milliseconds are clamped (1003 becomes 999), and 0xFFFF marks a record
// without a millisecond timestamp.
void dater(EnteteFixe& e, const struct tm& t, int ms, bool horodatage_ms) {
  e.seconde = uint8_t(t.tm_sec);
  e.minute = uint8_t(t.tm_min);
  e.heure = uint8_t(t.tm_hour);
  e.jour = uint8_t(t.tm_mday);
  e.mois = uint8_t(t.tm_mon);
  e.annee = uint8_t(t.tm_year - 100);
  e.millisecondes = horodatage_ms ? uint16_t(std::clamp(ms, 0, 999)) : uint16_t(0xFFFF);
}

// Channel records -----------------------------------------------------------

float EnregVoie::decal_can_f() const { return std::bit_cast<float>(decal_can); }
float EnregVoie::gain_f() const { return std::bit_cast<float>(gain); }

// Channels at or above kNbAnalog are computed channels. For them the converter offset, gain, type
// and format bytes stay zero, and only they fill the operator and the two source channels at
// 69-71.
void coder_voie(const EnregVoie& v, uint8_t o[kEnregVoie]) {
  std::memset(o, 0, kEnregVoie);
  const bool fonction = v.voie >= kNbAnalog;
  if (!fonction) {
    put_u32(o + 0, v.decal_can);
    put_u32(o + 4, v.gain);
  }
  put_f32(o + 8, v.calibre);
  put_f32(o + 12, v.decal);
  put_f32(o + 16, v.coef_a);
  put_f32(o + 20, v.coef_b);
  put_f32(o + 24, v.coef_c);
  put_f32(o + 28, v.coef_d);
  std::memcpy(o + 32, v.nom, sizeof v.nom);
  std::memcpy(o + 58, v.unite, sizeof v.unite);
  if (!fonction) {
    put_u16(o + 64, v.type);
    o[66] = v.format;
  }
  o[67] = v.fonction;
  o[68] = uint8_t(v.pos_zero);
  if (fonction) {
    o[69] = v.oper;
    o[70] = v.voie_x;
    o[71] = v.voie_y;
  }
}

// Every field is read whatever the channel kind, so bytes that coder_voie left zero come back as
// zero. The channel number is not stored and comes from the caller's bit position.
EnregVoie decoder_voie(const uint8_t in[kEnregVoie], int voie) {
  EnregVoie v;
  v.voie = voie;
  v.decal_can = get_u32(in + 0);
  v.gain = get_u32(in + 4);
  v.calibre = get_f32(in + 8);
  v.decal = get_f32(in + 12);
  v.coef_a = get_f32(in + 16);
  v.coef_b = get_f32(in + 20);
  v.coef_c = get_f32(in + 24);
  v.coef_d = get_f32(in + 28);
  std::memcpy(v.nom, in + 32, sizeof v.nom);
  std::memcpy(v.unite, in + 58, sizeof v.unite);
  v.type = get_u16(in + 64);
  v.format = in[66];
  v.fonction = in[67];
  v.pos_zero = int8_t(in[68]);
  v.oper = in[69];
  v.voie_x = in[70];
  v.voie_y = in[71];
  return v;
}

// Annotations ---------------------------------------------------------------

void coder_annotation(const Annotation& a, uint8_t o[kAnnot]) {
  std::memset(o, 0, kAnnot);
  put_u64(o + 0, a.position);
  put_u32(o + 8, a.genre == 0 ? 1 : a.genre);  // 0 would read as the older form
  put_u32(o + 12, a.couleur);
  put_u16(o + 20, uint16_t(a.vertical));
  o[22] = a.trait;
  // The text is capped at 123 bytes and the trailing zero bytes of the block end it.
  // decoder_annotation reads at most 124 bytes from offset 23 and stops at the first zero.
  size_t n = std::min<size_t>(a.texte.size(), 123);
  while (n > 0 && a.texte[n - 1] == ' ') --n;  // trailing spaces removed
  std::memcpy(o + 23, a.texte.data(), n);
  // bytes 23 + n .. 151 stay 0: the text is always terminated (byte 147 = 0)
}

namespace {
// Stops at the first NUL or after max bytes, so a field with no terminator yields exactly max
// characters.
std::string texte_borne(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

Annotation decoder_annotation(const uint8_t p[kAnnot]) {
  Annotation a;
  a.position = get_u64(p);
  a.genre = get_u32(p + 8);
  a.couleur = get_u32(p + 12);
  a.vertical = int16_t(get_u16(p + 20));
  a.trait = p[22];
  a.texte = texte_borne(p + 23, 124);
  return a;
}

// Lengths ------------------------------------------------------------------

int nombre_voies(uint64_t voies) { return std::popcount(voies & ((uint64_t(1) << kNbVoiesRec) - 1)); }

// Only analog channels and the one logic word take room in a frame. Computed channels have header
// records but no frame words: channels 0 and 3, one computed channel and logic on give 3 words.
int mots_par_trame(uint64_t voies, bool logique) {
  return std::popcount(voies & ((uint64_t(1) << kNbAnalog) - 1)) + (logique ? 1 : 0);
}

// Computed channels count here because each of them has a channel record. A negative logic count
// adds nothing.
size_t longueur_entete(uint64_t voies, bool logique, int nb_logiques, bool puissance) {
  return kEnteteFixe + (puissance ? kBlocPuissance : 0) + kEnregVoie * size_t(nombre_voies(voies)) +
         (logique ? kNomLogique * size_t(std::max(nb_logiques, 0)) : 0);
}

// Sources ------------------------------------------------------------------

bool SourceMemoire::lire(uint64_t off, void* dst, size_t n) const {
  // The bound is written as n > n_ - off so that off + n cannot overflow.
  if (off > n_ || n > n_ - off) return false;
  if (n) std::memcpy(dst, data_ + off, n);
  return true;
}

// open_regular_file returns a negative errno on failure. That value is put back into errno, and
// fd_ = -1 marks the source as unopened.
SourceFichier::SourceFichier(const std::string& chemin) {
  // Regular files only, not through a link, and never waiting on a pipe.
  fd_ = open_regular_file(chemin);
  if (fd_ < 0) {
    errno = -fd_;
    fd_ = -1;
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // The size is taken once at opening, and lire refuses any range past it even if the file grows
  // later.
  taille_ = uint64_t(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

SourceFichier::~SourceFichier() {
  if (fd_ >= 0) ::close(fd_);
}

// Retries on EINTR and continues after short reads. A zero return, meaning the file shrank under
// the reader, fails the read.
bool SourceFichier::lire(uint64_t off, void* dst, size_t n) const {
  if (fd_ < 0 || off > taille_ || n > taille_ - off) return false;
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    ssize_t r = ::pread(fd_, p, n, off_t(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    off += uint64_t(r);
    n -= size_t(r);
  }
  return true;
}

namespace {
// The running sum wraps modulo 2^32. Only its low 16 bits are stored as the seal.
uint32_t additionner(const uint8_t* p, size_t n, uint32_t s) {
  // Blocks of 64 KiB summed in 32-bit lanes keep the loop vectorisable.
  uint32_t acc = 0;
  for (size_t i = 0; i < n; ++i) acc += p[i];
  return s + acc;
}
}  // namespace

// Sums every byte from debut to the end in 1 MiB blocks. Called with kEnteteFixe, it leaves out
// the fixed header that holds the sum itself.
bool somme_octets(const Source& s, uint64_t debut, uint32_t* somme) {
  static constexpr size_t kBloc = 1 << 20;
  std::vector<uint8_t> buf(kBloc);
  uint32_t total = 0;
  const uint64_t fin = s.taille();
  for (uint64_t off = debut; off < fin;) {
    const size_t n = size_t(std::min<uint64_t>(kBloc, fin - off));
    if (!s.lire(off, buf.data(), n)) return false;
    total = additionner(buf.data(), n, total);
    off += n;
  }
  *somme = total;
  return true;
}

// Reading ------------------------------------------------------------------

namespace {
bool fini(float f) { return std::isfinite(f); }

// A channel record the conversion can use without dividing by zero or
// indexing outside its tables.
bool voie_valide(const EnregVoie& v, uint64_t voies) {
  // The zero-calibre test keeps later conversions from dividing by zero.
  if (!fini(v.calibre) || v.calibre == 0.0f || !fini(v.decal)) return false;
  if (!fini(v.coef_a) || !fini(v.coef_b) || !fini(v.coef_c) || !fini(v.coef_d)) return false;
  if (v.fonction > 9) return false;
  if (v.voie < kNbAnalog) {
    if (v.type_entree() > 7 || v.format > 3) return false;
    if (!fini(v.decal_can_f()) || !fini(v.gain_f())) return false;
  } else {
    // A computed channel must name two analog channels that are present in the record's channel
    // set.
    if (v.oper > 3 || v.voie_x >= kNbAnalog || v.voie_y >= kNbAnalog) return false;
    if (!((voies >> v.voie_x) & 1) || !((voies >> v.voie_y) & 1)) return false;
  }
  return true;
}

// The trailer is the last L bytes of the file. Old-form entries come first and are recognised by a
// zero 32-bit word at offset 8, which is why coder_annotation never writes genre 0. New entries
// follow; a remainder shorter than kAnnot is ignored, and at most kMaxAnnotations + 64 entries are
// kept.
void lire_annotations(const Source& s, uint64_t fin, uint32_t L, std::vector<Annotation>* out) {
  out->clear();
  if (L < 1 || L > fin) return;
  const uint64_t debut = fin - L;
  std::vector<uint8_t> buf(L);
  if (!s.lire(debut, buf.data(), L)) return;
  size_t anciennes = 0;
  for (size_t i = 0; i + kAnnotAncienne <= (L / kAnnotAncienne) * kAnnotAncienne; i += kAnnotAncienne) {
    if (get_u32(buf.data() + i + 8) != 0) break;
    ++anciennes;
  }
  for (size_t k = 0; k < anciennes; ++k) {
    const uint8_t* p = buf.data() + k * kAnnotAncienne;
    Annotation a;
    a.ancienne = true;
    a.genre = 0;
    a.position = get_u64(p);
    a.texte = texte_borne(p + 12, kAnnotAncienne - 12);
    out->push_back(std::move(a));
  }
  const size_t reste = L - anciennes * kAnnotAncienne;
  const size_t n = reste / kAnnot;
  const uint8_t* base = buf.data() + (L - reste);
  for (size_t k = 0; k < n && out->size() < kMaxAnnotations + 64; ++k) {
    out->push_back(decoder_annotation(base + k * kAnnot));
  }
}
}  // namespace

// The checks run in order and each failure returns its own code. With complet false the function
// stops once the frame count is known and skips the seal, the channel records and the annotations.
// Frames count whole frames only: 1000 data bytes at 3 words per frame give 1000 / 6 = 166 frames,
// and the 4 spare bytes are ignored.
int lire_record(const Source& s, bool complet, bool mode_puissance, InfoRecord* info) {
  InfoRecord& r = *info;
  r = InfoRecord{};
  r.longueur_fichier = s.taille();
  uint8_t fixe[kEnteteFixe];
  if (r.longueur_fichier < kEnteteFixe || !s.lire(0, fixe, kEnteteFixe)) return kErreurLecture;
  std::memcpy(r.entete_total, fixe, kEnteteFixe);
  r.entete = decoder_entete_fixe(fixe);
  const EnteteFixe& e = r.entete;
  if (e.marque != kMarqueNormale && e.marque != kMarqueScellee) return kPasUnRecord;
  // The subtraction cannot wrap, because the file was already checked to hold the fixed header.
  if (e.longueur_annot > r.longueur_fichier - kEnteteFixe) return kErreurLecture;
  r.fin_donnees = r.longueur_fichier - e.longueur_annot;
  r.scelle = e.marque == kMarqueScellee;
  const bool puissance = e.variante == 'E';
  if (puissance != mode_puissance) return kModeFaux;
  if (e.voies >> kNbVoiesRec) return kErreurLecture;  // channels beyond 41
  if (e.logique > 1 || e.nb_logiques > kMaxLogiques) return kErreurLecture;
  const bool logique = e.logique == 1;
  r.longueur_entete = longueur_entete(e.voies, logique, e.nb_logiques, puissance);
  r.mots_par_trame = uint32_t(mots_par_trame(e.voies, logique));
  if (r.mots_par_trame == 0) return kErreurLecture;
  if (r.longueur_entete > r.fin_donnees) return kErreurLecture;
  r.trames = (r.fin_donnees - r.longueur_entete) / (2ull * r.mots_par_trame);
  if (r.trames == 0) return kErreurLecture;
  if (!complet) return kOk;

  // The seal is the low 16 bits of the byte sum from the end of the fixed header to the end of the
  // file, compared with the header's stored sum.
  if (r.scelle) {
    uint32_t somme = 0;
    if (!somme_octets(s, kEnteteFixe, &somme)) return kErreurLecture;
    if (uint16_t(somme) != e.somme) return kCryptageFaux;
  }
  // entete_total keeps the fixed header and the channel records back to back without the power
  // block, while the logic names go at the fixed offset kNomsLogiquesA.
  uint64_t off = kEnteteFixe + (puissance ? kBlocPuissance : 0);
  const int nv = nombre_voies(e.voies);
  size_t dans_image = kEnteteFixe;
  for (int c = 0; c < kNbVoiesRec; ++c) {
    if (!((e.voies >> c) & 1)) continue;
    uint8_t buf[kEnregVoie];
    if (!s.lire(off, buf, kEnregVoie)) return kErreurLecture;
    off += kEnregVoie;
    std::memcpy(r.entete_total + dans_image, buf, kEnregVoie);
    dans_image += kEnregVoie;
    r.voies.push_back(decoder_voie(buf, c));
  }
  if (int(r.voies.size()) != nv) return kErreurLecture;
  for (const EnregVoie& v : r.voies)
    if (!voie_valide(v, e.voies)) return kErreurLecture;
  if (logique) {
    for (int k = 0; k < e.nb_logiques; ++k) {
      uint8_t buf[kNomLogique];
      if (!s.lire(off, buf, kNomLogique)) return kErreurLecture;
      off += kNomLogique;
      std::memcpy(r.entete_total + kNomsLogiquesA + size_t(k) * kNomLogique, buf, kNomLogique);
      r.noms_logiques.push_back(texte_borne(buf, kNomLogique));
    }
  }
  lire_annotations(s, r.longueur_fichier, e.longueur_annot, &r.annotations);
  return kOk;
}

// An unopened file still leaves info cleared before the read error is returned.
int lire_record(const std::string& chemin, bool complet, bool mode_puissance, InfoRecord* info) {
  SourceFichier f(chemin);
  if (!f.ouvert()) {
    *info = InfoRecord{};
    return kErreurLecture;
  }
  return lire_record(f, complet, mode_puissance, info);
}

// A frame lies at the header length plus frame × 2 × words: header 200, 3 words per frame and
// frame 10 give offset 260. Frames wider than 64 words do not fit the buffer and are refused.
bool lire_trame(const Source& s, const InfoRecord& info, uint64_t trame, uint16_t* mots) {
  if (trame >= info.trames || info.mots_par_trame == 0) return false;
  const size_t n = info.mots_par_trame;
  const uint64_t off = info.longueur_entete + trame * 2ull * n;
  uint8_t buf[2 * 64];
  if (n > 64 || !s.lire(off, buf, 2 * n)) return false;
  for (size_t i = 0; i < n; ++i) mots[i] = get_u16(buf + 2 * i);
  return true;
}

// Writing ------------------------------------------------------------------

std::vector<uint8_t> construire_entete(const EnteteFixe& e, const std::vector<EnregVoie>& voies,
                                       const std::vector<std::string>& noms_logiques) {
  // The channel set is rebuilt from the records given, and the caller's e.voies is ignored.
  // Records outside 0..kNbVoiesRec-1 are left out both here and below.
  EnteteFixe f = e;
  uint64_t set = 0;
  for (const EnregVoie& v : voies)
    if (v.voie >= 0 && v.voie < kNbVoiesRec) set |= uint64_t(1) << v.voie;
  f.voies = set;
  f.nb_logiques = uint8_t(std::min<int>(e.nb_logiques, kMaxLogiques));
  std::vector<uint8_t> out(kEnteteFixe);
  coder_entete_fixe(f, out.data());
  // Channel records in increasing channel number whatever the caller's order.
  std::vector<EnregVoie> tri = voies;
  std::sort(tri.begin(), tri.end(), [](const EnregVoie& a, const EnregVoie& b) { return a.voie < b.voie; });
  for (const EnregVoie& v : tri) {
    if (v.voie < 0 || v.voie >= kNbVoiesRec) continue;
    uint8_t buf[kEnregVoie];
    coder_voie(v, buf);
    out.insert(out.end(), buf, buf + kEnregVoie);
  }
  if (f.logique) {
    // Names are cut to kNomLogique bytes, and missing names are written as zero bytes.
    for (size_t k = 0; k < f.nb_logiques; ++k) {
      uint8_t buf[kNomLogique] = {};
      if (k < noms_logiques.size())
        std::memcpy(buf, noms_logiques[k].data(), std::min(noms_logiques[k].size(), kNomLogique));
      out.insert(out.end(), buf, buf + kNomLogique);
    }
  }
  return out;
}

EcrivainRecord::~EcrivainRecord() {
  if (fd_ >= 0) ::close(fd_);
}

// Keeps writing until all n bytes are out or an error occurs. A zero-byte write counts as ENOSPC,
// and fait receives the bytes written even on failure.
int EcrivainRecord::ecrire_brut(const void* p, size_t n, size_t* fait) {
  const auto* b = static_cast<const uint8_t*>(p);
  size_t total = 0;
  int err = 0;
  while (total < n) {
    ssize_t w = ::write(fd_, b + total, n - total);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : ENOSPC;
      break;
    }
    total += size_t(w);
  }
  if (fait) *fait = total;
  return err;
}

// Ends the file after `octets_donnees` bytes of frames, taking the bytes cut
// off (of the `present` ones on the disk) out of the seal's sum.
int EcrivainRecord::couper(uint64_t present, uint64_t octets_donnees) {
  // Reads back the bytes about to be dropped and takes them out of somme_ so the seal still
  // matches. The truncate and seek put the end of the file at the cut so the next write appends
  // there.
  if (octets_donnees < present) {
    std::vector<uint8_t> fin(present - octets_donnees);
    if (::pread(fd_, fin.data(), fin.size(), off_t(entete_ + octets_donnees)) != ssize_t(fin.size())) return EIO;
    somme_ -= additionner(fin.data(), fin.size(), 0);
  }
  if (::ftruncate(fd_, off_t(entete_ + octets_donnees)) != 0) return errno;
  ::lseek(fd_, off_t(entete_ + octets_donnees), SEEK_SET);
  mots_ = octets_donnees / 2;
  return 0;
}

int EcrivainRecord::creer(const std::string& chemin, const std::vector<uint8_t>& entete) {
  if (fd_ >= 0 || entete.size() < kEnteteFixe) return EINVAL;
  fd_ = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);  // read back when a cut drops bytes
  if (fd_ < 0) return errno;
  std::memcpy(fixe_, entete.data(), kEnteteFixe);
  const EnteteFixe e = decoder_entete_fixe(entete.data());
  // trame_ is at least 1, so the cut in ecrire never divides by zero. somme_ starts with the
  // header bytes after the fixed part, because the seal covers those too.
  trame_ = uint32_t(std::max(1, mots_par_trame(e.voies, e.logique == 1)));
  entete_ = entete.size();
  somme_ = additionner(entete.data() + kEnteteFixe, entete.size() - kEnteteFixe, 0);
  mots_ = 0;
  if (int err = ecrire_brut(entete.data(), entete.size())) {
    // A file without its whole header is no record.
    ::close(fd_);
    fd_ = -1;
    ::unlink(chemin.c_str());
    return err;
  }
  return 0;
}

// Words are encoded in blocks of 4096. On a failed write, with 3 words per frame, 20 bytes already
// written and 9 bytes of a partial write, sur_disque is 29, the cut is at 24, 5 bytes are taken
// back out of the sum and mots_ becomes 12.
int EcrivainRecord::ecrire(const uint16_t* mots, size_t n) {
  if (fd_ < 0) return EBADF;
  static constexpr size_t kBloc = 4096;
  uint8_t buf[2 * kBloc];
  while (n > 0) {
    const size_t k = std::min(n, kBloc);
    for (size_t i = 0; i < k; ++i) put_u16(buf + 2 * i, mots[i]);
    size_t fait = 0;
    if (int err = ecrire_brut(buf, 2 * k, &fait)) {
      // What reached the disk counts; the file is cut at its last whole frame.
      somme_ = additionner(buf, fait, somme_);
      const uint64_t sur_disque = 2 * mots_ + fait;
      const uint64_t trame = 2ull * trame_;
      couper(sur_disque, sur_disque / trame * trame);
      return err;
    }
    somme_ = additionner(buf, 2 * k, somme_);
    mots_ += k;
    mots += k;
    n -= k;
  }
  return 0;
}

// Patches the trigger position and the date into the cached fixed header and rewrites it at offset
// 0. pwrite leaves the file position at the end, so ecrire keeps appending, and the seal is
// unchanged because the fixed header is outside the sum.
int EcrivainRecord::dater_trigger(uint32_t position_trigger, const EnteteFixe& d) {
  if (fd_ < 0) return EBADF;
  put_u32(fixe_ + 24, position_trigger);
  put_u16(fixe_ + 40, d.millisecondes);
  fixe_[46] = d.seconde;
  fixe_[47] = d.minute;
  fixe_[48] = d.heure;
  fixe_[49] = d.jour;
  fixe_[50] = d.mois;
  fixe_[51] = d.annee;
  return ::pwrite(fd_, fixe_, kEnteteFixe, 0) == ssize_t(kEnteteFixe) ? 0 : (errno ? errno : EIO);
}

// The fixed header is always rewritten and the descriptor always closed. The first error is the
// one returned. The trailer length goes into byte 38 only when the whole trailer was written.
int EcrivainRecord::fermer(const std::vector<Annotation>& annotations, bool sceller) {
  if (fd_ >= 0) {
    int err = 0;
    const size_t n = std::min(annotations.size(), kMaxAnnotations);
    if (n > 0) {
      std::vector<uint8_t> t(n * kAnnot);
      for (size_t k = 0; k < n; ++k) coder_annotation(annotations[k], t.data() + k * kAnnot);
      err = ecrire_brut(t.data(), t.size());
      if (!err) {
        somme_ = additionner(t.data(), t.size(), somme_);
        put_u16(fixe_ + 38, uint16_t(t.size()));
      } else {
        couper(2 * mots_, 2 * mots_);  // the part that fitted goes again
      }
    }
    // Sealing sets the sealed mark and stores the low 16 bits of the running sum.
    if (sceller) {
      put_u16(fixe_ + 0, kMarqueScellee);
      put_u16(fixe_ + 36, uint16_t(somme_));
    }
    if (::pwrite(fd_, fixe_, kEnteteFixe, 0) != ssize_t(kEnteteFixe) && !err) err = errno ? errno : EIO;
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    return err;
  }
  return EBADF;
}

// The file is read in normal mode first and again in power mode on a mode mismatch. Returns 0 on
// success, lire_record's status when the record cannot be read, and otherwise a negative errno.
int reecrire_annotations(const std::string& chemin, const std::vector<Annotation>& annotations) {
  InfoRecord info;
  int st = lire_record(chemin, true, false, &info);
  if (st == kModeFaux) st = lire_record(chemin, true, true, &info);
  if (st != kOk) return st;
  const int fd = open_regular_file(chemin, O_RDWR);
  if (fd < 0) return fd;
  const uint32_t L = info.entete.longueur_annot;
  std::vector<uint8_t> ancien(L);
  // The old trailer is read before it is overwritten, so its share of the seal can be taken out
  // below.
  bool ok = L == 0 || ::pread(fd, ancien.data(), L, off_t(info.fin_donnees)) == ssize_t(L);
  const size_t n = std::min(annotations.size(), kMaxAnnotations);
  std::vector<uint8_t> t(n * kAnnot);
  for (size_t k = 0; k < n; ++k) coder_annotation(annotations[k], t.data() + k * kAnnot);
  ok = ok && (t.empty() || ::pwrite(fd, t.data(), t.size(), off_t(info.fin_donnees)) == ssize_t(t.size()));
  // The truncate drops whatever the old trailer had beyond the new one.
  ok = ok && ::ftruncate(fd, off_t(info.fin_donnees + t.size())) == 0;
  uint8_t fixe[kEnteteFixe];
  std::memcpy(fixe, info.entete_total, kEnteteFixe);
  put_u16(fixe + 38, uint16_t(t.size()));
  if (info.scelle) {
    // The seal is the low 16 bits of a byte sum: swap the trailer's share.
    const uint32_t avant = additionner(ancien.data(), ancien.size(), 0);
    const uint32_t apres = additionner(t.data(), t.size(), 0);
    // With a seal of 0x1000, an old trailer summing to 300 and a new one summing to 500, the new
    // seal is 0x1000 − 300 + 500 = 0x10C8.
    put_u16(fixe + 36, uint16_t(info.entete.somme - avant + apres));
  }
  ok = ok && ::pwrite(fd, fixe, kEnteteFixe, 0) == ssize_t(kEnteteFixe);
  const int err = ok ? 0 : (errno ? errno : EIO);
  ::close(fd);
  return ok ? 0 : -err;
}

// The raw code becomes (code − converter offset) × gain, and a nonzero function then goes through
// fonction_utilisateur. For example, code 1000, offset 500 and gain 0.01 give 5.0.
double valeur_physique(const EnregVoie& v, uint16_t code) {
  const double q = (double(code) - double(v.decal_can_f())) * double(v.gain_f());
  if (v.fonction == 0) return q;
  return fonction_utilisateur(v.fonction, v.coef_a, v.coef_b, v.coef_c, v.coef_d, q);
}

// Combines the two source values according to the operator. With operator 1, a = 2, b = 1, x = 3
// and y = 1, the result is 2 × (3 − 1) + 1 = 5. Dividing by y = 0 gives NaN.
double valeur_fonction(const EnregVoie& f, double x, double y) {
  const double a = f.coef_a, b = f.coef_b, c = f.coef_c;
  switch (f.oper) {
    case 0: return a * x + c * y + b;
    case 1: return a * (x - y) + b;
    case 2: return a * (x * y) + b;
    case 3: return y == 0.0 ? std::nan("") : a * (x / y) + b;
    default: return std::nan("");
  }
}

// The month is a 0-based index, and the table allows 29 days for index 1 so that the leap-year
// test decides. The year is 2000 + annee, so annee 0 is a leap year by the 400 rule.
bool valid_date(const EnteteFixe& e) {
  static constexpr uint8_t kJours[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (e.mois > 11 || e.jour < 1 || e.jour > kJours[e.mois]) return false;
  const int an = 2000 + e.annee;
  const bool bissextile = (an % 4 == 0 && an % 100 != 0) || an % 400 == 0;
  if (e.mois == 1 && e.jour == 29 && !bissextile) return false;
  return e.heure < 24 && e.minute < 60 && e.seconde < 60;
}

// Control bytes 0x00-0x1F and 0x7F-0x9F become \xhh, and bytes 0xA0-0xFF become two UTF-8 bytes:
// 0xE9 gives 0xC3 0xA9.
std::string printable_utf8(const std::string& latin1) {
  std::string o;
  o.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      static const char kHex[] = "0123456789abcdef";
      o += "\\x";
      o += kHex[c >> 4];
      o += kHex[c & 15];
    } else if (c < 0x80) {
      o += char(c);
    } else {
      o += char(0xC0 | (c >> 6));
      o += char(0x80 | (c & 0x3F));
    }
  }
  return o;
}

}  // namespace rec
