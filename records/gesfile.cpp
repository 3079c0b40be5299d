#include "records/gesfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/frame_consumers.h"
#include "acquisition/frame_ring.h"
#include "acquisition/t_acquis.h"
#include "acquisition/unbuilt.h"
#include "config/calfonc.h"
#include "config/settings_events.h"
#include "records/unbuilt.h"
#include "config/sampling.h"
#include "config/savconf.h"
#include "config/types.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/fichlent.h"
#include "records/gesfile_xil.h"
#include "records/record_format.h"
#include "records/side_notes.h"
#include "paper/t_trace.h"
#include "remote/itf_ieee.h"
#include "trigger/declench.h"
#include "ui/afftxtc.h"

const char RepertoireBase[kNbDisques][16] = {"/var/ftp/HD", "/cle"};

std::atomic<uint8_t> ErreurFloppy{0};
std::atomic<uint8_t> ValiditeAcquDirectDisque{0};
std::atomic<uint8_t> EnregFichierRapide{0};
std::atomic<uint8_t> DemandeSauvegardeDataFichier{0};
std::atomic<uint8_t> UnTourMemFichier{0};
std::atomic<uint8_t> NomParDate{0};
std::atomic<uint8_t> Valid_ISO_DOS{0};
std::atomic<int64_t> EspaceLibre{0};
std::atomic<uint64_t> NombreDisqueSauverTotal{0};
std::atomic<uint64_t> MaxNombreDisqueSauverTotal{0};
std::atomic<uint64_t> CeQuonAenvoyerSurLeFichier{0};
std::atomic<uint64_t> MaxTabMemFichier{0};
std::atomic<uint64_t> TransfertMax{0};
char NomFichierCourant[17] = {};
char NomFichierCourantAvecDrive[256] = {};
uint16_t LongEntete = 0;
std::string LigneStatFichier[2];
std::atomic<uint8_t> StatusFichierASignaler{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr auto acq = std::memory_order_acquire;
constexpr auto rel = std::memory_order_release;
constexpr uint64_t kAnneauDefaut = 1200000;
constexpr uint64_t kAnneauRapide = 24000000;
constexpr uint64_t kAnneauPlafond = 64000000;  // 128 MB
constexpr uint64_t kFlushOctets = 10000000;
constexpr uint64_t kSansLimiteTrames = 1000000000ull * 1000ull;

// Test seams.
uint64_t g_limite_octets = 0;
uint64_t g_taille_anneau = 0;
int64_t g_espace_libre = -2;

// ---- The ring ------------------------------------------------------------
// The frames of the recording (see FrameRing): the tick stores them inside a
// pass, the writer drains them; the ring is freed only once the tick is out.
struct Anneau {
  FrameRing<uint16_t> ring;
  uint32_t mpt = 1;           // words per frame
  uint8_t voies[37] = {};     // TabAcquisition indexes of a frame, in order
  std::atomic<uint8_t> trigger_place{1};  // file mode: writing may begin
  std::atomic<int64_t> post_trigger{0};   // frames left after the stop
  std::atomic<uint32_t> compteur{0};      // ticks to the next frame
  std::atomic<uint32_t> recharge{1};
};
Anneau g_anneau;
std::atomic<void (*)()> g_crochet_passage{nullptr};  // test seam: runs inside the tick's pass

void crochet_passage() {
  if (auto f = g_crochet_passage.load(acq)) f();
}

// The tick stores one frame (in a pass); false when it cannot (overrun).
bool stocker_trame(const uint16_t* valeurs) {
  Anneau& a = g_anneau;
  const uint64_t p = a.ring.produced().load(rlx);
  const bool attente = a.trigger_place.load(acq) == 0;
  if (!attente) {
    if (a.ring.room() < a.mpt) {
      // The writer is behind by a whole ring: store nothing more, so that
      // what the ring holds stays the last consistent frames.
      ErreurFloppy.store(1, rlx);
      DemandeSauvegardeDataFichier.store(1, rel);
      return false;
    }
  }
  if (a.ring.put(valeurs, a.mpt)) UnTourMemFichier.store(1, rlx);
  if (attente) return true;
  NombreDisqueSauverTotal.fetch_add(a.mpt, rlx);
  if (p + a.mpt - a.ring.consumed().load(rlx) > TransfertMax.load(rlx)) DemandeSauvegardeDataFichier.store(1, rel);
  return true;
}

}  // namespace

uint64_t ANNEAU_PLACE_LIBRE() {
  // Called inside the tick's pass (the board path), so the ring stays.
  const Anneau& a = g_anneau;
  if (a.ring.size() == 0) return 0;
  if (a.trigger_place.load(acq) == 0) return a.ring.size();
  return a.ring.room();
}

// Words of the card path (inside the tick's pass); the caller checked the room.
void ANNEAU_AJOUTER(const uint16_t* mots, uint32_t n) {
  Anneau& a = g_anneau;
  const uint64_t p = a.ring.produced().load(rlx);
  if (a.ring.put(mots, n)) UnTourMemFichier.store(1, rlx);
  if (a.trigger_place.load(acq) == 0) return;
  NombreDisqueSauverTotal.fetch_add(n, rlx);
  if (p + n - a.ring.consumed().load(rlx) > TransfertMax.load(rlx)) DemandeSauvegardeDataFichier.store(1, rel);
}

bool ANNEAU_MEME_TRAME(const uint8_t* voies, uint32_t nv) {
  const Anneau& a = g_anneau;
  return nv == a.mpt && std::equal(voies, voies + nv, a.voies);
}

namespace {
uint64_t g_trames_pre = 0;          // pre-trigger frames placed at the trigger
TimeOfDay g_instant_trigger;        // published by trigger_place

// File mode: the trigger sits `apres` words before the last word stored.
// The pre-trigger stretch before it is never more than the ring still
// holds, keeping room for the writer (inside the producer's pass).
void placer_trigger(uint64_t apres) {
  Anneau& a = g_anneau;
  const uint64_t taille = a.ring.size();
  const uint64_t p = a.ring.produced().load(acq);
  apres = std::min(apres, p) / a.mpt * a.mpt;
  const uint64_t t = (p - apres) / a.mpt * a.mpt;
  const uint64_t marge = std::max<uint64_t>(taille / 4, a.mpt) / a.mpt * a.mpt;
  const uint64_t tient = taille - marge > p - t ? (taille - marge - (p - t)) / a.mpt * a.mpt : 0;
  uint64_t pre = uint64_t(cfg::PreTrigFichier.get()) * 1000ull * a.mpt;
  pre = std::min({pre, tient, t});
  g_trames_pre = pre / a.mpt;
  a.ring.consumed().store(t - pre, rel);
  NombreDisqueSauverTotal.store(p - (t - pre), rlx);
  // The date and the text headings are made by the writer (no file work
  // and no time-zone lookup here: this may run on the sampling thread).
  g_instant_trigger = clock_now();
  a.trigger_place.store(1, rel);
  DemandeSauvegardeDataFichier.store(1, rel);
}
}  // namespace

void ANNEAU_PLACER_TRIGGER(uint64_t apres) {
  // Inside the producer's pass; only a file-mode ring waits for its trigger.
  if (g_anneau.trigger_place.load(acq)) return;
  placer_trigger(apres);
}

