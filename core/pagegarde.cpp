/*
 * Draws the start page and runs its countdown. PAGEGARDE fills the background, draws the logo and
 * a frame, writes the version block, lists start-up errors in red followed by unfinished records,
 * and puts the email line at the bottom. Every line written is also kept in LignesPageGarde, and
 * on the card's device models those lines are echoed to stderr. ATTENTE_DEMARRAGE draws progress
 * marks until FinDemarrage or FinProgramme is set. TST_FIN_PAGE_GARDE counts FinPageGarde down and
 * opens the graphics page when it runs out, provided context 1 is still current.
 */
#include "core/pagegarde.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/xilinx.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "config/savconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/safe_open.h"
#include "records/gesfile.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"
#include "config/eeprom.h"
#include "remote/tcpip.h"

// Up to 16 lines of at most 127 characters each. PAGEGARDE resets the count to 0.
char LignesPageGarde[16][128];
int NbLignesPageGarde = 0;

namespace {
// On an 800x600 screen, for example, the frame is 400 wide and 200 high, starting at x 200 and at
// y 400 minus two character heights.
int cadre_x() { return MaxEcranX / 4; }
int cadre_y() { return 2 * MaxEcranY / 3 - 2 * HauteurCarac; }
int cadre_l() { return MaxEcranX / 2; }
int cadre_h() { return MaxEcranY / 3; }

// Longer text is cut to fit the row, and lines after the sixteenth are dropped.
void note_ligne(const std::string& s) {
  if (NbLignesPageGarde < 16) {
    std::snprintf(LignesPageGarde[NbLignesPageGarde], sizeof LignesPageGarde[0], "%s", s.c_str());
    ++NbLignesPageGarde;
  }
}

// Fills the frame with the page colour, then restores the caller's background colour.
void cadre() {
  uint32_t keep = CoulFond;
  CoulFond = cCoulFondPageGarde;
  CARRE_3D(cadre_x(), cadre_y(), cadre_h(), cadre_l(), 10, 10);
  CoulFond = keep;
}

// Writes text from x, wrapping words at the right limit; returns the y of
// the line after the last one written.
int ecrit_coupe(const std::string& text, int x, int y, int right) {
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // Each word after the first keeps its leading space. With "ab cd", the words are "ab" and "
    // cd"; if they do not fit together, "ab" is written and the next line starts with "cd". A
    // single word wider than the limit is written alone and overflows; empty text returns y
    // unchanged.
    size_t sp = text.find(' ', i + 1);
    std::string word = text.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    if (!line.empty() && x + LongMessX((line + word).c_str()) > right) {
      outtextxy(x, y, line.c_str());
      y += HauteurCarac;
      line = word[0] == ' ' ? word.substr(1) : word;
    } else {
      line += word;
    }
    i = sp == std::string::npos ? text.size() : sp;
  }
  if (!line.empty()) {
    outtextxy(x, y, line.c_str());
    y += HauteurCarac;
  }
  return y;
}

// Sum of every byte of the program file, kept modulo 65536; for example, bytes 0xFF and 0x02 give
// 0x101. It returns 0 when the file does not open.
uint16_t somme_programme() {
  uint16_t sum = 0;
  if (FILE* f = fopen_regular_file(root_path("/root/5710/xx57"))) {
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
      for (size_t k = 0; k < n; ++k) sum = uint16_t(sum + buf[k]);
    std::fclose(f);
  }
  return sum;
}
}  // namespace

void FOND_PAGE_GARDE() {
  CoulFond = cCoulFondPageGarde;
  CoulCar = cCoulFondPageGarde;
  bar(0, 0, MaxEcranX - 1, MaxEcranY - 1);
  // 50 steps lead to the graphics page unless a later store replaces the count.
  FinPageGarde.store(50);
  XIconelogo.name = std::string("logo") + M_NomAppareil;
  CHARGER_ICONE(&XIconelogo);
  if (XIconelogo.loaded())
    AFFICH_ICONE(cCoulFondPageGarde, &XIconelogo, (MaxEcranX - XIconelogo.width) / 2,
                 MaxEcranY / 3 - 32 - XIconelogo.height / 2);
  EFFACER_ICONE(&XIconelogo);
  cadre();
  FLUSH_ECRAN();
}

