/*
 * Runs the instrument's time base and its worker threads. The fast thread wakes at a fixed rate,
 * paced by the real-time clock device or by absolute sleeps. On each wake APPEL_EMUL_IT either
 * generates one simulated sample per 200 µs elapsed or reads the inputs. LANCER_5MSEC then walks
 * the sample count up to the ring's count, running IT_625 on 8 of every 25 samples and IT_5MSEC on
 * every 25th. IT_625 drains the Mal_IT200 ring through the processing chain. The slow and USB
 * threads sleep on eventfds until work is registered or the program ends, and the main loop starts
 * the threads and runs BOUCLE.
 */
#include "core/tache.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/carte_enreg.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "analysis/rms.h"
#include "config/freq.h"
#include "config/savconf.h"
#include "core/bouclefond.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "core/ntp.h"
#include "core/pagegarde.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "records/gesfile.h"
#include "trigger/declench.h"

// Samples already dispatched by LANCER_5MSEC; it catches up to the ring's sample_count one sample
// at a time.
uint64_t SauveCompteurIT_200 = 0;
std::atomic<uint32_t> Compteur_IT625{0};
std::atomic<uint64_t> CompteurIT_aero{0};
uint8_t PremiereFois = 0;
TimeOfDay tvancien, tvnouveau;
int64_t TempsDepuisReset = 0, SauveTempsDepuisReset = 0;
int64_t NombredIT = 0, NewNombredIT = 0;

std::atomic<uint8_t> DemandeAfficheTimer{0};
// Min starts at 1000000 so the first real measurement replaces it; RAZ_TIMER restores the same
// values.
std::atomic<int64_t> TimerMesureCour{0}, TimerMesureMin{1000000}, TimerMesureMax{0};
std::atomic<uint32_t> CompteurSupMax{0};
std::atomic<uint8_t> AffTimerMesure{0};
std::atomic<uint8_t> Usb2Valid{0};
std::atomic<uint8_t> CestLaPremiereFois{0};
std::atomic<void (*)()> ProcLente{nullptr};
std::atomic<uint8_t> AppelProcLente{0};
std::atomic<uint8_t> MontageManuel{0};
std::atomic<uint8_t> ArretMontageManuel{0};

