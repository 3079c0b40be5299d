/*
 * Holds the text catalogue and the tools that put text on screen. Every message object is declared
 * from the message list headers and filled on first use by charger_messages. That function reads
 * one "KEY = text" file per language plus lists.txt and packs each message as NUL-ended entries,
 * line by line and language by language. POS_MESS_C picks a line's entry in the UI language, with
 * fallbacks. The rest builds text in 256-byte buffers, draws message and help boxes over a saved
 * screen image (ModeAide tells which is open), switches language and keyboard layout, and converts
 * text for the print head.
 */
#include "ui/afftxtc.h"
#include "acquisition/acquisition_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <atomic>
#include <mutex>
#include <sstream>
#include <vector>

#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "display/screen_audit.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/safe_open.h"
#include "ui/tch_fi.h"

// Each message starts with its name as text, its kind (0 message, 1 help with a line-count byte, 2
// list) and no bytes until charger_messages fills them.
#define MSG(n) tMess n{#n, 0, {}};
#define HELP(n) tMess n{#n, 1, {}};
#define LIST(n) tMess n{#n, 2, {}};
#include "ui/messages_list.h"
#include "ui/messages_papier.h"
#include "ui/messages_vue.h"
#include "ui/messages_lent.h"
#include "ui/messages_sauve.h"
#include "ui/messages_etat.h"
#undef MSG
#undef HELP
#undef LIST

namespace {
// The same headers expanded a second time into pointers, so loading, lookup by name and TEST_AIDE
// can walk every declared message; a message reached only through the first expansion would never
// be loaded.
tMess* const kAll[] = {
#define MSG(n) &n,
#define HELP(n) &n,
#define LIST(n) &n,
#include "ui/messages_list.h"
#include "ui/messages_papier.h"
#include "ui/messages_vue.h"
#include "ui/messages_lent.h"
#include "ui/messages_sauve.h"
#include "ui/messages_etat.h"
#undef MSG
#undef HELP
#undef LIST
};

// The index in this table is the language number used throughout: entry l of a line belongs to
// language l, with 0 and 1 serving as fallbacks.
const char* const kLangFiles[kNbLangues] = {"fr", "en", "de", "es", "it", "sv"};
std::atomic<bool> tables_loaded{false};
std::mutex load_mutex;

// Double-checked load: the acquire read pairs with the release store at the end of
// charger_messages, so a thread that sees the flag also sees every filled message. The mutex keeps
// two first users from loading at once.
void ensure_loaded() {
  if (tables_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(load_mutex);
  if (!tables_loaded.load(std::memory_order_relaxed)) charger_messages();
}

// UTF-8 (the data files) to ISO 8859-1 (the screen fonts and the head);
// characters outside Latin-1 become "?". Bytes that are not valid UTF-8 are
// taken as Latin-1 already.
std::string to_latin1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += char(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (s[i + 1] & 0xC0) == 0x80) {
      unsigned v = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      out += v < 256 ? char(v) : '?';
      ++i;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      out += '?';
      i += 2;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
      out += '?';
      i += 3;
    } else {
      // A lone or truncated lead byte is copied as it is.
      out += char(c);
    }
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// One data file: "KEY = text" or "KEY.line = text"; a text in double quotes
// keeps its outer spaces; "#" starts a comment line.
using Table = std::map<std::string, std::map<int, std::string>>;
// A message file is some ten kilobytes; anything far larger is not one.
constexpr size_t kMaxTableFile = 1u << 20;
int read_table(const std::string& path, Table* t) {
  std::string text;
  if (read_regular_file(path, text, kMaxTableFile) != 0) return 1;
  std::istringstream in(text);
  int problems = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::string l = trim(line);
    if (l.empty() || l[0] == '#') continue;
    size_t eq = l.find('=');
    if (eq == std::string::npos) {
      ++problems;
      continue;
    }
    std::string key = trim(l.substr(0, eq));
    std::string value = trim(l.substr(eq + 1));
    // Quotes are stripped only when the two outer ones are the only ones, so a text with inner
    // quotes keeps all of them.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
        std::count(value.begin(), value.end(), '"') == 2)
      value = value.substr(1, value.size() - 2);
    int index = 0;
    if (size_t dot = key.find('.'); dot != std::string::npos) {
      // A non-numeric index reads as 0 through atoi.
      index = std::atoi(key.c_str() + dot + 1);
      key = key.substr(0, dot);
      if (index < 0 || index > 63) {
        ++problems;
        continue;
      }
    }
    (*t)[key][index] = to_latin1(value);
  }
  return problems;
}

