/*
 * Saves to a file either the memory block on view (an acquisition bank or a replayed record) or
 * the live screen history, as a binary record or as a tab-separated text file. SAVE_FICHIER or
 * SAVE_FICHIER_SUITE check the target and store step 1 in DemandeSauveFileAuxil; SAVE_FILE_AUXIL,
 * called again and again, then runs one step per call: DEBUT_SAVE_FILE creates a hidden file,
 * SUITE_SAVE_FILE writes memory frames in time-bounded slices, and FIN_SAVE_FILE closes the file
 * and publishes it under its final name without replacing anything. All of this shares the single
 * Travail `g`, so only one save runs at a time. LecteurBloc walks the frames of the bank, wrapping
 * at its end, and the name helpers build and check instrument paths.
 */
#include "records/sauvemem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "core/it_5ms.h"
#include "core/tache.h"
#include "display/scroll.h"
#include "platform/card.h"
#include "platform/root.h"
#include "platform/safe_open.h"
#include "records/entete.h"
#include "records/file_status.h"
#include "records/record_format.h"
#include "records/recup.h"
#include "ui/afftxtc.h"

// Declares each message named in the included list as an extern tMess.
#define MSG(n) extern tMess n;
#include "ui/messages_sauve.h"
#undef MSG

namespace sauve {
// Fixed-width name entry, kLongueurNom characters plus a terminator; reset_sauvegarde refills it
// with spaces.
char BufferNom[kLongueurNom + 1] = "                ";
uint8_t DemSauveFicMem = 0;
uint8_t ChoixSourceHistorique = 0;
uint8_t AppelFileTexte = 0;
uint8_t SauveEnDiffere = 0;
uint8_t StatusSauve = 0;
// Instrument path of the file to write; empty when the name or folder was refused.
std::string NomFichierCourantAvecDrive;
// Bytes written so far; in step 2 SAVE_FILE_AUXIL compares it with EspaceLibre.
uint64_t CeQuonAEcrit = 0;
// Free bytes in the temporary file's folder, measured before the save starts; -1 when that cannot
// be read.
int64_t EspaceLibre = 0;
int64_t LongueurAcq = 0;
// Frames still to be read from memory (0 once the history has been written).
int64_t TramesRestantes = 0;
// Last message shown through montrer.
const tTabMessage* MessageSauve = nullptr;
}  // namespace sauve

using namespace sauve;

namespace {
constexpr auto rlx = std::memory_order_relaxed;
// The low 36 bits: only these channel bits are ever used as analog inputs.
constexpr uint64_t kMasqueEntrees = (uint64_t(1) << 36) - 1;
// Longest instrument path that chemin_sauvegarde accepts.
constexpr size_t kLongueurChemin = 255;

const tTabMessage Tab_EcritureOK{1, 10, &EcritureFloppyOK};
const tTabMessage Tab_EcritureEnCours{1, 10, &EcritureEnCours};
const tTabMessage Tab_AbortLecture{1, 10, &Abort_Lecture};
const tTabMessage Tab_SansVoieSauve{1, 10, &M_SansVoieSauve};

// Time in microseconds that one SUITE_SAVE_FILE call may spend; at 0 each call runs exactly one
// slice.
int g_budget_us = 4000;

// The save in progress (main thread only).
struct Travail {
  // Save at the end of an acquisition, under the next free automatic name.
  bool automatique = false;
  bool texte = false;
  // The record is closed in its sealed form.
  bool scelle = false;
  bool abandon = false;
  // Written to a local temporary file and then copied to the key.
  bool differe = false;
  // The source is block memory through `lecteur`; otherwise it is the screen history.
  bool memoire = false;
  std::string chemin_final;   // resolved
  std::string chemin_temp;    // resolved
  std::string dossier;        // instrument folder of the automatic name ("/var/ftp/HD/FolderREC/")
  std::string base_auto;
  rec::EcrivainRecord ecrivain;
  int fd_texte = -1;
  std::vector<uint8_t> tampon;  // TabSavFic
  std::vector<uint16_t> mots;   // binary words pending
  std::string lignes;           // text pending
  // Frames of memory still to read, with their place in the bank.
  LecteurBloc lecteur;
  rec::EnteteFixe entete;
  // Frame counter that gives the time column of the text lines.
  int64_t trame_texte = 0;      // NbEchantFileTxt
};
// The one save in progress; a new one may start only once DemandeSauveFileAuxil is back to 0.
Travail g;

// A fresh save: the previous one is over (its file closed).
void nouveau_travail() {
  // A record left open is closed without sealing, and a text file is simply closed.
  if (g.fd_texte >= 0) ::close(g.fd_texte);
  if (g.ecrivain.ouvert()) g.ecrivain.fermer({}, false);
  g.fd_texte = -1;
  g.automatique = g.texte = g.scelle = g.abandon = g.differe = g.memoire = false;
  g.chemin_final.clear();
  g.chemin_temp.clear();
  g.dossier.clear();
  g.base_auto.clear();
  g.tampon.clear();
  g.mots.clear();
  g.lignes.clear();
  g.lecteur = LecteurBloc{};
  g.entete = rec::EnteteFixe{};
  g.trame_texte = 0;
}

// Resolved path of an instrument path.
std::string resolu(const std::string& instr) { return root_path(instr); }

// Uses the folder part of the path, e.g. "/a/b/c.rec" gives "/a/b/"; f_bavail times f_frsize
// counts the bytes an unprivileged writer may still use.
int64_t espace_libre(const std::string& chemin_resolu) {
  std::string dir = chemin_resolu.substr(0, chemin_resolu.find_last_of('/') + 1);
  struct statvfs s {};
  if (statvfs(dir.empty() ? "." : dir.c_str(), &s) != 0) return -1;
  return int64_t(s.f_bavail) * int64_t(s.f_frsize);
}

// lstat, so a symbolic link counts as existing and is not followed.
bool existe(const std::string& chemin_resolu) {
  struct stat st {};
  return lstat(chemin_resolu.c_str(), &st) == 0;
}

// Makes the file at `temp` appear as `final` without ever replacing a file
// that exists there. Returns 0 or the system error number (EEXIST).
int publier(const std::string& temp, const std::string& final) {
  // RENAME_NOREPLACE fails with EEXIST rather than overwriting; EINVAL, ENOSYS and EOPNOTSUPP mean
  // the file system lacks it, so the fallbacks below are tried.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // File systems without the no-replace rename (the key's): a hard link
  // where it exists, else a checked rename.
  if (link(temp.c_str(), final.c_str()) == 0) {
    // The link succeeded, so the file now stays only under its final name.
    unlink(temp.c_str());
    return 0;
  }
  // Link refused for another reason: an existing target is still reported as EEXIST, and otherwise
  // a plain rename is done.
  if (errno == EEXIST) return EEXIST;
  if (existe(final)) return EEXIST;
  return rename(temp.c_str(), final.c_str()) == 0 ? 0 : errno;
}

// A hidden name beside `final` for the file being written.
std::string nom_temporaire(const std::string& final) {
  // Example: "/x/y/REC1.rec" gives "/x/y/.REC1.rec.part"; with no slash, npos + 1 is 0, so the
  // folder is empty and the whole string is the name.
  const size_t slash = final.find_last_of('/');
  const std::string dir = final.substr(0, slash + 1);
  const std::string nom = final.substr(slash + 1);
  return dir + "." + nom + ".part";
}

// Loops over short writes and retries on EINTR; a write that returns 0 is reported as ENOSPC.
int ecrire_tout(int fd, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, c, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    c += w;
    n -= size_t(w);
  }
  return 0;
}

