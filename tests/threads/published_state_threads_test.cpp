// State the fast thread reads while another thread changes it: a snapshot
// is only ever seen whole, and a multi-byte setting (a float, a trigger
// condition) is never seen with old and new bytes mixed. Each test runs
// until the reader has seen the writer's values change many times, so the
// interleaving it is about has happened.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "config/varconf.h"
#include "paper/layout.h"
#include "platform/snapshot.h"

namespace {

struct Page {
  uint32_t mots[256];
};

// Set when a reader thread leaves (a failed assertion included), so that
// its writer stops too.
struct Sortie {
  std::atomic<bool>& parti;
  ~Sortie() { parti.store(true, std::memory_order_release); }
};

}  // namespace

TEST(PublishedStateThreads, SnapshotReaderNeverSeesACopyBeingRebuilt) {
  static Snapshot<Page> pages;
  std::atomic<bool> fin{false};
  std::atomic<uint32_t> changes{0};
  std::atomic<bool> parti{false};
  std::thread lecteur([&] {
    Sortie sortie{parti};
    uint32_t dernier = 0;
    while (!fin.load(std::memory_order_acquire)) {
      const Page& p = pages.take();
      const uint32_t v = p.mots[0];
      for (uint32_t m : p.mots) ASSERT_EQ(m, v) << "copy changed while held";
      ASSERT_GE(v, dernier) << "an older copy after a newer one";
      if (v != dernier) changes.fetch_add(1, std::memory_order_relaxed);
      dernier = v;
    }
  });
  // The writer rebuilds word by word, as the layout is built.
  for (uint32_t v = 1; changes.load(std::memory_order_relaxed) < 300 && !parti.load() && v < 50'000'000; ++v) {
    Page& p = pages.spare();
    for (uint32_t& m : p.mots) m = v;
    pages.publish(p);
  }
  fin.store(true, std::memory_order_release);
  lecteur.join();
  EXPECT_GE(changes.load(), 300u);
}

TEST(PublishedStateThreads, PaperLayoutTakenOncePerLineStaysWholeWhileRebuilt) {
  // Two layouts that differ everywhere; the head's view of one line must be
  // one of them entirely.
  std::atomic<bool> fin{false};
  std::atomic<uint32_t> vus[2] = {{0}, {0}};
  std::atomic<bool> parti{false};
  std::thread tete([&] {
    Sortie sortie{parti};
    while (!fin.load(std::memory_order_acquire)) {
      LayoutPapier.take();
      const PaperLayout& L = layout_ligne();
      const uint8_t z = L.PosEcrMin[0];
      if (z != 10 && z != 20) continue;  // the blank start layout
      for (int c = 0; c < kNbVoiesPapier; ++c) {
        ASSERT_EQ(L.PosEcrMin[c], z);
        ASSERT_EQ(L.PosEcrMax[c], z + 100);
      }
      for (const auto& m : L.motifs)
        for (uint32_t w : m) ASSERT_EQ(w, z == 10 ? 0x0F0F0F0Fu : 0xF0F0F0F0u);
      vus[z == 20].fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; (vus[0].load() < 500 || vus[1].load() < 500) && !parti.load() && i < 20'000'000; ++i) {
    PaperLayout& L = LayoutPapier.spare();
    const uint8_t z = (i & 1) ? 20 : 10;
    for (int c = 0; c < kNbVoiesPapier; ++c) {
      L.PosEcrMin[c] = z;
      L.PosEcrMax[c] = uint8_t(z + 100);
    }
    for (auto& m : L.motifs)
      for (uint32_t& w : m) w = z == 10 ? 0x0F0F0F0Fu : 0xF0F0F0F0u;
    LayoutPapier.publish(L);
  }
  fin.store(true, std::memory_order_release);
  tete.join();
  EXPECT_GE(vus[0].load(), 500u);
  EXPECT_GE(vus[1].load(), 500u);
}

TEST(PublishedStateThreads, MultiByteSettingsAreNeverReadTorn) {
  // The writer flips a float and a trigger condition between two values
  // whose bytes all differ; the reader must see one or the other.
  const float f[2] = {1.0f, -3.0e7f};
  tTrigger t[2];
  std::memset(&t[0], 0x11, sizeof t[0]);
  std::memset(&t[1], 0xEE, sizeof t[1]);
  cfg::SeuilVoie.set(5, f[0]);
  cfg::TrigDepart.set(t[0]);
  std::atomic<bool> fin{false};
  std::atomic<uint32_t> vus_f[2] = {{0}, {0}}, vus_t[2] = {{0}, {0}};
  std::atomic<bool> parti{false};
  std::thread lecteur([&] {
    Sortie sortie{parti};
    while (!fin.load(std::memory_order_acquire)) {
      const float v = cfg::SeuilVoie.get(5);
      const int kf = std::memcmp(&v, &f[1], sizeof v) == 0;
      ASSERT_TRUE(kf || std::memcmp(&v, &f[0], sizeof v) == 0) << "torn float";
      vus_f[kf].fetch_add(1, std::memory_order_relaxed);
      const tTrigger w = cfg::TrigDepart.get();
      const int kt = std::memcmp(&w, &t[1], sizeof w) == 0;
      ASSERT_TRUE(kt || std::memcmp(&w, &t[0], sizeof w) == 0) << "torn trigger condition";
      vus_t[kt].fetch_add(1, std::memory_order_relaxed);
    }
  });
  auto assez = [&] {
    for (int k = 0; k < 2; ++k)
      if (vus_f[k].load() < 1000 || vus_t[k].load() < 1000) return false;
    return true;
  };
  for (int i = 0; !assez() && !parti.load() && i < 50'000'000; ++i) {
    cfg::SeuilVoie.set(5, f[i & 1]);
    cfg::TrigDepart.set(t[i & 1]);
  }
  fin.store(true, std::memory_order_release);
  lecteur.join();
  EXPECT_TRUE(assez()) << vus_f[0].load() << " " << vus_f[1].load() << " " << vus_t[0].load() << " " << vus_t[1].load();
}
