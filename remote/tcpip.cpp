#include "remote/tcpip.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "config/varconf.h"
#include "core/depart.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "remote/itf_pars.h"

std::atomic<uint16_t> MaSocket{23};
std::atomic<uint8_t> Prologix{0};
char AdressePrologix[17];
std::atomic<uint8_t> AppelPrologixOK{0};
std::atomic<uint8_t> ModeTestTCPIP{0};
std::atomic<uint8_t> ErrorTCPIP{0};
std::atomic<uint8_t> ErrorTCPIP_Prologix{0};

namespace {

constexpr int64_t kPasse = 5000;            // one pass of the thread, µs
constexpr int64_t kBlocageMax = 50 * kPasse;  // a send that makes no progress this long gives up

std::atomic<int> g_listen{-1};
std::atomic<int> g_conn{-1};
std::atomic<uint16_t> g_port{0};
std::atomic<uint8_t> g_ouvert{0};
std::atomic<uint16_t> g_port_refuse{0};  // the port the listening socket could not take

// Remote-control thread state.
uint8_t BuffReadTCPIP[8192];
bool g_attente_ack = false;   // new connection: waiting for the parser to empty the ring
int64_t g_bloque_depuis = 0;  // start of a stall of the output (0: none)
bool g_veut_pollout = false;
bool g_pair_fini = false;     // the client half-closed: answer what it sent, then close
int64_t g_prochain_essai_adaptateur = 0;

// --- test log -------------------------------------------------------------
// Lines of the remote-control thread travel to the main thread through a
// single-producer ring of bytes; only the main thread touches the file.
constexpr size_t kJournalRing = 1 << 16;
char g_jring[kJournalRing];
std::atomic<size_t> g_jw{0};
std::atomic<size_t> g_jr{0};
std::atomic<int64_t> g_jdebut{0};
FILE* g_journal = nullptr;  // main thread
std::string g_journal_path;
size_t g_journal_taille = 0;  // bytes in the file (main thread)
bool g_journal_plein = false; // the cap was reached: nothing more is written
bool g_journal_fin_ligne = true;

constexpr char kJournalPleinTexte[] = "log full (16 MB): logging stopped";

int format_stamp(char* out, size_t n) {
  int64_t ticks = (clock_monotonic_us() - g_jdebut.load(std::memory_order_relaxed)) / 5000;
  int64_t ms = ticks * 5;
  return std::snprintf(out, n, "%02d:%02d:%03d ", static_cast<int>(ms / 60000 % 100),
                       static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
}

// Appends to the log file within its cap; the line that reaches the cap is
// replaced by a last line saying so, and logging stops.
void journal_ecrire(const char* data, size_t n) {
  if (!g_journal || g_journal_plein) return;
  const size_t reserve = 32 + sizeof kJournalPleinTexte;  // room kept for the last line
  if (g_journal_taille + n + reserve > kJournalTcpipMax) {
    char stamp[32];
    int sl = format_stamp(stamp, sizeof stamp);
    // A piece of the ring may have ended inside a line: end it first.
    const char* fin = g_journal_fin_ligne ? "" : "\r\n";
    int l = std::fprintf(g_journal, "%s%.*s%s\r\n", fin, sl, stamp, kJournalPleinTexte);
    if (l > 0) g_journal_taille += static_cast<size_t>(l);
    std::fflush(g_journal);
    g_journal_plein = true;
    ModeTestTCPIP.store(0);
    return;
  }
  g_journal_taille += std::fwrite(data, 1, n, g_journal);
  if (n > 0) g_journal_fin_ligne = data[n - 1] == '\n';
}


void journal_net(const char* text, size_t n) {
  if (!ModeTestTCPIP.load(std::memory_order_relaxed)) return;
  char stamp[32];
  int sl = format_stamp(stamp, sizeof stamp);
  size_t total = static_cast<size_t>(sl) + n + 2;
  size_t w = g_jw.load(std::memory_order_relaxed);
  size_t r = g_jr.load(std::memory_order_acquire);
  if (total > kJournalRing - 1 - (w - r)) return;  // full: the line is lost, the thread never waits
  auto put = [&](char c) { g_jring[w++ % kJournalRing] = c; };
  for (int i = 0; i < sl; ++i) put(stamp[i]);
  for (size_t i = 0; i < n; ++i) put(text[i]);
  put('\r');
  put('\n');
  g_jw.store(w, std::memory_order_release);
}

void close_conn() {
  int c = g_conn.exchange(-1, std::memory_order_acq_rel);
  if (c >= 0) close(c);
  g_bloque_depuis = 0;
  g_veut_pollout = false;
  g_pair_fini = false;
}

// Drops every reply still waiting (no one to send it to, or *LOC).
void drop_output() {
  remote_output_drop_all();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (AttenteEmission.load(std::memory_order_acquire)) remote_wake_main();
}

void new_connection(int c) {
  close_conn();
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  remote_recep_new_stream();
  g_conn.store(c, std::memory_order_release);
  // The interface type (a ConfBase byte, written by the main thread only) is
  // set by the parser when it takes the request below; reading waits for it.
  g_attente_ack = true;
  drop_output();
  DemandeViderRecep.store(1, std::memory_order_release);
  DemandeRemote.store(1, std::memory_order_release);
  remote_wake_main();
}

bool open_server() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    ErrorTCPIP.store(1);
    return false;
  }
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(MaSocket.load());
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const int e = errno;
    close(s);
    g_port_refuse.store(MaSocket.load());
    ErrorTCPIP.store(2);
    // Said at once, not only on the start page: a second instance on the
    // same port must not look like one that serves.
    std::fprintf(stderr, "xx57: remote port %u: %s: running without remote control\n", unsigned(MaSocket.load()),
                 std::strerror(e));
    return false;
  }
  if (listen(s, 5) != 0) {
    close(s);
    ErrorTCPIP.store(3);
    return false;
  }
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  socklen_t len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) g_port.store(ntohs(a.sin_port));
  ErrorTCPIP.store(0);
  g_listen.store(s, std::memory_order_release);
  return true;
}