std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Splits on every '|' and trims then unquotes each item: 'a | "b c" |' gives a, b c and an empty
// last item.
std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> items;
  std::string cur;
  for (char c : s) {
    if (c == '|') {
      items.push_back(unquote(trim(cur)));
      cur.clear();
    } else {
      cur += c;
    }
  }
  items.push_back(unquote(trim(cur)));
  return items;
}
}  // namespace

// Both accessors load the catalogue on first use, so a message read before any explicit load still
// has its text.
const char* tMess::data() const {
  ensure_loaded();
  return bytes.data();
}
size_t tMess::size() const {
  ensure_loaded();
  return bytes.size();
}

int LangueIHM() {
  int l = cfb::LangueIHM.get();
  return l < kNbLangues ? l : 1;  // an out-of-range byte reads English
}

// Linear search by exact name; null when no message has it.
tMess* message_par_nom(const std::string& name) {
  for (tMess* m : kAll)
    if (name == m->name) return m;
  return nullptr;
}

// An empty directory means the folder holding lang/lists.txt, or assets_dir()/lang when that file
// is not found. The returned count adds unreadable files, skipped lines, and keys of lists.txt,
// French and English that name no message; keys in the other languages are not checked.
int charger_messages(const std::string& dir_in) {
  std::string dir = dir_in;
  if (dir.empty()) {
    std::string lists = find_asset("lang/lists.txt");
    dir = lists.empty() ? assets_dir() + "/lang" : lists.substr(0, lists.rfind('/'));
  }
  int problems = 0;
  Table lang[kNbLangues];
  for (int l = 0; l < kNbLangues; ++l) problems += read_table(dir + "/" + kLangFiles[l] + ".txt", &lang[l]);
  Table lists;
  problems += read_table(dir + "/lists.txt", &lists);
  for (const Table* t : {&lists, &lang[0], &lang[1]})
    for (auto& [key, lines] : *t)
      if (!message_par_nom(key)) ++problems;
  for (tMess* m : kAll) {
    std::string b;
    // A list takes only the lowest-index line of its key in lists.txt, as NUL-ended items; with no
    // entry it becomes a single empty item.
    if (m->kind == 2) {
      auto it = lists.find(m->name);
      if (it != lists.end())
        for (auto& item : split_list(it->second.begin()->second)) {
          b += item;
          b += '\0';
        }
      if (b.empty()) b.assign(1, '\0');
      m->bytes = std::move(b);
      continue;
    }
    // The line count is the highest index present in any language plus one, and at least 1.
    int nlines = 0;
    for (int l = 0; l < kNbLangues; ++l) {
      auto it = lang[l].find(m->name);
      if (it != lang[l].end() && !it->second.empty()) nlines = std::max(nlines, it->second.rbegin()->first + 1);
    }
    if (nlines == 0) nlines = 1;
    if (m->kind == 1) b += char(uint8_t(nlines));
    for (int k = 0; k < nlines; ++k)
      for (int l = 0; l < kNbLangues; ++l) {
        auto it = lang[l].find(m->name);
        bool have = it != lang[l].end() && it->second.count(k);
        // A text absent from a language's file is a missing translation;
        // French and English are the fallbacks and stay empty when absent.
        if (have)
          b += it->second.at(k);
        else if (l >= 2)
          b += '?';
        b += '\0';
      }
    m->bytes = std::move(b);
  }
  // Published last, after every message has its bytes.
  tables_loaded.store(true, std::memory_order_release);
  return problems;
}

// ---- Lookup ----
int nombre_lignes(const tMess& m) {
  // Help messages give their stored count; others round their entry count up to whole lines, so 7
  // entries over six languages make 2.
  const char* d = m.data();
  if (m.kind == 1) return m.size() ? static_cast<unsigned char>(d[0]) : 0;
  return (nombre_entrees(m) + kNbLangues - 1) / kNbLangues;
}

// Counts the NUL terminators after the help count byte, one per entry.
int nombre_entrees(const tMess& m) {
  const char* d = m.data();
  size_t size = m.size();
  size_t start = m.kind == 1 ? 1 : 0;
  int n = 0;
  for (size_t i = start; i < size; ++i)
    if (d[i] == '\0') ++n;
  return n;
}

