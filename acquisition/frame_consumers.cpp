#include "acquisition/frame_consumers.h"

#include <atomic>

namespace {
struct List {
  FrameConsumer* items[kMaxFrameConsumers] = {};
  int n = 0;
};

// Two slots: the published one, read by deliveries, and the one the main
// thread fills next. A slot is refilled only after every delivery that could
// still read it has left (the handshake in publish()).
List g_slots[2];
std::atomic<uint32_t> g_current{0};
std::atomic<uint32_t> g_inside{0};
List g_edit;  // the main thread's working copy

void publish() {
  const uint32_t next = 1 - g_current.load(std::memory_order_relaxed);
  g_slots[next] = g_edit;
  g_current.store(next, std::memory_order_seq_cst);
  // A delivery that took the old slot before the switch finishes first.
  for (uint32_t n = g_inside.load(std::memory_order_seq_cst); n != 0; n = g_inside.load(std::memory_order_seq_cst))
    g_inside.wait(n, std::memory_order_seq_cst);
}

class Delivery {
 public:
  Delivery() { g_inside.fetch_add(1, std::memory_order_seq_cst); }
  ~Delivery() {
    if (g_inside.fetch_sub(1, std::memory_order_seq_cst) == 1) g_inside.notify_all();
  }
  const List& list() const { return g_slots[g_current.load(std::memory_order_seq_cst)]; }
};
}  // namespace

bool add_frame_consumer(FrameConsumer* c, bool first) {
  if (!c) return false;
  for (int i = 0; i < g_edit.n; ++i)
    if (g_edit.items[i] == c) return true;
  if (g_edit.n >= kMaxFrameConsumers) return false;
  const int at = first ? 0 : g_edit.n;
  for (int i = g_edit.n; i > at; --i) g_edit.items[i] = g_edit.items[i - 1];
  g_edit.items[at] = c;
  ++g_edit.n;
  publish();
  return true;
}

void remove_frame_consumer(FrameConsumer* c) {
  int k = 0;
  for (int i = 0; i < g_edit.n; ++i)
    if (g_edit.items[i] != c) g_edit.items[k++] = g_edit.items[i];
  if (k == g_edit.n) return;
  for (int i = k; i < g_edit.n; ++i) g_edit.items[i] = nullptr;
  g_edit.n = k;
  publish();
}

void deliver_frame(const uint16_t* entrees) {
  Delivery d;
  const List& l = d.list();
  for (int i = 0; i < l.n; ++i) l.items[i]->frame(entrees);
}

void deliver_trigger() {
  Delivery d;
  const List& l = d.list();
  for (int i = 0; i < l.n; ++i) l.items[i]->trigger();
}

int frame_consumer_count() {
  Delivery d;
  return d.list().n;
}