// Copies `src` to `dst_final` on the key: written under a hidden name,
// synced, read back and compared, then published without replacing. Returns
// 0 or the system error number; nothing is left behind on failure.
int copie_verifiee(const std::string& src, const std::string& dst_final) {
  const std::string dst = nom_temporaire(dst_final);
  // A negative result is the error number negated.
  const int in = open_regular_file(src);
  if (in < 0) return -in;
  // O_EXCL: an existing hidden file makes the copy fail instead of being reused.
  int out = ::open(dst.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  // `a` holds the source and `b` what is read back from the copy, 1 MiB each.
  std::vector<uint8_t> a(1 << 20), b(1 << 20);
  int err = 0;
  for (;;) {
    const ssize_t r = ::read(in, a.data(), a.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (r == 0) break;
    if ((err = ecrire_tout(out, a.data(), size_t(r))) != 0) break;
  }
  // The copy is flushed to the key before it is read back and published.
  if (!err && ::fsync(out) != 0) err = errno;
  if (!err) {
    // Read back what the key holds and compare it with the source.
    if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0) err = errno ? errno : EIO;
    while (!err) {
      const ssize_t r = ::read(in, a.data(), a.size());
      if (r < 0) {
        err = errno;
        break;
      }
      // Reads exactly `r` bytes of the copy into `b`; an early end of the copy means it is
      // shorter, which gives EIO.
      size_t got = 0;
      while (got < size_t(r)) {
        const ssize_t q = ::read(out, b.data() + got, size_t(r) - got);
        if (q <= 0) {
          err = q < 0 ? errno : EIO;
          break;
        }
        got += size_t(q);
      }
      if (err) break;
      if (std::memcmp(a.data(), b.data(), size_t(r)) != 0) err = EIO;
      // At the end of the source, one more readable byte in the copy means the copy is longer.
      if (r == 0) {
        if (::read(out, b.data(), 1) != 0) err = EIO;  // the copy is longer
        break;
      }
    }
  }
  ::close(in);
  // A close error counts only when no error came before it.
  if (::close(out) != 0 && !err) err = errno;
  if (!err) err = publier(dst, dst_final);
  // After a successful publish the hidden name no longer exists, so only failures leave a file
  // here to remove.
  if (err) ::unlink(dst.c_str());
  return err;
}

// Shown without the message pause: a save's steps run in the background
// loop, which must not stall on them.
void montrer(const tTabMessage* m) {
  // Kept in MessageSauve, then shown through TabMessage.
  MessageSauve = m;
  TabMessage = m;
  AFF_MESS_SANS_MALLOC();
}

// Status codes: 1 written, 2 protected, 4 name exists, 5 bad name or no key, 7 disk full,
// kStatutSansVoie nothing to save; any other value, 3 included, shows the generic file error.
void message_statut(uint8_t statut) {
  switch (statut) {
    case 1: montrer(&Tab_EcritureOK); break;
    case 2: montrer(&Tab_DisqueProtege); break;
    case 4: montrer(&Tab_FichierExiste); break;
    case 5: montrer(&Tab_Erreur_FileName); break;
    case 7: montrer(&Tab_DisquePlein); break;
    case kStatutSansVoie: montrer(&Tab_SansVoieSauve); break;
    default: montrer(&Tab_ErreurFile); break;
  }
}

uint8_t statut_errno(int err) { return status_fichier_errno(err); }

// The end sequence moves on from its save step.
void suite_sequence() {
  // Moves the end-of-acquisition sequence from 2 to 3 only; at any other step nothing changes.
  uint8_t deux = 2;
  SuiteAcquisition.compare_exchange_strong(deux, 3, std::memory_order_acq_rel);
}

// --- Writing ---------------------------------------------------------------

void ecrire_mots_en_attente() {
  // Written only while the status is 1; after an error the pending words are dropped. Each word
  // counts as 2 bytes.
  if (g.mots.empty()) return;
  if (StatusSauve == 1) {
    if (const int err = g.ecrivain.ecrire(g.mots.data(), g.mots.size())) StatusSauve = statut_errno(err);
    else CeQuonAEcrit += 2 * g.mots.size();
  }
  g.mots.clear();
}

void ecrire_lignes_en_attente() {
  if (g.lignes.empty()) return;
  if (StatusSauve == 1) {
    if (const int err = ecrire_tout(g.fd_texte, g.lignes.data(), g.lignes.size())) StatusSauve = statut_errno(err);
    else CeQuonAEcrit += g.lignes.size();
  }
  g.lignes.clear();
}

void ecrire_en_attente() {
  if (g.texte) ecrire_lignes_en_attente();
  else ecrire_mots_en_attente();
}

// Pending units: bytes of text, or words of a binary record.
size_t en_attente() { return g.texte ? g.lignes.size() : g.mots.size(); }

// "%g" with spaces dropped and, unless the language is 1, the point turned into a comma: 3.5 gives
// "3,5" followed by a tab.
void ajouter_nombre(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%g", v);
  const bool anglais = cfb::LangueIHM.get() == 1;
  for (char* c = b; *c; ++c) {
    if (*c == ' ') continue;
    g.lignes.push_back((*c == '.' && !anglais) ? ',' : *c);
  }
  g.lignes.push_back('\t');
}

// One text line: time, the value of each kept input, then the logic bits.
void ligne_texte(const uint16_t* mots, int n) {
  // Time in seconds = frame index * period_us / 1e6; e.g. frame 3 at 500 us gives 0.0015, written
  // as "0.001500" (or "0,001500").
  const double t = double(g.trame_texte++) * double(g.entete.periode_us) / 1e6;
  char b[48];
  std::snprintf(b, sizeof b, "%-6f", t);
  const bool anglais = cfb::LangueIHM.get() == 1;
  for (char* c = b; *c; ++c)
    if (*c != ' ') g.lignes.push_back((*c == '.' && !anglais) ? ',' : *c);
  g.lignes.push_back('\t');
  int k = 0;
  // Channels are taken in order, each kept one consuming the next word; `k < n` stops at the words
  // actually given.
  for (int c = 0; c < rec::kNbAnalog && k < n; ++c)
    if ((g.lecteur.voies_fichier >> c) & 1) ajouter_nombre(RECUP_ENTREE_FLOAT(mots[k++], c));
  // The logic word follows the analog words; nb_logiques is clamped to 0..16, and each bit becomes
  // its own 0/1 column.
  if (g.lecteur.logique && k < n) {
    const uint16_t l = mots[k];
    const int nb = std::clamp<int>(g.entete.nb_logiques, 0, 16);
    for (int b2 = 0; b2 < nb; ++b2) {
      g.lignes.push_back(((l >> b2) & 1) ? '1' : '0');
      g.lignes.push_back('\t');
    }
  }
  g.lignes += "\r\n";
}

void ajouter_trame(const uint16_t* mots, int n) {
  if (g.texte) ligne_texte(mots, n);
  else g.mots.insert(g.mots.end(), mots, mots + n);
}

// The three header lines of a text file.
std::string entete_texte() {
  const auto& e = g.entete;
  char b[160];
  std::string s;
  // Month is stored from 0 and year as an offset from 2000.
  std::snprintf(b, sizeof b, "%s\t%02d/%02d/%04d %02d:%02d:%02d\r\n", POS_MESS(M_Trigger), e.jour, e.mois + 1,
                2000 + e.annee, e.heure, e.minute, e.seconde);
  s += b;
  // The period line and the names as a recording's text file has them.
  if (e.periode_us == 0) std::snprintf(b, sizeof b, "EXT");
  else if (e.periode_us < 1000) std::snprintf(b, sizeof b, "%u us", unsigned(e.periode_us));
  else if (e.periode_us < 1000000) std::snprintf(b, sizeof b, "%g ms", e.periode_us / 1000.0);
  else std::snprintf(b, sizeof b, "%g s", e.periode_us / 1e6);
  s += std::string(POS_MESS(M_PeriodeMem)) + " " + b + "\r\n";
  s += POS_MESS(M_Dadation);
  s += '\t';
  for (int c = 0; c < rec::kNbAnalog; ++c) {
    if (!((g.lecteur.voies_fichier >> c) & 1)) continue;
    // Spaces are removed so a name stays one column; an empty name becomes "CH" plus its number
    // from 1.
    std::string nom = cfg::NomVoie.text(size_t(c));
    std::erase(nom, ' ');
    if (nom.empty()) nom = "CH" + std::to_string(c + 1);
    s += nom + '\t';
  }
  if (g.lecteur.logique)
    for (int b2 = 0; b2 < std::clamp<int>(e.nb_logiques, 0, 16); ++b2) {
      std::string nom = cfg::NomLogique.text(size_t(b2));
      std::erase(nom, ' ');
      if (nom.empty()) nom = "L" + std::to_string(b2 + 1);
      s += nom + '\t';
    }
  s += "\r\n";
  return s;
}

// Live screen history: every row, oldest first, in one step.
void sauver_historique() {
  // The history is a ring of n rows with write pointer p. Before wrapping, rows 0..p-1 are taken
  // (at least one); after wrapping, all n rows starting at the oldest, p % n. E.g. n = 1000, p =
  // 250: 250 rows from 0, or 1000 rows from 250.
  const int n = longueur_cyc();
  const uint32_t p = std::min<uint32_t>(PointeurCyclique.load(std::memory_order_acquire), uint32_t(n));
  const bool plein = DepassementCyclique.load(rlx) != 0;
  const int lignes = plein ? n : std::max<int>(int(p), 1);
  const int premiere = plein ? int(p % uint32_t(n)) : 0;
  g.lecteur.trames = lignes;
  LongueurAcq = lignes;
  uint16_t mots[rec::kNbAnalog + 1];
  for (int r = 0; r < lignes; ++r) {
    const int ligne = (premiere + r) % n;
    const uint16_t* row = TabCyclique + size_t(ligne) * kMotsCyc;
    int k = 0;
    for (int c = 0; c < rec::kNbAnalog; ++c)
      if ((g.lecteur.voies_fichier >> c) & 1)
        mots[k++] = std::atomic_ref<uint16_t>(const_cast<uint16_t&>(row[c])).load(rlx);
    if (g.lecteur.logique)
      mots[k++] = std::atomic_ref<uint16_t>(const_cast<uint16_t&>(row[kMotLogique])).load(rlx);
    ajouter_trame(mots, k);
    // Flushed every 100000 units so the buffer stays bounded.
    if (en_attente() > 100000) ecrire_en_attente();
  }
  // The whole history is written in this one call, so no frames remain.
  g.lecteur.trames = 0;
  TramesRestantes = 0;
  ecrire_en_attente();
}

void aller_etape(uint8_t de, uint8_t vers) {
  // Moves only from `de`: if an abort has already set step 3, a later aller_etape(2, 3) changes
  // nothing.
  DemandeSauveFileAuxil.compare_exchange_strong(de, vers, std::memory_order_acq_rel);
}

void DEBUT_SAVE_FILE() {
  // CALCUL_ENTETE builds the record header in the buffer and returns its length; a length outside
  // [kEnteteFixe, buffer size] ends the save with status 3.
  g.tampon.assign(kTailleTabSavFic, 0);
  const uint16_t lg = CALCUL_ENTETE(g.tampon.data(), 1, 0);
  CeQuonAEcrit = 0;
  g.trame_texte = 0;
  if (lg < rec::kEnteteFixe || lg > g.tampon.size()) {
    StatusSauve = 3;
    aller_etape(1, 3);
    return;
  }
  g.entete = rec::decoder_entete_fixe(g.tampon.data());
  if (g.memoire) {
    // The channels and frame count come from the block on view; the history instead keeps the
    // header's channels.
    g.lecteur = lecteur_bloc_courant(g.tampon.data());
  } else {
    g.lecteur = LecteurBloc{};
    g.lecteur.voies_fichier = g.entete.voies & kMasqueEntrees;
    g.lecteur.voies_bloc = g.lecteur.voies_fichier;
    g.lecteur.logique = g.entete.logique != 0;
  }
  // A frame of no words makes a record no reader accepts: refused before
  // any file exists, so nothing can report "Write OK" for it.
  if (g.lecteur.mots_par_trame() == 0) {
    StatusSauve = kStatutSansVoie;
    aller_etape(1, 3);
    return;
  }
  int err;
  if (g.texte) {
    // O_EXCL on the hidden name, which SAVE_FICHIER_SUITE removed beforehand.
    g.fd_texte = ::open(g.chemin_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    err = g.fd_texte < 0 ? errno : 0;
    if (!err) {
      g.lignes = entete_texte();
      ecrire_lignes_en_attente();
    }
  } else {
    // The record is created with the header bytes, so the byte count starts at the header length.
    err = g.ecrivain.creer(g.chemin_temp, std::vector<uint8_t>(g.tampon.begin(), g.tampon.begin() + lg));
    if (!err) CeQuonAEcrit = lg;
  }
  if (err) {
    StatusSauve = statut_errno(err);
    aller_etape(1, 3);
    return;
  }
  // A history save is written whole here and goes straight to the end step.
  if (!g.memoire) {
    CalcCursOuFileTxt.store(g.texte ? 1 : 0, rlx);
    sauver_historique();
    CalcCursOuFileTxt.store(0, rlx);
    aller_etape(1, 3);
    return;
  }
  // Memory saves are written in slices during step 2.
  LongueurAcq = g.lecteur.trames;
  TramesRestantes = g.lecteur.trames;
  montrer(&Tab_EcritureEnCours);
  aller_etape(1, 2);
}

// One slice: frames until 10000 units are pending, then written.
void tranche() {
  uint16_t mots[rec::kNbAnalog + 1];
  while (g.lecteur.trames > 0 && StatusSauve == 1 && en_attente() < kUnitesParTranche) {
    const int n = g.lecteur.trame(mots);
    ajouter_trame(mots, n);
  }
  TramesRestantes = g.lecteur.trames;
  // A smaller remainder stays pending until a later slice or the end step writes it.
  if (en_attente() >= kUnitesParTranche) ecrire_en_attente();
}

void SUITE_SAVE_FILE() {
  // CalcCursOuFileTxt is 1 for text and 0 for binary while frames are read, then reset to 0.
  CalcCursOuFileTxt.store(g.texte ? 1 : 0, rlx);
  const auto debut = std::chrono::steady_clock::now();
  // A do-while, so at least one slice runs even with a budget of 0; after that, slices continue
  // until the budget is spent.
  do {
    tranche();
  } while (g_budget_us > 0 && g.lecteur.trames > 0 && StatusSauve == 1 &&
           std::chrono::steady_clock::now() - debut < std::chrono::microseconds(g_budget_us));
  CalcCursOuFileTxt.store(0, rlx);
  // Last frames read, or an error: the remainder is flushed and the end step follows, unless an
  // abort has already moved the step.
  if (g.lecteur.trames <= 0 || StatusSauve != 1) {
    ecrire_en_attente();
    aller_etape(2, 3);
  }
}

void FIN_SAVE_FILE() {
  int err = 0;
  if (g.texte) {
    if (g.fd_texte >= 0) {
      // An aborted save skips the pending data; the file is flushed and closed either way.
      if (!g.abandon) ecrire_lignes_en_attente();
      if (::fsync(g.fd_texte) != 0) err = errno;
      if (::close(g.fd_texte) != 0 && !err) err = errno;
      g.fd_texte = -1;
    }
  } else if (g.ecrivain.ouvert()) {
    if (!g.abandon) ecrire_mots_en_attente();
    err = g.ecrivain.fermer({}, g.scelle);
  }
  // Replaces only a success or empty status, so the first error is the one reported.
  if (err && (StatusSauve == 1 || StatusSauve == 0)) StatusSauve = statut_errno(err);
  g.tampon.clear();
  g.tampon.shrink_to_fit();
  g.mots.clear();
  g.lignes.clear();

  // Whether the hidden file exists decides cleanup; a save that failed before creating it has
  // nothing to remove.
  const bool fichier_cree = existe(g.chemin_temp);
  if (g.abandon) {
    // An aborted save leaves nothing behind.
    if (fichier_cree) ::unlink(g.chemin_temp.c_str());
    montrer(&Tab_AbortLecture);
  } else if (fichier_cree && (StatusSauve == 1 || StatusSauve == 7)) {
    // A complete file, or one cut at the disk's end: it is published.
    int e;
    // Deferred: verified copy from the local temporary file to the key; the local file is removed
    // whatever the result.
    if (g.differe) {
      e = copie_verifiee(g.chemin_temp, g.chemin_final);
      ::unlink(g.chemin_temp.c_str());
    } else {
      e = publier(g.chemin_temp, g.chemin_final);
      // An automatic name taken meanwhile: the next free one.
      for (int essai = 0; e == EEXIST && g.automatique && essai < 100; ++essai) {
        NomFichierCourantAvecDrive = prochain_nom_auto(g.dossier, g.base_auto, ".rec");
        g.chemin_final = resolu(NomFichierCourantAvecDrive);
        e = publier(g.chemin_temp, g.chemin_final);
      }
      if (e) ::unlink(g.chemin_temp.c_str());
    }
    // A key pulled out before the copy is a disk error, not a refused name.
    const bool cle_partie = g.differe && (e == ENOENT || e == ENOTDIR);
    // EEXIST is shown as "file exists" (4), a key pulled out as a disk error (3), and other errors
    // through status_fichier_errno.
    if (e) StatusSauve = e == EEXIST ? 4 : cle_partie ? 3 : statut_errno(e);
    message_statut(StatusSauve);
  } else {
    if (fichier_cree) ::unlink(g.chemin_temp.c_str());
    message_statut(StatusSauve);
  }
  SauveEnDiffere = 0;
  g.differe = false;
  g.abandon = false;
  TramesRestantes = 0;
  // Step 0 lets the next save start; then the end sequence moves on if it was waiting for this
  // save.
  DemandeSauveFileAuxil.store(0, std::memory_order_release);
  suite_sequence();
}

// Refuses empty, ".", "..", control characters, DEL and backslash.
bool dossier_composant_valide(std::string_view c) {
  if (c.empty() || c == "." || c == "..") return false;
  for (unsigned char ch : c)
    if (ch < 32 || ch == 127 || ch == '\\') return false;
  return true;
}

// Instrument path of the folder of the automatic save: recording drive and folder.
std::string dossier_auto() {
  // Drive 1 is the key, anything else the internal drive. Building a path with the name "x" and
  // dropping that last character leaves the folder with its trailing slash; a refused folder falls
  // back to the root.
  const int drive = cfg::DisqueEnreg.get() == 1 ? 1 : 0;
  std::string d = cfg::RepertoireEnreg.text(0);
  std::string c = chemin_sauvegarde(drive, d, "x", "");
  if (c.empty()) c = chemin_sauvegarde(drive, "/", "x", "");
  return c.substr(0, c.size() - 1);
}

// At most 12 characters, with separators and control characters changed to '_'; an empty name gets
// a default base.
std::string base_auto() {
  std::string b = cfg::NomFichierEnreg.text(0);
  if (b.size() > 12) b.resize(12);
  for (char& ch : b)
    if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 32) ch = '_';
  if (b.empty()) b = "File_Record_";
  return b;
}
}  // namespace