// Walks the entries; an empty or "^" entry stands for the nearest real entry
// before it. Past the last entry the same rule applies, so no lookup ever
// reads outside the object.
const char* POS_MESS_NT(const tMess* m, int n, int* offset, int* length) {
  // Offset and length are zeroed first, so a null message still leaves them defined.
  if (offset) *offset = 0;
  if (length) *length = 0;
  if (!m) return nullptr;
  const char* d = m->data();
  size_t size = m->size();
  size_t pos = m->kind == 1 ? 1 : 0;
  size_t last_real = std::string::npos;
  bool found = false;
  size_t at = 0;
  // Stops at entry n, noting the last real entry before it. Example: with entries A, ^ and empty,
  // n 2 gives A, and an n past the end also gives the last real entry.
  for (int i = 0; pos < size; ++i) {
    size_t len = std::strlen(d + pos);
    bool real = len > 0 && !(len == 1 && d[pos] == '^');
    if (i == n) {
      found = real;
      at = pos;
      break;
    }
    if (real) last_real = pos;
    pos += len + 1;
  }
  size_t result;
  if (found)
    result = at;
  else if (last_real != std::string::npos)
    result = last_real;
  else
    result = m->kind == 1 ? 1 : 0;
  // Reached only when the object holds no entry (empty bytes, or a help message with its count
  // byte alone); the empty literal then carries offset 0.
  if (result >= size) return "";
  if (offset) *offset = int(result);
  if (length) *length = int(std::strlen(d + result));
  return d + result;
}

const char* POS_MESS_N(const tMess& m, int n) { return POS_MESS_NT(&m, n, nullptr, nullptr); }
const char* POINTEUR_MESSAGE(const tMess& m, int n) { return POS_MESS_N(m, n); }

const char* POS_MESS_C(const tMess& m, int k) {
  int base = kNbLangues * (k < 0 ? 0 : k);
  const char* t = POS_MESS_N(m, base + LangueIHM());
  if (t[0] == '?') t = POS_MESS_N(m, base + 1);
  if (t[0] == '?') t = POS_MESS_N(m, base);
  return t;
}

const char* POS_MESS(const tMess& m) { return POS_MESS_C(m, 0); }

// The entry POS_MESS_C tries first, without its '?' fallback; the index wraps at 256.
const char* POINT_TABMESS_LANGUE(const tMess& m, int k, int* offset, int* length) {
  return POS_MESS_NT(&m, (kNbLangues * k + LangueIHM()) % 256, offset, length);
}

void ECR_TEXTELANGUE(const tMess& m) { ECR_TEXTE(POS_MESS(m)); }
void AFF_NIEME_MESS_LANGUE(const tMess& m, int k) { ECR_TEXTE(POINT_TABMESS_LANGUE(m, k, nullptr, nullptr)); }
void AFF_NIEME_MESS(const tMess& m, int n) { ECR_TEXTE(POS_MESS_N(m, n)); }
// An offset outside 0..length writes nothing.
void ECR_TEXTE_FIN(const char* text, int offset) {
  if (!text) return;
  int len = int(std::strlen(text));
  if (offset < 0 || offset > len) return;
  ECR_TEXTE(text + offset);
}

// ---- String building ----
namespace {
// Text buffers hold at most 255 characters plus the terminator, and the builders below assume the
// caller's buffer has 256 bytes.
constexpr size_t kMaxTexte = 255;
// Copies at most max characters of src, then cuts so the total stays at 255: with 250 already in
// dst and 10 to add, 5 are copied.
void append(char* dst, const char* src, size_t max) {
  size_t l = std::strlen(dst);
  size_t n = std::min(std::strlen(src), max);
  if (l + n > kMaxTexte) n = l < kMaxTexte ? kMaxTexte - l : 0;
  std::memcpy(dst + l, src, n);
  dst[l + n] = '\0';
}
}  // namespace

