// The cost of waking alone on this machine: a thread that does nothing but
// sleep to the next 1/256 s with FIFO real-time priority, as the fast thread
// does in emulation. Prints its exact CPU share (the scheduler's run time)
// over the given seconds, so that the program's idle share can be read
// against the floor that its specified clock rate sets on this machine.
// Usage: wake_floor [SECONDS] [HZ]   (default 20 s, 256 Hz)
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {
long long run_time_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
  const double secs = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int hz = argc > 2 ? std::atoi(argv[2]) : 256;
  if (!(secs > 0) || hz <= 0 || hz > 10000) {
    std::fprintf(stderr, "usage: wake_floor [SECONDS] [HZ]\n");
    return 2;
  }
  sched_param sp{};
  sp.sched_priority = 5;
  const bool fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
  const long period = 1000000000L / hz;
  const long long wakes = static_cast<long long>(secs * hz);
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  timespec debut = t;
  const long long r0 = run_time_ns();
  for (long long i = 0; i < wakes; ++i) {
    t.tv_nsec += period;
    if (t.tv_nsec >= 1000000000L) {
      t.tv_nsec -= 1000000000L;
      ++t.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
  }
  const long long r1 = run_time_ns();
  timespec fin{};
  clock_gettime(CLOCK_MONOTONIC, &fin);
  const double duree = double(fin.tv_sec - debut.tv_sec) + double(fin.tv_nsec - debut.tv_nsec) * 1e-9;
  std::printf("wake floor (%d Hz%s): %.2f %% of one core, %.1f us a wake\n", hz, fifo ? ", FIFO" : ", not FIFO",
              100.0 * double(r1 - r0) * 1e-9 / duree, double(r1 - r0) * 1e-3 / double(wakes));
  return 0;
}
