// The emulated paper strip's ring between the tick (writer) and the
// background loop (reader) running at the same time: the reader never
// passes the writer and ends up level with it, however far it fell behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/depart.h"
#include "paper/envoietete.h"

TEST(PaperStripThreads, WriterAndReaderMeetWithoutOvertaking) {
  INIT_EMUL_TETE();
  EmulPapier.store(1);
  std::atomic<bool> fini{false};
  std::thread tick([&] {
    for (int i = 0; i < 20000; ++i) {
      Mot_Tete[50] = uint32_t(i);  // the tick's own buffer
      CALCUL_TETE_VISU();
    }
    fini.store(true, std::memory_order_release);
  });
  uint64_t lus = 0;
  while (!fini.load(std::memory_order_acquire)) {
    ECR_TETE_VISU();  // no screen: reads the ring only
    EXPECT_LE(PtrLecTemul, PtrEcrTemul.load());
    EXPECT_GE(PtrLecTemul, lus);
    lus = PtrLecTemul;
  }
  tick.join();
  ECR_TETE_VISU();
  EXPECT_EQ(PtrLecTemul, 20000u);
  EmulPapier.store(0);
}