// Appends src from offset on, at most 100 characters; an offset outside 0..length appends nothing.
void AJOUT_TEXTE(char* dst, const char* src, int offset) {
  if (!dst || !src) return;
  int len = int(std::strlen(src));
  if (offset < 0 || offset > len) return;
  append(dst, src + offset, 100);
}
void AJOUT_NIEME_TEXTE(char* dst, const tMess& m, int n) { append(dst, POS_MESS_N(m, n), 100); }
void AJOUT_BLANC(char* dst, int n) {
  for (int i = 0; i < n; ++i) append(dst, " ", 1);
}
void AJOUT_CAR(char* dst, char c) {
  char s[2] = {c, 0};
  append(dst, s, 1);
}
// Shifts the text right by one and puts a blank first; at 255 characters the last one is dropped
// so the result still fits.
void AJOUT_BLANC_DEBUT(char* dst) {
  size_t l = std::strlen(dst);
  if (l >= kMaxTexte) l = kMaxTexte - 1;
  std::memmove(dst + 1, dst, l);
  dst[0] = ' ';
  dst[l + 1] = '\0';
}
// Builds a format such as %5d, with the width held to 0..9, then right-aligns value in it.
void CAL_MESS_INT(char* dst, int width, int value) {
  char fmt[8];
  std::snprintf(fmt, sizeof fmt, "%%%dd", std::clamp(width, 0, 9));
  std::snprintf(dst, kMaxTexte + 1, fmt, value);
}
// At least two digits, zero-filled: 7 gives 07.
void CAL_MESS_BYTE_ZERO(char* dst, int value) { std::snprintf(dst, kMaxTexte + 1, "%02d", value); }
// Strips trailing c but always keeps the first character: 5000 with '0' gives 5, and 000 gives 0.
void ELIM_CAR(char* dst, char c) {
  size_t l = std::strlen(dst);
  while (l > 1 && dst[l - 1] == c) dst[--l] = '\0';
}
void ELIM_BLANC(char* dst) {
  size_t l = std::strlen(dst);
  while (l > 0 && dst[l - 1] == ' ') dst[--l] = '\0';
}
// Moves the rest, terminator included, to the front.
void ELIM_DEBUT_BLANC(char* dst) {
  size_t s = 0;
  while (dst[s] == ' ') ++s;
  std::memmove(dst, dst + s, std::strlen(dst + s) + 1);
}
void ELIM_BLANC_TOTAL(char* dst) {
  ELIM_BLANC(dst);
  ELIM_DEBUT_BLANC(dst);
}
// Trims, then pads to width with the odd blank on the right: "ab" at width 7 gets two blanks left
// and three right. A longer text is cut to width.
void JUSTIF_CENTRE(char* dst, int width) {
  ELIM_BLANC_TOTAL(dst);
  width = std::clamp(width, 0, int(kMaxTexte));
  int len = int(std::strlen(dst));
  if (len >= width) {
    dst[width] = '\0';
    return;
  }
  int left = (width - len) / 2;
  std::string s(size_t(left), ' ');
  s += dst;
  s.append(size_t(width - len - left), ' ');
  std::memcpy(dst, s.c_str(), s.size() + 1);
}
// Drops characters from the end until the pixel width fits, possibly leaving an empty text.
void NORMER_MESSAGE(char* dst, int pixels) {
  size_t l = std::strlen(dst);
  while (l > 0 && LongMessX(dst) > pixels) dst[--l] = '\0';
}

// ---- Drawing helpers ----
void CENTRER_MESSAGE(const char* text, int width) {
  if (!text) return;
  // Centred within width pixels starting at the cursor's x, on the cursor's line.
  int x = CurseurX + (width - LongMessX(text)) / 2;
  moveto(x, CurseurY);
  ECR_TEXTE(text);
}
void Ecrire_Caractere(char c) {
  char s[2] = {c, 0};
  ECR_TEXTE(s);
}
void Ecrire_N_Caractere(char c, int n) {
  for (int i = 0; i < n; ++i) Ecrire_Caractere(c);
}
void Efface_Longueur(int x) {
  // Paints a background-coloured bar one character high from the cursor to x − 1 and moves the
  // cursor to x; an x not right of the cursor, or beyond the window, does nothing.
  if (x <= CurseurX || x > window_width()) return;
  // The text colour is swapped only for the bar and then put back.
  uint32_t car = CoulCar;
  CoulCar = CoulFond;
  bar(CurseurX, CurseurY, x - 1, CurseurY + HauteurCarac - 1);
  CoulCar = car;
  CurseurX = int16_t(x);
}
void EcrJusqua(int x) { Efface_Longueur(x); }
// Blanks the width of n of the widest characters.
void ECRIRE_GROS_BLANC(int n) { Efface_Longueur(CurseurX + n * LongCarMax); }