bool connect_adapter() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    ErrorTCPIP_Prologix.store(1);
    return false;
  }
  char addr[17];
  std::memcpy(addr, AdressePrologix, 16);
  addr[16] = 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(MaSocket.load());
  if (inet_pton(AF_INET, addr, &a.sin_addr) != 1) {
    close(s);
    ErrorTCPIP_Prologix.store(2);
    AppelPrologixOK.store(0);
    return false;
  }
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  int rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{s, POLLOUT, 0};
    int err = 0;
    socklen_t el = sizeof err;
    if (poll(&p, 1, 1000) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el) == 0 && err == 0) rc = 0;
  }
  if (rc != 0) {
    close(s);
    ErrorTCPIP_Prologix.store(3);
    AppelPrologixOK.store(0);
    return false;
  }
  ErrorTCPIP_Prologix.store(0);
  AppelPrologixOK.store(1);
  new_connection(s);
  return true;
}

bool reading_allowed() {
  if (g_conn.load(std::memory_order_relaxed) < 0 || g_attente_ack || g_pair_fini) return false;
  if (remote_upload_late()) return false;
  if (Prologix.load(std::memory_order_relaxed)) return true;
  return cfb::TypeInterface.get() == 2 && Remote.load(std::memory_order_relaxed) == 1;
}

