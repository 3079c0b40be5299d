// Flat settings blocks read and written in place at fixed offsets.
// The blocks are shared between the main thread (writer) and the fast and
// remote-control threads (readers); no value is ever seen torn:
// - a byte is one relaxed atomic access;
// - a 2-, 4- or 8-byte value at an offset that is a multiple of its size
//   (every scalar field of the blocks) is one relaxed atomic word access,
//   from any thread;
// - a record of several fields (channel sets, trigger conditions, zones,
//   texts) or any other multi-byte value goes through a sequence lock: its
//   writer (the main thread; writers are serialised) makes the sequence odd,
//   writes, and makes it even again; a reader copies the bytes and copies
//   again if the sequence was odd or moved meanwhile. Readers never block
//   and never write; a writer holds the sequence only for one copy.
// Multi-byte values are little-endian.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/relaxed.h"

template <size_t N>
struct ByteImage {
  static constexpr size_t kSize = N;
  alignas(16) uint8_t raw[N] = {};

  uint8_t u8(size_t off) const { return load_relaxed(raw[off]); }
  void set_u8(size_t off, uint8_t v) { store_relaxed(raw[off], v); }

  template <class T>
  T get(size_t off) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    if constexpr (sizeof(T) == 1) {
      const uint8_t b = u8(off);
      std::memcpy(&v, &b, 1);
    } else if constexpr (word_sized<T>()) {
      if (off % sizeof(T) == 0) {
        const auto w = std::atomic_ref<Word<T>>(word_at<T>(off)).load(std::memory_order_relaxed);
        std::memcpy(&v, &w, sizeof(T));
        return v;
      }
      read_bytes(off, &v, sizeof(T));
    } else {
      read_bytes(off, &v, sizeof(T));
    }
    return v;
  }
  template <class T>
  void put(size_t off, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 1) {
      uint8_t b;
      std::memcpy(&b, &v, 1);
      set_u8(off, b);
    } else if constexpr (word_sized<T>()) {
      if (off % sizeof(T) == 0) {
        Word<T> w;
        std::memcpy(&w, &v, sizeof(T));
        std::atomic_ref<Word<T>>(word_at<T>(off)).store(w, std::memory_order_relaxed);
        return;
      }
      write_bytes(off, &v, sizeof(T));
    } else {
      write_bytes(off, &v, sizeof(T));
    }
  }
  void read_bytes(size_t off, void* dst, size_t n) const {
    auto* d = static_cast<uint8_t*>(dst);
    for (int attempt = 0;; ++attempt) {
      const uint32_t before = seq_.load(std::memory_order_acquire);
      if ((before & 1) == 0) {
        for (size_t i = 0; i < n; ++i) d[i] = u8(off + i);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) == before) return;
      }
      if (attempt >= 16) std::this_thread::yield();  // the writer was interrupted mid-copy
    }
  }
  void write_bytes(size_t off, const void* src, size_t n) {
    auto* s = static_cast<const uint8_t*>(src);
    WriteSection section(*this);
    for (size_t i = 0; i < n; ++i) set_u8(off + i, s[i]);
  }
  void fill(uint8_t v) {
    WriteSection section(*this);
    for (size_t i = 0; i < N; ++i) set_u8(i, v);
  }

 private:
  template <class T>
  static constexpr bool word_sized() {
    return sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8;
  }
  template <class T>
  using Word = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
  template <class T>
  Word<T>& word_at(size_t off) const {
    return *reinterpret_cast<Word<T>*>(const_cast<uint8_t*>(raw) + off);
  }
  // One writer of records at a time; the sequence is odd while it writes.
  struct WriteSection {
    explicit WriteSection(ByteImage& im) : image(im), lock(im.writers_) {
      image.seq_.fetch_add(1, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_release);
    }
    ~WriteSection() { image.seq_.fetch_add(1, std::memory_order_release); }
    ByteImage& image;
    std::lock_guard<std::mutex> lock;
  };
  mutable std::atomic<uint32_t> seq_{0};
  std::mutex writers_;
};
