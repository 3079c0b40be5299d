// A value that one thread builds and another reads whole: the writer fills a
// spare copy and publishes it with one pointer store; the reader takes the
// latest copy once per use (a dot line, a note) and reads only that copy
// until its next take. The reader says which copy it holds, and the writer
// rebuilds only a copy that is neither published nor held, so a copy is
// never changed under the reader and neither side ever waits: with three
// copies one is always free.
//
// One writer thread and one reader thread. Take and publish are sequentially
// consistent: the reader stores the copy it holds, then checks that it is
// still the published one (else takes the newer); the writer publishes, then
// looks at the held copy before choosing a spare.
#pragma once
#include <atomic>

template <class T>
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // Writer: a copy neither published nor held, reset to T{}.
  T& spare() {
    const T* pub = published_.load(std::memory_order_relaxed);  // the writer stored it
    const T* held = held_.load(std::memory_order_seq_cst);
    for (T& c : copies_)
      if (&c != pub && &c != held) {
        c = T{};
        return c;
      }
    return copies_[0];  // not reached: three copies, at most two in use
  }
  // Writer: makes copy (from spare()) the one readers take next.
  void publish(T& copy) { published_.store(&copy, std::memory_order_seq_cst); }
  // Writer thread (or any thread while no reader runs): the published copy.
  const T& published() const { return *published_.load(std::memory_order_acquire); }

  // Reader: takes the latest published copy and holds it until the next take.
  const T& take() {
    const T* p = published_.load(std::memory_order_seq_cst);
    for (;;) {
      held_.store(p, std::memory_order_seq_cst);
      const T* q = published_.load(std::memory_order_seq_cst);
      if (q == p) return *p;
      p = q;  // published meanwhile: hold the newer one instead
    }
  }
  // Reader: the copy of its last take.
  const T& held() const { return *held_.load(std::memory_order_relaxed); }

 private:
  T copies_[3]{};
  std::atomic<const T*> published_{&copies_[0]};
  std::atomic<const T*> held_{&copies_[0]};
};