void read_socket() {
  int c = g_conn.load(std::memory_order_relaxed);
  size_t room = remote_recep_room();
  if (room == 0) return;  // the parser has not caught up: leave the bytes in the socket
  size_t want = room < sizeof BuffReadTCPIP - 1 ? room : sizeof BuffReadTCPIP - 1;
  ssize_t n = recv(c, BuffReadTCPIP, want, 0);
  if (n == 0) {
    // The client sent all it will send (it may still read): its last
    // message ends with the stream, and the connection closes once every
    // message is answered.
    g_pair_fini = true;
    if (TypeRecevoir.load(std::memory_order_relaxed) == 0 && remote_recep_message_open()) {
      const uint8_t lf = '\n';
      remote_recep_push(&lf, 1);
    }
    return;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      close_conn();
      drop_output();
    }
    return;
  }
  // Data sets the remote state; in server mode the socket is read only in
  // that state already, and storing it again could undo a *LOC just parsed.
  if (Prologix.load(std::memory_order_relaxed)) Remote.store(1, std::memory_order_relaxed);
  journal_net(reinterpret_cast<const char*>(BuffReadTCPIP), static_cast<size_t>(n));
  remote_recep_push(BuffReadTCPIP, static_cast<size_t>(n));
}

// One non-blocking write; returns the bytes written (0 when it would block),
// or -1 when the connection is gone.
ssize_t write_some(const uint8_t* p, size_t n, bool binary) {
  int c = g_conn.load(std::memory_order_relaxed);
  ssize_t w = send(c, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (ModeTestTCPIP.load(std::memory_order_relaxed)) {
    char line[1100];
    int l;
    if (binary) l = std::snprintf(line, sizeof line, "Envoie Bin %d", static_cast<int>(n));
    else l = std::snprintf(line, sizeof line, "%.*s", static_cast<int>(n < 1000 ? n : 1000), reinterpret_cast<const char*>(p));
    if (w < 0) l += std::snprintf(line + l, sizeof line - static_cast<size_t>(l), " %d%s", errno,
                                  errno == EAGAIN ? " EAGAIN" : "");
    journal_net(line, static_cast<size_t>(l));
  }
  if (w >= 0) return w;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

// Sends what the parser published; never waits.
void send_output() {
  g_veut_pollout = false;
  if (g_conn.load(std::memory_order_relaxed) < 0) {
    drop_output();
    return;
  }
  // A new connection gets nothing until the parser has emptied the ring:
  // replies made meanwhile belong to the previous client and are dropped.
  if (g_attente_ack) return;
  bool progress = false;
  bool blocked = false;
  for (;;) {
    const MorceauEmission m = remote_next_output();
    if (m.n == 0) break;
    const ssize_t s = write_some(m.p, m.n, m.bloc && m.binaire);
    if (s < 0) {
      close_conn();
      drop_output();
      return;
    }
    if (s == 0) {
      blocked = true;
      break;
    }
    progress = true;
    remote_output_sent(m, static_cast<size_t>(s));
  }
  if (progress) {
    g_bloque_depuis = 0;
    UnMessageEstLa.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (AttenteEmission.load(std::memory_order_acquire)) remote_wake_main();
  }
  if (blocked) {
    int64_t now = clock_monotonic_us();
    if (g_bloque_depuis == 0) g_bloque_depuis = now;
    if (now - g_bloque_depuis > kBlocageMax) {
      // The client does not read: close rather than leave half a reply.
      close_conn();
      drop_output();
      return;
    }
    g_veut_pollout = true;
  }
}

// After a half-close: true once every received byte was parsed and every
// reply sent.
bool tout_repondu() {
  if (pLecBufRecep.load(std::memory_order_acquire) != pEcrBufRecep.load(std::memory_order_relaxed)) return false;
  return remote_output_empty();
}

void apply_requests() {
  // *LOC: drop what was published before it, keep what came after.
  if (DemandeViderEmis.exchange(0, std::memory_order_acq_rel)) remote_output_drop_loc();
  if (g_attente_ack && DemandeViderRecep.load(std::memory_order_acquire) == 0) {
    g_attente_ack = false;
    drop_output();
  }
}

}  // namespace

uint16_t remote_listen_port() { return g_port.load(); }

std::string remote_port_error_text() {
  if (ErrorTCPIP.load() == 0) return {};
  char t[64];
  if (ErrorTCPIP.load() == 2)
    std::snprintf(t, sizeof t, "TCPIP port %u in use", unsigned(g_port_refuse.load()));
  else
    std::snprintf(t, sizeof t, "TCPIP (%u)", unsigned(ErrorTCPIP.load()));
  return t;
}

bool Demarrage_socket() {
  if (g_ouvert.exchange(1)) return g_listen.load() >= 0 || AppelPrologixOK.load();
  if (Prologix.load()) return connect_adapter();
  return open_server();
}

bool ENVOIE_TCPIP(const uint8_t* buffer, size_t length, bool binary) {
  size_t done = 0;
  int64_t stall = 0;
  while (done < length) {
    ssize_t s = write_some(buffer + done, length - done, binary);
    if (s < 0) return false;
    if (s > 0) {
      done += static_cast<size_t>(s);
      stall = 0;
      continue;
    }
    int64_t now = clock_monotonic_us();
    if (stall == 0) stall = now;
    if (now - stall > kBlocageMax) return false;
    pollfd p{g_conn.load(), POLLOUT, 0};
    poll(&p, 1, 5);
  }
  return true;
}

void BOUCLE_TCPIP() {
  Demarrage_socket();
  // 5 ms passes only while the late switch to emulation still counts them;
  // otherwise the thread sleeps until a descriptor, a stalled send's limit
  // or the adapter's next try.
  bool passes_tardives = true;
  int64_t next = next_multiple_us(clock_monotonic_us(), kPasse);
  while (!FinProgramme.load(std::memory_order_acquire)) {
    pollfd fds[3];
    nfds_t nf = 0;
    fds[nf++] = {remote_wake_net_fd(), POLLIN, 0};
    const int l = g_listen.load(std::memory_order_relaxed);
    int listen_slot = -1;
    if (l >= 0) {
      listen_slot = int(nf);
      fds[nf++] = {l, POLLIN, 0};
    }
    const int c = g_conn.load(std::memory_order_relaxed);
    if (c >= 0) {
      short ev = 0;
      if (reading_allowed() && remote_recep_room() > 0) ev |= POLLIN;
      if (g_veut_pollout) ev |= POLLOUT;
      fds[nf++] = {c, ev, 0};
    }
    int64_t now = clock_monotonic_us();
    int64_t echeance = INT64_MAX;
    if (passes_tardives) echeance = next;
    if (g_veut_pollout && g_bloque_depuis != 0) echeance = std::min(echeance, g_bloque_depuis + kBlocageMax + 1);
    if (l < 0 && c < 0 && Prologix.load(std::memory_order_relaxed) && AppelPrologixOK.load(std::memory_order_relaxed))
      echeance = std::min(echeance, g_prochain_essai_adaptateur);
    if (echeance == INT64_MAX) {
      ppoll(fds, nf, nullptr, nullptr);
    } else {
      const int64_t wait = echeance > now ? echeance - now : 0;
      timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000 * 1000)};
      ppoll(fds, nf, &ts, nullptr);
    }

    now = clock_monotonic_us();
    if (passes_tardives && now >= next) {
      passes_tardives = TEST_EMULATION_TARDIVE();
      next = next_multiple_us(now, kPasse);
    }
    remote_net_drain();

    apply_requests();
    // accept() costs a socket allocation even when nobody waits: only call
    // it when the listening socket is readable (or was shut down).
    if (l >= 0 && listen_slot >= 0 && fds[listen_slot].revents != 0) {
      for (;;) {
        int a = accept4(l, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (a >= 0) {
          new_connection(a);
          continue;
        }
        if (errno == EINVAL) {
          // The listening socket was shut down (program end): stop watching it.
          g_listen.store(-1, std::memory_order_release);
          close(l);
        }
        break;
      }
    } else if (l < 0 && Prologix.load(std::memory_order_relaxed) && g_conn.load() < 0 &&
               AppelPrologixOK.load(std::memory_order_relaxed) && now >= g_prochain_essai_adaptateur) {
      // The adapter went away: try again once a second.
      g_prochain_essai_adaptateur = now + 1000000;
      connect_adapter();
      AppelPrologixOK.store(1);
    }
    apply_requests();
    if (reading_allowed()) read_socket();
    send_output();
    if (g_pair_fini && g_conn.load(std::memory_order_relaxed) >= 0 && tout_repondu()) close_conn();
  }
  close_conn();
  int ls = g_listen.exchange(-1);
  if (ls >= 0) close(ls);
  g_port.store(0);
  g_ouvert.store(0);
}