void ATTENTE_DEMARRAGE() {
  cadre();
  const int x0 = cadre_x() + 30;
  CoulFond = cCoulFondPageGarde;
  CoulCar = cCoulTextePageGarde;
  TexteSansFond = 1;
  outtextxy(x0, 2 * MaxEcranY / 3, POS_MESS(M_Install));
  moverel(0, -HauteurCarac / 2);
  FLUSH_ECRAN();
  // Polls every 10 ms so that the end is seen quickly. Adding to next, rather than to the current
  // time, keeps the marks at a steady 0.5 s pace.
  int64_t next = clock_monotonic_us() + 500000;
  while (!FinDemarrage.load(std::memory_order_acquire) && !FinProgramme.load(std::memory_order_acquire)) {
    if (clock_monotonic_us() < next) {
      clock_sleep_us(10000);
      continue;
    }
    next += 500000;
    ECR_TEXTE("_");
    FLUSH_ECRAN();
    // Past three quarters of the screen width, less 30, the marks continue on the next line at x0.
    if (CurseurX > MaxEcranX / 2 + MaxEcranX / 4 - 30) moveto(x0, CurseurY + HauteurCarac);
  }
  TexteSansFond = 0;
}

void AFF_RESULTAT_PAGEGARDE() {
  const int x = cadre_x() + 30;
  const int right = cadre_x() + cadre_l() - 20;
  int y = cadre_y() + 20;
  // Sized to the 5 + 4 + 512 bytes that CALCUL_VERSION needs, with 8 spare.
  char version[5 + 4 + 512 + 8] = {};
  CALCUL_VERSION(version);
  std::string first = std::string(POS_MESS(M_Version)) + version;
  if (Emulation.load() == 1) first += POS_MESS(M_ISAPCIError);
  note_ligne(first);
  CoulCar = cCoulTextePageGarde;
  TexteSansFond = 1;
  // The version line may wrap on screen but is stored as one line.
  y = ecrit_coupe(first, x, y, right);
  char line[160];
  if (AppelVersionTotal.load() == 0) {
    y += HauteurCarac;
    std::snprintf(line, sizeof line, "%s%2d", POS_MESS(MesNombreDeVoie), int(Entree_Maximum.load()));
    outtextxy(x, y, line);
    note_ligne(line);
    y += HauteurCarac;
    const std::string origin = settings_origin_text();
    outtextxy(x, y, origin.c_str());
    note_ligne(origin);
    y += HauteurCarac;
    // The memory size is shown only for exactly 134217728 half-size entries, which prints 128.
    if (TabMemoireRAM.size() / 2 == 134217728u) {
      std::snprintf(line, sizeof line, "%s %d %s", POS_MESS(MesLongueurMemoire),
                    int(TabMemoireRAM.size() / 2 / 1048576), POS_MESS(M_UniteLongFic));
      outtextxy(x, y, line);
      note_ligne(line);
    }
  } else {
    // The full-version display shows the program checksum, the dates of the five card files and
    // the kernel release instead.
    std::snprintf(line, sizeof line, " chk=%X", unsigned(somme_programme()));
    outtextxy(x, y, line);
    note_ligne(line);
    y += HauteurCarac;
    static const char* const kFichiers[][2] = {{"xc5710.bit", "X1  : "}, {"mesure.bit", "X2  : "},
                                               {"mesuremux.bit", "X3  : "}, {"tete.bit", "X30 : "},
                                               {"mesurejauge.bit", "X1G : "}};
    for (const auto& f : kFichiers) {
      char date[64];
      RECUP_DATE_FICHIER(f[0], date, sizeof date);
      std::snprintf(line, sizeof line, "%s%s", f[1], date);
      outtextxy(x, y, line);
      note_ligne(line);
      y += HauteurCarac;
    }
    struct utsname u {};
    uname(&u);
    std::snprintf(line, sizeof line, "Ker=%s  USB 2", u.release);
    outtextxy(x, y, line);
    note_ligne(line);
  }
  TexteSansFond = 0;
}

