/*
 * Builds, stores and applies the go/no-go template. CALCUL_GABARIT turns the displayed block of
 * one channel into a low and high limit per column, widened by the GabDX/GabDY geometry.
 * OUVRIR_GABARIT and SAUVER_FICHIER_GABARIT move TabGabarit to and from a text file of "low;high"
 * lines, taking an import from the shared disk first. At the end of a block, TESTER_FIN_GABARIT
 * recomputes the whole block and verdict_gabarit compares it with the limits. The result is left
 * in TestGabarit and TriggerGabarit, and the table and flags are plain globals shared by these
 * functions.
 */
#include "trigger/gabarit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/settings_events.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/scroll.h"
#include "display/memoire.h"
#include "display/vecteurlcd.h"
#include "platform/root.h"
#include "platform/safe_open.h"

uint16_t TabGabarit[kNbColGabarit][2];
// Defaults: 1% tolerance both ways, active from 1% to 99% of the columns.
uint8_t GabDX = 1, GabDY = 1, GabDebut = 1, GabFin = 99;
uint8_t VoieGabarit = 0;
uint8_t Gabarit_On = 0;
uint8_t GabaritCharge = 0;
uint8_t TypeVisuGabarit = 0;

namespace {
constexpr auto rlx = std::memory_order_relaxed;
// Larger files are not templates (1000 short lines).
constexpr size_t kTailleMaxFichier = 1u << 20;

// Every column starts inactive, before any template is read or built.
struct InitGabarit {
  InitGabarit() { RAZ_GABARIT(); }
} init_gabarit;

// Columns of the memory view's table of a block.
int longueur_colonnes() { return std::clamp<int>(CALCUL_VRAILONGUEURCYC(), 2, kNbColGabarit); }

// Read through atomic_ref, so the load is atomic should another thread write the table; relaxed,
// so it gives no order with other words.
uint16_t lire_cyc(const uint16_t* tab, size_t i) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(tab[i])).load(rlx);
}

// The decimal number at p (leading blanks and a sign as a C reader takes
// them), saturated; limits above 65535 or below 1 become 65535.
uint16_t limite(const char* p, const char* fin) {
  while (p < fin && (*p == ' ' || *p == '\t')) ++p;
  bool negatif = false;
  if (p < fin && (*p == '+' || *p == '-')) negatif = *p++ == '-';
  // Digits saturate at 1000000, so a long digit run cannot overflow. Examples: " 123;" gives 123
  // because reading stops at ';', while "70000", "-5", "0" and an empty field all give
  // kGabaritInactif.
  uint32_t v = 0;
  while (p < fin && *p >= '0' && *p <= '9') {
    v = std::min<uint32_t>(v * 10 + uint32_t(*p - '0'), 1000000u);
    ++p;
  }
  if (negatif || v < 1 || v > 65535) return kGabaritInactif;
  return uint16_t(v);
}