// ---- Message tables ----
#define TABM(name, lines, pos, mess) const tTabMessage name{lines, pos, &mess};
// Each table gives the lines shown, the top row counted in character heights, and the message.
TABM(Tab_bmp_mono_faux, 2, 10, M_bmp_mono_faux)
TABM(Tab_bmp_24_faux, 2, 10, M_bmp_24_faux)
TABM(Tab_AttenteSVP, 1, 10, M_AttenteSVP)
TABM(Tab_FichierBMP, 4, 10, M_FicBMP)
TABM(Tab_FichierBMPMenu, 9, 10, M_FicBMP)
TABM(Tab_pas_d_acquisition, 1, 10, M_pas_d_acquisition)
TABM(Tab_DisqueProtege, 1, 10, M_DisqueProtege)
TABM(Tab_ErreurFile, 1, 10, M_ErrorFile)
TABM(Tab_FichierExiste, 2, 10, M_FichierExiste)
TABM(Tab_FichierNomFaux, 1, 10, M_FichierNomFaux)
TABM(Tab_FichierPlein, 1, 10, M_FichierPlein)
TABM(Tab_DisquePlein, 1, 10, M_DisquePlein)
TABM(Tab_FichierTexte, 1, 10, M_FichierTexte)
TABM(Tab_Erreur_FileName, 1, 10, M_Erreur_FileName)
TABM(Tab_PasdEffacement, 1, 10, M_PasdEffacement)
TABM(Tab_Confirmer, 2, 10, M_Confirmer)
TABM(Tab_Confirmer_Repertoire, 2, 10, M_Confirmer_Repertoire)
TABM(Tab_Init_Fini, 1, 10, M_Init_Fini)
TABM(Tab_pas_de_fichier, 1, 10, M_pas_de_fichier)
TABM(Tab_SaveFileOK, 1, 10, M_SaveFileOK)
TABM(Tab_EtatZero, 7, 7, M_EtatZero)
TABM(Tab_ErrSauve, 2, 6, M_ErrSauve)
TABM(Tab_SauvEnCours, 2, 7, M_SauvEnCours)
TABM(Tab_cArTracModFlp, 2, 10, M_cArTracModFlp)
TABM(Tab_Erreur_Vitesse_Mixte, 2, 10, M_Erreur_Vitesse_Mixte)
TABM(Tab_Erreur_Papier, 3, 10, M_ErreurPapier)
TABM(Tab_Load_Set_Up, 1, 10, M_Load_Set_Up)
TABM(Tab_ConfigFausse, 2, 10, M_ConfigFausse)
TABM(Tab_Modif_Ethernet, 2, 10, M_Modif_Ethernet)
TABM(Tab_ModeEPAToucheImp, 1, 10, M_ModeEPAToucheImp)
TABM(Tab_ErreurUSB, 1, 10, M_ErreurUSB)
TABM(Tab_ErMixte_Papier, 3, 17, M_ErMixte_Papier)
TABM(Tab_ErMixte_Vitesse, 3, 17, M_ErMixte_Vitesse)
TABM(Tab_ErreurEntree, 4, 0, M_ErreurEntree)
TABM(Tab_Capteur, 1, 6, M_Capteur)
TABM(Tab_Gain, 2, 7, M_Gain)
TABM(Tab_Pt100, 3, 7, M_Pt100)
TABM(Tab_Jauge, 3, 7, M_Jauge)
TABM(Tab_EtalEnCours, 1, 10, M_EtalEnCours)
TABM(Tab_M_Attente_Eth0, 1, 10, M_Attente_Eth0)
TABM(Tab_ErSampleTooFast, 3, 0, M_ErSampleTooFast)
TABM(Tab_cMessageEPA, 1, 10, M_cMessageEPA)
TABM(Tab_Valid_Modif_Mode_EPA, 2, 10, M_Valid_Modif_Mode_EPA)
TABM(Tab_cModeEPAImpossible, 1, 10, M_cModeEPAImpossible)
TABM(Tab_cModeDirect, 1, 10, M_cModeDirect)
TABM(Tab_cModeMemoire, 1, 10, M_cModeMemoire)
TABM(Tab_cModeGabarit, 1, 10, M_cModeGabarit)
TABM(Tab_cModeFichier, 1, 10, M_cModeFichier)
TABM(Tab_ToucheInactive, 2, 20, M_ToucheInactive)
TABM(Tab_M_Printconf, 1, 10, M_Printconf)
TABM(Tab_CopierFichier, 1, 10, M_CopierFichier)
TABM(Tab_AttenteLectureFichier, 1, 10, M_AttenteLectureFichier)
TABM(Tab_CartoucheEnCours, 1, 10, M_CartoucheEnCours)
TABM(Tab_AbortCartouche, 1, 10, M_AbortCartouche)
TABM(Tab_RecupUsine, 2, 6, M_RecupUsine)
TABM(Tab_ErreurNotice, 1, 10, M_ErreurNotice)
TABM(Tab_PasdeFichier, 1, 10, M_PasdeFichier)
TABM(Tab_FichierModif, 1, 10, M_FichierModif)
TABM(Tab_PasdeFichierRelease, 1, 10, M_PasdeFichierRelease)
TABM(Tab_PrinterWait, 1, 10, M_PrinterWait)
TABM(Tab_PrinterTimeout, 1, 10, M_PrinterTimeout)
TABM(Tab_PasBesoinPatch, 1, 10, M_PasBesoinPatch)
TABM(Tab_RazJauge, 1, 10, M_RazJauge)
TABM(Tab_RelanceRazJauge, 1, 10, M_RelanceRazJauge)
TABM(Tab_PasdeDisque, 1, 10, M_PasdeDisque)
TABM(Tab_MontageOK, 1, 10, M_MontageOK)
TABM(Tab_AutoSetEnCours, 1, 10, M_AutoSetEnCours)
TABM(Tab_Etal_Coeff, 1, 10, M_Etal_Coeff)
TABM(Tab_NonDisponible, 1, 10, M_NonDisponible)
#undef TABM

