#include "remote/itf_pars.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/varconf.h"
#include "core/it_5ms.h"
#include "records/record_format.h"
#include "remote/itf_ieee.h"
#include "remote/itf_mess.h"
#include "remote/tcpip.h"

uint8_t BufRecepInterf[kTailleBufRecep];
std::atomic<uint16_t> pEcrBufRecep{0};
std::atomic<uint16_t> pLecBufRecep{0};
std::atomic<int32_t> NbMessageInterf{0};
std::atomic<uint8_t> TraiterMessageInterf{0};

char BufEmisInterf[kTailleBufEmis];
std::atomic<uint16_t> pEcrBufEmis{0};
std::atomic<uint16_t> pLecBufEmis{0};
std::atomic<uint8_t> BufEmisPlein{0};
std::atomic<uint32_t> UnMessageEstLa{0};

uint8_t TabRecupTCP[kBlocsRecup][kTailleTabRecup];
uint32_t PointTabRecup[kBlocsRecup] = {};
uint8_t TabRecupBin[kBlocsRecup] = {};
uint16_t TabRecupApres[kBlocsRecup] = {};
std::atomic<uint32_t> TabRecupPublies{0};
std::atomic<uint32_t> TabRecupEnvoyes{0};

char MotLu[kTailleMotLu];
char BufferNom[kTailleBufferNom];
int32_t Argument_Itf[18];
float ArgumentReel_Itf[4];
char MessRenvoyer[kTailleMessRenvoyer];
char DerMessRecu[40];
uint8_t NbMessReponse = 0;
uint8_t NumMessReponse[16];
uint8_t Noeud_Itf = 0;
uint8_t Erreur_Itf = 0;
uint8_t Erreur_Itf_Preced = 0;
uint8_t LongChaineArg = 3;
int NumMessCourant = 0;

std::atomic<uint8_t> Remote{0};
std::atomic<uint8_t> TypeRecevoir{0};

std::atomic<uint8_t> DemandeViderRecep{0};
std::atomic<uint8_t> DemandeRemote{0};
std::atomic<uint8_t> DemandeViderEmis{0};
std::atomic<uint16_t> VidageEmisJusqua{0};
std::atomic<uint32_t> VidageBlocsJusqua{0};
std::atomic<uint8_t> AttenteEmission{0};

