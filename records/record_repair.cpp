/*
 * Repairs a record that was left unclosed or damaged. planifier reads the fixed header, derives
 * the header length and frame size, and picks where the frames end: the side file's closing
 * length, the header's trailer length when that trailer parses, or else the file end. It keeps
 * only whole frames and gathers notes, trigger and seal into a Plan. repair writes a new record
 * from that plan through EcrivainRecord, syncs it and reads it back, deleting it on failure.
 * repair_in_place keeps a hard link to the original, repairs into a temporary file, and renames
 * that over the record.
 */
#include "records/record_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/record_format.h"
#include "records/side_notes.h"

namespace rec_repair {
namespace {

// Everything the repair decides, before writing.
struct Plan {
  Report report;
  std::vector<uint8_t> header;  // header bytes, fixed part cleaned
  uint64_t data_start = 0;
  uint64_t data_bytes = 0;      // whole frames only
  std::vector<rec::Annotation> trailer;
  bool has_trigger = false;
  // Taken from the side file and used only when has_trigger is set.
  uint32_t frames_before = 0;
  rec::EnteteFixe date;
};

// Formats up to two unsigned values; output longer than the 160-byte buffer is cut by snprintf.
std::string texte(const char* fmt, unsigned long long a, unsigned long long b = 0) {
  char t[160];
  std::snprintf(t, sizeof t, fmt, a, b);
  return t;
}

// A trailer holds note records (the older 44-byte ones first): kind 1 or 2
// and a terminated text; frames taken for a trailer would not.
bool trailer_plausible(const rec::Source& f, uint64_t debut, uint64_t longueur) {
  // Leading records whose kind field (offset 8) is zero count as older 44-byte ones; the rest must
  // be whole 152-byte records. For example, 196 bytes whose first kind is 0 give one old record,
  // then 152 bytes, which is one new record.
  std::vector<uint8_t> t(longueur);
  if (!f.lire(debut, t.data(), t.size())) return false;
  size_t anciennes = 0;
  while ((anciennes + 1) * rec::kAnnotAncienne <= t.size() && rec::get_u32(t.data() + anciennes * rec::kAnnotAncienne + 8) == 0)
    ++anciennes;
  const size_t reste = t.size() - anciennes * rec::kAnnotAncienne;
  if (reste % rec::kAnnot != 0) return false;
  for (size_t k = 0; k < reste / rec::kAnnot; ++k) {
    const uint8_t* p = t.data() + anciennes * rec::kAnnotAncienne + k * rec::kAnnot;
    const uint32_t genre = rec::get_u32(p + 8);
    if ((genre != 1 && genre != 2) || p[rec::kAnnot - 1] != 0) return false;
  }
  return true;
}

Plan planifier(const std::string& chemin) {
  Plan p;
  Report& r = p.report;
  rec::SourceFichier f(chemin);
  if (!f.ouvert()) {
    r.status = rec::kErreurLecture;
    r.error = std::string("cannot open: ") + std::strerror(errno);
    return p;
  }
  const uint64_t taille = f.taille();
  uint8_t fixe[rec::kEnteteFixe];
  if (taille < rec::kEnteteFixe || !f.lire(0, fixe, sizeof fixe)) {
    r.status = rec::kErreurLecture;
    r.error = "shorter than a record header";
    return p;
  }
  const rec::EnteteFixe e = rec::decoder_entete_fixe(fixe);
  if (e.marque != rec::kMarqueNormale && e.marque != rec::kMarqueScellee) {
    r.status = rec::kPasUnRecord;
    r.error = "not a record file (wrong format mark)";
    return p;
  }
  const bool puissance = e.variante == 'E';
  // Channel bits above 41, a logic flag other than 0 or 1, or more than 16 logic names are refused
  // before any length is derived from them.
  if ((e.voies >> rec::kNbVoiesRec) || e.logique > 1 || e.nb_logiques > rec::kMaxLogiques) {
    r.status = rec::kErreurLecture;
    r.error = "header is damaged (channel set or logic inputs)";
    return p;
  }
  const uint64_t entete = rec::longueur_entete(e.voies, e.logique == 1, e.nb_logiques, puissance);
  // Frame size in bytes, two per word; a zero size would make the whole-frame division below
  // meaningless.
  const uint64_t trame = 2ull * uint64_t(rec::mots_par_trame(e.voies, e.logique == 1));
  if (trame == 0 || entete > taille) {
    r.status = rec::kErreurLecture;
    r.error = "header is cut or damaged";
    return p;
  }

  side_notes::Contents side;
  r.side_file = side_notes::read(side_notes::path_for(chemin), &side);
  uint64_t fin = taille;
  if (r.side_file) {
    r.found.push_back("the recording was not closed (its side file is there)");
    if (side.has_closing) {
      fin = std::min(taille, entete + side.data_bytes);
      r.found.push_back("it was cut while its trailer was being written");
    }
  } else if (e.longueur_annot > 0) {
    // The header's trailer is trusted only if it fits after the header and parses as notes;
    // otherwise every byte after the header is taken as frames.
    if (e.longueur_annot <= taille - entete && trailer_plausible(f, taille - e.longueur_annot, e.longueur_annot))
      fin = taille - e.longueur_annot;
    else
      r.found.push_back(texte("the trailer length in the header (%llu bytes) does not match the file", e.longueur_annot));
  }
  // Both branches keep fin at or above entete, so this cannot wrap. For example, a 200-byte
  // header, fin 1210 and 12-byte frames give 1010 bytes: 84 frames, 1008 kept, 2 dropped.
  const uint64_t donnees = fin - entete;
  p.data_start = entete;
  p.data_bytes = donnees / trame * trame;
  r.frames = p.data_bytes / trame;
  r.bytes_dropped = donnees - p.data_bytes;
  if (r.bytes_dropped)
    r.found.push_back(texte("the last frame is cut (%llu of its %llu bytes)", r.bytes_dropped, trame));
  if (r.frames == 0) {
    r.status = rec::kErreurLecture;
    r.error = "no whole frame reached the disk";
    return p;
  }

  // The notes: from the side file when there is one, else the file's own
  // trailer when it reads.
  if (r.side_file) {
    p.trailer = side.notes;
    p.trailer.insert(p.trailer.end(), side.titles.begin(), side.titles.end());
    p.has_trigger = side.has_trigger;
    p.frames_before = side.frames_before;
    p.date = side.date;
    r.trigger = side.has_trigger;
  } else {
    rec::InfoRecord info;
    // Without a side file, notes come only from a full read of the original that succeeds;
    // otherwise the output gets none.
    if (rec::lire_record(f, true, puissance, &info) == rec::kOk) p.trailer = info.annotations;
  }
  // Cut to the most the writer's trailer takes.
  if (p.trailer.size() > rec::kMaxAnnotations) p.trailer.resize(rec::kMaxAnnotations);
  r.notes = p.trailer.size();
  // The seal is only checked without a side file; a mismatch is reported, but the output is still
  // sealed afresh.
  r.sealed = e.marque == rec::kMarqueScellee || (r.side_file && side.sealed);
  if (!r.side_file && e.marque == rec::kMarqueScellee) {
    uint32_t somme = 0;
    // Compares the low 16 bits of the byte sum from offset 52 to the end with the stored checksum.
    if (!rec::somme_octets(f, rec::kEnteteFixe, &somme) || uint16_t(somme) != e.somme)
      r.found.push_back("the seal does not match the file's bytes");
  }

  p.header.resize(entete);
  if (!f.lire(0, p.header.data(), p.header.size())) {
    r.status = rec::kErreurLecture;
    r.error = "header cannot be read";
    return p;
  }
  // The writer sets the trailer length, the trigger and the seal again.
  rec::put_u16(p.header.data() + 0, rec::kMarqueNormale);
  rec::put_u16(p.header.data() + 36, 0);
  rec::put_u16(p.header.data() + 38, 0);
  // Set only when a finding was recorded, such as an unclosed recording, a cut frame or a bad
  // seal.
  r.needed = !r.found.empty();
  return p;
}

}  // namespace

// Inserts "_repaired" before the extension; a dot in a directory name is ignored, and a name with
// no extension gets ".rec", so "/d/a.b/x" becomes "/d/a.b/x_repaired.rec".
std::string default_output(const std::string& record) {
  std::string base = record;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  std::string ext = ".rec";
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    ext = base.substr(dot);
    base.resize(dot);
  }
  return base + "_repaired" + ext;
}