// Writes to name.tmp and renames it over the file, so a reader sees the old text or the new one,
// never part of it. EINTR retries the write, and a write of 0 bytes counts as a failure instead of
// looping. Any failure removes the temporary file and leaves the old one.
bool ecrire_fichier(const std::string& chemin, const std::string& texte) {
  const std::string tmp = chemin + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t fait = 0;
  bool ok = true;
  while (fait < texte.size()) {
    const ssize_t n = ::write(fd, texte.data() + fait, texte.size() - fait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    fait += size_t(n);
  }
  // fsync comes before the rename so the new contents are on disk before the name points at them.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), chemin.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Why the last OUVRIR_GABARIT read nothing or refused the import.
int ErreurFichier = 0;
}  // namespace

int template_file_error() { return ErreurFichier; }

// A low limit of kGabaritInactif lets every value pass; GabaritCharge drops so no template counts
// as loaded.
void RAZ_GABARIT() {
  for (auto& e : TabGabarit) {
    e[0] = kGabaritInactif;
    e[1] = 0;
  }
  GabaritCharge = 0;
}

// Two steps: values above 200 are steps below 0 that wrapped (0 minus 1 is 255) and go back to 1.
// The rest is then capped: DX and DY at 50, the start at 99, the end at 100.
void COHER_GEOMETRIE_GABARIT() {
  for (uint8_t* v : {&GabDX, &GabDY, &GabDebut, &GabFin})
    if (*v > 200) *v = 1;
  if (GabDX > 49) GabDX = 50;
  if (GabDY > 49) GabDY = 50;
  if (GabDebut > 99) GabDebut = 99;
  if (GabFin > 99) GabFin = 100;
}

// An out-of-range channel leaves the table untouched. Otherwise each column's value v gives limits
// v ± GabDY·655, held to 0..65534, spread over w columns before it and w − 1 after it. Each column
// keeps the lowest low and highest high it receives. Example: GabDY 10 gives ±6550, and GabDX 1
// with L 1000 gives w 10.
void calcul_gabarit(int c, int L) {
  L = std::clamp(L, 2, kNbColGabarit);
  if (c < 0 || c >= kMotsCyc) return;
  for (int i = 0; i < L; ++i) {
    TabGabarit[i][0] = kGabaritInactif;
    TabGabarit[i][1] = 0;
  }
  const int32_t b = uint16_t(GabDY * 655);
  int w = uint16_t(GabDX * L / 100);
  if (w == 0) w = 1;
  for (int i = 0; i < L; ++i) {
    const int32_t v = CALC_CONS_DMODE(uint8_t(c), lire_cyc(TabCyclique, size_t(i) * kMotsCyc + size_t(c)), true);
    const uint16_t lo = uint16_t(std::max<int32_t>(v - b, 0));
    const uint16_t hi = uint16_t(std::min<int32_t>(v + b, kGabaritHautMax));
    for (int j = std::max(i - w, 0); j <= std::min(i + w - 1, L - 1); ++j) {
      TabGabarit[j][0] = std::min(TabGabarit[j][0], lo);
      TabGabarit[j][1] = std::max(TabGabarit[j][1], hi);
    }
  }
  // Columns outside GabDebut..GabFin percent of L go inactive: with 1 and 99 and L 1000, debut is
  // 10 and fin 990, so columns 0–9 and 991–999.
  const int debut = GabDebut * L / 100, fin = GabFin * L / 100;
  for (int j = 0; j < L; ++j)
    if (j < debut || j > fin) TabGabarit[j][0] = TabGabarit[j][1] = kGabaritInactif;
  GabaritCharge = 1;
}

void CALCUL_GABARIT() {
  // The geometry is mended first so wrapped steps never reach the arithmetic.
  COHER_GEOMETRIE_GABARIT();
  calcul_gabarit(VoieGabarit, longueur_colonnes());
}

std::string texte_gabarit() {
  std::string s;
  s.reserve(50000);
  char ligne[16];
  // Always all 1000 columns, whatever length the block had; the longest line, 65535;65535 with its
  // newline, fits ligne.
  for (const auto& e : TabGabarit) {
    const int n = std::snprintf(ligne, sizeof ligne, "%u;%u\n", unsigned(e[0]), unsigned(e[1]));
    s.append(ligne, size_t(n));
  }
  return s;
}

// Entries past the last line read keep their old values, and a blank line makes its column
// inactive. A final line without a newline is still read.
int lire_texte_gabarit(const char* data, size_t size) {
  const char* p = data;
  const char* const fin = data + size;
  int k = 0;
  while (p < fin && k < kNbColGabarit) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(fin - p)));
    const char* fl = eol ? eol : fin;
    TabGabarit[k][0] = limite(p, fl);
    if (const char* sc = static_cast<const char*>(std::memchr(p, ';', size_t(fl - p))))
      TabGabarit[k][1] = limite(sc + 1, fl);
    ++k;
    if (!eol) break;
    p = eol + 1;
  }
  return k;
}

bool SAUVER_FICHIER_GABARIT() { return ecrire_fichier(kFichierGabarit, texte_gabarit()); }

bool OUVRIR_GABARIT() {
  ErreurFichier = 0;
  // A file put on the shared disk replaces the program directory's one. Only
  // a regular file that really lies under the root is taken: a link, a pipe
  // or a file reached through a folder link stays where it is, untouched.
  const std::string import = root_path(kImportGabarit);
  std::string texte;
  // open_regular_file gives a descriptor or a negated errno.
  const int fd = open_regular_file(import);
  if (fd >= 0) {
    int err = fd_within_root(fd) ? read_fd_bounded(fd, texte, kTailleMaxFichier) : EXDEV;
    ::close(fd);
    if (!err) {
      errno = 0;
      // errno is cleared first so a failure that sets none reports EIO.
      if (!ecrire_fichier(kFichierGabarit, texte)) err = errno ? errno : EIO;
    }
    // The import is removed, and the disk synced, only once its copy is written. An import error
    // still lets the program directory's file be read below.
    if (!err) {
      ::unlink(import.c_str());
      ::sync();
    }
    ErreurFichier = err;
  } else if (fd != -ENOENT) {
    ErreurFichier = -fd;
  }
  // A missing file is no error: there is simply no template yet.
  const int err = read_regular_file(kFichierGabarit, texte, kTailleMaxFichier);
  // On any read error TabGabarit is left as it was, and an import error already recorded stays the
  // one reported.
  if (err) {
    if (err != ENOENT && !ErreurFichier) ErreurFichier = err;
    return false;
  }
  // A short file leaves the columns after its last line as they were.
  lire_texte_gabarit(texte.data(), texte.size());
  GabaritCharge = 1;
  return true;
}

