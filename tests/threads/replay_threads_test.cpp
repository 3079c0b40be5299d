// The paged record reader shared by the main thread (view, paper, saving)
// and the remote thread (block transfers): readers on both sides see the
// record's words, and leaving replay while one reads gives words or 0,
// never a torn page.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "platform/root.h"
#include "records/recup.h"
#include "support/harness.h"
#include "support/replay_records.h"

using namespace xx57test;

namespace {
struct Fichier {
  std::string dir, chemin;
  uint64_t entete = 0, mots = 0;
  Fichier() {
    dir = make_temp_dir("xx57-replay-threads");
    chemin = dir + "/t.rec";
    RecordTest r;
    r.voies = 0b111;
    r.trames = 60000;  // 180000 words, 11 pages
    r.notes = {note_test(5, "n", 1)};
    entete = ecrire_record_test(chemin, r);
    mots = r.trames * 3;
  }
  ~Fichier() { remove_tree(dir); }
};

// Random words of the record; once replay is left, a word may also be the
// acquisition memory's word at that place (`memoire`, read before).
bool lire_pages(uint64_t graine, int64_t mots, int n, const std::vector<uint16_t>* memoire) {
  uint64_t x = graine;
  for (int i = 0; i < n; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const int64_t w = int64_t((x >> 20) % uint64_t(mots));
    const uint16_t v = LEC_MEM(w);
    if (v != mot_connu(uint64_t(w / 3), int(w % 3)) && !(memoire && v == (*memoire)[size_t(w)])) return false;
  }
  return true;
}
}  // namespace

TEST(ReplayThreads, MainAndRemoteReadersShareThePageCache) {
  Fichier f;
  ASSERT_GT(f.entete, 0u);
  ASSERT_TRUE(ouvrir_pages_record(f.chemin, f.entete, f.mots));
  std::atomic<bool> ok1{false}, ok2{false};
  std::thread principal([&] { ok1 = lire_pages(1, int64_t(f.mots), 20000, nullptr); });
  std::thread distant([&] { ok2 = lire_pages(2, int64_t(f.mots), 20000, nullptr); });
  principal.join();
  distant.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
  RESET_TAB_RECUP_REC();
}

TEST(ReplayThreads, LeavingReplayWhileAnotherThreadReads) {
  Fichier f;
  ASSERT_GT(f.entete, 0u);
  // After the reset, reads come from the acquisition memory (which earlier
  // acquisitions may have filled).
  std::vector<uint16_t> memoire(size_t(f.mots));
  for (size_t w = 0; w < memoire.size(); ++w) memoire[w] = LEC_MEM(int64_t(w));
  ASSERT_TRUE(ouvrir_pages_record(f.chemin, f.entete, f.mots));
  std::atomic<bool> ok{false};
  std::thread distant([&] { ok = lire_pages(3, int64_t(f.mots), 20000, &memoire); });
  RESET_TAB_RECUP_REC();
  distant.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(RECUP_VAL_FIC(1), 0);
}