// Planning only: nothing is written.
Report examine(const std::string& record) { return planifier(record).report; }

Report repair(const std::string& record, const std::string& output) {
  Plan p = planifier(record);
  Report& r = p.report;
  if (r.status != 0) return r;
  rec::SourceFichier f(record);
  rec::EcrivainRecord w;
  // Only EEXIST returns at once, leaving the existing file alone; any other error skips the copy
  // loop and is reported below, where the output is removed.
  int err = w.creer(output, p.header);
  if (err == EEXIST) {
    r.status = rec::kErreurLecture;
    r.error = output + " exists already (it is never replaced)";
    return r;
  }
  // Copies in 1 MiB chunks. Every chunk has an even length, because data_bytes is a multiple of
  // the even frame size. Bytes are decoded as little-endian words for the writer.
  std::vector<uint8_t> octets(1 << 20);
  std::vector<uint16_t> mots(octets.size() / 2);
  for (uint64_t fait = 0; !err && fait < p.data_bytes;) {
    const size_t n = size_t(std::min<uint64_t>(octets.size(), p.data_bytes - fait));
    if (!f.lire(p.data_start + fait, octets.data(), n)) {
      err = EIO;
      break;
    }
    for (size_t i = 0; i < n / 2; ++i) mots[i] = rec::get_u16(octets.data() + 2 * i);
    err = w.ecrire(mots.data(), n / 2);
    fait += n;
  }
  // The trigger fields are rewritten before closing, while the file is still open for writing.
  if (!err && p.has_trigger) err = w.dater_trigger(p.frames_before, p.date);
  if (!err) err = w.fermer(p.trailer, r.sealed);
  if (!err) {
    // A separate descriptor is synced so the repaired bytes are on disk before the read-back and
    // any rename over the record.
    const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (::fsync(fd) != 0) err = errno;
      ::close(fd);
    }
  }
  rec::InfoRecord info;
  const int lu = err ? rec::kErreurLecture : rec::lire_record(output, true, p.header.size() > rec::kEnteteFixe &&
                                                                              p.header[6] == 'E', &info);
  if (err || lu != rec::kOk) {
    ::unlink(output.c_str());
    r.status = rec::kErreurLecture;
    r.error = err ? std::string("writing the repaired record failed: ") + std::strerror(err)
                  : "the repaired record does not read back";
    return r;
  }
  r.output = output;
  return r;
}