// --- Names -------------------------------------------------------------------

namespace sauve {

// Example: "ab/c  d   " becomes "ab_c  d   ", then trailing spaces go, giving "ab_c  d", then the
// inner spaces change, giving "ab_c__d". An all-space entry keeps one space, which becomes "_".
std::string nom_depuis_saisie(std::string_view saisie) {
  std::string s(saisie.substr(0, std::min<size_t>(saisie.size(), kLongueurNom)));
  // "/" and backslash cannot stay in a file name, the first one included.
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  for (char& c : s)
    if (c == ' ' || c == '\0') c = '_';
  if (s.empty()) s = "_";
  return s;
}

// At most 200 characters; slashes are skipped and each part between them must pass
// dossier_composant_valide. "" (the root) and "a//b/" pass, "a/../b" does not.
bool dossier_valide(std::string_view dossier) {
  if (dossier.size() > 200) return false;
  size_t i = 0;
  while (i < dossier.size()) {
    if (dossier[i] == '/') {
      ++i;
      continue;
    }
    const size_t j = std::min(dossier.find('/', i), dossier.size());
    if (!dossier_composant_valide(dossier.substr(i, j - i))) return false;
    i = j;
  }
  return true;
}

// Example: drive 0, "FolderREC", "REC1", ".rec" gives the disk root + "/FolderREC/REC1.rec". A
// leading root in the folder is removed, and repeated slashes collapse to one.
std::string chemin_sauvegarde(int drive, std::string_view dossier, std::string_view nom, std::string_view ext) {
  if (!dossier_valide(dossier)) return {};
  if (nom.empty() || nom.find('/') != std::string_view::npos || nom.find('\0') != std::string_view::npos ||
      nom == "." || nom == "..")
    return {};
  std::string c(drive == 1 ? kRacineCle : kRacineDisque);
  // The folder is always taken under the drive root, even when written
  // with the root in front of it.
  std::string_view d = dossier;
  const std::string_view racine = drive == 1 ? kRacineCle : kRacineDisque;
  if (d.substr(0, racine.size()) == racine && (d.size() == racine.size() || d[racine.size()] == '/'))
    d.remove_prefix(racine.size());
  c += '/';
  for (size_t i = 0; i < d.size(); ++i) {
    if (d[i] == '/' && c.back() == '/') continue;
    c += d[i];
  }
  if (c.back() != '/') c += '/';
  c += nom;
  c += ext;
  // Longer than kLongueurChemin: refused.
  if (c.size() > kLongueurChemin) return {};
  return c;
}

// Finds the highest number among names of the form base + digits + ext (the extension compared
// without case, 4 to 9 digits by the length checks), then tries the next numbers as "%04d" until a
// name is free. E.g. "File_Record_0007.rec" leads to "File_Record_0008.rec"; a folder that cannot
// be opened starts at 0001.
std::string prochain_nom_auto(const std::string& dossier, std::string_view base, std::string_view ext) {
  int max = 0;
  if (DIR* d = ::opendir(resolu(dossier).c_str())) {
    while (const dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n.size() < base.size() + 4 + ext.size() || n.substr(0, base.size()) != base) continue;
      std::string_view x = n.substr(n.size() - ext.size());
      if (!std::equal(x.begin(), x.end(), ext.begin(), ext.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); }))
        continue;
      std::string_view num = n.substr(base.size(), n.size() - base.size() - ext.size());
      if (num.empty() || num.size() > 9) continue;
      int v = 0;
      bool ok = true;
      for (char ch : num) {
        if (ch < '0' || ch > '9') ok = false;
        else v = v * 10 + (ch - '0');
      }
      if (ok) max = std::max(max, v);
    }
    ::closedir(d);
  }
  for (int v = max + 1;; ++v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", v);
    std::string c = dossier + std::string(base) + b + std::string(ext);
    if (!existe(resolu(c))) return c;
  }
}