void PAGEGARDE() {
  NbLignesPageGarde = 0;
  FOND_PAGE_GARDE();
  // Context 1 routes keys to the start-page branch and keeps TST_FIN_PAGE_GARDE counting.
  Contexte_Touche = 1;
  CHANGE_POLICE(3);
  AFF_RESULTAT_PAGEGARDE();
  // Start-up faults, in red, one per line from the top-left corner.
  int y = 2;
  TexteSansFond = 1;
  CoulCar = cCoulErreurPageGarde;
  auto erreur = [&](const std::string& what, int x = 2) {
    std::string s = std::string(POS_MESS(M_Erreur)) + what;
    note_ligne(s);
    outtextxy(x, y, s.c_str());
    // A fault is also said where a run without a screen sees it (on the
    // card's models every line of the page is written below).
    if (!CarteModelisee.load()) std::fprintf(stderr, "xx57: start page: %s\n", s.c_str());
    y += HauteurCarac;
  };
  if (VERIF_VARCONF() != 0) erreur(" varconf.h");
  if (const std::string t = remote_port_error_text(); !t.empty()) erreur(" " + t);
  // Shows only the last decimal digit of the error; for example, 12 shows '2'.
  if (uint8_t e = ErreurXilinx.load()) erreur(std::string("Error Xil: ") + char('0' + e % 10), MaxEcranX / 4);
  if (ErreurManqueFichier.load()) erreur("File not found !!");
  if (const std::string d = settings_damaged_text(); !d.empty()) erreur(" " + d);
  if (ErreurEeprom[0] || ErreurEeprom[1] || ErreurEeprom[2]) {
    std::string s = "eeprom :";
    for (int b = 0; b < 3; ++b)
      if (ErreurEeprom[b]) s += char('1' + b), s += ' ';
    erreur(s);
  }
  // AFF_ERREUR_ENTREE returns the number of lines it wrote from y.
  y += AFF_ERREUR_ENTREE(y) * HauteurCarac;
  if (int n = TEST_AIDE()) {
    char t[32];
    std::snprintf(t, sizeof t, "Fichier Help:%3d", n);
    erreur(t);
  }
  // Records a power cut or a kill left unfinished: said, not touched.
  for (const std::string& r : records_left_unfinished()) {
    const std::string s = std::string(POS_MESS(M_EnregInacheve)) + " " + r;
    note_ligne(s);
    outtextxy(2, y, s.c_str());
    y += HauteurCarac;
    std::fprintf(stderr, "xx57: unfinished record (xx57rec repair): %s\n", root_path(r).c_str());
  }
  CoulCar = BLACK;
  // The last whole text row: with a 600-pixel screen and 16-pixel characters it is (37 - 1) x 16 =
  // 576.
  const int last = (MaxEcranY / HauteurCarac - 1) * HauteurCarac;
  outtextxy((MaxEcranX - LongMessX(M_Email)) / 2, last, M_Email);
  TexteSansFond = 0;
  // On the card's device models the start page is also written to the
  // diagnostics output, so that a PC run can be checked without a screen.
  if (CarteModelisee.load())
    for (int l = 0; l < NbLignesPageGarde; ++l) std::fprintf(stderr, "xx57: start page: %s\n", LignesPageGarde[l]);
  // Each full-version display uses up one request and sets a 1000-step countdown, which replaces
  // the 50 set by FOND_PAGE_GARDE.
  if (AppelVersionTotal.load() != 0) {
    AppelVersionTotal.fetch_sub(1);
    FinPageGarde.store(1000);
  }
  FLUSH_ECRAN();
}

// Leaving context 1 cancels the countdown. Otherwise the call that takes it from 1 to 0 opens the
// graphics page; with 50, that is the fiftieth call.
void TST_FIN_PAGE_GARDE() {
  uint32_t n = FinPageGarde.load();
  if (n == 0) return;
  if (Contexte_Touche != 1) {
    FinPageGarde.store(0);
    return;
  }
  FinPageGarde.store(n - 1);
  if (n == 1) T_GRAPHIQUE();
}

void AFF_NOUVEL_AN() {
  CoulCar = BLACK;
  bar(0, 0, MaxEcranX - 1, MaxEcranY - 1);
  CHARGER_ICONE(&XIconenouvelan);
  if (XIconenouvelan.loaded())
    AFFICH_ICONE(BLACK, &XIconenouvelan, (MaxEcranX - XIconenouvelan.width) / 2,
                 (MaxEcranY - XIconenouvelan.height) / 2);
  FLUSH_ECRAN();
}

// A start that is not the first since the system booted says so where the
// start-up marks left the cursor.
void AFF_REPRISE() {
  ECR_TEXTE("Reprise xx57");
  // Returns the cursor to the top-left corner for the text that follows.
  moveto(0, 0);
  FLUSH_ECRAN();
}