void FIN_TCPIP() {
  // The thread owns the descriptors: shut them down so that it sees the end,
  // and let it close them.
  int l = g_listen.load();
  if (l >= 0) shutdown(l, SHUT_RDWR);
  int c = g_conn.load();
  if (c >= 0) shutdown(c, SHUT_RDWR);
  remote_wake_net();
}

// --- test log -----------------------------------------------------------------

void OUVRE_JOURNAL_TCPIP() {
  if (g_journal) {
    ModeTestTCPIP.store(g_journal_plein ? 0 : 1);
    return;
  }
  TimeOfDay t = clock_now();
  time_t s = static_cast<time_t>(t.sec);
  struct tm lt;
  localtime_r(&s, &lt);
  char name[96];
  std::snprintf(name, sizeof name, "/var/ftp/HD/REMOTE%02d_%02d_%02d.%02d.%02dr0.txt", (lt.tm_year + 1900 - 2000) % 100,
                lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min);
  g_journal_path = root_path(name);
  make_parent_dirs(g_journal_path);
  g_journal = std::fopen(g_journal_path.c_str(), "ab");
  g_journal_taille = 0;
  g_journal_plein = false;
  g_journal_fin_ligne = true;
  if (g_journal && std::fseek(g_journal, 0, SEEK_END) == 0) {
    long at = std::ftell(g_journal);
    if (at > 0) g_journal_taille = static_cast<size_t>(at);
  }
  g_jdebut.store(clock_monotonic_us(), std::memory_order_relaxed);
  ModeTestTCPIP.store(g_journal ? 1 : 0);
  if (!g_journal) g_journal_path.clear();
}