// Kept analog channels that are also in the block, plus one word for the logic inputs.
int LecteurBloc::mots_par_trame() const {
  return std::popcount(voies_fichier & voies_bloc & kMasqueEntrees) + (logique ? 1 : 0);
}

// Past the bank's end, the position moves back by the bank length. Each block channel takes the
// next word, and only kept channels are copied out. E.g. block channels 0, 1, 2 with file channels
// 0 and 2: three words are read and the 1st and 3rd kept, with the logic word at offset 3. The
// position then advances by `pas`.
int LecteurBloc::trame(uint16_t* out) {
  if (trames <= 0) return 0;
  if (position >= fin_banque) position = position + debut_banque - fin_banque;
  const int k = std::popcount(voies_bloc & kMasqueEntrees);
  int n = 0;
  int lus = 0;
  for (int c = 0; c < rec::kNbAnalog && lus < k; ++c) {
    if (!((voies_bloc >> c) & 1)) continue;
    const uint16_t w = LEC_MEM(position + lus);
    ++lus;
    if ((voies_fichier >> c) & 1) out[n++] = w;
  }
  if (logique) out[n++] = LEC_MEM(position + k);
  position += pas;
  --trames;
  return n;
}

// Same frames as repeated trame() calls, read in runs. `garde` lists the offsets kept within a
// frame; when they are exactly 0..pas-1 (contigu), whole frames are copied raw.
int64_t LecteurBloc::suite_trames(uint16_t* out, int64_t max) {
  const int k = std::popcount(voies_bloc & kMasqueEntrees);
  const int m = mots_par_trame();
  // Words of a frame in memory that the file keeps.
  int garde[rec::kNbAnalog + 1];
  int ng = 0;
  int lus = 0;
  for (int c = 0; c < rec::kNbAnalog && lus < k; ++c) {
    if (!((voies_bloc >> c) & 1)) continue;
    if ((voies_fichier >> c) & 1) garde[ng++] = lus;
    ++lus;
  }
  if (logique) garde[ng++] = k;
  bool contigu = ng == int(pas);
  for (int i = 0; i < ng && contigu; ++i) contigu = garde[i] == i;
  int64_t fait = 0;
  uint16_t brut[4096];
  while (fait < max && trames > 0) {
    if (position >= fin_banque) position = position + debut_banque - fin_banque;
    // Frames that start before the end of the bank: one run of memory.
    int64_t n = std::min(max - fait, trames);
    // Only frames that start before the bank's end: ceil((fin - position) / pas); e.g. 10 words
    // left with pas 4 gives 3 frames.
    if (position < fin_banque) n = std::min<int64_t>(n, (fin_banque - position + pas - 1) / pas);
    if (contigu) {
      LEC_MEM_SUITE(position, out + fait * m, size_t(n) * pas);
    } else if (ng == 1) {
      // One word of each frame (the values of one channel): read alone
      // rather than whole frames.
      const int64_t d = position + garde[0];
      uint16_t* o = out + fait;
      // One word per frame is read with a stride straight from RAM, except during replay or at a
      // negative address, where each word goes through LEC_MEM.
      if (ModeRecuperationFichierREC.load(std::memory_order_acquire) != 2 && d >= 0)
        TabMemoireRAM.rd16_stride(size_t(d), pas, o, size_t(n));
      else
        for (int64_t f = 0; f < n; ++f) o[f] = LEC_MEM(d + f * int64_t(pas));
    } else {
      // At most 4096 / pas frames fit in `brut`; below one frame, frames are read one by one with
      // trame().
      n = std::min<int64_t>(n, int64_t(std::size(brut) / pas));
      if (n <= 0) {  // a frame wider than the buffer: one at a time
        if (trame(out + fait * m) == 0) break;
        ++fait;
        continue;
      }
      LEC_MEM_SUITE(position, brut, size_t(n) * pas);
      uint16_t* o = out + fait * m;
      for (int64_t f = 0; f < n; ++f)
        for (int i = 0; i < ng; ++i) *o++ = brut[f * pas + uint32_t(garde[i])];
    }
    position += n * int64_t(pas);
    trames -= n;
    fait += n;
  }
  return fait;
}

