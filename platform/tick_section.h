// A stretch of a tick's work that another thread shuts off and then waits
// out, without a time-out. The tick counts its passes through the section
// (the count is odd while it is inside) and, inside, looks at the flag that
// lets it do the work. The other thread clears that flag first (a
// sequentially consistent store), then calls wait_out(): it waits only while
// the count is odd and unchanged since it looked, that is for the rest of
// one pass at most, and not at all when the tick is not running. Entering
// (a sequentially consistent add) comes before the tick's load of the flag
// (sequentially consistent too), so either the tick sees the flag cleared,
// or wait_out() sees the pass that may not have seen it.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

class TickSection {
 public:
  // Tick side.
  void enter() {
    passes_.fetch_add(1, std::memory_order_seq_cst);
    inside_ = this;
  }
  void leave() {
    inside_ = nullptr;
    passes_.fetch_add(1, std::memory_order_release);
  }

  // Other side, after clearing the flag. Returns true when it waited for a
  // pass in progress; what that pass wrote is then visible. Called from
  // inside the section itself (the tick stopping its own work) it returns
  // at once: that pass is the caller's own.
  bool wait_out() {
    if (inside_ == this) return false;
    const uint32_t seen = passes_.load(std::memory_order_seq_cst);
    if ((seen & 1u) == 0) return false;
    waits_.fetch_add(1, std::memory_order_relaxed);
    while (passes_.load(std::memory_order_acquire) == seen) std::this_thread::yield();
    return true;
  }

  // Passes begun and ended (odd while a pass is inside), and the number of
  // times wait_out() found a pass inside (tests).
  uint32_t passes() const { return passes_.load(std::memory_order_acquire); }
  uint32_t waits() const { return waits_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> passes_{0};
  std::atomic<uint32_t> waits_{0};
  static inline thread_local const TickSection* inside_ = nullptr;
};