const tTabMessage* TabMessage = nullptr;
// Copy of the table last drawn by VRAI_AFF_MESSAGE.
tTabMessage TabAide{0, 0, nullptr};
// Text of the current table, each line ending in '\n', built by CALCUL_TABMESSAGE.
std::string MessageStat;
// 0 with no box open, 1 for a help box, 2 for a message box.
uint8_t ModeAide = 0;
// Rectangle of the open box.
int16_t DebutAideX = 0, DebutAideY = 0, LargeurAide = 0, HauteurAide = 0;
int16_t DecalAffMessageX = 0;
uint8_t AffMessageMalloc = 0;

namespace {
ScreenImage SavImageAide;  // the screen under the open box
int16_t sav_x = 0, sav_y = 0;
bool sav_valid = false;

// Puts the saved image back only if the grab worked and always frees it, so a second call restores
// nothing.
void restore_under_box() {
  if (sav_valid) SavImageAide.put(sav_x, sav_y);
  SavImageAide.release();
  sav_valid = false;
}

void save_under_box(int x, int y, int w, int h) {
  // sav_valid records whether the grab succeeded.
  sav_valid = SavImageAide.grab(x, y, w, h);
  sav_x = int16_t(x);
  sav_y = int16_t(y);
}
}  // namespace

int message_centre_x() {
  // Middle of the band from a quarter to four fifths of the screen width, moved left by
  // DecalAffMessageX: with MaxEcranX 800, 200 + 444 / 2 gives 422.
  return MaxEcranX / 4 - DecalAffMessageX + (4 * MaxEcranX / 5 - MaxEcranX / 4 + 4) / 2;
}

int message_top(const tTabMessage* t) {
  int p = t ? t->position : 10;
  // Rows counted in character heights below a top margin of 2/15 of the screen height; a null
  // table uses row 10.
  return p * HauteurCarac + 2 * MaxEcranY / 15 + 2;
}

void CALCUL_TABMESSAGE() {
  MessageStat.clear();
  if (!TabMessage || !TabMessage->message) return;
  for (int k = 0; k < TabMessage->lignes; ++k) {
    MessageStat += POS_MESS_C(*TabMessage->message, k);
    MessageStat += '\n';
  }
}

// save 1 keeps the screen under a new box so REAFFICHE_WARNING can restore it, and save 0 draws
// without saving. With save 1 and a box already open, the old box is removed first, and because
// that clears TabMessage the table is put back. With help open (ModeAide 1), the box is drawn over
// it, nothing is saved and ModeAide stays 1.
void VRAI_AFF_MESSAGE(int save) {
  const tTabMessage* t = TabMessage;
  if (!t) return;
  ScreenPartScope part(ScreenPart::box);
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  CALCUL_TABMESSAGE();
  TabAide = *t;
  if (save == 1 && ModeAide != 0) {
    REAFFICHE_WARNING();
    TabMessage = t;
  }
  int c = t->lignes;
  int widest = 0;
  for (int k = 0; k < c; ++k) widest = std::max(widest, LongMessX(POS_MESS_C(*t->message, k)));
  // 24 pixels of margin on each side and an empty row above and below the text: 3 lines make a box
  // 5 rows high.
  int w = widest + 48;
  int h = (c + 2) * HauteurCarac;
  int top = message_top(t);
  int centre = message_centre_x();
  int left = centre - w / 2;
  if (ModeAide == 0) {
    if (save == 1) save_under_box(left, top, w + 1, h + 1);
    ModeAide = 2;
  }
  DebutAideX = int16_t(left);
  DebutAideY = int16_t(top);
  LargeurAide = int16_t(w);
  HauteurAide = int16_t(h);
  uint32_t fond = CoulFond;
  // The frame is drawn in the message background colour, then the caller's background colour is
  // put back.
  CoulFond = cCoulFondMessageOFF;
  CARRE_3D(left, top, h, w, 16, 6);
  CoulFond = fond;
  uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  CoulCar = cCoulTextMessage;
  for (int k = 0; k < c; ++k) {
    const char* line_text = POS_MESS_C(*t->message, k);
    outtextxy(centre - LongMessX(line_text) / 2, top + (k + 1) * HauteurCarac, line_text);
  }
  TexteSansFond = sans;
  FLUSH_ECRAN();
}

