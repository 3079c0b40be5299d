// Flat settings blocks read and written in place at fixed offsets.
// The blocks are shared between the main thread (writer) and the fast and
// remote-control threads (readers), so every byte is accessed with relaxed
// atomic operations: a reader may see a field while it changes, never
// undefined behaviour. Multi-byte values are little-endian.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    uint8_t tmp[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) tmp[i] = u8(off + i);
    T v;
    std::memcpy(&v, tmp, sizeof(T));
    return v;
  }
  template <class T>
  void put(size_t off, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) set_u8(off + i, tmp[i]);
  }
  void read_bytes(size_t off, void* dst, size_t n) const {
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = u8(off + i);
  }
  void write_bytes(size_t off, const void* src, size_t n) {
    auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i) set_u8(off + i, s[i]);
  }
  void fill(uint8_t v) {
    for (size_t i = 0; i < N; ++i) set_u8(i, v);
  }
};
