// Clock seam: the time of day that feeds the time base and the calendar, and
// the sleeps of the program. Tests install a stepped clock so that nothing
// has to wait for real time.
#pragma once
#include <poll.h>

#include <atomic>
#include <cstdint>

struct TimeOfDay {
  int64_t sec = 0;
  int64_t usec = 0;
};

inline int64_t to_micros(TimeOfDay t) { return t.sec * 1000000 + t.usec; }

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time (gettimeofday).
  virtual TimeOfDay now() = 0;
  // Monotonic microseconds, for pacing and deadlines.
  virtual int64_t monotonic_us() = 0;
  // Sleeps; a stepped clock advances its own time instead.
  virtual void sleep_us(int64_t us) = 0;
  // Waits until one of the descriptors is ready or `us` have passed; returns
  // what poll() returns. A stepped clock looks at the descriptors without
  // waiting and, when none is ready, advances its time by `us` instead.
  virtual int wait_fds(pollfd* fds, nfds_t n, int64_t us) {
    int r = poll(fds, n, 0);
    if (r == 0) sleep_us(us);
    return r;
  }
};

// The clock in force (the system clock unless a test installed another).
Clock& clock_source();
// Installs a clock (nullptr restores the system clock). Not thread-safe with
// respect to running threads: call before they start.
void set_clock(Clock* clock);

// The first multiple of `period_us` after `now_us`. Periodic waits of
// different threads end on the same grid, so that the system wakes once for
// all of them.
inline int64_t next_multiple_us(int64_t now_us, int64_t period_us) { return (now_us / period_us + 1) * period_us; }

TimeOfDay clock_now();
int64_t clock_monotonic_us();
void clock_sleep_us(int64_t us);
int clock_wait_fds(pollfd* fds, nfds_t n, int64_t us);

// A clock for tests: starts at a given time and moves only when told, or by
// the amount a sleep asks for.
class SteppedClock : public Clock {
 public:
  explicit SteppedClock(int64_t start_us = 1'700'000'000LL * 1000000) : us_(start_us) {}
  TimeOfDay now() override {
    int64_t u = us_.load(std::memory_order_acquire);
    return {u / 1000000, u % 1000000};
  }
  int64_t monotonic_us() override { return us_.load(std::memory_order_acquire); }
  void sleep_us(int64_t us) override { advance_us(us); }
  void advance_us(int64_t us) { us_.fetch_add(us, std::memory_order_acq_rel); }
  void set_us(int64_t us) { us_.store(us, std::memory_order_release); }

 private:
  std::atomic<int64_t> us_;
};