void AFF_MESSAGE() {
  // Interface type 11 never saves the screen. The caller is then held 200 ms so the box is seen.
  VRAI_AFF_MESSAGE(TypeIHM.load() == 11 ? 0 : 1);
  clock_sleep_us(200000);
}

void AFF_MESS_SANS_MALLOC() { VRAI_AFF_MESSAGE(0); }

// Writes the table's lines at x from its top row, with no box and no saving.
void AFFICH_MESSAGE(const tTabMessage* table, int x) {
  if (!table || !table->message) return;
  int y = message_top(table);
  for (int k = 0; k < table->lignes; ++k) outtextxy(x, y + k * HauteurCarac, POS_MESS_C(*table->message, k));
}

// Removes a message box. Help mode (a help box, ModeAide 1) is left alone:
// it ends with the help key or ARRET_AIDE.
void REAFFICHE_WARNING() {
  if (ModeAide == 1) {
    TabMessage = nullptr;
    return;
  }
  // Restores the screen saved under a message box, if one was saved.
  restore_under_box();
  ModeAide = 0;
  TabMessage = nullptr;
}

// Blanks each line of the current table with 46 spaces in the centre colours, starting a quarter
// of the way across, then forgets the table; no saved image is restored here.
void EFFACE_MESSAGE_CENTRE() {
  if (TabMessage) {
    uint32_t fond = CoulFond, car = CoulCar;
    CoulFond = cCoulFondCentre;
    CoulCar = cCoulCentreTxt;
    uint8_t sans = TexteSansFond;
    TexteSansFond = 0;
    int y = message_top(TabMessage);
    std::string blanks(46, ' ');
    for (int k = 0; k < TabMessage->lignes; ++k) outtextxy(MaxEcranX / 4, y + k * HauteurCarac, blanks.c_str());
    TexteSansFond = sans;
    CoulFond = fond;
    CoulCar = car;
  }
  TabMessage = nullptr;
}

void AFFICH_AIDE(const tMess* help) {
  // An open message box is removed first. The screen is saved only when help is not already open,
  // so a second help box keeps the first one's image for ARRET_AIDE. Interface type 11 moves the
  // box 50 pixels left, and the lines are centred vertically in its 22 rows.
  if (!help) help = &Help_nohelp;
  ScreenPartScope part(ScreenPart::box);
  if (PoliceCourante != 3) CHANGE_POLICE(3);
  if (ModeAide == 2) REAFFICHE_WARNING();
  int w = cDebToucheMenu - MaxEcranX / 4 + 5;
  int h = 22 * HauteurCarac;
  int centre = message_centre_x() - (TypeIHM.load() == 11 ? 50 : 0);
  int left = centre - w / 2;
  int top = 3 * HauteurCarac + 2 * MaxEcranY / 15 + 2;
  if (ModeAide != 1) save_under_box(left, top, w + 1, h + 1);
  ModeAide = 1;
  DebutAideX = int16_t(left);
  DebutAideY = int16_t(top);
  LargeurAide = int16_t(w);
  HauteurAide = int16_t(h);
  DegradeCarre(left, top, left + w, top + h, WHITE);
  CoulCar = DARKGRAY;
  rectangle(left, top, left + w, top + h);
  int n = nombre_lignes(*help);
  int y = top + (h - n * HauteurCarac) / 2;
  uint8_t sans = TexteSansFond;
  TexteSansFond = 1;
  CoulCar = BLACK;
  for (int k = 0; k < n; ++k) {
    const char* t = POS_MESS_C(*help, k);
    outtextxy(centre - LongMessX(t) / 2, y + k * HauteurCarac, t);
  }
  TexteSansFond = sans;
  FLUSH_ECRAN();
}

void ARRET_AIDE() {
  restore_under_box();
  ModeAide = 0;
}

int TEST_AIDE() {
  // Counts every line of every help message, in every language, that is wider than the help box; 0
  // means all fit.
  int w = cDebToucheMenu - MaxEcranX / 4 + 5;
  int too_wide = 0;
  for (tMess* m : kAll) {
    if (m->kind != 1) continue;
    for (int k = 0; k < nombre_lignes(*m); ++k)
      for (int l = 0; l < kNbLangues; ++l)
        if (LongMessX(POS_MESS_N(*m, kNbLangues * k + l)) > w) ++too_wide;
  }
  return too_wide;
}

