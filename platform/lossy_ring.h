// The counters of a lossy ring: one writer that never waits, readers that
// may lose entries the writer has already come round to again.
//
// Entries are counted from the start (64-bit, never wrap); entry t sits in
// slot t mod len, its words stored one by one with relaxed atomics. The
// writer first says it started entry t (`started` = t + 1, then a release
// fence), writes the words, and publishes the count (`published`, release).
// A reader copies what was published, then asks which of the copied entries
// are whole: an entry whose slot the writer has since started may be torn.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

class LossyRing {
 public:
  // ---- Writer ----
  // Announces entry t before any of its words is stored.
  void begin(uint64_t t) {
    started_.store(t + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  // Publishes the entries before `count` (their words all stored).
  void publish(uint64_t count) { published_.store(count, std::memory_order_release); }

  // ---- Readers ----
  uint64_t published() const { return published_.load(std::memory_order_acquire); }
  // After copying entries from `from` on out of a ring of `len` slots: the
  // first of them still whole (the ones before it may be torn).
  uint64_t first_whole(uint64_t from, uint64_t len) const {
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t s = started_.load(std::memory_order_relaxed);
    return s > len ? std::max(from, s - len) : from;
  }

  // Owner, with the writer stopped: counts back to `count`.
  void reset(uint64_t count = 0) {
    started_.store(count, std::memory_order_relaxed);
    published_.store(count, std::memory_order_release);
  }
  std::atomic<uint64_t>& published_count() { return published_; }

 private:
  std::atomic<uint64_t> started_{0};
  std::atomic<uint64_t> published_{0};
};