// Skips up to the remaining frames, wrapping the position into the bank by modulo its length.
void LecteurBloc::sauter(int64_t n) {
  n = std::clamp<int64_t>(n, 0, trames);
  const int64_t longueur = fin_banque - debut_banque;
  position += n * int64_t(pas);
  if (longueur > 0 && position >= fin_banque) position = debut_banque + (position - debut_banque) % longueur;
  trames -= n;
}

// Block channels come from the four OnOff words; the file keeps only channels present there. The
// frame stride is Nb_Voie_Enreg, at least 1 and at least the words a frame holds.
LecteurBloc lecteur_bloc(uint64_t voies_fichier, bool logique) {
  LecteurBloc l;
  tOnOff b{};
  for (int i = 0; i < 4; ++i) b.Mot[i] = BlocCourant.get<uint16_t>(bloc::OnOff + 2 * size_t(i));
  for (int c = 0; c < rec::kNbAnalog; ++c)
    if (onoff_has(b, c)) l.voies_bloc |= uint64_t(1) << c;
  l.voies_fichier = voies_fichier & kMasqueEntrees & l.voies_bloc;
  l.logique = logique;
  l.pas = std::max<uint32_t>(Nb_Voie_Enreg.load(rlx), 1);
  const uint32_t k = uint32_t(std::popcount(l.voies_bloc));
  if (l.pas < k + (l.logique ? 1 : 0)) l.pas = k + (l.logique ? 1 : 0);
  if (ModeRecuperationFichierREC.load(std::memory_order_acquire) == 2) {
    // A replayed record: its data words from word 0, never around a bank.
    l.debut_banque = 0;
    l.fin_banque = std::max<int64_t>(PtrFicRECUP.load(rlx), 0);
    l.position = 0;
    // E.g. 1000 data words with pas 3 give 333 frames.
    l.trames = l.fin_banque / l.pas;
    return l;
  }
  l.debut_banque = Adr_Debut_Acquisition.load(rlx);
  l.fin_banque = std::max(Adr_Fin_Acquisition.load(rlx), l.debut_banque);
  const int64_t ecrit = std::clamp<int64_t>(int64_t(BlocCourant.get<uint64_t>(bloc::Longueur)), l.debut_banque,
                                            l.fin_banque);
  const int64_t longueur = l.fin_banque - l.debut_banque;
  // E.g. bank 0..1200, pas 4, written up to 400: unwrapped, 100 frames from 0; wrapped, 300 frames
  // from 400.
  if (BlocCourant.u8(bloc::Etat) == 1) {
    // The bank went around: the oldest frame is where writing stopped.
    l.position = ecrit;
    l.trames = longueur / l.pas;
  } else {
    l.position = l.debut_banque;
    l.trames = (ecrit - l.debut_banque) / l.pas;
  }
  return l;
}