namespace {
constexpr auto rlx = std::memory_order_relaxed;

std::mutex threads_mutex;
std::vector<std::thread> program_threads;

TimeOfDay DebutTimer, FinTimer;  // fast thread only
std::atomic<bool> rtc_in_use{false};

// The 625 ticks fall on these residues of the sample count modulo 25.
constexpr bool kIs625[25] = {true, false, false, true, false, false, true, false, false, true,
                             false, false, true, false, false, false, true, false, false, true,
                             false, false, true, false, false};

// Returns a descriptor that delivers periodic interrupts at rate, or -1. On an ioctl failure the
// descriptor is closed, and the fast thread falls back to absolute-time sleeps.
int open_rtc(unsigned rate) {
  const std::string path = root_path("/dev/rtc");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (ioctl(fd, RTC_IRQP_SET, static_cast<unsigned long>(rate)) != 0 || ioctl(fd, RTC_PIE_ON, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void try_realtime_priority() {
  sched_param p{};
  int maxp = sched_get_priority_max(SCHED_FIFO);
  if (maxp < 0) return;
  // Priority is five below the maximum when Usb2Valid is 1, the maximum otherwise; if the call
  // fails the thread keeps normal scheduling.
  p.sched_priority = Usb2Valid.load(rlx) == 1 ? maxp - 5 : maxp;
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);  // failure is fine
}

// Mounting a USB key is a service of the instrument's system.
void MONTAGE_MANUELLE() {}

const int g_usb_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}  // namespace

void DEMANDE_MONTAGE_MANUEL() {
  // The flag is stored with release before the eventfd write, so the USB thread woken by it sees
  // MontageManuel set.
  MontageManuel.store(1, std::memory_order_release);
  const uint64_t one = 1;
  ssize_t r = write(g_usb_fd, &one, sizeof one);
  (void)r;
}

std::atomic<uint8_t> DemandeAbortMontage{0};

// Threads are recorded under the mutex so join_program_threads can find every one.
void start_program_thread(void (*body)(), const char* name) {
  std::lock_guard<std::mutex> lock(threads_mutex);
  program_threads.emplace_back([body, name] {
    pthread_setname_np(pthread_self(), name);
    body();
  });
}

void join_program_threads() {
  // The list is swapped out under the lock and joined outside it, so a finishing thread that
  // starts another does not block on the mutex; such late threads land in the fresh list.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(threads_mutex);
    threads.swap(program_threads);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

bool fast_thread_uses_rtc() { return rtc_in_use.load(rlx); }

// Clearing PremiereFois makes the next APPEL_EMUL_IT re-anchor its reference time instead of
// computing a gap from stale values.
void reset_time_base() {
  SauveCompteurIT_200 = 0;
  Compteur_IT625.store(0, rlx);
  CompteurTempsGraphe.store(0, rlx);
  CompteurIT_aero.store(0, rlx);
  PremiereFois = 0;
  tvancien = tvnouveau = {};
  TempsDepuisReset = SauveTempsDepuisReset = 0;
  NombredIT = NewNombredIT = 0;
  CptTemps = 0;
  CompteurTemps_5ms.store(0, rlx);
}

void ATTENTE_MILLISEC(uint16_t ms) {
  // Sleeps in slices of at most one second: 65535 ms is 65,535,000 µs, which makes 65 full slices
  // and one of 535,000 µs.
  int64_t left = int64_t(ms) * 1000;
  while (left > 0) {
    const int64_t piece = left > 1000000 ? 1000000 : left;
    clock_sleep_us(piece);
    left -= piece;
  }
}

// The acquire load of write_index makes the writer's entries visible. Each entry advances the read
// index, wrapping from kRingEntries-1 to 0, then runs the chain in a fixed order. head_tick runs
// once per call, even when the ring was empty.
void IT_625() {
  Compteur_IT625.fetch_add(1, rlx);
  tMalIT200& m = *Mal_IT200;
  uint16_t r = m.read_index.load(rlx);
  const uint16_t w = m.write_index.load(std::memory_order_acquire);
  while (r != w) {
    CompteurIT_aero.fetch_add(1, rlx);
    CompteurTempsGraphe.fetch_add(1, rlx);
    r = r >= kRingEntries - 1 ? 0 : uint16_t(r + 1);
    m.read_index.store(r, std::memory_order_release);
    FILTRAGE();
    SAUVE_DATA_CYCLIQUE();
    IT_ACQUIS_200();
    CAL_FREQUENCE();
    CAL_RMS();
    ACQUIS_FIC();
    MIN_MAX_Imprimante();
  }
  head_tick();
}

void LANCER_5MSEC() {
  // The target is read once, so samples added meanwhile wait for the next call.
  const uint64_t target = Mal_IT200->sample_count.load(std::memory_order_acquire);
  while (SauveCompteurIT_200 < target) {
    ++SauveCompteurIT_200;
    // Worked residues: sample 25 gives r=0, running IT_625 and then IT_5MSEC; sample 28 gives r=3,
    // IT_625 only; sample 26 runs nothing.
    const unsigned r = unsigned(SauveCompteurIT_200 % 25);
    if (kIs625[r]) IT_625();
    if (r == 0) IT_5MSEC();
  }
}

void APPEL_EMUL_IT() {
  tvnouveau = clock_now();
  // The first call only anchors the reference time, and no samples are processed on it.
  if (PremiereFois == 0) {
    PremiereFois = 1;
    tvancien = tvnouveau;
    NombredIT = 0;
    TempsDepuisReset = 0;
    return;
  }
  SauveTempsDepuisReset = TempsDepuisReset;
  // Time is measured from the anchor, not from the previous call. Example: from 5 s 900000 µs to 6
  // s 100000 µs gives 1000000 - 800000 = 200000 µs.
  TempsDepuisReset = (tvnouveau.sec - tvancien.sec) * 1000000 + (tvnouveau.usec - tvancien.usec);
  if (Simul_Voie.load(rlx) == 1) {
    // One sample per 200 µs, so 200000 µs owes 1000 samples. A count that went backwards, or one
    // more than kMaxCatchUp (800 ms) ahead, re-anchors on the next call and drops the gap.
    NewNombredIT = TempsDepuisReset / 200;
    if (NewNombredIT < NombredIT || NewNombredIT - NombredIT > kMaxCatchUp) {
      PremiereFois = 0;
    } else {
      // Generate in chunks and process the ring after each one, so that a
      // catch-up never writes over samples not yet processed.
      while (NombredIT < NewNombredIT) {
        // 2500 owed samples are generated as 1000, 1000 and 500. The ring is processed after the
        // first two chunks, and the call below handles the last.
        const int64_t end = std::min(NewNombredIT, NombredIT + kCatchUpChunk);
        while (NombredIT < end) {
          INC_ENTREE_200();
          ++NombredIT;
        }
        if (NombredIT < NewNombredIT) LANCER_5MSEC();
      }
    }
  } else {
    LEC_ENT_PCI(100);
  }
  LANCER_5MSEC();
}

namespace {
// A loop is measured only when its start was taken: the key that asks for
// the measurement arrives in the middle of a loop.
bool timer_demarre = false;
}  // namespace

void TIMER_ON() {
  // A start is taken only while the display is requested.
  timer_demarre = DemandeAfficheTimer.load(rlx) != 0;
  if (timer_demarre) DebutTimer = clock_now();
}

void TIMER_OFF() {
  if (!DemandeAfficheTimer.load(rlx) || !timer_demarre) return;
  timer_demarre = false;
  FinTimer = clock_now();
  // Signed 32-bit difference, widened.
  const int64_t d = int32_t(to_micros(FinTimer) - to_micros(DebutTimer));
  TimerMesureCour.store(d, rlx);
  if (d >= 0) {
    if (d > TimerMesureMax.load(rlx)) TimerMesureMax.store(d, rlx);
    if (d < TimerMesureMin.load(rlx)) TimerMesureMin.store(d, rlx);
    if (d > 5000) CompteurSupMax.fetch_add(1, rlx);
  }
  AffTimerMesure.store(1, std::memory_order_release);
}

void RAZ_TIMER() {
  TimerMesureCour.store(0, rlx);
  TimerMesureMin.store(1000000, rlx);
  TimerMesureMax.store(0, rlx);
  CompteurSupMax.store(0, rlx);
  // The ring's burst_max is cleared too, when the ring exists.
  if (Mal_IT200) Mal_IT200->burst_max.store(0, rlx);
  DemandeAfficheTimer.store(1, std::memory_order_release);
}

void THREAD_RAPIDE() {
  try_realtime_priority();
  // The period is 1000000/256 = 3906 µs (truncated) at 256 Hz, or 976 µs at 1024 Hz.
  const unsigned rate = (Usb2Valid.load(rlx) != 0 || Emulation.load(rlx) == 1) ? 256 : 1024;
  const int rtc = open_rtc(rate);
  rtc_in_use.store(rtc >= 0, rlx);
  const int64_t period_us = 1000000 / rate;
  int64_t next = clock_monotonic_us();
  EchantillonnageEnMarche.store(1, std::memory_order_release);
  while (!FinProgramme.load(std::memory_order_acquire)) {
    APPEL_EMUL_IT();
    ReveilsRapides.fetch_add(1, std::memory_order_release);
    // The read blocks until the next clock interrupt; a failed read sleeps one period instead.
    if (rtc >= 0) {
      unsigned long data;
      if (read(rtc, &data, sizeof data) < 0) clock_sleep_us(period_us);
    } else {
      next += period_us;
      const int64_t now = clock_monotonic_us();
      // next moves by exactly one period per loop, so the sleeps do not drift. If it is more than
      // ten periods behind, it jumps to now rather than running loops back to back.
      if (next < now - 10 * period_us) next = now;  // fell far behind: do not try to catch up the waits
      if (next > now) clock_sleep_us(next - now);
    }
    // Stopping and then restarting here makes each measurement cover a whole loop: processing plus
    // the wait.
    TIMER_OFF();
    TIMER_ON();
  }
  // No more sample ticks: whoever waits for one stops waiting.
  EchantillonnageEnMarche.store(0, std::memory_order_release);
  if (rtc >= 0) {
    // Periodic interrupts are switched off before the descriptor is closed.
    ioctl(rtc, RTC_PIE_OFF, 0);
    close(rtc);
  }
}

namespace {
const int g_lente_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

// The slow pass has work only with a clock to watch or a procedure.
bool travail_lent() { return HEURE_A_SURVEILLER() || ProcLente.load(std::memory_order_acquire) != nullptr; }
}  // namespace

void ENREGISTRE_PROC_LENTE(void (*proc)()) {
  ProcLente.store(proc, std::memory_order_release);
  const uint64_t one = 1;
  ssize_t r = write(g_lente_fd, &one, sizeof one);
  (void)r;
}

void THREAD_LENTE() {
  while (!FinProgramme.load(std::memory_order_acquire)) {
    // A pass with work polls every 50 ms. A failed eventfd also falls back to that sleep, because
    // a blocking poll could never be woken by a registration.
    if (travail_lent() || g_lente_fd < 0) {
      clock_sleep_us(50000);
    } else {
      // Nothing due: no wake-ups until a procedure is registered or the
      // program ends.
      pollfd fds[2] = {{fin_programme_fd(), POLLIN, 0}, {g_lente_fd, POLLIN, 0}};
      // The eventfd counter is read to reset it, so the next poll blocks again; the loop then
      // re-checks for work.
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t v;
        ssize_t r = read(g_lente_fd, &v, sizeof v);
        (void)r;
      }
      continue;
    }
    REMISE_A_L_HEURE();
    VERIFIE_VALIDITE_PTP();
    void (*proc)() = ProcLente.load(std::memory_order_acquire);
    // The clock checks run on every working pass, but the procedure runs only when it is
    // registered and AppelProcLente is 1.
    if (proc && AppelProcLente.load(std::memory_order_acquire) == 1) proc();
  }
}

void THREAD_USB() {
  // Nothing to do but a requested mount: sleep until one is asked for or
  // the program ends, rather than wake 50 times a second for nothing.
  while (!FinProgramme.load(std::memory_order_acquire)) {
    pollfd fds[2] = {{fin_programme_fd(), POLLIN, 0}, {g_usb_fd, POLLIN, 0}};
    // MontageManuel is checked whichever descriptor woke the poll, so an end-of-program wake with
    // a pending request still mounts once.
    if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t v;
      ssize_t r = read(g_usb_fd, &v, sizeof v);
      (void)r;
    }
    if (MontageManuel.load(std::memory_order_acquire) == 1) {
      MONTAGE_MANUELLE();
      // The abort handling belongs to the soft keys: the main thread runs it.
      if (!ArretMontageManuel.load(rlx)) DemandeAbortMontage.store(1, std::memory_order_release);
      MontageManuel.store(0, rlx);
      ArretMontageManuel.store(0, rlx);
    }
  }
}

void BOUCLE_TACHE_DE_FOND_AVEC_THREAD() { start_program_thread(THREAD_RAPIDE, "xx57-fast"); }
void OUVERTURE_TACHE_LENTE() { start_program_thread(THREAD_LENTE, "xx57-slow"); }

void BOUCLE_TACHE_DE_FOND() {
  // Board kinds of the three slots are copied into the ring before the fast thread starts.
  for (int s = 0; s < 3; ++s) Mal_IT200->board_kind[s] = PresenceCarte[s].load(rlx);
  BOUCLE_TACHE_DE_FOND_AVEC_THREAD();
  OUVERTURE_TACHE_LENTE();
  // Sampling is enabled only after both threads have been started.
  Mal_IT200->run_enable.store(1, std::memory_order_release);
  if (!CestLaPremiereFois.load(rlx)) AFF_REPRISE();
  bool ret_marker_written = false;
  while (!FinProgramme.load(std::memory_order_acquire)) {
    BOUCLE();
    // Work the fast thread hands to the main thread.
    APPLIQUE_DEMANDE_SAUVE_ETAT();
    persist_emulated_store_if_due();
    // Ten seconds after start the instrument tells its launcher it runs.
    if (!ret_marker_written && AttenteResetAppareil.load(rlx) <= 0) {
      ret_marker_written = true;
      if (Emulation.load(rlx) != 1) run_command("echo 3 >/var/log/ret");
    }
  }
}

// The loop-time key: restart the measurement of the fast thread's loop.
void DEMANDE_TEMPS_BOUCLE() { RAZ_TIMER(); }

void texte_timer(char* out, size_t n, const char* titre, int64_t us) {
  // Fixed width, so that a shorter value leaves no digits of the previous
  // one; values that do not fit say so.
  char v[32];
  // Values from 0 to 9999999 µs fit the 8-character field, for example 4823 µs prints as "
  // 4.823"; anything else prints a dash.
  if (us < 0 || us > 9999999)
    std::snprintf(v, sizeof v, "%8s", "-");
  else
    std::snprintf(v, sizeof v, "%8.3f", double(us) / 1000.0);
  std::snprintf(out, n, "%-5s%s ms  ", titre, v);
}

void AFF_TIMER() {
  if (!AffTimerMesure.load(std::memory_order_acquire)) return;
  // Colours and the no-background setting are saved and restored around the black-on-green block.
  // Its x is at 10/16 of the screen width, for example 500 when MaxEcranX is 800, and it ends in
  // font 3.
  if (screen_available()) {
    const uint8_t font = PoliceCourante;
    CHANGE_POLICE(0);
    const uint32_t car = CoulCar, fond = CoulFond;
    const uint8_t sans_fond = TexteSansFond;
    CoulCar = rgb_pixel(0, 0, 0);
    CoulFond = rgb_pixel(0, 255, 0);
    TexteSansFond = 0;
    const int x = MaxEcranX * 10 / 16;
    char line[64];
    texte_timer(line, sizeof line, "Max:", TimerMesureMax.load(rlx));
    outtextxy(x, 0, line);
    texte_timer(line, sizeof line, "Cour:", TimerMesureCour.load(rlx));
    outtextxy(x, HauteurCarac, line);
    std::snprintf(line, sizeof line, "TR:%d %13s", int(Valid_Decl_200_micro.load(rlx)), "");
    outtextxy(x, 2 * HauteurCarac, line);
    CoulCar = car;
    CoulFond = fond;
    TexteSansFond = sans_fond;
    (void)font;
    CHANGE_POLICE(3);
  }
  // The flag is cleared even without a screen, so an old measurement is not drawn later.
  AffTimerMesure.store(0, std::memory_order_relaxed);
}
