// Relaxed per-element access to memory that two threads meet in: large
// shared tables (latest readings, display codes, the settings blocks, the
// card windows) whose elements are read and written one at a time. Each
// access is atomic, so a reader sees an old or a new element, never a torn
// one or undefined behaviour; ordering comes from the release/acquire
// indexes and flags that publish the tables.
#pragma once
#include <atomic>

template <class T>
inline T load_relaxed(const T& x) {
  return std::atomic_ref<T>(const_cast<T&>(x)).load(std::memory_order_relaxed);
}
template <class T>
inline void store_relaxed(T& x, T v) {
  std::atomic_ref<T>(x).store(v, std::memory_order_relaxed);
}