LecteurBloc lecteur_bloc_courant(const uint8_t* entete_fixe) {
  const rec::EnteteFixe e = rec::decoder_entete_fixe(entete_fixe);
  return lecteur_bloc(e.voies, e.logique != 0);
}

// Negative values become 0.
void set_budget_passe_us(int us) { g_budget_us = std::max(us, 0); }

void reset_sauvegarde() {
  if (g.fd_texte >= 0) ::close(g.fd_texte);
  g.fd_texte = -1;
  if (g.ecrivain.ouvert()) g.ecrivain.fermer({}, false);
  // The hidden file is removed only while a save is in progress.
  if (!g.chemin_temp.empty() && DemandeSauveFileAuxil.load(rlx) != 0) ::unlink(g.chemin_temp.c_str());
  g.tampon.clear();
  g.mots.clear();
  g.lignes.clear();
  g.abandon = g.differe = g.automatique = false;
  DemandeSauveFileAuxil.store(0);
  StatusSauve = 0;
  SauveEnDiffere = 0;
  DemSauveFicMem = 0;
  ChoixSourceHistorique = 0;
  AppelFileTexte = 0;
  CeQuonAEcrit = 0;
  TramesRestantes = 0;
  LongueurAcq = 0;
  MessageSauve = nullptr;
  std::memset(BufferNom, ' ', kLongueurNom);
  BufferNom[kLongueurNom] = 0;
  NomFichierCourantAvecDrive.clear();
  g_budget_us = 4000;
}

}  // namespace sauve