// ---- Language ----
bool changer_layout_xorg(std::string* text, int langue) {
  // Two letters per language, in language order.
  static const char kLayouts[] = "frusdeesitus";
  if (!text || langue < 0 || langue >= kNbLangues) return false;
  size_t at = text->find("XkbLayout");
  if (at == std::string::npos) return false;
  // Takes the first quote found 11 characters past the start of XkbLayout and overwrites the two
  // letters after it in place, so the text keeps its length.
  size_t q = text->find('"', at + 11);
  if (q == std::string::npos || q + 2 >= text->size()) return false;
  (*text)[q + 1] = kLayouts[2 * langue];
  (*text)[q + 2] = kLayouts[2 * langue + 1];
  return true;
}

void MOD_LANGUE(int n) {
  // Out-of-range languages are ignored. The setting is stored before the layout is touched, so the
  // UI language changes even when the X file is missing or names no layout; AFF_MENU then redraws
  // in the new language.
  if (n < 0 || n >= kNbLangues) return;
  cfb::LangueIHM.store(uint8_t(n));
  // The keyboard layout: the X configuration file is rewritten only under
  // the instrument's root, atomically, and only when it names a layout.
  std::string path = root_path("/etc/X11/xorg.conf");
  std::string text;
  if (FILE* f = fopen_regular_file(path)) {
    char buf[5000];
    size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    text.assign(buf, got);
    if (changer_layout_xorg(&text, n)) {
      std::string tmp = path + ".tmp";
      // Written to a temporary file, flushed to disk and renamed over the old one; any failure
      // removes the temporary file and leaves the old one.
      if (FILE* o = std::fopen(tmp.c_str(), "wb")) {
        bool okw = std::fwrite(text.data(), 1, text.size(), o) == text.size();
        okw &= std::fflush(o) == 0 && fsync(fileno(o)) == 0;
        okw &= std::fclose(o) == 0;
        if (okw)
          std::rename(tmp.c_str(), path.c_str());
        else
          std::remove(tmp.c_str());
      }
    }
  }
  AFF_MENU();
}

void MOD_LANGUE_FR() { MOD_LANGUE(0); }
void MOD_LANGUE_AN() { MOD_LANGUE(1); }
void MOD_LANGUE_ALL() { MOD_LANGUE(2); }
void MOD_LANGUE_ESP() { MOD_LANGUE(3); }
void MOD_LANGUE_ITA() { MOD_LANGUE(4); }
void MOD_LANGUE_Suedois() { MOD_LANGUE(5); }

// ---- Head character set ----
void CALCUL_TEXTE_DOS(char* text) {
  // Pairs of a screen code and a head code; 255,255 ends the scan.
  static const uint8_t kPairs[][2] = {
      {176, 248}, {199, 128}, {252, 129}, {233, 130}, {226, 131}, {228, 132}, {224, 133}, {229, 134},
      {231, 135}, {234, 136}, {235, 137}, {232, 138}, {239, 139}, {238, 140}, {236, 141}, {196, 142},
      {197, 143}, {201, 144}, {230, 145}, {198, 146}, {244, 147}, {246, 148}, {242, 149}, {249, 151},
      {251, 150}, {237, 161}, {225, 97},  {161, 173}, {181, 230}, {241, 164}, {223, 225}, {178, 253},
      {177, 241}, {138, 181}, {129, 182}, {130, 183}, {131, 184}, {132, 185}, {133, 186}, {134, 187},
      {135, 188}, {136, 189}, {137, 190}, {255, 255}};
  if (!text) return;
  // Each byte takes the head code of the first pair that matches it, once, so a code produced here
  // is not converted again; unlisted bytes stay as they are.
  for (char* p = text; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    for (const auto& pr : kPairs) {
      if (pr[0] == 255 && pr[1] == 255) break;
      if (pr[0] == c) {
        *p = char(pr[1]);
        break;
      }
    }
  }
}

// The messages of acquisition control.
namespace {
// Each event puts up its table through AFF_MESSAGE, which also holds the calling thread 200 ms.
const acquisition_subscription on_refused_running{AcquisitionEvent::refused_running, [] {
  TabMessage = &Tab_cArTracModFlp;
  AFF_MESSAGE();
}};
const acquisition_subscription on_rearm_disk_full{AcquisitionEvent::rearm_disk_full, [] {
  TabMessage = &Tab_DisquePlein;
  AFF_MESSAGE();
}};
}  // namespace