Report repair_in_place(const std::string& record) {
  const std::string copie = record + ".orig";
  Report r = examine(record);
  if (r.status != 0) return r;
  // Keep the original first: a hard link costs nothing and is exact.
  if (::link(record.c_str(), copie.c_str()) != 0) {
    r.status = rec::kErreurLecture;
    r.error = copie + ": " + std::strerror(errno) + " (the original is kept there first)";
    return r;
  }
  // The side file goes with the copy, which the repair reads.
  const bool side = r.side_file;
  // The rename result is not checked; the repair then reads from the copy whether or not a side
  // file reaches it.
  if (side) ::rename(side_notes::path_for(record).c_str(), side_notes::path_for(copie).c_str());
  const std::string temp = record + ".repair";
  ::unlink(temp.c_str());
  r = repair(copie, temp);
  // rename replaces the record in one step; until then the record still names the original data.
  if (r.status == 0 && ::rename(temp.c_str(), record.c_str()) != 0) {
    r.status = rec::kErreurLecture;
    r.error = std::string("cannot replace the record: ") + std::strerror(errno);
    ::unlink(temp.c_str());
  }
  // The record path was never changed; only the extra ".orig" link is removed.
  if (r.status != 0) {
    // Nothing changed: the record and its side file stay as they were.
    if (side) ::rename(side_notes::path_for(copie).c_str(), side_notes::path_for(record).c_str());
    ::unlink(copie.c_str());
    return r;
  }
  r.output = record;
  return r;
}

}  // namespace rec_repair