// --- Entry points ------------------------------------------------------------

void CALCUL_NOM_A_SAUVER() {
  // The entry is read at its full fixed width; the drive follows DisqueCopie and the extension
  // follows AppelFileTexte.
  const std::string nom = nom_depuis_saisie(std::string_view(BufferNom, kLongueurNom));
  const int drive = cfb::DisqueCopie.get() == 1 ? 1 : 0;
  NomFichierCourantAvecDrive =
      chemin_sauvegarde(drive, cfg::RepertoireEnreg.text(0), nom, AppelFileTexte ? ".txt" : ".rec");
}

// Ignored while a save runs, and refused unless the acquisition state is 0 or 5.
void SAVE_FICHIER() {
  if (DemandeSauveFileAuxil.load(rlx) != 0) return;
  const uint8_t etat = etat_acquisition();
  if (etat != 0 && etat != 5) return;  // memory is read only while no acquisition runs
  // Memory is saved when a block is valid and the history source is not chosen; otherwise the
  // screen history is saved.
  DemSauveFicMem = (Valid_Bloc.load(rlx) && ChoixSourceHistorique == 0) ? 1 : 0;
  AppelFileTexte = cfg::TypeFichierTexte.get() == 1 ? 1 : 0;
  SauveEnDiffere = 0;
  CALCUL_NOM_A_SAUVER();
  if (NomFichierCourantAvecDrive.empty()) {
    StatusSauve = 5;
    message_statut(5);
    return;
  }
  if (NomFichierCourantAvecDrive.find("Recycled") != std::string::npos) {
    montrer(&Tab_PasdEffacement);
    return;
  }
  // A save to the key when Usb2Valid is 1 is deferred: written locally, then copied.
  if (Usb2Valid.load(rlx) == 1 && cfb::DisqueCopie.get() == 1) SauveEnDiffere = 1;
  SAVE_FICHIER_SUITE();
}