namespace {

constexpr uint16_t kN = kTailleBufRecep;
constexpr uint16_t kNE = kTailleBufEmis;
constexpr size_t kMaxMot = 99;            // a word of this length is an error (7)
constexpr size_t kMargeEmission = 500;    // room the reply ring needs before a message is parsed

// Parse cursor over the receive ring (main thread).
uint16_t g_pos = 0;
uint16_t g_fin = 0;
bool g_message_vide_preced = false;

// Path of the last matched header (for the tree rule).
const char* g_chemin[3] = {nullptr, nullptr, nullptr};
uint8_t g_nb_chemin = 0;

// Reply being composed.
char g_rep[kTailleBufEmis + kMaxDebordement + 8];
size_t g_rep_len = 0;
size_t g_rep_cap = 0;
bool g_rep_deborde = false;
bool g_rep_binaire = false;
bool g_rep_malgre_erreur = false;  // the refused query still answers (zeros)
uint32_t g_bin_len = 0;
bool g_rep_texte_long = false;  // the whole reply text is in the block buffer

int make_eventfd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
int g_wake_main = make_eventfd();
int g_wake_net = make_eventfd();

// Each descriptor is written only when its flag goes from 0 to 1, and read
// only when the flag is taken back: no system call per message while the
// other side is busy anyway.
std::atomic<uint8_t> g_main_signale{0};
std::atomic<uint8_t> g_net_signale{0};

void signal_fd(int fd, std::atomic<uint8_t>& flag) {
  if (fd < 0 || flag.exchange(1, std::memory_order_acq_rel)) return;
  uint64_t one = 1;
  ssize_t r = write(fd, &one, sizeof one);
  (void)r;
}
// Read first, then lower the flag: a signal that comes in between finds the
// flag still up and writes nothing, but its caller changed the state before
// signalling, and the drainer looks at the state only after this.
void drain_fd(int fd, std::atomic<uint8_t>& flag) {
  if (fd < 0 || !flag.load(std::memory_order_acquire)) return;
  uint64_t v;
  ssize_t r = read(fd, &v, sizeof v);
  (void)r;
  flag.exchange(0, std::memory_order_acq_rel);
}

inline uint16_t ring_next(uint16_t p) { return p + 1 == kN ? 0 : p + 1; }
inline size_t ring_avail(uint16_t lec, uint16_t ecr) { return (ecr + kN - lec) % kN; }

// Message ends, marked per byte by the TCP/IP thread when it stores them: a
// ";" or CR inside a quoted string is text, a LF always ends the message (an
// unterminated string cannot swallow what follows it). The parser reads the
// marks rather than the bytes, so both sides agree on every end.
uint8_t g_fin_message[kN];
uint8_t g_guillemet_ouvert = 0;  // quote kind open in the stream (TCP/IP thread)

inline bool ends_message(uint16_t p) { return g_fin_message[p] != 0; }
// The parse stops at a LF or ";" that ends a message (a CR is counted but
// read as part of the message, as it always was).
inline bool stops_parse(uint16_t p) {
  const uint8_t c = BufRecepInterf[p];
  return ends_message(p) && (c == '\n' || c == ';');
}

// Marks one stored byte; true when it ends a message.
inline bool mark_byte(uint16_t p, uint8_t c) {
  bool fin;
  if (c == '\n') {
    fin = true;
    g_guillemet_ouvert = 0;
  } else if (g_guillemet_ouvert) {
    // A doubled quote closes and opens again: the state is right after both.
    if (c == g_guillemet_ouvert) g_guillemet_ouvert = 0;
    fin = false;
  } else if (c == '"' || c == '\'') {
    g_guillemet_ouvert = c;
    fin = false;
  } else {
    fin = c == ';' || c == '\r';
  }
  g_fin_message[p] = fin ? 1 : 0;
  return fin;
}

inline size_t emis_free() {
  uint16_t w = pEcrBufEmis.load(std::memory_order_relaxed);
  uint16_t r = pLecBufEmis.load(std::memory_order_acquire);
  return kNE - 1 - (w + kNE - r) % kNE;
}

// Parser side: a block slot is free (acquire: the TCP/IP thread is done
// reading it), and the slot the next block goes to.
inline bool bloc_libre() {
  return TabRecupPublies.load(std::memory_order_relaxed) - TabRecupEnvoyes.load(std::memory_order_acquire) <
         kBlocsRecup;
}
inline uint8_t* bloc_suivant() { return TabRecupTCP[TabRecupPublies.load(std::memory_order_relaxed) % kBlocsRecup]; }

// Sending side: bytes of the block being sent already sent.
uint32_t g_bloc_envoye = 0;

// Sending side: block `fin` and those before it are sent or dropped; their
// slots go back to the parser.
inline void blocs_rendus(uint32_t fin) {
  g_bloc_envoye = 0;
  TabRecupEnvoyes.store(fin, std::memory_order_release);
}

// --- cursor over the current message ---
inline bool at_end() { return g_pos == g_fin || stops_parse(g_pos); }
inline uint8_t cur() { return at_end() ? 0 : BufRecepInterf[g_pos]; }
inline void advance() {
  if (!at_end()) g_pos = ring_next(g_pos);
}
inline void skip_spaces() {
  while (!at_end() && BufRecepInterf[g_pos] == ' ') advance();
}

// Keywords are ASCII: no locale look-up per character.
inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

void set_error(uint8_t e) {
  if (Erreur_Itf == 0) Erreur_Itf = e;
}

// Matches `n` characters of `text` against a keyword: the whole keyword, or
// the keyword cut inside its lower-case tail after at least one of those
// letters (CHannel: CHA, CHAN ... CHANNEL; not CH).
bool match_keyword(const char* kw, const char* text, size_t n) {
  size_t i = 0;
  for (; i < n; ++i) {
    if (kw[i] == '\0') return false;
    if (up(kw[i]) != up(text[i])) return false;
  }
  if (kw[i] == '\0') return true;
  return i > 0 && is_lower(kw[i]) && is_lower(kw[i - 1]);
}

void write_char(char c) {
  if (g_rep_len >= g_rep_cap) {
    g_rep_deborde = true;
    return;
  }
  g_rep[g_rep_len++] = c;
}
void write_text(const char* s) {
  while (*s) write_char(*s++);
}
// String data of a reply, as IEEE 488.2 writes it: between single quotes, a
// quote inside doubled, so that the reply reads back as the same string.
void write_quoted(const char* s) {
  write_char('\'');
  for (; *s; ++s) {
    if (*s == '\'') write_char('\'');
    write_char(*s);
  }
  write_char('\'');
}

uint8_t terminator_type() {
  if (cfb::TypeInterface.get() == 2 || Prologix.load(std::memory_order_relaxed)) return 1;
  return cfb::TerminateurItf.get();
}

void write_terminator() {
  switch (terminator_type()) {
    case 0: write_char('\r'); break;
    case 2: write_char('\r'); write_char('\n'); break;
    case 3: write_char('\x04'); break;
    default: write_char('\n'); break;
  }
}

// Hands the composed reply to the TCP/IP thread.
void publish_reply() {
  // A binary reply is its text (at least the terminator) followed by the
  // frame: peers of the instrument read the LF before the frame.
  size_t len = g_rep_len;
  const bool texte_long = g_rep_texte_long;
  g_rep_texte_long = false;
  if (texte_long && g_rep_binaire) len = 0;

  size_t room = emis_free();
  size_t in_ring = len < room ? len : room;
  size_t rest = len - in_ring;
  if (rest > 0 && (g_rep_binaire || rest > kMaxDebordement || !bloc_libre())) {
    set_error(13);
    g_rep_binaire = false;
    return;
  }
  uint16_t w = pEcrBufEmis.load(std::memory_order_relaxed);
  for (size_t i = 0; i < in_ring; ++i) {
    BufEmisInterf[w] = g_rep[i];
    w = static_cast<uint16_t>(w + 1 == kNE ? 0 : w + 1);
  }
  pEcrBufEmis.store(w, std::memory_order_release);
  BufEmisPlein.store(emis_free() == 0 ? 1 : 0, std::memory_order_relaxed);
  if (g_rep_binaire || rest > 0) {
    const uint32_t k = TabRecupPublies.load(std::memory_order_relaxed);
    const uint32_t slot = k % kBlocsRecup;
    if (g_rep_binaire) {
      PointTabRecup[slot] = g_bin_len;
      TabRecupBin[slot] = texte_long ? 0 : 1;
    } else {
      std::memcpy(TabRecupTCP[slot], g_rep + in_ring, rest);
      PointTabRecup[slot] = static_cast<uint32_t>(rest);
      TabRecupBin[slot] = 0;
    }
    TabRecupApres[slot] = w;
    TabRecupPublies.store(k + 1, std::memory_order_release);
  }
  g_rep_binaire = false;
  UnMessageEstLa.fetch_add(1, std::memory_order_release);
  SET_SRQ_STB(STB_MESSAGE);
  remote_wake_net();
}

void write_header(int entry, int prev) {
  const tMessageItf& e = Liste_Message_Itf[entry];
  if (e.NbMot == 0 || e.Mot[0][0] == '*') return;
  bool written = false;
  for (int l = 0; l < e.NbMot; ++l) {
    if (!written && prev >= 0) {
      const tMessageItf& p = Liste_Message_Itf[prev];
      if (l < p.NbMot - 1 && p.Mot[l] && std::strcmp(p.Mot[l], e.Mot[l]) == 0) continue;
    }
    if (l == 0 || written) write_char(':');
    ECRIRE_MOT(e.Mot[l], true);
    written = true;
  }
}

// Reads a word up to ',' or ' ' or the end; false (error set) when too long.
bool read_arg_word() {
  size_t n = 0;
  while (!at_end()) {
    char c = static_cast<char>(BufRecepInterf[g_pos]);
    if (c == ',' || c == ' ') break;
    MotLu[n++] = c;
    advance();
    if (n >= kMaxMot) {
      set_error(7);
      MotLu[0] = 0;
      return false;
    }
  }
  MotLu[n] = 0;
  return true;
}

bool parse_long(const char* s, long* out) {
  if (!*s) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

bool parse_double(const char* s, double* out) {
  if (!*s) return false;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The entry table search of one header word.
int find_entry(const char* word, size_t len) {
  const char* kws[4];
  size_t lens[4];
  int nkw = 0;
  if (len > 0) {
    size_t start = 0;
    for (size_t i = 0; i <= len; ++i) {
      if (i == len || word[i] == ':') {
        if (nkw == 4) return -1;
        kws[nkw] = word + start;
        lens[nkw] = i - start;
        ++nkw;
        start = i + 1;
      }
    }
    if (nkw > 3) return -1;
  }
  const bool commun = len > 0 && word[0] == '*';
  const int depth = commun ? 0 : Noeud_Itf;
  const bool ends_q = len > 0 && word[len - 1] == '?';
  const char first = nkw > 0 && lens[0] > 0 ? up(kws[0][0]) : 0;

  // At the root only the entries whose first keyword starts with the header's
  // first letter can match; their numbers are kept per letter, in order.
  struct Index {
    uint8_t count[128] = {};
    uint8_t list[128][kNbMessageItf] = {};
    Index() {
      for (int n = 1; n < kNbMessageItf; ++n) {
        const tMessageItf& e = Liste_Message_Itf[n];
        if (e.NbMot == 0 || (e.Flags & ITF_RESERVED)) continue;
        unsigned char c = static_cast<unsigned char>(up(e.Mot[0][0])) & 0x7F;
        list[c][count[c]++] = static_cast<uint8_t>(n);
      }
    }
  };
  static const Index index;
  // Below the root, a matching entry starts with the path already walked, so
  // the letter of that path's first keyword selects the same way.
  const bool racine = (depth == 0 && nkw > 0) || (depth > 0 && g_nb_chemin > 0 && g_chemin[0]);
  const char lettre = depth == 0 ? first : (g_chemin[0] ? up(g_chemin[0][0]) : 0);
  const unsigned char c0 = static_cast<unsigned char>(lettre) & 0x7F;
  const int total = racine ? index.count[c0] : kNbMessageItf;
  for (int k = 0; k < total; ++k) {
    const int n = racine ? index.list[c0][k] : k;
    const tMessageItf& e = Liste_Message_Itf[n];
    if (e.Flags & ITF_RESERVED) continue;
    if (e.NbMot == 0) {
      if (n == 0 && nkw == 0) return 0;
      continue;
    }
    int fixed = depth < e.NbMot ? depth : e.NbMot;
    if (e.NbMot - fixed != nkw) continue;
    if (nkw > 0 && up(e.Mot[fixed][0]) != first) continue;
    bool ok = true;
    for (int l = 0; l < fixed && ok; ++l)
      ok = l < g_nb_chemin && g_chemin[l] && std::strcmp(g_chemin[l], e.Mot[l]) == 0;
    for (int i = 0; i < nkw && ok; ++i) {
      const char* kw = e.Mot[fixed + i];
      size_t tl = lens[i];
      if (match_keyword(kw, kws[i], tl)) continue;
      // A query of an entry without arguments: "STAtus?", "TYPe:FREQ?".
      if (i == nkw - 1 && ends_q && e.NbArg == 0 && tl > 1 && match_keyword(kw, kws[i], tl - 1)) continue;
      ok = false;
    }
    if (!ok) continue;
    if (!commun) {
      for (int l = 0; l < 3; ++l) g_chemin[l] = l < e.NbMot ? e.Mot[l] : nullptr;
      g_nb_chemin = e.NbMot;
      Noeud_Itf = static_cast<uint8_t>(e.NbMot - 1);
    }
    return n;
  }
  return -1;
}

// Copies the beginning of the message for the debug display.
void copy_message_start() {
  uint16_t p = g_pos;
  size_t n = 0;
  while (n < sizeof(DerMessRecu) - 1 && p != g_fin) {
    if (stops_parse(p)) break;
    DerMessRecu[n++] = static_cast<char>(BufRecepInterf[p]);
    p = ring_next(p);
  }
  DerMessRecu[n] = 0;
}

// Consumes `n` bytes from the read position, uncounting message ends among
// them (the TCP/IP thread counted every one it stored).
void consume_raw(size_t n) {
  uint16_t p = pLecBufRecep.load(std::memory_order_relaxed);
  int32_t ends = 0;
  for (size_t i = 0; i < n; ++i) {
    if (ends_message(p)) ++ends;
    p = ring_next(p);
  }
  pLecBufRecep.store(p, std::memory_order_release);
  if (ends) NbMessageInterf.fetch_sub(ends, std::memory_order_acq_rel);
}

uint8_t peek_raw(uint16_t from, size_t k) { return BufRecepInterf[(from + k) % kN]; }

void report_error() {
  if (Erreur_Itf == 0 || !Remote.load(std::memory_order_relaxed)) return;
  Noeud_Itf = 0;
  g_nb_chemin = 0;
  SET_SRQ_STD(Erreur_Itf == 13 ? STD_QUERY_ERROR : STD_COMMAND_ERROR);
}

// A refused upload: the bytes of the announced frame still to drop, or
// (length not believable) everything until the upload's time-out. None of
// them may reach the parser.
uint32_t g_a_jeter = 0;
bool g_jeter_jusqu_au_delai = false;
constexpr uint32_t kTrameMax = kTailleTabRecup;  // the longest frame the protocol knows

void fin_upload() {
  const bool etait = TypeRecevoir.exchange(0, std::memory_order_acq_rel) != 0;
  g_a_jeter = 0;
  g_jeter_jusqu_au_delai = false;
  // The TCP/IP thread stops reading once the window is over: let it go on.
  if (etait) remote_wake_net();
}

// Drops what has arrived of a refused frame; true while more is to drop.
bool jette_trame_refusee() {
  const bool late = AttenteTCPIP.load(std::memory_order_acquire) == 0;
  const uint16_t r = pLecBufRecep.load(std::memory_order_relaxed);
  const size_t avail = ring_avail(r, pEcrBufRecep.load(std::memory_order_acquire));
  if (g_jeter_jusqu_au_delai) {
    consume_raw(avail);
  } else {
    const size_t n = avail < g_a_jeter ? avail : g_a_jeter;
    consume_raw(n);
    g_a_jeter -= static_cast<uint32_t>(n);
    if (g_a_jeter == 0) {
      fin_upload();
      return false;
    }
  }
  if (!late) return true;
  // Everything received within the window was the frame's; what comes after
  // it is parsed as messages again.
  fin_upload();
  return false;
}

// Finishes (or times out) a pending setup upload; true while it is pending.
bool suite_upload() {
  const uint8_t type = TypeRecevoir.load(std::memory_order_relaxed);
  if (type == 0) return false;
  if (type == kRecevoirRefus) return jette_trame_refusee();
  // The window first, then the ring: when it is over, every byte received
  // until now belongs to the frame.
  const bool late = AttenteTCPIP.load(std::memory_order_acquire) == 0;
  uint16_t r = pLecBufRecep.load(std::memory_order_relaxed);
  uint16_t w = pEcrBufRecep.load(std::memory_order_acquire);
  size_t avail = ring_avail(r, w);
  if (avail >= 4) {
    uint32_t len = static_cast<uint32_t>(peek_raw(r, 0)) | static_cast<uint32_t>(peek_raw(r, 1)) << 8 |
                   static_cast<uint32_t>(peek_raw(r, 2)) << 16 | static_cast<uint32_t>(peek_raw(r, 3)) << 24;
    if (len != kTailleSetup + 6) {
      // Not a setup frame: refuse it, and drop the frame it announces (or,
      // when that length cannot be a frame, everything until the time-out)
      // so that nothing of it is taken for commands.
      Erreur_Itf = 15;
      g_message_vide_preced = false;
      report_error();
      g_jeter_jusqu_au_delai = len < 6 || len > kTrameMax;
      g_a_jeter = g_jeter_jusqu_au_delai ? 0 : len;
      TypeRecevoir.store(kRecevoirRefus, std::memory_order_relaxed);
      return jette_trame_refusee();
    }
    const size_t want = kTailleSetup + 6;
    if (avail >= want) {
      uint16_t sum = 0;
      static uint8_t image[kTailleSetup];
      for (size_t i = 0; i < kTailleSetup; ++i) {
        image[i] = peek_raw(r, 6 + i);
        sum = static_cast<uint16_t>(sum + image[i]);
      }
      uint16_t expected = static_cast<uint16_t>(peek_raw(r, 4) | peek_raw(r, 5) << 8);
      consume_raw(want);
      fin_upload();
      g_message_vide_preced = false;
      if (sum == expected) {
        APPLIQUE_SETUP_RECU(image);
      } else {
        Erreur_Itf = 15;
        report_error();
      }
      return false;
    }
  }
  if (late) {
    // The frame did not come in time: what arrived of it is dropped, the
    // error reported, and the connection's next message parsed as usual.
    // The TCP/IP thread read nothing after the window (remote_upload_late),
    // so the ring holds only bytes sent within it.
    consume_raw(avail);
    fin_upload();
    Erreur_Itf = 15;
    g_message_vide_preced = false;
    report_error();
    return false;
  }
  return true;
}

void log_process(const tMessageItf& e) {
  if (!ModeTestTCPIP.load(std::memory_order_relaxed) || !e.Mot[0]) return;
  char line[64];
  std::snprintf(line, sizeof line, "Process %s", e.Mot[0]);
  JOURNAL_TCPIP(line, std::strlen(line));
}

// Entries n and n + 1 have the same keywords (a command entry followed by
// the query entry of the same header).
bool memes_mots(int n) {
  if (n + 1 >= kNbMessageItf) return false;
  const tMessageItf& a = Liste_Message_Itf[n];
  const tMessageItf& b = Liste_Message_Itf[n + 1];
  if (a.NbMot != b.NbMot || a.NbMot == 0) return false;
  for (int l = 0; l < a.NbMot; ++l)
    if (!a.Mot[l] || !b.Mot[l] || std::strcmp(a.Mot[l], b.Mot[l]) != 0) return false;
  return true;
}

void execute_query(int entry) {
  if ((Liste_Message_Itf[entry].Flags & ITF_KIND_MASK) == ITF_CMD && memes_mots(entry) &&
      (Liste_Message_Itf[entry + 1].Flags & ITF_KIND_MASK) != ITF_CMD)
    ++entry;
  const tMessageItf& e = Liste_Message_Itf[entry];
  if ((e.Flags & ITF_KIND_MASK) == ITF_CMD) {
    set_error(9);
    return;
  }
  if (emis_free() == 0) {
    set_error(13);
    return;
  }
  log_process(e);
  NumMessCourant = entry;
  GESTION_EMISSION_ITF();
}

void execute_command(int entry) {
  const tMessageItf& e = Liste_Message_Itf[entry];
  if ((e.Flags & ITF_KIND_MASK) == ITF_QUERY) {
    set_error(12);
    return;
  }
  NumMessCourant = entry;
  if (e.NbArg > 0) {
    GESTION_RECEPTION_ITF();
    // "*OPC" without its argument is accepted, and runs.
    if (entry == itf::OPC && Erreur_Itf == 4) Erreur_Itf = 0;
    if (Erreur_Itf) return;
  }
  log_process(e);
  if (e.Recep) e.Recep();
}

// Parses one message at the read index.
void parse_one() {
  if (!g_message_vide_preced) Erreur_Itf_Preced = Erreur_Itf;
  Erreur_Itf = 0;
  g_pos = pLecBufRecep.load(std::memory_order_relaxed);
  g_fin = pEcrBufRecep.load(std::memory_order_acquire);
  copy_message_start();

  MOT_CLE();
  size_t hlen = std::strlen(MotLu);
  bool vide = hlen == 0 && at_end();
  if (Erreur_Itf == 0) {
    char header[kTailleMotLu];
    std::memcpy(header, MotLu, hlen + 1);
    int entry = find_entry(header, hlen);
    if (entry < 0) {
      set_error(1);
    } else {
      const tMessageItf& e = Liste_Message_Itf[entry];
      if (e.NbArg > 0) {
        skip_spaces();
        bool query = false;
        if (cur() == '?') {
          uint16_t save = g_pos;
          advance();
          uint8_t c = cur();
          if (c == 0 || c == ' ' || c == ',') query = true;
          else g_pos = save;
        }
        bool local = !Remote.load(std::memory_order_relaxed);
        if (local && e.Mot[0] && e.Mot[0][0] != '*') {
          // Ignored while local.
        } else if (query) {
          execute_query(entry);
        } else {
          execute_command(entry);
        }
      } else if (!at_end()) {
        // An entry without arguments takes nothing after its header (the
        // header reader skipped the spaces): "*CLS 7", "RDC? x" do nothing.
        set_error(6);
      } else if (hlen > 0 && header[hlen - 1] == '?') {
        execute_query(entry);
      } else {
        execute_command(entry);
      }
      // "*OPC" without its argument is accepted.
      if (entry == itf::OPC && Erreur_Itf == 4) Erreur_Itf = 0;
    }
  }
  // Skip the rest of the message, then its end.
  while (!at_end()) g_pos = ring_next(g_pos);
  report_error();
  bool lf = false;
  if (g_pos != g_fin) {
    lf = BufRecepInterf[g_pos] == '\n';
    g_pos = ring_next(g_pos);
  }
  if (lf) {
    Noeud_Itf = 0;
    g_nb_chemin = 0;
  }
  g_message_vide_preced = vide;
  pLecBufRecep.store(g_pos, std::memory_order_release);
  NbMessageInterf.fetch_sub(1, std::memory_order_acq_rel);
}

bool output_blocked() { return !bloc_libre() || emis_free() < kMargeEmission; }

}  // namespace

// ---------------------------------------------------------------------------

int remote_wake_fd() { return g_wake_main; }
void remote_wake_main() {
  TraiterMessageInterf.store(1, std::memory_order_release);
  signal_fd(g_wake_main, g_main_signale);
}
int remote_wake_net_fd() { return g_wake_net; }
void remote_wake_net() { signal_fd(g_wake_net, g_net_signale); }
void remote_net_drain() { drain_fd(g_wake_net, g_net_signale); }

size_t remote_recep_room() {
  uint16_t w = pEcrBufRecep.load(std::memory_order_relaxed);
  uint16_t r = pLecBufRecep.load(std::memory_order_acquire);
  return kN - 1 - ring_avail(r, w);
}

size_t remote_recep_push(const uint8_t* data, size_t n) {
  size_t room = remote_recep_room();
  if (n > room) n = room;
  uint16_t w = pEcrBufRecep.load(std::memory_order_relaxed);
  int32_t ends = 0;
  for (size_t i = 0; i < n; ++i) {
    BufRecepInterf[w] = data[i];
    if (mark_byte(w, data[i])) ++ends;
    w = ring_next(w);
  }
  pEcrBufRecep.store(w, std::memory_order_release);
  if (ends) NbMessageInterf.fetch_add(ends, std::memory_order_acq_rel);
  // A ring full of bytes without any message end: let the parser take them
  // as one message rather than stall the connection.
  if (remote_recep_room() == 0 && NbMessageInterf.load(std::memory_order_acquire) <= 0)
    NbMessageInterf.fetch_add(1, std::memory_order_acq_rel);
  if (n > 0) remote_wake_main();
  return n;
}

void remote_recep_new_stream() { g_guillemet_ouvert = 0; }

bool remote_recep_message_open() {
  const uint16_t w = pEcrBufRecep.load(std::memory_order_relaxed);
  if (w == pLecBufRecep.load(std::memory_order_acquire)) return false;
  return !ends_message(w == 0 ? kN - 1 : w - 1);
}

uint32_t blocs_en_attente() {
  return TabRecupPublies.load(std::memory_order_acquire) - TabRecupEnvoyes.load(std::memory_order_acquire);
}

MorceauEmission remote_next_output() {
  MorceauEmission m;
  for (;;) {
    // The blocks first (acquire), then the text: a block's text is in the
    // ring before the block is counted.
    const uint32_t pub = TabRecupPublies.load(std::memory_order_acquire);
    const uint32_t env = TabRecupEnvoyes.load(std::memory_order_relaxed);
    const uint16_t w = pEcrBufEmis.load(std::memory_order_acquire);
    const uint16_t r = pLecBufEmis.load(std::memory_order_relaxed);
    const uint32_t slot = env % kBlocsRecup;
    const uint16_t fin = pub != env ? TabRecupApres[slot] : w;
    if (r != fin) {
      m.p = reinterpret_cast<const uint8_t*>(BufEmisInterf + r);
      m.n = fin > r ? static_cast<size_t>(fin - r) : kNE - r;
      return m;
    }
    if (pub == env) return m;
    if (g_bloc_envoye >= PointTabRecup[slot]) {
      // An empty block (or one wholly sent): done with it.
      blocs_rendus(env + 1);
      continue;
    }
    m.p = TabRecupTCP[slot] + g_bloc_envoye;
    m.n = PointTabRecup[slot] - g_bloc_envoye;
    m.bloc = true;
    m.binaire = TabRecupBin[slot] != 0;
    return m;
  }
}

void remote_output_sent(const MorceauEmission& m, size_t n) {
  if (n == 0) return;
  if (!m.bloc) {
    const uint16_t r = pLecBufEmis.load(std::memory_order_relaxed);
    pLecBufEmis.store(static_cast<uint16_t>((r + n) % kNE), std::memory_order_release);
    return;
  }
  g_bloc_envoye += static_cast<uint32_t>(n);
  const uint32_t env = TabRecupEnvoyes.load(std::memory_order_relaxed);
  if (g_bloc_envoye >= PointTabRecup[env % kBlocsRecup]) blocs_rendus(env + 1);
}

bool remote_output_empty() {
  return blocs_en_attente() == 0 &&
         pLecBufEmis.load(std::memory_order_relaxed) == pEcrBufEmis.load(std::memory_order_acquire);
}

void remote_output_drop_all() {
  pLecBufEmis.store(pEcrBufEmis.load(std::memory_order_acquire), std::memory_order_release);
  blocs_rendus(TabRecupPublies.load(std::memory_order_acquire));
}

void remote_output_drop_loc() {
  const uint16_t mark = VidageEmisJusqua.load(std::memory_order_relaxed);
  const uint16_t r = pLecBufEmis.load(std::memory_order_relaxed);
  const uint16_t w = pEcrBufEmis.load(std::memory_order_acquire);
  const size_t ahead = (w + kNE - r) % kNE;
  const size_t to_mark = (mark + kNE - r) % kNE;
  if (to_mark <= ahead) pLecBufEmis.store(mark, std::memory_order_release);
  const uint32_t jusqua = VidageBlocsJusqua.load(std::memory_order_relaxed);
  const uint32_t env = TabRecupEnvoyes.load(std::memory_order_relaxed);
  if (int32_t(jusqua - env) > 0) blocs_rendus(jusqua);
}

size_t remote_take_output(uint8_t* out, size_t cap) {
  size_t n = 0;
  while (n < cap) {
    const MorceauEmission m = remote_next_output();
    if (m.n == 0) break;
    const size_t k = std::min(m.n, cap - n);
    std::memcpy(out + n, m.p, k);
    n += k;
    remote_output_sent(m, k);
  }
  return n;
}

void remote_reset_all() {
  pEcrBufRecep.store(0);
  pLecBufRecep.store(0);
  NbMessageInterf.store(0);
  TraiterMessageInterf.store(0);
  pEcrBufEmis.store(0);
  pLecBufEmis.store(0);
  BufEmisPlein.store(0);
  UnMessageEstLa.store(0);
  TabRecupPublies.store(0);
  TabRecupEnvoyes.store(0);
  g_bloc_envoye = 0;
  VidageBlocsJusqua.store(0);
  Noeud_Itf = 0;
  g_nb_chemin = 0;
  Erreur_Itf = 0;
  Erreur_Itf_Preced = 0;
  g_message_vide_preced = false;
  remote_recep_new_stream();
  fin_upload();
  DemandeViderRecep.store(0);
  DemandeRemote.store(0);
  DemandeViderEmis.store(0);
  AttenteEmission.store(0);
  Remote.store(0);
  g_main_signale.store(1);
  drain_fd(g_wake_main, g_main_signale);
  g_net_signale.store(1);
  drain_fd(g_wake_net, g_net_signale);
  INIT_REGISTRES_ITF(false);
}

void REFUS_ITF() { set_error(3); }

void REFUS_ITF_ZEROS() {
  set_error(3);
  g_rep_malgre_erreur = true;
}

void ENVOIE_BINAIRE_TCPIP(const uint8_t* data, size_t n) {
  if (n + 6 > kTailleTabRecup || !bloc_libre()) {
    set_error(13);
    return;
  }
  uint8_t* const t = bloc_suivant();
  uint32_t len = static_cast<uint32_t>(n + 6);
  // The 16-bit sum of the bytes is the low half of their 32-bit sum.
  const uint16_t sum = static_cast<uint16_t>(rec::somme_octets(data, n));
  t[0] = static_cast<uint8_t>(len);
  t[1] = static_cast<uint8_t>(len >> 8);
  t[2] = static_cast<uint8_t>(len >> 16);
  t[3] = static_cast<uint8_t>(len >> 24);
  t[4] = static_cast<uint8_t>(sum);
  t[5] = static_cast<uint8_t>(sum >> 8);
  std::memcpy(t + 6, data, n);
  g_bin_len = len;
  g_rep_binaire = true;
}

bool ENVOIE_BRUT_TCPIP(const uint8_t* data, size_t n) {
  if (n > kTailleTabRecup || !bloc_libre()) {
    set_error(13);
    return false;
  }
  std::memcpy(bloc_suivant(), data, n);
  g_bin_len = static_cast<uint32_t>(n);
  g_rep_binaire = true;
  return true;
}

uint8_t* TAMPON_BRUT_TCPIP(size_t n) {
  if (n > kTailleTabRecup || !bloc_libre()) {
    set_error(13);
    return nullptr;
  }
  return bloc_suivant();
}

void PUBLIE_BRUT_TCPIP(size_t n) {
  g_bin_len = static_cast<uint32_t>(n);
  g_rep_binaire = true;
}

char* TAMPON_TEXTE_LONG_TCPIP(size_t n) {
  if (n + 2 > kTailleTabRecup || !bloc_libre()) {
    set_error(13);
    return nullptr;
  }
  return reinterpret_cast<char*>(bloc_suivant());
}

void PUBLIE_TEXTE_LONG_TCPIP(size_t n) {
  uint8_t* const t = bloc_suivant();
  switch (terminator_type()) {
    case 0: t[n++] = '\r'; break;
    case 2: t[n++] = '\r'; t[n++] = '\n'; break;
    case 3: t[n++] = 0x04; break;
    default: t[n++] = '\n'; break;
  }
  g_bin_len = static_cast<uint32_t>(n);
  g_rep_binaire = true;
  g_rep_texte_long = true;
}

bool ENVOIE_TEXTE_LONG_TCPIP(const char* text, size_t n) {
  char* const t = TAMPON_TEXTE_LONG_TCPIP(n);
  if (!t) return false;
  std::memcpy(t, text, n);
  PUBLIE_TEXTE_LONG_TCPIP(n);
  return true;
}

void APPEL_PROC_REMOTE() {
  if (DemandeRemote.exchange(0, std::memory_order_acq_rel)) RECEP_REM();
}

namespace {
bool main_has_work() {
  if (DemandeViderRecep.load(std::memory_order_acquire) || DemandeRemote.load(std::memory_order_acquire)) return true;
  if (NbMessageInterf.load(std::memory_order_acquire) <= 0 || TypeRecevoir.load(std::memory_order_relaxed) != 0)
    return false;
  if (!output_blocked()) return true;
  // Messages wait for output room: ask the TCP/IP thread to wake us when it
  // has sent some (see the fence in traite_un_passage).
  AttenteEmission.store(1, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return !output_blocked();
}
void traite_un_passage();
}  // namespace

void TRAIT_MESSAGE_INTERF() {
  traite_un_passage();
  // The wake-up stays raised while there is more to do, so that the loop
  // comes straight back; otherwise it is taken down (and raised again when
  // something arrived meanwhile).
  if (!main_has_work()) {
    TraiterMessageInterf.store(0, std::memory_order_relaxed);
    drain_fd(g_wake_main, g_main_signale);
    if (main_has_work()) remote_wake_main();
  } else {
    remote_wake_main();
  }
}

namespace {
void traite_un_passage() {
  JOURNAL_VIDAGE();
  if (DemandeViderRecep.load(std::memory_order_acquire)) {
    // A new connection: the interface becomes TCP/IP (ConfBase is written
    // by this thread only), and its ring starts empty.
    cfb::TypeInterface.set(2);
    pLecBufRecep.store(pEcrBufRecep.load(std::memory_order_acquire), std::memory_order_release);
    NbMessageInterf.store(0, std::memory_order_release);
    fin_upload();
    Noeud_Itf = 0;
    g_nb_chemin = 0;
    DemandeViderRecep.store(0, std::memory_order_release);
    remote_wake_net();
  }
  APPEL_PROC_REMOTE();
  if (suite_upload()) return;
  if (NbMessageInterf.load(std::memory_order_acquire) <= 0) return;
  if (output_blocked()) {
    AttenteEmission.store(1, std::memory_order_release);
    // Pairs with the fence of the TCP/IP thread between freeing output and
    // reading AttenteEmission: one of the two sides sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    remote_wake_net();
    // The TCP/IP thread wakes us once output has drained; re-check so that
    // a drain that happened meanwhile is not missed.
    if (output_blocked()) return;
  }
  AttenteEmission.store(0, std::memory_order_relaxed);
  const bool ring_tight = remote_recep_room() < 2048;
  parse_one();
  // The TCP/IP thread stops reading when the ring is full; tell it there is room.
  if (ring_tight) remote_wake_net();
}
}  // namespace

// --- Named primitives -------------------------------------------------------

char LIRE_CAR_INTERF() { return static_cast<char>(cur()); }
void INC_PT_LEC_RECEP() { advance(); }

int LIRE_MOT(char d1, char d2) {
  char* dst = d1 == '"' ? BufferNom : MotLu;
  size_t cap = d1 == '"' ? kTailleBufferNom : kTailleMotLu;
  if (d1 != '"') skip_spaces();
  size_t n = 0;
  int result = 2;
  while (!at_end()) {
    char c = static_cast<char>(BufRecepInterf[g_pos]);
    if (c == d1) {
      result = 0;
      advance();
      break;
    }
    if (c == d2) {
      result = 1;
      advance();
      break;
    }
    dst[n++] = c;
    advance();
    if (n >= kMaxMot || n + 1 >= cap) {
      set_error(7);
      result = 3;
      break;
    }
  }
  dst[n] = 0;
  if (d2 == ' ' && result != 3) skip_spaces();
  return result;
}

bool COMPAR_MOT(const char* keyword, const char* text, int* counter, char terminator) {
  size_t n = 0;
  while (text[n] && text[n] != terminator) ++n;
  if (counter) *counter = static_cast<int>(n + (text[n] ? 1 : 0));
  return match_keyword(keyword, text, n);
}

void MOT_CLE() {
  skip_spaces();
  if (cur() == ':') {
    Noeud_Itf = 0;
    g_nb_chemin = 0;
    advance();
  }
  LIRE_MOT(' ', ' ');
}

int LIRE_ARGUMENT(int k) {
  const tMessageItf& e = Liste_Message_Itf[NumMessCourant];
  const tArgItf& a = e.Arg[k];
  skip_spaces();
  if (a.Type == ARG_CHAINE) {
    uint8_t q = cur();
    if (q != '"' && q != '\'') {
      set_error(8);
      return Erreur_Itf;
    }
    advance();
    size_t n = 0;
    for (;;) {
      if (at_end()) {
        set_error(8);
        return Erreur_Itf;
      }
      char c = static_cast<char>(BufRecepInterf[g_pos]);
      advance();
      // The string ends at its own kind of quote; the other kind is a plain
      // character and a doubled quote stands for one.
      if (c == static_cast<char>(q)) {
        if (at_end() || cur() != q) break;
        advance();
      }
      BufferNom[n++] = c;
      if (n >= kMaxMot) {
        set_error(7);
        return Erreur_Itf;
      }
    }
    BufferNom[n] = 0;
    if (n > static_cast<size_t>(a.Max)) set_error(11);
    return Erreur_Itf;
  }
  if (!read_arg_word()) return Erreur_Itf;
  if (MotLu[0] == 0) {
    set_error(4);
    return Erreur_Itf;
  }
  switch (a.Type) {
    case ARG_ENTIER: {
      long v;
      if (!parse_long(MotLu, &v) || (a.Min <= a.Max && (v < a.Min || v > a.Max)) || v < INT32_MIN ||
          v > INT32_MAX) {
        set_error(10);
        break;
      }
      Argument_Itf[k] = static_cast<int32_t>(v);
      break;
    }
    case ARG_REEL: {
      double v;
      if (!parse_double(MotLu, &v) || v < a.Min || v > a.Max) {
        set_error(10);
        break;
      }
      if (k < 4) ArgumentReel_Itf[k] = static_cast<float>(v);
      break;
    }
    case ARG_CHOIX: {
      size_t len = std::strlen(MotLu);
      int found = -1;
      for (int i = 0; i < a.NbChoix; ++i)
        if (match_keyword(a.Choix[i], MotLu, len)) {
          found = i;
          break;
        }
      if (found < 0) set_error(2);
      else Argument_Itf[k] = found;
      break;
    }
    default:
      set_error(4);
      break;
  }
  return Erreur_Itf;
}

void GESTION_RECEPTION_ITF() {
  const tMessageItf& e = Liste_Message_Itf[NumMessCourant];
  for (int k = 0; k < e.NbArg; ++k) {
    if (LIRE_ARGUMENT(k)) return;
    skip_spaces();
    if (k < e.NbArg - 1) {
      if (at_end()) {
        set_error(4);
        return;
      }
      if (cur() != ',') {
        set_error(5);
        return;
      }
      advance();
    } else if (!at_end()) {
      set_error(6);
      return;
    }
  }
}

void ECRIRE_CAR_INTERF(char c) { write_char(c); }

void ECRIRE_MOT(const char* text, bool upper) {
  for (const char* p = text; *p; ++p) write_char(upper ? up(*p) : *p);
}

void EMISSION_ARGUMENT(int entry) {
  const tMessageItf& e = Liste_Message_Itf[entry];
  char tmp[64];
  for (int k = 0; k < e.NbArg; ++k) {
    const tArgItf& a = e.Arg[k];
    if (k > 0 && a.Type != ARG_BINAIRE) write_char(',');
    switch (a.Type) {
      case ARG_ENTIER: {
        int w = LongChaineArg & 0x7F;
        if (w == 0) break;
        std::snprintf(tmp, sizeof tmp, "%*d", w, static_cast<int>(Argument_Itf[k]));
        write_text(tmp);
        break;
      }
      case ARG_REEL: {
        double v = k < 4 ? ArgumentReel_Itf[k] : 0.0;
        if (LongChaineArg & 0x80) std::snprintf(tmp, sizeof tmp, "%*.0f", LongChaineArg & 0x0F, v);
        else std::snprintf(tmp, sizeof tmp, "%+.3E", v);
        write_text(tmp);
        break;
      }
      case ARG_CHOIX:
        if (a.NbChoix == 1 && a.Choix[0] == MessRenvoyer) write_text(MessRenvoyer);
        else if (Argument_Itf[k] >= 0 && Argument_Itf[k] < a.NbChoix) write_text(a.Choix[Argument_Itf[k]]);
        break;
      case ARG_CHAINE:
        write_quoted(BufferNom);
        break;
      default:
        break;
    }
  }
}

void GESTION_EMISSION_ITF() {
  const int entry = NumMessCourant;
  const tMessageItf& e = Liste_Message_Itf[entry];
  uint8_t list[16];
  int nb = 1;
  list[0] = static_cast<uint8_t>(entry);
  g_rep_malgre_erreur = false;
  g_rep_texte_long = false;
  if (e.Flags & ITF_COMPOSE) {
    NbMessReponse = 0;
    LongChaineArg = 3;
    if (e.Emis) e.Emis();
    else set_error(3);
    if (Erreur_Itf && !g_rep_malgre_erreur) {
      g_rep_binaire = false;
      return;
    }
    nb = NbMessReponse > 16 ? 16 : NbMessReponse;
    for (int i = 0; i < nb; ++i) list[i] = NumMessReponse[i];
  }
  EMISSION_REPONSE(list, nb, entry);
}

void EMISSION_REPONSE(const uint8_t* list, int nb, int entry) {
  g_rep_len = 0;
  g_rep_deborde = false;
  g_rep_cap = emis_free() + kMaxDebordement;
  if (g_rep_cap > sizeof g_rep) g_rep_cap = sizeof g_rep;
  int prev = -1;
  for (int i = 0; i < nb; ++i) {
    int r = list[i] < kNbMessageItf ? list[i] : 0;
    const tMessageItf& re = Liste_Message_Itf[r];
    if (i > 0) write_char(';');
    write_header(r, prev);
    if (re.NbMot > 0) write_char(' ');
    NumMessCourant = r;
    // The composed entry itself was filled by its handler; other entries by
    // their own query handler. A command entry used as a reply format has
    // none: its arguments are what the composing handler left.
    if (r != entry || !(re.Flags & ITF_COMPOSE)) {
      LongChaineArg = 3;
      if (re.Emis) re.Emis();
    }
    if (Erreur_Itf && !g_rep_malgre_erreur) {
      g_rep_binaire = false;
      NumMessCourant = entry;
      g_rep_malgre_erreur = false;
      return;
    }
    EMISSION_ARGUMENT(r);
    prev = r;
  }
  NumMessCourant = entry;
  g_rep_malgre_erreur = false;
  write_terminator();
  if (g_rep_deborde) {
    set_error(13);
    g_rep_binaire = false;
    return;
  }
  publish_reply();
}

void itf_debut_upload() {
  AttenteTCPIP.store(kAttenteUpload, std::memory_order_relaxed);
  // Release: the TCP/IP thread that sees the upload also sees its window.
  TypeRecevoir.store(1, std::memory_order_release);
}

bool remote_upload_late() {
  return TypeRecevoir.load(std::memory_order_acquire) != 0 && AttenteTCPIP.load(std::memory_order_relaxed) == 0;
}