namespace {
// ---- The file ----------------------------------------------------------
// A record written front to back. The seal's byte sum is kept while writing.
struct Fichier {
  int fd = -1;
  bool texte = false;
  uint64_t octets = 0;          // file length
  uint64_t octets_donnees = 0;  // data bytes (or text bytes)
  uint64_t depuis_flush = 0;
  uint32_t somme = 0;
  bool scelle = false;          // decided when the record opens, whatever the setting later says
  uint8_t fixe[rec::kEnteteFixe] = {};
  std::string chemin;           // resolved path
};
Fichier g_fic;
side_notes::Writer g_notes_bord;  // notes, trigger and seal kept beside the record while it is open
bool g_mode_fichier = false;
bool g_carte = false;  // the frames come from the card memory
bool g_enreg_direct_trace = false;  // the recording follows the direct chart
bool g_trace_vu = false;
uint32_t g_depart_vu = 0;            // NombreDepartsTracer at the last look
bool g_suit_acquisition = false;    // opened by an acquisition start
rec::EnteteFixe g_date_trigger;
bool g_date_trigger_valide = false;
std::vector<size_t> g_notes_au_trigger;  // notes taken before the card's trigger was placed
double g_periode_us = 200.0;
int g_disque = 0;

uint32_t additionner(const uint8_t* p, size_t n, uint32_t s) {
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

// Writes through the full-disk seam; returns the bytes written, err = errno.
size_t ecrire_fd(const void* p, size_t n, int* err) {
  *err = 0;
  size_t permis = n;
  if (g_limite_octets) {
    const uint64_t reste = g_limite_octets > g_fic.octets ? g_limite_octets - g_fic.octets : 0;
    if (reste < n) permis = size_t(reste);
  }
  size_t fait = 0;
  const auto* b = static_cast<const uint8_t*>(p);
  while (fait < permis) {
    const ssize_t w = ::write(g_fic.fd, b + fait, permis - fait);
    if (w < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      break;
    }
    if (w == 0) break;
    fait += size_t(w);
  }
  // What did reach the file counts, whatever stopped the rest.
  if (fait < n && *err == 0) *err = ENOSPC;
  g_fic.octets += fait;
  return fait;
}

void flush_partiel(size_t n) {
  g_fic.depuis_flush += n;
  if (g_fic.depuis_flush >= kFlushOctets) {
    g_fic.depuis_flush = 0;
    ::sync_file_range(g_fic.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

void poser_status(uint8_t s) {
  // The first fault is the one reported.
  uint8_t cur = StatusFloppy.load(rlx);
  if (cur <= kFicOk) StatusFloppy.store(s, rlx);
}

// Writes data bytes (binary formats) through the seal sum; a short write
// keeps only whole frames and sets the disk status.
void ecrire_donnees(const uint8_t* p, size_t n) {
  int err = 0;
  const size_t fait = ecrire_fd(p, n, &err);
  size_t garde = fait;
  if (fait < n) {
    // The file is cut at the last whole frame on the disk, counted from the
    // start of the data: the seal then covers exactly the bytes kept.
    const uint64_t trame = 2ull * g_anneau.mpt;
    const uint64_t total = (g_fic.octets_donnees + fait) / trame * trame;
    garde = total > g_fic.octets_donnees ? size_t(total - g_fic.octets_donnees) : 0;
    const uint64_t fin = uint64_t(LongEntete) + g_fic.octets_donnees + garde;
    if (fin < g_fic.octets && ::ftruncate(g_fic.fd, off_t(fin)) == 0) g_fic.octets = fin;
    ::lseek(g_fic.fd, off_t(g_fic.octets), SEEK_SET);
    poser_status(status_fichier_errno(err));
  }
  g_fic.somme = additionner(p, garde, g_fic.somme);
  g_fic.octets_donnees += garde;
  CeQuonAenvoyerSurLeFichier.store(g_fic.octets_donnees, rlx);
  flush_partiel(garde);
}

void ecrire_texte_brut(const std::string& s) {
  int err = 0;
  const size_t fait = ecrire_fd(s.data(), s.size(), &err);
  g_fic.octets_donnees += fait;
  CeQuonAenvoyerSurLeFichier.store(g_fic.octets_donnees, rlx);
  if (fait < s.size()) poser_status(status_fichier_errno(err));
  flush_partiel(fait);
}

bool langue_anglaise() { return LangueIHM() == 1; }

void virgule(std::string& s) {
  if (langue_anglaise()) return;
  for (char& c : s)
    if (c == '.') c = ',';
}

// A value as the display writes it, without unit: engineering form with
// the milli prefix written "E-3".
std::string texte_valeur(int c, uint16_t code) {
  const double v = RECUP_ENTREE_FLOAT(code, c);
  char b[40];
  const double a = v < 0 ? -v : v;
  if (a != 0 && a < 1.0 && a >= 1e-3) std::snprintf(b, sizeof b, "%.4fE-3", v * 1000.0);
  else std::snprintf(b, sizeof b, "%.5g", v);
  std::string s;
  for (const char* q = b; *q; ++q)
    if (*q != ' ') s += *q;
  virgule(s);
  return s;
}

uint64_t g_trame_texte = 0;  // frame index of the next text line
std::string g_tampon_texte;

void ecrire_lignes_texte(const uint16_t* mots, uint64_t n) {
  const Anneau& a = g_anneau;
  for (uint64_t f = 0; f + a.mpt <= n; f += a.mpt) {
    char t[64];
    std::snprintf(t, sizeof t, "%-6f", double(g_trame_texte++) * g_periode_us / 1000000.0);
    std::string ligne = t;
    virgule(ligne);
    ligne += '\t';
    const uint32_t nb_ana = a.voies[a.mpt - 1] == kLogicEntry ? a.mpt - 1 : a.mpt;
    for (uint32_t i = 0; i < nb_ana; ++i) ligne += texte_valeur(a.voies[i], mots[f + i]) + '\t';
    if (nb_ana < a.mpt) {
      const int nl = std::clamp<int>(cfg::NbVoiesLogiques.get(), 0, 16);
      for (int b = 0; b < nl; ++b) ligne += ((mots[f + nb_ana] >> b) & 1) ? "1\t" : "0\t";
    }
    ligne += "\r\n";
    g_tampon_texte += ligne;
    if (g_tampon_texte.size() > 2999) {
      ecrire_texte_brut(g_tampon_texte);
      g_tampon_texte.clear();
    }
  }
}

void ecrire_morceau(const uint16_t* mots, uint64_t n) {
  if (n == 0) return;
  if (g_fic.texte) {
    ecrire_lignes_texte(mots, n);
    return;
  }
  if constexpr (std::endian::native == std::endian::little) {
    ecrire_donnees(reinterpret_cast<const uint8_t*>(mots), size_t(n) * 2);
  } else {
    std::vector<uint8_t> b(size_t(n) * 2);
    for (uint64_t i = 0; i < n; ++i) rec::put_u16(b.data() + 2 * i, mots[i]);
    ecrire_donnees(b.data(), b.size());
  }
}

std::string nom_resolu() { return root_path(NomFichierCourantAvecDrive); }

// ---- Names -------------------------------------------------------------
const char* extension_courante(bool lent) {
  if (!lent && cfg::TypeFichierTexte.get() == 1) return ".txt";
  return ".rec";
}

bool egal_sans_casse(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

// The counter digit of a by-date name: 1..9 then A..Z (upper case only, so
// that names stay distinct on drives that ignore case).
int rang_suffixe(char c) {
  c = char(std::toupper(uint8_t(c)));
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + c - 'A';
  return -1;
}
char suffixe_de_rang(int r) { return r < 10 ? char('0' + r) : char('A' + r - 10); }
constexpr int kRangMax = 35;

std::string base_nom(bool lent) {
  std::string b = lent ? cfg::NomFichierPlus.text(0, false) : cfg::NomFichierEnreg.text(0, false);
  b.resize(12, 'X');
  for (char& c : b)
    if (c == '\0' || c == '/' || c == '\\') c = '_';
  return b;
}

char caractere_suivant(char c) {
  if (c == ' ' || c == '_') return '0';
  if (c >= '0' && c < '9') return char(c + 1);
  if (c == '9') return 'A';
  if (c >= 'A' && c < 'Z') return char(c + 1);
  if (c == 'Z') return 'a';
  if (c >= 'a' && c < 'z') return char(c + 1);
  return '0';
}

// Greatest counter among the folder's names that share the candidate's
// prefix; -1 when there is none.
int plus_grand_compteur(const std::string& dossier, const std::string& prefixe, bool par_date, const char* ext) {
  DIR* d = ::opendir(root_path(dossier).c_str());
  if (!d) return -1;
  int meilleur = -1;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    const size_t l = std::strlen(n);
    if (l != 20 || !egal_sans_casse(n + 16, ext, 4)) continue;
    if (!egal_sans_casse(n, prefixe.data(), prefixe.size())) continue;
    int v = -1;
    if (par_date) {
      v = rang_suffixe(n[15]);
    } else {
      v = 0;
      for (int i = 12; i < 16; ++i) {
        if (n[i] < '0' || n[i] > '9') {
          v = -1;
          break;
        }
        v = v * 10 + (n[i] - '0');
      }
    }
    meilleur = std::max(meilleur, v);
  }
  ::closedir(d);
  return meilleur;
}

bool nom_automatique(bool lent, char out[17], const std::string& dossier) {
  const char* ext = extension_courante(lent);
  if (NomParDate.load(rlx)) {
    char nom[17];
    CALCUL_NOM_PAR_DATE(nom, 0, lent ? 1 : 0);
    const int r = plus_grand_compteur(dossier, std::string(nom, 15), true, ext);
    const int suivant = std::max(r, 0) + 1;
    if (suivant > kRangMax) return false;
    nom[15] = suffixe_de_rang(suivant);
    std::memcpy(out, nom, 17);
    return true;
  }
  for (int tour = 0; tour < 64; ++tour) {
    const std::string b = base_nom(lent);
    const int r = plus_grand_compteur(dossier, b, false, ext);
    const int suivant = std::max(r, 0) + 1;
    if (suivant <= 9999) {
      std::snprintf(out, 17, "%s%4.4d", b.c_str(), suivant);
      return true;
    }
    // The counter is used up: the base name's last character moves on.
    std::string nb = b;
    nb[11] = caractere_suivant(nb[11]);
    if (lent) {
      cfg::NomFichierPlus.set_text(0, nb);
      cfg::NomFichierPlus.save_all();
    } else {
      cfg::NomFichierEnreg.set_text(0, nb);
      cfg::NomFichierEnreg.save_all();
    }
  }
  return false;
}

// Creates the recording file exclusively; an existing name is never
// deleted, the next free name is taken instead. Returns 0 or errno.
int creer_exclusif(bool automatique) {
  bool dossier_cree = false;
  for (int essai = 0; essai < 100; ++essai) {
    const std::string chemin = nom_resolu();
    const int fd = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      g_fic = Fichier{};
      g_fic.fd = fd;
      g_fic.chemin = chemin;
      return 0;
    }
    const int err = errno;
    if (err == ENOENT && !dossier_cree) {
      // A freshly formatted drive has no recording folder yet: it is made,
      // below a drive root that is there (an absent key is not created).
      dossier_cree = true;
      struct stat st {};
      if (::stat(root_path(RepertoireBase[g_disque]).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          make_parent_dirs(chemin))
        continue;
    }
    if (err != EEXIST || !automatique) return err;
    // Taken meanwhile: the next name.
    if (!RECHERCHE_NOM_AUTOMAT() || !CALCUL_NOM_DU_FICHIER()) return EEXIST;
  }
  return EEXIST;
}

// ---- Header ------------------------------------------------------------
rec::EnteteFixe date_maintenant() {
  rec::EnteteFixe e;
  const TimeOfDay t = clock_now();
  const time_t s = time_t(t.sec);
  struct tm tm {};
  localtime_r(&s, &tm);
  rec::dater(e, tm, int(t.usec / 1000), false);
  return e;
}

// Header of the recording: the header glue's, or, when it gives nothing,
// one built here from the channel set and the setup.
std::vector<uint8_t> construire_entete(uint64_t voies, bool logique) {
  std::vector<uint8_t> h(rec::kEnteteMax + rec::kBlocPuissance + 64, 0);
  const uint16_t n = CALCUL_ENTETE(h.data(), 0, 0);
  if (n >= rec::kEnteteFixe && n <= h.size()) {
    h.resize(n);
    return h;
  }
  rec::EnteteFixe e = date_maintenant();
  rec::ecrire_identite(e, M_NomAppareil, 0);
  e.periode_us = cfg::EchantExterne.get() ? 0 : uint32_t(g_periode_us);
  e.voies = voies;
  e.logique = logique ? 1 : 0;
  const int nl = logique ? std::clamp<int>(cfg::NbVoiesLogiques.get(), 0, 16) : 0;
  e.nb_logiques = uint8_t(nl);
  std::vector<rec::EnregVoie> vs;
  for (int c = 0; c < 36; ++c) {
    if (!(voies & (uint64_t(1) << c))) continue;
    rec::EnregVoie v;
    v.voie = c;
    const float span = cfg::CalibreFloat.get(size_t(c)), zero = cfg::DecalFloat.get(size_t(c));
    v.calibre = std::isfinite(span) && span != 0.0f ? span : 10.0f;
    v.decal = std::isfinite(zero) ? zero : 0.0f;
    v.type = cfg::TypeVoie.get(size_t(c));
    const float un = 1.0f, milieu = 32768.0f;
    std::memcpy(&v.gain, &un, 4);
    std::memcpy(&v.decal_can, &milieu, 4);
    const std::string nom = cfg::NomVoie.text(size_t(c));
    std::snprintf(v.nom, sizeof v.nom, "%.25s", nom.c_str());
    vs.push_back(v);
  }
  std::vector<std::string> noms;
  for (int k = 0; k < nl; ++k) noms.push_back(cfg::NomLogique.text(size_t(k)));
  return rec::construire_entete(e, vs, noms);
}

void ecrire_entetes_texte() {
  std::string s;
  char b[128];
  const rec::EnteteFixe d = g_date_trigger_valide ? g_date_trigger : date_maintenant();
  std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", d.jour, d.mois + 1, 2000 + d.annee, d.heure, d.minute,
                d.seconde);
  s += std::string(POS_MESS(M_Trigger)) + "\t" + b + "\r\n";
  if (g_periode_us >= 1000000.0) std::snprintf(b, sizeof b, "%g s", g_periode_us / 1e6);
  else if (g_periode_us >= 1000.0) std::snprintf(b, sizeof b, "%g ms", g_periode_us / 1e3);
  else std::snprintf(b, sizeof b, "%g us", g_periode_us);
  s += std::string(POS_MESS(M_PeriodeMem)) + " " + b + "\r\n";
  s += std::string(POS_MESS(M_Dadation)) + "\t";
  const Anneau& a = g_anneau;
  const uint32_t nb_ana = a.voies[a.mpt - 1] == kLogicEntry ? a.mpt - 1 : a.mpt;
  for (uint32_t i = 0; i < nb_ana; ++i) {
    std::string n = cfg::NomVoie.text(a.voies[i]);
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    s += n + "\t";
  }
  if (nb_ana < a.mpt) {
    const int nl = std::clamp<int>(cfg::NbVoiesLogiques.get(), 0, 16);
    for (int k = 0; k < nl; ++k) {
      std::string n = cfg::NomLogique.text(size_t(k));
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      s += n + "\t";
    }
  }
  s += "\r\n";
  ecrire_texte_brut(s);
}

// ---- Ring sizing ----------------------------------------------------------
uint64_t arrondi_trame(uint64_t n, uint32_t mpt) { return n / (2ull * mpt) * (2ull * mpt); }

bool allouer_anneau(int index, uint32_t mpt) {
  uint64_t t = index <= 4 ? kAnneauRapide : kAnneauDefaut;
  // Three seconds at this recording's rate, so that a 2 s pause of the
  // background loop loses nothing; file mode adds its pre-trigger stretch.
  const double taux = double(mpt) * 1e6 / std::max(g_periode_us, 1.0);
  t = std::max<uint64_t>(t, uint64_t(3.0 * taux));
  if (g_mode_fichier) t += uint64_t(cfg::PreTrigFichier.get()) * 1000ull * mpt;
  t = std::min(t, kAnneauPlafond);
  if (g_taille_anneau) t = g_taille_anneau;
  t = std::max<uint64_t>(arrondi_trame(t, mpt), 2ull * mpt);
  while (t >= 2ull * mpt) {
    if (g_anneau.ring.allocate(t)) break;
    t = arrondi_trame(t / 2, mpt);
  }
  if (!g_anneau.ring.allocated()) return false;
  MaxTabMemFichier.store(t, rlx);
  return true;
}

// Stops the tick from storing and returns once it is out of the store
// (the ring's handshake: however late the tick is, never on a time-out).
void ecrire_ce_qui_reste();

// On the card path at a close, the card's last samples are copied once the
// tick is out (`reste`); a file-mode acquisition that the recording ends
// stops its card too (`fin_acquisition`).
void arreter_stockage(bool reste = false, bool fin_acquisition = false) {
  ValiditeAcquDirectDisque.store(0, std::memory_order_seq_cst);
  g_anneau.ring.close();
  if (reste) RESTE_XIL_FIC(ecrire_ce_qui_reste);
  ARRET_XIL_FIC(fin_acquisition);
}

// ---- Closing ---------------------------------------------------------------
// Removes whole frames from the end of the data, `octets` bytes at least,
// taking them out of the seal's sum. False when nothing could be removed.
bool retirer_trames(uint64_t octets) {
  const uint64_t trame = 2ull * g_anneau.mpt;
  uint64_t retire = (octets + trame - 1) / trame * trame;
  retire = std::min(retire, g_fic.octets_donnees / trame * trame);
  if (retire == 0) return false;
  std::vector<uint8_t> fin(retire);
  const uint64_t debut = uint64_t(LongEntete) + g_fic.octets_donnees - retire;
  if (::pread(g_fic.fd, fin.data(), retire, off_t(debut)) != ssize_t(retire) ||
      ::ftruncate(g_fic.fd, off_t(debut)) != 0)
    return false;
  g_fic.somme -= additionner(fin.data(), fin.size(), 0);
  g_fic.octets = debut;
  g_fic.octets_donnees -= retire;
  ::lseek(g_fic.fd, off_t(g_fic.octets), SEEK_SET);
  CeQuonAenvoyerSurLeFichier.store(g_fic.octets_donnees, rlx);
  return true;
}

// Appends the trailer. A full drive gives back the room of the trailer:
// whole frames at the end of the data make way for the notes (a file system
// frees whole blocks, so a little more each time).
int ecrire_trailer(const std::vector<uint8_t>& tr) {
  if (g_limite_octets && g_fic.octets + tr.size() > g_limite_octets)
    retirer_trames(g_fic.octets + tr.size() - g_limite_octets);
  int e = 0;
  for (uint64_t marge = 0; marge <= 1u << 20; marge = marge ? 4 * marge : 8192) {
    if (ecrire_fd(tr.data(), tr.size(), &e) == tr.size()) {
      g_fic.somme = additionner(tr.data(), tr.size(), g_fic.somme);
      rec::put_u16(g_fic.fixe + 38, uint16_t(tr.size()));
      return 0;
    }
    // What did not fit is cut off again.
    const uint64_t fin = uint64_t(LongEntete) + g_fic.octets_donnees;
    if (::ftruncate(g_fic.fd, off_t(fin)) == 0) g_fic.octets = fin;
    ::lseek(g_fic.fd, off_t(g_fic.octets), SEEK_SET);
    if (status_fichier_errno(e) != kFicDisquePlein || !retirer_trames(tr.size() + marge)) break;
    poser_status(kFicDisquePlein);
  }
  return e;
}

int fermer_record() {
  int err = 0;
  bool trailer_perdu = false;
  if (!g_fic.texte) {
    std::vector<rec::Annotation> notes;
    if (g_mode_fichier) {
      notes.assign(TabAnnotMem, TabAnnotMem + std::min<size_t>(CptAnnotMem, rec::kMaxAnnotations));
      if (cfg::TitreDansFichier.get() == 1) notes.push_back(NOTE_TITRE_ENREG());
      if (notes.size() > rec::kMaxAnnotations) notes.resize(rec::kMaxAnnotations);
    }
    if (!notes.empty()) {
      std::vector<uint8_t> tr(notes.size() * rec::kAnnot);
      for (size_t k = 0; k < notes.size(); ++k) rec::coder_annotation(notes[k], tr.data() + k * rec::kAnnot);
      // A cut from here on leaves the data's end in the side file.
      g_notes_bord.add_closing(g_fic.octets_donnees);
      err = ecrire_trailer(tr);
      trailer_perdu = err != 0;
    }
    if (g_mode_fichier && g_date_trigger_valide) {
      rec::put_u32(g_fic.fixe + 24, uint32_t(g_trames_pre));
      rec::put_u16(g_fic.fixe + 40, g_date_trigger.millisecondes);
      g_fic.fixe[46] = g_date_trigger.seconde;
      g_fic.fixe[47] = g_date_trigger.minute;
      g_fic.fixe[48] = g_date_trigger.heure;
      g_fic.fixe[49] = g_date_trigger.jour;
      g_fic.fixe[50] = g_date_trigger.mois;
      g_fic.fixe[51] = g_date_trigger.annee;
    }
    if (g_fic.scelle) {
      rec::put_u16(g_fic.fixe + 0, rec::kMarqueScellee);
      rec::put_u16(g_fic.fixe + 36, uint16_t(g_fic.somme));
    }
    if (::pwrite(g_fic.fd, g_fic.fixe, rec::kEnteteFixe, 0) != ssize_t(rec::kEnteteFixe) && !err) err = errno;
  } else if (!g_tampon_texte.empty()) {
    ecrire_texte_brut(g_tampon_texte);
    g_tampon_texte.clear();
  }
  bool synchro = true;
  if (::fsync(g_fic.fd) != 0 && errno != EINVAL) {
    synchro = false;
    if (!err) err = errno;
  }
  if (::close(g_fic.fd) != 0 && !err) err = errno;
  g_fic.fd = -1;
  if (!g_fic.texte && g_fic.octets_donnees == 0 && StatusFloppy.load(rlx) == kFicDisquePlein) {
    // Not one frame found room: an empty record would not open, so none is left.
    ::unlink(g_fic.chemin.c_str());
    g_notes_bord.remove();
    return err ? err : ENOSPC;
  }
  // The side file goes once the record holds what it kept.
  if (synchro && !trailer_perdu) g_notes_bord.remove();
  else g_notes_bord.keep();
  return err;
}

// A recording that failed or ended on a fault: the message on the screen,
// the status kept for ERSTAtus and a device-dependent error event, so that
// a remote client tells it from a recording that ended well.
void signaler_echec(uint8_t s) {
  request_tune(3);
  switch (s) {
    case kFicProtege: TabMessage = &Tab_DisqueProtege; break;
    case kFicPlein: TabMessage = &Tab_FichierPlein; break;
    case kFicDisquePlein: TabMessage = &Tab_DisquePlein; break;
    default: TabMessage = &Tab_ErreurFile; break;
  }
  AFF_MESSAGE();
  if (s == kFicPlein) return;  // the length asked for is reached: not a fault
  StatusFichierASignaler.store(s, rlx);
  SET_SRQ_STD(STD_DEVICE_ERROR);
}

// The recording of a memory or file-mode acquisition takes that
// acquisition's frames and trigger through the acquisition's road.
void stocker_depuis(const uint16_t* entrees);
struct ConsommateurEnreg final : FrameConsumer {
  void frame(const uint16_t* entrees) override { stocker_depuis(entrees); }
  void trigger() override { CALCUL_PointFlopLec(); }
};
ConsommateurEnreg g_consommateur;

void liberer_anneau() {
  remove_frame_consumer(&g_consommateur);
  g_anneau.ring.release();
}

// Ends the recording after a fault or a limit (status above 2).
void terminer_sur_status(uint8_t s) {
  arreter_stockage(false, g_mode_fichier);
  fermer_record();
  // Whatever ended it, a drive left with fewer than 1000 free bytes is full.
  if (s != kFicDisquePlein) {
    const int64_t libre = ESPACE_LIBRE_DISQUE(g_disque);
    if (libre >= 0 && libre < 1000) {
      s = kFicDisquePlein;
      StatusFloppy.store(s, rlx);
    }
  }
  SauvegardeFloppyEnCours.store(0, rlx);
  AcquFichierEnCours.store(0, rlx);
  signaler_echec(s);
  liberer_anneau();
  if (g_mode_fichier) {
    for (uint8_t e = etat_acquisition(); e != 0; e = etat_acquisition())
      if (CHANGE_ETAT_ACQUIS(e, 0)) break;
  }
  AFF_STAT_FICHIER();
}

// The trigger date (and a text file's headings) once the trigger is placed.
void dater_trigger() {
  if (!g_mode_fichier || !g_anneau.trigger_place.load(acq) || g_date_trigger_valide) return;
  const time_t t = time_t(g_instant_trigger.sec);
  struct tm tm {};
  localtime_r(&t, &tm);
  rec::dater(g_date_trigger, tm, int(g_instant_trigger.usec / 1000), false);
  g_date_trigger_valide = true;
  g_notes_bord.add_trigger(uint32_t(g_trames_pre), g_date_trigger);
  for (size_t i : g_notes_au_trigger) {
    if (i >= CptAnnotMem) continue;
    TabAnnotMem[i].position = g_trames_pre * g_anneau.mpt;
    g_notes_bord.add_note(TabAnnotMem[i]);
  }
  g_notes_au_trigger.clear();
  if (g_fic.texte) ecrire_entetes_texte();
}

void ecrire_ce_qui_reste() {
  Anneau& a = g_anneau;
  if (!a.ring.allocated() || g_fic.fd < 0) return;
  if (a.trigger_place.load(acq) == 0) return;
  const uint64_t c = a.ring.consumed().load(rlx);
  // The byte limit: words still allowed in the file.
  const uint64_t permis_mots = MaxNombreDisqueSauverTotal.load(rlx) - std::min(MaxNombreDisqueSauverTotal.load(rlx),
                                                                               (g_fic.texte ? g_trame_texte * a.mpt
                                                                                            : g_fic.octets_donnees / 2));
  a.ring.drain(c + permis_mots, [](const uint16_t* mots, uint64_t n) {
    if (StatusFloppy.load(rlx) > kFicOk) return false;
    ecrire_morceau(mots, n);
    return true;
  });
}

bool mode_direct() { return cfg::ModeMemoire.get() == 0 && cfg::ModeFichier.get() == 0; }

// The direct chart records from its start to its stop when asked to.
void suivre_trace_direct() {
  const uint8_t t = ConfBase.u8(cfb::TracerEnCours);
  // A chart stopped and started again since the last look ends the first one.
  const uint32_t depart = NombreDepartsTracer.load(rlx);
  if (depart != g_depart_vu && g_trace_vu) {
    g_trace_vu = false;
    if (g_enreg_direct_trace && AcquFichierEnCours.load(rlx)) SAUVE_FIN_FICHIER_DIRECT();
    g_enreg_direct_trace = false;
  }
  g_depart_vu = depart;
  if (t == 0) {
    g_trace_vu = false;
    if (g_enreg_direct_trace && AcquFichierEnCours.load(rlx)) SAUVE_FIN_FICHIER_DIRECT();
    g_enreg_direct_trace = false;
    return;
  }
  if (g_trace_vu || !mode_direct() || cfg::EnregDirect.get() != 1 || cfg::EnregDisque.get() != 1) return;
  g_trace_vu = true;
  if (AcquFichierEnCours.load(rlx)) return;
  OUVERTURE_FICHIER_DIRECT();
  g_suit_acquisition = false;
  g_enreg_direct_trace = AcquFichierEnCours.load(rlx) != 0;
}

std::string temps_texte(double s) {
  char b[48];
  if (s >= 2 * 86400.0) std::snprintf(b, sizeof b, "%.1f days", s / 86400.0);
  else std::snprintf(b, sizeof b, "%.0fs", s);
  return b;
}
}  // namespace

// --- File statuses ---------------------------------------------------------------

uint8_t status_fichier_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return kFicNomFaux;
    case EEXIST: return kFicExiste;
    case EROFS:
    case EACCES:
    case EPERM: return kFicProtege;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFicDisquePlein;
    default: return kFicErreur;
  }
}

// --- Rate check ----------------------------------------------------------------

uint32_t TAUX_MAX_FLOPPY() {
  static constexpr uint32_t kMemoire[kNbDisques] = {1200000, 20000};
  static constexpr uint32_t kDirect[kNbDisques] = {200000, 2000};
  static constexpr uint32_t kTexte[kNbDisques] = {1000, 1000};
  const int d = std::clamp<int>(cfg::DisqueEnreg.get(), 0, kNbDisques - 1);
  if (cfg::TypeFichierTexte.get() == 1) return kTexte[d];
  if (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1) return kMemoire[d];
  return kDirect[d];
}

int VALIDITE_ECHANT_FLOPPY() {
  if (cfg::ModeAnalyseReseau.get() == 1) return 0;
  if (mode_direct() && cfg::TracerTexte.get() == 0 && cfg::VitessePapier.get() >= 18) return 1;
  if (cfg::EchantExterne.get() == 1) return 0;
  tOnOff set{};
  const unsigned mpt = CALCUL_NOMBRE_DE_VOIE_ENREG(set);
  const double taux = double(mpt) * 1e6 / std::max(sampling_period_us(sampling_index_of_settings()), 1e-6);
  return taux > double(TAUX_MAX_FLOPPY()) + 1e-6 ? 2 : 0;
}

// --- Names ---------------------------------------------------------------------

void CALCUL_NOM_PAR_DATE(char* out, int avec_secondes, int lent) {
  const TimeOfDay t = clock_now();
  const time_t s = time_t(t.sec);
  struct tm tm {};
  localtime_r(&s, &tm);
  char b[40];
  std::snprintf(b, sizeof b, "%02d_%02d_%02d.%02d.%02d", (tm.tm_year - 100) % 100, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  if (avec_secondes) std::snprintf(b + 14, sizeof b - 14, "%02d", tm.tm_sec % 100);
  else std::snprintf(b + 14, sizeof b - 14, "%s", lent ? "l0" : "r0");
  std::memcpy(out, b, 16);
  out[16] = '\0';
}

std::string REPERTOIRE_ENREG(int disque) {
  if (disque < 0 || disque >= kNbDisques) return {};
  // The folder is kept as "/FolderREC/": always below the drive's root,
  // whatever slashes it starts with; no component may climb out of it.
  const std::string rep = cfg::RepertoireEnreg.text(0, true);
  if (rep.size() >= 200) return {};
  std::string r = RepertoireBase[disque];
  size_t i = 0;
  while (i < rep.size()) {
    size_t j = rep.find_first_of("/\\", i);
    if (j == std::string::npos) j = rep.size();
    const std::string comp = rep.substr(i, j - i);
    if (comp == "..") return {};
    if (!comp.empty() && comp != ".") r += "/" + comp;
    i = j + 1;
  }
  return r;
}

bool RECHERCHE_NOM_AUTOMAT() {
  const std::string dossier = REPERTOIRE_ENREG(cfg::DisqueEnreg.get());
  if (dossier.empty()) return false;
  return nom_automatique(false, NomFichierCourant, dossier);
}

bool RECHERCHE_NOM_LENT(char out[17]) {
  const std::string dossier = REPERTOIRE_ENREG(cfg::DisqueEnreg.get());
  if (dossier.empty()) return false;
  return nom_automatique(true, out, dossier);
}

std::string CHEMIN_ENREG(const char* nom, bool lent) {
  const std::string dossier = REPERTOIRE_ENREG(cfg::DisqueEnreg.get());
  if (dossier.empty() || !nom || nom[0] == '\0') return {};
  char p[256];
  const std::string d = dossier + "/" + std::string(nom, strnlen(nom, 16));
  if (d.size() + 5 >= sizeof p) return {};
  std::snprintf(p, sizeof p, "%s", d.c_str());
  VERIF_NOM_DOS(p);
  return std::string(p) + extension_courante(lent);
}

bool CALCUL_NOM_DU_FICHIER() {
  const std::string dossier = REPERTOIRE_ENREG(cfg::DisqueEnreg.get());
  if (dossier.empty() || NomFichierCourant[0] == '\0') return false;
  const std::string p = CHEMIN_ENREG(NomFichierCourant, false);
  if (p.empty() || p.size() >= sizeof NomFichierCourantAvecDrive) return false;
  std::snprintf(NomFichierCourantAvecDrive, sizeof NomFichierCourantAvecDrive, "%s", p.c_str());
  return true;
}

void VERIF_NOM_DOS(char* chemin) {
  if (!chemin || chemin[0] == '\0' || chemin[1] != 'c' || Valid_ISO_DOS.load(rlx)) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(chemin); *p; ++p) {
    switch (*p) {
      case 233: case 232: case 234: *p = 'e'; break;
      case 224: *p = 'a'; break;
      case 231: *p = 'c'; break;
      case 249: *p = 'u'; break;
      case 246: case 244: *p = 'o'; break;
      case 238: *p = 'i'; break;
      default: break;
    }
    if (*p > 159 || *p == '\\') *p = '-';
  }
}

// --- Free space ------------------------------------------------------------------

int64_t ESPACE_LIBRE_DISQUE(int disque) {
  if (g_espace_libre != -2) return g_espace_libre;
  if (disque < 0 || disque >= kNbDisques) return -1;
  struct statvfs s {};
  if (::statvfs(root_path(RepertoireBase[disque]).c_str(), &s) != 0) return -1;
  return int64_t(s.f_bavail) * int64_t(s.f_frsize);
}
int64_t ESPACE_LIBRE() { return ESPACE_LIBRE_DISQUE(cfg::DisqueEnreg.get()); }

// --- Start -------------------------------------------------------------------------

namespace {
bool g_ouverture_echouee = false;
}
bool recording_open_failed() { return g_ouverture_echouee; }

void OUVERTURE_FICHIER_DIRECT() {
  g_ouverture_echouee = false;
  if (AcquFichierEnCours.load(rlx)) return;
  if (VALIDITE_ECHANT_FLOPPY() != 0) {
    // Too fast for the drive. A memory acquisition keeps its block in memory
    // and saves it at its end; a file-mode acquisition has nowhere else to
    // put its frames, so it must not start without its record.
    if (cfg::ModeFichier.get() == 1) {
      g_ouverture_echouee = true;
      request_tune(3);
      TabMessage = &Tab_ErSampleTooFast;
      AFF_MESSAGE();
    }
    return;
  }
  g_disque = std::clamp<int>(cfg::DisqueEnreg.get(), 0, kNbDisques - 1);
  g_mode_fichier = cfg::ModeFichier.get() == 1;
  StatusFloppy.store(0, rlx);
  ErreurFloppy.store(0, rlx);
  LigneStatFichier[0] = POS_MESS_C(M_OuvreFerme, 0);
  LigneStatFichier[1].clear();
  const int64_t libre = ESPACE_LIBRE_DISQUE(g_disque);
  int err = 0;
  if (libre == 0 || (libre < 0 && libre != -1)) {
    StatusFloppy.store(libre == 0 ? kFicDisquePlein : kFicErreur, rlx);
  } else if (!RECHERCHE_NOM_AUTOMAT() || !CALCUL_NOM_DU_FICHIER()) {
    StatusFloppy.store(kFicNomFaux, rlx);
  } else if ((err = creer_exclusif(true)) != 0) {
    StatusFloppy.store(status_fichier_errno(err), rlx);
  }
  if (StatusFloppy.load(rlx) > kFicOk) {
    g_ouverture_echouee = true;
    signaler_echec(StatusFloppy.load(rlx));
    AFF_STAT_FICHIER();
    return;
  }
  StatusFloppy.store(kFicOk, rlx);
  EspaceLibre.store(libre, rlx);
  // The format is the one the record opens with, to its end.
  g_fic.texte = cfg::TypeFichierTexte.get() == 1;
  g_fic.scelle = cfg::TypeFichierTexte.get() == 2;
  if (!g_fic.texte) {
    g_notes_bord.open(g_fic.chemin, g_fic.scelle);
    if (g_mode_fichier && cfg::TitreDansFichier.get() == 1) g_notes_bord.add_note(NOTE_TITRE_ENREG());
  }
  RAZ_ANNOT_MEM();
  g_date_trigger_valide = false;
  g_notes_au_trigger.clear();
  g_trames_pre = 0;
  g_trame_texte = 0;
  g_tampon_texte.clear();
  AcquFichierEnCours.store(1, rlx);
  g_suit_acquisition = !mode_direct();
  SauvegardeFloppyEnCours.store(1, rlx);
  // At board rates the card samples and the tick copies from its memory;
  // the tick is told before it may store anything. A direct recording has
  // the card commanded; an acquisition commands it itself as it starts.
  CALCUL_ECHANTILLON();
  g_carte = ENREG_PAR_CARTE();
  EnregFichierRapide.store(g_carte ? 1 : 0, rel);
  INIT_DECL_FLOPPY();
  if (g_carte && ValiditeAcquDirectDisque.load(rlx)) {
    if (mode_direct()) {
      uint64_t voies = 0;
      bool logique = false;
      for (uint32_t i = 0; i < g_anneau.mpt; ++i) {
        if (g_anneau.voies[i] == kLogicEntry) logique = true;
        else voies |= uint64_t(1) << g_anneau.voies[i];
      }
      OUVERTURE_XIL_FIC(voies, logique, g_anneau.mpt);
    } else {
      OUVERTURE_XIL_ACQUISITION();
    }
  }
  AFF_STAT_FICHIER();
}

void INIT_DECL_FLOPPY() {
  tOnOff set{};
  CALCUL_NOMBRE_DE_VOIE_ENREG(set);
  const bool logique = cfg::ValidLogique.get() == 1;
  // The header takes the sampling index of the acquisition (a direct chart
  // has none running: it is computed here the same way).
  CALCUL_ECHANTILLON();
  const int e = VraiEchantRec.load(rlx);
  g_periode_us = sampling_period_us(e);
  uint64_t voies = 0;
  for (unsigned c = 0; c < 36; ++c)
    if (TST_B_ONOFF(set, c)) voies |= uint64_t(1) << c;
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
  BlocCourant.set_u8(bloc::Logique, logique ? 1 : 0);
  BlocCourant.set_u8(bloc::NbLogique, logique ? cfg::NbVoiesLogiques.get() : 0);
  BlocCourant.put<uint32_t>(bloc::Periode, cfg::EchantExterne.get() ? 0 : uint32_t(g_periode_us));
  SAUVE_ENTETE();

  std::vector<uint8_t> h = construire_entete(voies, logique);
  // The frames follow the header's own channel set.
  const rec::EnteteFixe f = rec::decoder_entete_fixe(h.data());
  Anneau& a = g_anneau;
  a.mpt = 0;
  for (int c = 0; c < 36; ++c)
    if (f.voies & (uint64_t(1) << c)) a.voies[a.mpt++] = uint8_t(c);
  if (f.logique) a.voies[a.mpt++] = uint8_t(kLogicEntry);
  if (a.mpt == 0) a.voies[a.mpt++] = 0;
  a.post_trigger.store(0, rlx);
  UnTourMemFichier.store(0, rlx);
  NombreDisqueSauverTotal.store(0, rlx);
  CeQuonAenvoyerSurLeFichier.store(0, rlx);
  DemandeSauvegardeDataFichier.store(0, rlx);
  if (!allouer_anneau(e, a.mpt)) {
    g_ouverture_echouee = true;
    StatusFloppy.store(kFicErreur, rlx);
    terminer_sur_status(kFicErreur);
    return;
  }
  const uint32_t mpt = a.mpt;
  // A threshold beyond a quarter of the ring would let it overflow before
  // the writer is asked for (a ring shrunk by a failed allocation).
  const uint64_t seuil = e <= 15 ? 2ull * mpt * uint64_t(200000.0 / std::max(g_periode_us, 1.0)) : 4ull * mpt;
  TransfertMax.store(std::max<uint64_t>(std::min(seuil, a.ring.size() / 4), mpt), rlx);
  // On the card path the card's own command counts the frames after the
  // trigger: the recording ends with the acquisition.
  const int64_t post = g_mode_fichier && !g_carte ? int64_t(cfg::PostTrigFichier.get()) * 1000 : 0;
  a.post_trigger.store(post, rlx);
  NombrePosTrigger.store(uint32_t(post), rlx);

  // The header goes out first (binary formats), with its fixed part kept
  // for the rewrite at close.
  if (!g_fic.texte) {
    std::memcpy(g_fic.fixe, h.data(), rec::kEnteteFixe);
    int err = 0;
    if (ecrire_fd(h.data(), h.size(), &err) != h.size()) {
      // A file without its whole header is no record: nothing is left.
      const uint8_t st = status_fichier_errno(err);
      ::close(g_fic.fd);
      g_fic.fd = -1;
      ::unlink(g_fic.chemin.c_str());
      g_notes_bord.remove();
      StatusFloppy.store(st, rlx);
      SauvegardeFloppyEnCours.store(0, rlx);
      AcquFichierEnCours.store(0, rlx);
      g_ouverture_echouee = true;
      signaler_echec(st);
      liberer_anneau();
      AFF_STAT_FICHIER();
      return;
    }
    g_fic.somme = additionner(h.data() + rec::kEnteteFixe, h.size() - rec::kEnteteFixe, 0);
    LongEntete = uint16_t(h.size());
  } else {
    LongEntete = 0;
    if (!g_mode_fichier) ecrire_entetes_texte();
  }

  uint64_t limite;
  if (cfg::SansLimiteFichier.get() == 1) {
    limite = kSansLimiteTrames;
  } else {
    const bool millions = cfg::UniteLimiteFichier.get() == 1;
    uint64_t l = cfg::LimiteFichier.get();
    if (!millions) l = std::max<uint64_t>(l, cfg::PreTrigFichier.get());
    limite = l * (millions ? 1000ull : 1ull) * 1000ull;
  }
  MaxNombreDisqueSauverTotal.store(limite * mpt, rlx);
  a.trigger_place.store(g_mode_fichier ? 0 : 1, rlx);
  const uint32_t recharge = std::max<uint32_t>(1, uint32_t(g_periode_us / 200.0));
  a.recharge.store(recharge, rlx);
  a.compteur.store(g_mode_fichier ? recharge : 2, rlx);
  SauvegardeFloppyEnCours.store(2, rlx);
  ValiditeAcquDirectDisque.store(1, rel);
  a.ring.open();
  if (g_suit_acquisition) add_frame_consumer(&g_consommateur);
}

// --- Sampling tick -------------------------------------------------------------

void ACQUIS_FIC() {
  if (!ValiditeAcquDirectDisque.load(acq)) return;
  if (EnregFichierRapide.load(acq)) {
    FrameRing<uint16_t>::Pass passage(g_anneau.ring);
    if (passage) {
      crochet_passage();
      SAUVE_XIL_FIC();
    }
    return;
  }
  // Memory acquisitions store their frames from the acquisition path.
  if (cfg::ModeMemoire.get() == 1 && cfg::ModeFichier.get() == 0) return;
  Anneau& a = g_anneau;
  uint32_t c = a.compteur.load(rlx);
  if (c > 1) {
    a.compteur.store(c - 1, rlx);
    if (cfg::ModeAnalyseReseau.get() != 1) MIN_MAX_Acquis();
    return;
  }
  uint32_t r = a.recharge.load(rlx);
  if (r == 2) r = 3;
  else if (r == 3) r = 2;
  a.recharge.store(r, rlx);
  a.compteur.store(r, rlx);
  CALCUL_MIN_MAX_Acquis();
  SAUVE_DATA_FIC();
}

void SAUVE_DATA_FIC() { stocker_depuis(TabAcquisition); }

namespace {
void stocker_depuis(const uint16_t* entrees) {
  Anneau& a = g_anneau;
  FrameRing<uint16_t>::Pass passage(a.ring);
  // Frames of the board path (fast rates, external clock) are not stored here.
  if (!passage || ErreurFloppy.load(rlx) || AcquisRapide.load(rlx) == 1) return;
  crochet_passage();
  if (a.trigger_place.load(acq) &&
      NombreDisqueSauverTotal.load(rlx) >= MaxNombreDisqueSauverTotal.load(rlx)) {
    DemandeSauvegardeDataFichier.store(1, rel);
    return;
  }
  uint16_t trame[37];
  for (uint32_t i = 0; i < a.mpt; ++i) trame[i] = entrees[a.voies[i]];
  if (stocker_trame(trame) && a.trigger_place.load(rlx) && etat_acquisition() == 4 &&
      SauvegardeFloppyEnCours.load(rlx) == 2) {
    if (a.post_trigger.fetch_sub(1, rlx) <= 1) {
      SauvegardeFloppyEnCours.store(3, rlx);
      CHANGE_ETAT_ACQUIS(4, 5);
      DemandeSauvegardeDataFichier.store(1, rel);
    }
  }
}
}  // namespace

void CALCUL_PointFlopLec() {
  Anneau& a = g_anneau;
  // May run on the sampling thread: the ring is read inside a pass.
  FrameRing<uint16_t>::Pass passage(a.ring);
  if (!passage || !AcquFichierEnCours.load(rlx) || !g_mode_fichier || a.trigger_place.load(acq)) return;
  // At the card's rates the frames come from the card memory: the copy
  // places the trigger where the card's trigger word puts it.
  if (EnregFichierRapide.load(acq)) {
    DEMANDE_TRIGGER_XIL();
    return;
  }
  placer_trigger(0);
}

// --- Background loop -----------------------------------------------------------

void SAUVER_FICHIER_DIRECT() {
  suivre_trace_direct();
  if (!AcquFichierEnCours.load(rlx) || g_fic.fd < 0) return;
  Anneau& a = g_anneau;
  const bool demande = DemandeSauvegardeDataFichier.exchange(0, acq) != 0;
  // An acquisition that ended (post-trigger done, stop, abort) closes its file.
  const uint8_t etat = etat_acquisition();
  const bool fin_post = (g_mode_fichier && SauvegardeFloppyEnCours.load(rlx) == 3) ||
                        (g_suit_acquisition && (etat == 0 || etat == 5));
  if (!demande && !fin_post) return;
  if (!a.ring.allocated()) return;
  if (a.trigger_place.load(acq) == 0 && !fin_post) return;
  dater_trigger();
  ecrire_ce_qui_reste();
  uint8_t s = StatusFloppy.load(rlx);
  if (s <= kFicOk) {
    const uint64_t limite_octets = 2 * MaxNombreDisqueSauverTotal.load(rlx);
    const uint64_t ecrits = g_fic.texte ? 2 * g_trame_texte * a.mpt : g_fic.octets_donnees;
    if (ErreurFloppy.load(rlx)) s = kFicErreur;
    else if (cfg::SansLimiteFichier.get() != 1 && ecrits >= limite_octets) s = kFicPlein;
    else if (EspaceLibre.load(rlx) != -1 && int64_t(g_fic.octets) > EspaceLibre.load(rlx)) s = kFicDisquePlein;
    if (s > kFicOk) StatusFloppy.store(s, rlx);
  }
  if (s > kFicProtege) {
    terminer_sur_status(s);
    return;
  }
  if (fin_post) {
    FERMETURE_FICHIER_DIRECT();
    return;
  }
  AFF_STAT_FICHIER();
}

void SAUVE_FIN_FICHIER_DIRECT() {
  if (!AcquFichierEnCours.load(rlx)) return;
  FERMETURE_FICHIER_DIRECT();
}

void FERMETURE_FICHIER_DIRECT() {
  if (!AcquFichierEnCours.load(rlx)) return;
  LigneStatFichier[0] = POS_MESS_C(M_OuvreFerme, 1);
  FIN_XIL_FIC(ecrire_ce_qui_reste);
  arreter_stockage(true);
  dater_trigger();
  ecrire_ce_qui_reste();
  const bool erreur = ErreurFloppy.load(rlx) != 0;
  const int err = g_fic.fd >= 0 ? fermer_record() : 0;
  if (erreur) poser_status(kFicErreur);
  const uint8_t s = StatusFloppy.load(rlx);
  if (err != 0 || s != kFicOk) {
    if (s <= kFicOk) StatusFloppy.store(status_fichier_errno(err), rlx);
    signaler_echec(StatusFloppy.load(rlx));
  }
  RECORD_ACQUISITION_FERME(g_mode_fichier && !g_fic.texte && StatusFloppy.load(rlx) == kFicOk ? NomFichierCourantAvecDrive : nullptr);
  AcquFichierEnCours.store(0, rlx);
  SauvegardeFloppyEnCours.store(0, rlx);
  AFF_STAT_FICHIER();
  if (StatusFloppy.load(rlx) == kFicOk) StatusFloppy.store(0, rlx);
  liberer_anneau();
}

// --- Notes -----------------------------------------------------------------------

int AJOUT_NOTE_ENREG(const char* texte) {
  if (!texte || !AcquFichierEnCours.load(rlx) || !g_mode_fichier || g_fic.texte) return 3;
  // At the card's rates the copy places the trigger a few ticks after the
  // acquisition took it: a note meanwhile sits at the trigger.
  // (The request is read first: the copy places, then withdraws it.)
  const bool demande = g_carte && TRIGGER_XIL_DEMANDE();
  const bool place = g_anneau.trigger_place.load(acq) != 0;
  const bool en_attente = !place && demande;
  if ((!place && !en_attente) || etat_acquisition() != 3) return 3;
  // The trailer length is 16 bits: 431 records at most, title included.
  const size_t max = rec::kMaxAnnotations - (cfg::TitreDansFichier.get() == 1 ? 1 : 0);
  if (CptAnnotMem >= max) return 3;
  cfb::TexteLibre.set_text(0, std::string(texte).substr(0, 124), '\0');
  cfb::TexteLibre.save_all();
  rec::Annotation n;
  n.position = NombreDisqueSauverTotal.load(rlx);
  n.genre = 1;
  n.trait = 1;
  n.couleur = cfg::CouleurAnnotation.get();
  n.texte = std::string(texte).substr(0, 123);
  const int r = AJOUT_ANNOT_MEM(n);
  // Kept on the disk at once: a power cut loses no note.
  if (r == 0 && en_attente) g_notes_au_trigger.push_back(CptAnnotMem - 1);
  else if (r == 0) g_notes_bord.add_note(n);
  return r;
}

// --- Status line --------------------------------------------------------------------

const char* TEXTE_STATUS_FICHIER(int status) {
  if (status <= 1) return "";
  return POS_MESS_C(M_StatusFichier, std::min(status, 7) - 2);
}

namespace {
// The slow recording adds its name and frames (or its error) to the line:
// after the direct recording's, or alone when none runs.
void ajouter_ligne_lente() {
  if (!FichierLentEnCours.load(rlx) && StatusFichierLent.load(rlx) <= kFicOk) return;
  if (LigneStatFichierLent.empty()) return;
  if (!AcquFichierEnCours.load(rlx) && StatusFloppy.load(rlx) <= kFicOk) {
    LigneStatFichier[0] = LigneStatFichierLent.substr(0, 64);
    LigneStatFichier[1].clear();
    return;
  }
  std::string& l = LigneStatFichier[1];
  l = (l.empty() ? LigneStatFichierLent : l + "  " + LigneStatFichierLent).substr(0, 64);
}
}  // namespace

void AFF_STAT_FICHIER() {
  const uint8_t s = StatusFloppy.load(rlx);
  if (s > kFicOk) {
    LigneStatFichier[0] = TEXTE_STATUS_FICHIER(s);
    LigneStatFichier[1].clear();
    ajouter_ligne_lente();
    return;
  }
  if (!AcquFichierEnCours.load(rlx)) {
    ajouter_ligne_lente();
    return;
  }
  const Anneau& a = g_anneau;
  const uint64_t trames = g_fic.texte ? g_trame_texte : g_fic.octets_donnees / (2ull * std::max<uint32_t>(a.mpt, 1));
  char b[128];
  std::snprintf(b, sizeof b, "%.16s %g us", NomFichierCourant, g_periode_us);
  LigneStatFichier[0] = std::string(b).substr(0, 64);
  double reste_trames = double(EspaceLibre.load(rlx) == -1 ? 1e18 : EspaceLibre.load(rlx) - int64_t(g_fic.octets)) /
                        (2.0 * std::max<uint32_t>(a.mpt, 1));
  if (cfg::SansLimiteFichier.get() != 1)
    reste_trames = std::min(reste_trames, double(MaxNombreDisqueSauverTotal.load(rlx) / a.mpt) - double(trames));
  double reste = std::max(reste_trames, 0.0) * g_periode_us / 1e6;
  if (g_fic.texte) reste /= 10.0;
  std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(trames));
  LigneStatFichier[1] = (std::string(b) + "s " + POS_MESS(Reste) + ":" + temps_texte(reste)).substr(0, 64);
  ajouter_ligne_lente();
}