void COHER_GABARIT() {
  // Only memory mode 1 can use the template; turning it on hides the reference curve and reloads
  // the file.
  Gabarit_On = cfg::ModeMemoire.get() == 1 ? cfg::ModeGabarit.get() : 0;
  if (Gabarit_On) {
    AffReference = 0;
    OUVRIR_GABARIT();
  } else if (Reference.load(rlx) < 0) {
    AffGabarit = 0;
  }
}

// Example: template set holding channels 0 and 40 with 8 inputs, channel 0 on screen. Channel 0
// counts as an input and 40 as absent, so the result is 1.
int TEST_VOIE_GABARIT() {
  const tOnOff g = cfg::OnOffGabarit.get();
  const tOnOff e = cfg::OnOffEcran.get();
  const unsigned n = Entree_Maximum.load(rlx);
  bool entree = false, absente = false;
  for (unsigned c = 0; c < 42; ++c) {
    if (!TST_B_ONOFF(g, c)) continue;
    if (c < n) entree = true;
    // Function channels are never tested against the template.
    if (c >= n || !TST_B_ONOFF(e, c)) absente = true;
  }
  if (!entree) return 2;
  return absente ? 1 : 0;
}

void TEST_GABARIT() {
  // 0 clears the verdict and 1 moves to 2; other values are left as they are.
  const uint8_t t = TestGabarit.load(rlx);
  if (t == 0) TriggerGabarit.store(0, rlx);
  else if (t == 1) TestGabarit.store(2, rlx);
}

// Only inputs below min(Entree_Maximum, 36) that are in T are tested, and the first and last
// columns are skipped. Under the OR rule, any value outside a column's limits fails the block.
// Under the AND rule (et), the block fails only when every tested channel left at least once.
// Example: channels 0 and 3 with only 3 out fails under OR and passes under AND; an empty set
// never fails.
bool tester_colonnes_gabarit(const uint16_t* colonnes, int L, const tOnOff& T, bool et) {
  L = std::clamp(L, 2, kNbColGabarit);
  const unsigned nmax = std::min<unsigned>(Entree_Maximum.load(rlx), 36);
  uint8_t voies[36];
  int nv = 0;
  for (unsigned n = 0; n < nmax; ++n)
    if (TST_B_ONOFF(T, n)) voies[nv++] = uint8_t(n);
  bool echec = false;
  bool sorti[36] = {};
  for (int p = 1; p <= L - 2; ++p) {
    const uint16_t lo = TabGabarit[p][0], hi = TabGabarit[p][1];
    // Inactive columns test nothing.
    if (lo == kGabaritInactif) continue;
    const uint16_t* col = colonnes + size_t(p) * kMotsCyc;
    for (int k = 0; k < nv; ++k) {
      const uint8_t n = voies[k];
      const uint16_t v = CALC_CONS_DMODE(n, lire_cyc(col, n), true);
      if (v < lo || v > hi) {
        echec = true;
        sorti[n] = true;
      }
    }
  }
  if (echec && et)
    for (int k = 0; k < nv; ++k)
      if (!sorti[voies[k]]) return false;
  return echec;
}

bool TESTER_FIN_GABARIT() {
  // With no test armed, the series ends at once without a verdict.
  if (GabaritATester.load(rlx) != 2) return true;
  // The screen stays frozen while the whole block is recomputed and tested, and is released after.
  FreezeEcran.store(1, rlx);
  // The whole block, one column per 1/1000 of it.
  CALCUL_PLEINE_PAGE();
  CALCUL_GRAPHIQUE_MEM();
  const bool echec = verdict_gabarit();
  FreezeEcran.store(0, rlx);
  return echec;
}

bool verdict_gabarit() {
  tOnOff T = cfg::OnOffGabarit.get();
  const tOnOff e = cfg::OnOffEcran.get();
  // Only channels that are both in the template set and on screen are tested.
  for (int w = 0; w < 4; ++w) T.Mot[w] &= e.Mot[w];
  TestGabarit.store(2, rlx);
  const bool echec = tester_colonnes_gabarit(TabCyclique, longueur_colonnes(), T, cfg::GabaritEt.get() == 1);
  TriggerGabarit.store(echec ? 1 : 0, rlx);
  return echec;
}

// The template follows a bulk change of the settings, and tests the block
// at its end (the verdict is left in TriggerGabarit).
namespace {
const settings_subscription on_ranges_mended{SettingsEvent::ranges_mended, COHER_GABARIT};
const acquisition_subscription on_template_end{AcquisitionEvent::template_end, [] { (void)TESTER_FIN_GABARIT(); }};
}  // namespace