void SAVE_FICHIER_SUITE() {
  if (DemandeSauveFileAuxil.load(std::memory_order_acquire) != 0) return;
  // At step 2 of the end sequence, this call is the automatic save that ends an acquisition.
  const bool automatique = SuiteAcquisition.load(std::memory_order_acquire) == 2;
  nouveau_travail();
  g.automatique = automatique;
  if (automatique) {
    // End of an acquisition: a record (sealed in the sealed format) under
    // the next free automatic name, never deferred.
    DemSauveFicMem = 1;
    AppelFileTexte = 0;
    SauveEnDiffere = 0;
    g.dossier = dossier_auto();
    g.base_auto = base_auto();
    NomFichierCourantAvecDrive = prochain_nom_auto(g.dossier, g.base_auto, ".rec");
  }
  g.memoire = DemSauveFicMem != 0;
  g.texte = AppelFileTexte != 0;
  // Sealed only for a binary record with the file-type setting 2.
  g.scelle = !g.texte && cfg::TypeFichierTexte.get() == 2;
  g.differe = SauveEnDiffere != 0;
  StatusSauve = 0;
  MessageSauve = nullptr;

  uint8_t statut = 1;
  if (NomFichierCourantAvecDrive.empty()) {
    statut = 5;
  } else {
    g.chemin_final = resolu(NomFichierCourantAvecDrive);
    const std::string dir = g.chemin_final.substr(0, g.chemin_final.find_last_of('/') + 1);
    const std::string_view racine = NomFichierCourantAvecDrive.rfind(kRacineCle, 0) == 0 ? kRacineCle : kRacineDisque;
    // Refused when the target exists (4), when the key's root is missing (5), or when the folder
    // cannot be created (5).
    if (existe(g.chemin_final)) {
      statut = 4;
    } else if (racine == kRacineCle && !existe(resolu(std::string(racine)))) {
      statut = 5;  // no key
    } else if (!existe(dir) && !make_parent_dirs(g.chemin_final)) {
      statut = 5;
    } else if (g.differe) {
      // A deferred save writes a fixed local temporary file; a leftover one is removed first.
      g.chemin_temp = resolu(std::string(kFichierTemporaire));
      make_parent_dirs(g.chemin_temp);
      ::unlink(g.chemin_temp.c_str());  // our own file, left by an interrupted save
    } else {
      g.chemin_temp = nom_temporaire(g.chemin_final);
      if (existe(g.chemin_temp)) ::unlink(g.chemin_temp.c_str());
    }
  }
  if (statut == 1) {
    // No free space at all means disk full (7); an unknown amount (-1) lets the save go on.
    EspaceLibre = espace_libre(g.chemin_temp);
    if (EspaceLibre == 0) statut = 7;
  }
  StatusSauve = statut;
  if (statut == 1) {
    // Published with release; SAVE_FILE_AUXIL takes over from here.
    DemandeSauveFileAuxil.store(1, std::memory_order_release);
    return;
  }
  message_statut(statut);
  // An automatic save that cannot start still lets the end sequence move on.
  if (automatique) suite_sequence();
}

// Runs one step per call from the background loop.
void SAVE_FILE_AUXIL() {
  switch (DemandeSauveFileAuxil.load(std::memory_order_acquire)) {
    case 1:
      DEBUT_SAVE_FILE();
      break;
    case 2:
      SUITE_SAVE_FILE();
      // More written than the free space measured at the start: the file stops here with status 7
      // and is still published, cut short.
      if (EspaceLibre > 0 && CeQuonAEcrit > uint64_t(EspaceLibre) && StatusSauve == 1) {
        StatusSauve = 7;
        aller_etape(2, 3);
      }
      break;
    case 3:
      FIN_SAVE_FILE();
      break;
    default:
      break;
  }
}

// Only during steps 1 and 2; FIN_SAVE_FILE then sees `abandon` and removes the hidden file.
void ABORT_SAVE_FICHIER() {
  const uint8_t etape = DemandeSauveFileAuxil.load(std::memory_order_acquire);
  if (etape != 1 && etape != 2) return;
  g.abandon = true;
  montrer(&Tab_AbortLecture);
  aller_etape(etape, 3);
}

// Stops a file-mode disk recording: the recording itself closes its file.
void FIN_ENREG_FICHIER() {}

// The end of a block: a file-mode block's recording, and the block saved
// when the setup saves every block.
namespace {
// Registered at static initialisation: a file-mode block's end calls the empty FIN_ENREG_FICHIER,
// and a block to save runs SAVE_FICHIER_SUITE with the settings of the previous save, unless the
// end sequence is at step 2.
const acquisition_subscription on_file_block_ended{AcquisitionEvent::file_block_ended, FIN_ENREG_FICHIER};
const acquisition_subscription on_block_save{AcquisitionEvent::block_save, SAVE_FICHIER_SUITE};
}  // namespace