void FERME_JOURNAL_TCPIP() {
  ModeTestTCPIP.store(0);
  JOURNAL_VIDAGE();
  if (g_journal) std::fclose(g_journal);
  g_journal = nullptr;
  g_journal_path.clear();
  g_journal_taille = 0;
  g_journal_plein = false;
  g_jr.store(g_jw.load(std::memory_order_acquire), std::memory_order_release);
}

void JOURNAL_VIDAGE() {
  size_t w = g_jw.load(std::memory_order_acquire);
  size_t r = g_jr.load(std::memory_order_relaxed);
  if (w == r) return;
  if (!g_journal && ModeTestTCPIP.load()) OUVRE_JOURNAL_TCPIP();
  if (g_journal) {
    while (r != w) {
      size_t start = r % kJournalRing;
      size_t n = w - r;
      if (start + n > kJournalRing) n = kJournalRing - start;
      journal_ecrire(g_jring + start, n);
      r += n;
    }
    std::fflush(g_journal);
  }
  g_jr.store(w, std::memory_order_release);
}

void JOURNAL_TCPIP(const char* text, size_t n) {
  if (!ModeTestTCPIP.load(std::memory_order_relaxed)) return;
  JOURNAL_VIDAGE();
  if (!g_journal) OUVRE_JOURNAL_TCPIP();
  if (!g_journal) return;
  char line[1200];
  int sl = format_stamp(line, sizeof line);
  int l = std::snprintf(line + sl, sizeof line - static_cast<size_t>(sl), "%.*s\r\n",
                        static_cast<int>(n < 1000 ? n : 1000), text);
  if (l > 0) journal_ecrire(line, static_cast<size_t>(sl + l));
  std::fflush(g_journal);
}

const char* journal_tcpip_path() { return g_journal_path.c_str(); }
