// A ring between one side on the sampling side (the fast thread or a tick),
// the guarded side, and one on the background loop, the owning side. By
// default the guarded side produces (samples to the recording writers); with
// RingGuard::consumer it consumes what the background loop computes ahead.
//
// Values are counted from the opening (64-bit, never wrap); value k sits in
// slot k mod size. The producer alone advances `produced`, the consumer
// `consumed`: each publishes with release, the other reads with acquire.
//
// Lifetime: the guarded side touches the slots only inside a pass (`Pass`),
// and a pass is let in only while the ring is open. close() shuts the door
// and returns once every pass in progress has left, so that the memory may
// then be reused or freed: the handshake never trusts a time-out. The owning
// side needs no pass.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

// Which side works in passes that close() waits out.
enum class RingGuard { producer, consumer };

template <class T, RingGuard Guard = RingGuard::producer>
class FrameRing {
 public:
  FrameRing() = default;
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;
  ~FrameRing() { release(); }

  // ---- Lifetime (the owning thread: the main loop) ----

  // Closes the ring and gives it `size` slots (counters from zero). False
  // when the memory is short (the ring then has none).
  bool allocate(uint64_t size) {
    release();
    if (size == 0) return false;
    slots_.reset(new (std::nothrow) T[size_t(size)]);
    if (!slots_) return false;
    size_ = size;
    reset_counters();
    return true;
  }
  // Counters from zero (the ring closed).
  void reset_counters() {
    produced_.store(0, std::memory_order_relaxed);
    consumed_.store(0, std::memory_order_relaxed);
  }
  // Lets the guarded side in; everything written before is visible to it.
  void open() {
    if (slots_) open_.store(1, std::memory_order_seq_cst);
  }
  // Shuts the guarded side out and returns once no pass is in progress:
  // after it, that side never touches the slots until the next open().
  void close() {
    open_.store(0, std::memory_order_seq_cst);
    for (uint32_t n = inside_.load(std::memory_order_seq_cst); n != 0; n = inside_.load(std::memory_order_seq_cst)) {
      close_waits_.fetch_add(1, std::memory_order_relaxed);
      inside_.wait(n, std::memory_order_seq_cst);
    }
  }
  // Closes (with the handshake), then frees the slots.
  void release() {
    close();
    if (!slots_) return;
    slots_.reset();
    size_ = 0;
    releases_.fetch_add(1, std::memory_order_relaxed);
  }
  bool allocated() const { return slots_ != nullptr; }
  bool is_open() const { return open_.load(std::memory_order_acquire) != 0; }
  uint64_t size() const { return size_; }

  // A pass of the guarded side: while it lives (and tests true), the ring's
  // slots stay allocated.
  class Pass {
   public:
    explicit Pass(FrameRing& r) : r_(&r) {
      r.inside_.fetch_add(1, std::memory_order_seq_cst);
      if (!r.open_.load(std::memory_order_seq_cst)) leave();
    }
    ~Pass() { leave(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const { return r_ != nullptr; }

   private:
    void leave() {
      if (!r_) return;
      // The last one out wakes a close() waiting for it.
      if (r_->inside_.fetch_sub(1, std::memory_order_seq_cst) == 1) r_->inside_.notify_all();
      r_ = nullptr;
    }
    FrameRing* r_;
  };

  // ---- Producer (in a pass when guarded) ----

  // Slots free before the producer reaches the consumer's index.
  uint64_t room() const {
    const uint64_t used = produced_.load(std::memory_order_relaxed) - consumed_.load(std::memory_order_acquire);
    return used >= size_ ? 0 : size_ - used;
  }
  // Appends n values at the producer's index and publishes them (the caller
  // checked the room, or overwrites on purpose). True when the index passed
  // the end of the slots.
  bool put(const T* v, uint64_t n) {
    const uint64_t p = produced_.load(std::memory_order_relaxed);
    uint64_t k = p % size_;
    bool wrapped = false;
    for (uint64_t i = 0; i < n; ++i) {
      slots_[size_t(k)] = v[i];
      if (++k == size_) {
        k = 0;
        wrapped = true;
      }
    }
    produced_.store(p + n, std::memory_order_release);
    return wrapped;
  }

  // ---- Consumer ----

  // Owning consumer only. Hands the values from the consumer's index up to `upto` (at most what
  // was produced) to write(const T*, uint64_t n) in contiguous pieces, and
  // moves the index past them. write returns false to stop early; the index
  // then moves past what was handed over anyway (a failed write ends the
  // record). Returns the new index.
  template <class F>
  uint64_t drain(uint64_t upto, F&& write)
    requires(Guard == RingGuard::producer)
  {
    const uint64_t p = std::min(produced_.load(std::memory_order_acquire), upto);
    uint64_t c = consumed_.load(std::memory_order_relaxed);
    bool more = slots_ != nullptr;
    while (more && c < p) {
      const uint64_t pos = c % size_;
      const uint64_t n = std::min(p - c, size_ - pos);
      more = write(slots_.get() + pos, n);
      c += n;
    }
    if (c < p) c = p;
    consumed_.store(c, std::memory_order_release);
    return c;
  }

  // Guarded consumer only, in a pass: copies the value at the consumer's
  // index into out and moves past it; false when nothing is left to take.
  bool take(T& out)
    requires(Guard == RingGuard::consumer)
  {
    const uint64_t c = consumed_.load(std::memory_order_relaxed);
    if (c >= produced_.load(std::memory_order_acquire)) return false;
    out = slots_[size_t(c % size_)];
    consumed_.store(c + 1, std::memory_order_release);
    return true;
  }
  // Owning side only: the value at count k (produced, and not overwritten
  // since).
  const T& at(uint64_t k) const { return slots_[size_t(k % size_)]; }

  std::atomic<uint64_t>& produced() { return produced_; }
  std::atomic<uint64_t>& consumed() { return consumed_; }
  const std::atomic<uint64_t>& produced() const { return produced_; }
  const std::atomic<uint64_t>& consumed() const { return consumed_; }

  // For tests: how many close() calls found a pass in progress and waited,
  // and how many times the slots were released.
  uint64_t close_waits() const { return close_waits_.load(std::memory_order_relaxed); }
  uint64_t releases() const { return releases_.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<T[]> slots_;
  uint64_t size_ = 0;
  std::atomic<uint64_t> produced_{0};
  std::atomic<uint64_t> consumed_{0};
  std::atomic<uint32_t> open_{0};
  std::atomic<uint32_t> inside_{0};
  std::atomic<uint64_t> close_waits_{0};
  std::atomic<uint64_t> releases_{0};
};