std::vector<std::string> records_left_unfinished() {
  std::vector<std::string> out;
  static const std::string kSuffixe = ".rec.notes";
  for (int d = 0; d < kNbDisques; ++d) {
    const std::string dossier = REPERTOIRE_ENREG(d);
    if (dossier.empty()) continue;
    DIR* dir = ::opendir(root_path(dossier).c_str());
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n.size() <= kSuffixe.size() || n.compare(n.size() - kSuffixe.size(), kSuffixe.size(), kSuffixe) != 0) continue;
      const std::string record = dossier + "/" + n.substr(0, n.size() - 6);
      struct stat st {};
      if (::lstat(root_path(record).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(record);
    }
    ::closedir(dir);
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace gesfile_test {
void limite_octets(uint64_t octets) { g_limite_octets = octets; }
void taille_anneau(uint64_t mots) { g_taille_anneau = mots; }
void espace_libre(int64_t octets) { g_espace_libre = octets; }
size_t nombre_notes() { return CptAnnotMem; }
void crochet_passage(void (*f)()) { g_crochet_passage.store(f, rel); }
uint64_t attentes_arret() { return g_anneau.ring.close_waits(); }
uint64_t liberations_anneau() { return g_anneau.ring.releases(); }
}  // namespace gesfile_test

// The recording folder follows a loaded setup file.
namespace {
const settings_subscription on_setup_file_loaded{SettingsEvent::setup_file_loaded, ALLER_VER};
// The recording position follows a bulk change of the settings.
const settings_subscription on_bulk_change{SettingsEvent::bulk_change, POSITION_SANS_USB2};
// The record that an acquisition streams to opens when it starts.
const acquisition_subscription on_record_opening{AcquisitionEvent::record_opening, [] {
  OUVERTURE_FICHIER_DIRECT();
  if (recording_open_failed()) record_acquisition_refuse();
}};
}  // namespace
