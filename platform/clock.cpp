/*
 * Provides the system clock and the atomic pointer to the clock in force; each free function
 * forwards to whatever clock that pointer holds when it is called.
 */
#include "platform/clock.h"

#include <ctime>
#include <sys/time.h>

namespace {
class SystemClock : public Clock {
 public:
  TimeOfDay now() override {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return {tv.tv_sec, tv.tv_usec};
  }
  int64_t monotonic_us() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are truncated to whole microseconds.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  void sleep_us(int64_t us) override {
    if (us <= 0) return;
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    // nanosleep writes the time still left into ts when a signal interrupts it, so the loop sleeps
    // only the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  int wait_fds(pollfd* fds, nfds_t n, int64_t us) override {
    // A negative wait becomes 0, so ppoll only checks the descriptors. 1500000 µs becomes 1 s and
    // 500000000 ns.
    if (us < 0) us = 0;
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    return ppoll(fds, n, &ts, nullptr);
  }
};

SystemClock system_clock;
std::atomic<Clock*> current{&system_clock};
}  // namespace

Clock& clock_source() { return *current.load(std::memory_order_acquire); }
// The release store pairs with the acquire load in clock_source.
void set_clock(Clock* c) { current.store(c ? c : &system_clock, std::memory_order_release); }
TimeOfDay clock_now() { return clock_source().now(); }
int64_t clock_monotonic_us() { return clock_source().monotonic_us(); }
void clock_sleep_us(int64_t us) { clock_source().sleep_us(us); }
int clock_wait_fds(pollfd* fds, nfds_t n, int64_t us) { return clock_source().wait_fds(fds, n, us); }
