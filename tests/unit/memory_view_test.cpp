// Memory block view: block choice over the banks, the data span and window
// over a memory whose words encode their frame and slot, the column table,
// the zoom series, zoom between cursors, scrolling, and blocks clocked from
// outside (counted in frames).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "display/curseur.h"
#include "display/memoire.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "platform/card.h"
#include "core/depart.h"
#include "display/vue_memoire.h"
#include "records/entete.h"
#include "config/calfonc.h"
#include "remote_support.h"

namespace {

// Slot value: frame in the high bits, slot within the frame in the low 6.
uint16_t code(int64_t frame, int slot) { return uint16_t((frame << 6) | slot); }

// Every test starts from an emulated card with both configurations zeroed, no banks, block 0
// counted from bank 0, no reference shown, the block marked valid, a 1000-column scroll and
// cursors at columns 100 and 200. With 1000 columns, a 1000-frame full page maps one frame to each
// column.
class MemoryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card_open_emulation();
    Config.fill(0);
    ConfBase.fill(0);
    // block() overwrites the acquisition total, so the value found here is put back in TearDown to
    // keep tests from leaking it into one another.
    saved_total_ = Total_Acquisition_IHM.load();
    ModeRecuperationFichierREC.store(0);
    NbBanqueAcqui.store(0);
    NbBanqueSortie.store(0);
    DerniereBanque.store(0);
    BanqueEnCours.store(0);
    TourCompletDesBanques.store(0);
    Reference.store(-1);
    Valid_Bloc.store(1);
    VueMemoireActive = 0;
    AffReference = 0;
    NbLigneReticScroll = 1000;
    CursRetX[0] = 100;
    CursRetX[1] = 200;
    CurseurActif = 0;
    TypeCurseur = 0;
  }
  void TearDown() override {
    Total_Acquisition_IHM.store(saved_total_);
    VueMemoireActive = 0;
    ModeRecuperationFichierREC.store(0);
  }

  // One bank of `frames` frames of inputs 0 and 1 (and the logic word),
  // sampled every `period_us`, stopped at write index `w`.
  void block(int bank, int log2_banks, int64_t frames, bool logic, uint32_t period_us, int64_t w, uint8_t etat,
             int64_t trig = 0) {
    // Words per frame: one per input, plus the logic word when asked. The tests later find that
    // logic word in column word 42.
    const int n = logic ? 3 : 2;
    // Total over all banks: the words of one bank shifted by the log2 of the bank count, e.g. 1000
    // frames of 2 words in 8 banks gives 2000 << 3 = 16000.
    Total_Acquisition_IHM.store(uint32_t((frames * n) << log2_banks));
    NbBanqueAcqui.store(uint8_t(log2_banks));
    // First slot of the bank, e.g. bank 5 with 2000 words per bank starts at slot 10000, which the
    // bank test then expects as the view start.
    const int64_t debut = int64_t(frames * n) * bank;
    tBlocCourant& h = SauveDefbloc[bank];
    h.fill(0);
    tOnOff set{};
    AJOUT_ONOFF(set, 0);
    AJOUT_ONOFF(set, 1);
    h.put<tOnOff>(bloc::OnOff, set);
    h.set_u8(bloc::Logique, logic ? 1 : 0);
    h.put<uint32_t>(bloc::Periode, period_us);
    // The header holds the absolute write index, so `w` counts slots from the bank start, not
    // frames: callers pass frames times words per frame.
    h.put<uint64_t>(bloc::Longueur, uint64_t(debut + w));
    h.put<uint64_t>(bloc::PosTrig, uint64_t(trig));
    h.set_u8(bloc::Etat, etat);
    // Every slot gets its frame and slot code, so any column read back tells which frame and word
    // it came from.
    for (int64_t f = 0; f < frames; ++f)
      for (int k = 0; k < n; ++k) put(debut + f * n + k, code(f, k));
  }
  // Two 16-bit slots share a 32-bit word, the odd one in the high half. The read-modify-write
  // keeps the other half, e.g. slot 5 goes to the high half of the word at byte 8.
  void put(int64_t slot, uint16_t v) {
    const size_t off = size_t(slot / 2) * 4;
    uint32_t word = TabMemoireRAM.rd32(off);
    word = (slot & 1) ? (word & 0xFFFFu) | (uint32_t(v) << 16) : (word & 0xFFFF0000u) | v;
    TabMemoireRAM.wr32(off, word);
  }
  // Word `w` of column `c` in the column table, which has kMotsCyc words per column.
  static uint16_t col(int c, int w) {
    return std::atomic_ref<uint16_t>(TabCyclique[size_t(c) * kMotsCyc + size_t(w)]).load();
  }
  // The window settings use a scale where the view length is 1e9, so frames are scaled by 1e9 /
  // LongueurVue, e.g. 500 frames of 1000 become 5e8. The window is made coherent before its start
  // is placed in memory.
  void window_frames(double start, double width) {
    const double f = double(LongueurVue);
    cfb::DebutFenetre.set(start * 1e9 / f);
    cfb::LargeurFenetre.set(width * 1e9 / f);
    COHER_FENETRE();
    DEBUT_DANS_MEMOIRE();
  }
  // Inverse of the scaling above, giving back frames from the settings.
  double width_frames() const { return cfb::LargeurFenetre.get() * double(LongueurVue) / 1e9; }
  double start_frames() const { return cfb::DebutFenetre.get() * double(LongueurVue) / 1e9; }
  void open_full() {
    // An argument of 1 asks for the channel types saved with the block to be restored, as the
    // restore test shows.
    INIT_MEM(1);
    CALCUL_PLEINE_PAGE();
  }

  uint32_t saved_total_ = 0;
};

TEST_F(MemoryViewTest, BlockZeroIsTheOldestBankKept) {
  struct Case {
    int derniere, en_cours, tour, bloc, banque;
  } cases[] = {
      {7, 3, 1, 0, 4},     {7, 3, 1, 5, 1},     {7, 3, 1, 7, 3},    {7, 3, 1, 3, 7},  {7, 3, 0, 5, 5},
      {7, 3, 0, 9, 7},     {127, 3, 1, 0, 4},   {127, 3, 1, 123, 127}, {127, 3, 1, 124, 0},
      {127, 126, 1, 0, 127}, {127, 127, 1, 0, 0}, {0, 0, 1, 0, 0},    {1, 0, 1, 0, 1},  {1, 0, 1, 1, 0},
  };
  // Block 0 is the bank after the one in progress once the banks have gone round, e.g. in progress
  // 3 of 8: block 5 is (4 + 5) % 8 = 1. Without a full round the block is the bank itself, and one
  // past the last bank is held at the last bank (block 9 gives 7).
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.derniere << " " << c.en_cours << " " << c.tour << " " << c.bloc);
    DerniereBanque.store(uint8_t(c.derniere));
    BanqueEnCours.store(uint8_t(c.en_cours));
    TourCompletDesBanques.store(uint8_t(c.tour));
    NbBanqueSortie.store(uint8_t(c.bloc));
    CALBANQUE();
    EXPECT_EQ(BanqueSort.load(), c.banque);
    // The block number shown to the user counts from 1.
    EXPECT_EQ(BanqueASortirIHM, NbBanqueSortie.load() + 1);
  }
}

TEST_F(MemoryViewTest, ABlockStoppedAt30PercentFillsTheTableWithItsRecordedPart) {
  // 300 frames of 1000 written (900 slots), with logic word. Over 1000 columns, column c shows
  // frame 300·c/1000, e.g. column 500 shows frame 150.
  block(0, 0, 1000, true, 100, 300 * 3, 0);
  open_full();
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(NombreEchAcq, 300);
  EXPECT_NEAR(Duree_Fenetre_Max, 3e8 + 0.999, 1e-3);
  EXPECT_EQ(PointeurCycliqueMem, 999);
  for (int c : {0, 1, 2, 3, 4, 500, 997, 998, 999}) {
    SCOPED_TRACE(c);
    const int64_t f = 300LL * c / 1000;
    EXPECT_EQ(col(c, 0), code(f, 0));
    EXPECT_EQ(col(c, 1), code(f, 1));
    EXPECT_EQ(col(c, 42), code(f, 2));
    // Words between the inputs and the logic word stay zero because only inputs 0 and 1 are on.
    for (int w = 2; w < 42; ++w) EXPECT_EQ(col(c, w), 0) << w;
  }
  // The settings got finite values.
  EXPECT_TRUE(std::isfinite(cfb::DebutFenetre.get()));
  EXPECT_TRUE(std::isfinite(cfb::LargeurFenetre.get()));
}

TEST_F(MemoryViewTest, AWindowOf500FramesDrawsEachFrameInTwoColumns) {
  block(0, 0, 1000, true, 100, 1000 * 3, 0);
  open_full();
  // Frames 100 to 600 over 1000 columns, so column c shows frame 100 + c/2.
  window_frames(100, 500);
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(LongueurAcq, 500);
  for (int c = 0; c < 1000; ++c) {
    ASSERT_EQ(col(c, 0), code(100 + c / 2, 0)) << c;
    ASSERT_EQ(col(c, 42), code(100 + c / 2, 2)) << c;
  }
}

TEST_F(MemoryViewTest, BanksAfterTheFirstReadTheirOwnSlots) {
  // Bank 5 of 8 with no logic word: 2000 words per bank, so the view starts at slot 10000 and word
  // 42 of a column stays zero.
  block(5, 3, 1000, false, 100, 1000 * 2, 0);
  BanqueEnCours.store(5);
  DerniereBanque.store(5);
  NbBanqueSortie.store(5);
  open_full();
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(AdrDebutVue, 5 * 2000);
  EXPECT_EQ(DepartAcquisition, 5 * 2000);
  EXPECT_EQ(col(0, 0), code(0, 0));
  EXPECT_EQ(col(999, 1), code(999, 1));
  EXPECT_EQ(col(999, 42), 0);
}

// A block shown with no acquisition running converts with the channel
// types and scales saved with it, when the memory holds them.
TEST_F(MemoryViewTest, TheChannelTypesSavedWithTheBlockAreRestored) {
  struct Cas {
    const char* nom;
    uint16_t valid_mem;
    int restaure;
    float calibre;
    bool restaure_attendu;
  } cas[] = {
      {"saved", 1234, 1, 20.0f, true},
      {"power mode memory", 4321, 1, 20.0f, true},
      {"no saved types", 0, 1, 20.0f, false},
      {"not asked", 1234, 0, 20.0f, false},
      {"header without scales", 1234, 1, 0.0f, false},
  };
  const uint16_t valid_avant = ValidMem.load();
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // One case per pass. The saved header gives offset 5 and scale 20 to both inputs, with the
    // types word carrying type 3 in the low 3 bits and scale 4 above them.
    block(0, 0, 100, false, 100, 200, 0);
    tBlocCourant& h = SauveDefbloc[0];
    for (size_t v : {0, 1}) {
      h.put<float>(bloc::Calibre + 4 * v, c.calibre);
      h.put<float>(bloc::DecalFloat + 4 * v, 5.0f);
      h.put<int8_t>(bloc::PosZero + v, 0);
      h.put<uint32_t>(bloc::Decal + 4 * v, std::bit_cast<uint32_t>(30000.0f));
      h.put<uint32_t>(bloc::Gain + 4 * v, std::bit_cast<uint32_t>(0.25f));
      h.put<uint16_t>(bloc::Types + 2 * v, uint16_t(3 | (4 << 3)));
    }
    // Values that tell whether the restore took place: they stay as set here when it does not.
    for (int v : {0, 1}) {
      MinVoieMem[v] = -1.0f;
      MaxVoieMem[v] = 1.0f;
      DecalCANMem[v] = 32768.0f;
      CoefGainMem[v] = 1.0f;
    }
    ValidMem.store(c.valid_mem);
    // Only a non-zero ValidMem (both values tried), an argument of 1 and a non-zero saved scale
    // give a restore. A failure of any one of these keeps the preset values.
    INIT_MEM(c.restaure);
    for (int v : {0, 1}) {
      if (c.restaure_attendu) {
        EXPECT_FLOAT_EQ(MinVoieMem[v], -5.0f);  // 5 - 20 / 2
        EXPECT_FLOAT_EQ(MaxVoieMem[v], 15.0f);
        EXPECT_FLOAT_EQ(DecalCANMem[v], 30000.0f);
        EXPECT_FLOAT_EQ(CoefGainMem[v], 0.25f);
        EXPECT_EQ(SavTypeEntreeMenu[v], 3);
        EXPECT_EQ(SavCalibreMem[v], 4);
      } else {
        EXPECT_FLOAT_EQ(MinVoieMem[v], -1.0f);
        EXPECT_FLOAT_EQ(MaxVoieMem[v], 1.0f);
        EXPECT_FLOAT_EQ(DecalCANMem[v], 32768.0f);
      }
    }
  }
  // ValidMem is put back as found, since the cases change it.
  ValidMem.store(valid_avant);
}

TEST_F(MemoryViewTest, CircularBlocksRunFromTheWriteIndexThroughTheWrap) {
  struct Case {
    int64_t w;  // write index, frames
  } cases[] = {{150}, {0}, {999}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w);
    // State 1 marks a circular block: the oldest frame sits at the write index and the window
    // always covers the whole 1e9.
    block(0, 0, 1000, true, 100, k.w * 3, 1);
    open_full();
    CALCUL_GRAPHIQUE_MEM();
    EXPECT_EQ(Duree_Fenetre_Max, 1e9);
    EXPECT_EQ(DepartAcquisition, k.w * 3);
    // The newest frame is just before the oldest, inside the bank.
    EXPECT_EQ(FinAcquisition, ((k.w + 999) % 1000) * 3);
    EXPECT_EQ(PointeurCycliqueMem, 999);
    for (int c = 0; c < 1000; ++c) {
      // Column c shows frame (w + c) % 1000, e.g. w = 150 puts frame 0 in column 850. With w = 0
      // the newest frame is 999, at slot 2997.
      const int64_t f = (k.w + c) % 1000;
      ASSERT_EQ(col(c, 0), code(f, 0)) << c;
      ASSERT_EQ(col(c, 1), code(f, 1)) << c;
      ASSERT_EQ(col(c, 42), code(f, 2)) << c;
    }
  }
}

TEST_F(MemoryViewTest, ABlockFilledExactlyToTheBankEndShowsAllItsFrames) {
  // The write index at the bank end, or gone back to the bank start.
  for (int64_t w : {2000, 0}) {
    SCOPED_TRACE(w);
    // Bank 3 of 4 with 2000 words per bank. A write index equal to the bank end and one gone back
    // to 0 both count as a full bank, ending at slot 4 · 2000.
    block(3, 2, 1000, false, 100, w, 0);
    BanqueEnCours.store(3);
    DerniereBanque.store(3);
    NbBanqueSortie.store(3);
    open_full();
    CALCUL_GRAPHIQUE_MEM();
    EXPECT_EQ(FinAcquisition, 4 * 2000);
    EXPECT_EQ(NombreEchAcq, 1000);
    EXPECT_EQ(Duree_Fenetre_Max, 1e9);
    EXPECT_EQ(PointeurCycliqueMem, 999);
    EXPECT_EQ(col(0, 0), code(0, 0));
    EXPECT_EQ(col(999, 0), code(999, 0));
  }
}

TEST_F(MemoryViewTest, TheTableEndsWhereTheRecordedDataEnds) {
  block(0, 0, 1000, false, 100, 100 * 2, 0);
  open_full();
  // A window reaching past the recorded part.
  window_frames(50, 200);
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(NombreEchAcq, 50);
  // Frame 99 is in column 245 (50 + 245 * 200 / 1000 = 99); the next column
  // would start after the data.
  EXPECT_EQ(PointeurCycliqueMem, 249);
  EXPECT_EQ(col(249, 0), code(99, 0));
  EXPECT_EQ(col(250, 0), 0);
}

TEST_F(MemoryViewTest, WindowCoherence) {
  struct Case {
    double start, width, want_start, want_width;
  } cases[] = {
      {-5, 1e8, 0, 1e8},          {2e9, 1e8, 1e9 - 1, 1},     {9e8, 2e8, 9e8, 1e8},
      {NAN, 5e8, 0, 5e8},         {1e8, INFINITY, 1e8, 9e8},  {0, 0, 0, 1e9},
  };
  // Cases: negative start goes to 0; a start past the end becomes 1e9 − 1 with width 1; an
  // overflowing width is cut at the end (9e8 + 2e8 gives 1e8); NaN start goes to 0; infinite width
  // takes the rest; zero width takes the whole page.
  block(0, 0, 1000, false, 100, 2000, 0);
  open_full();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.width);
    cfb::DebutFenetre.set(c.start);
    cfb::LargeurFenetre.set(c.width);
    COHER_FENETRE();
    EXPECT_EQ(cfb::DebutFenetre.get(), c.want_start);
    EXPECT_EQ(cfb::LargeurFenetre.get(), c.want_width);
    EXPECT_TRUE(std::isfinite(BDT_CurseurMem));
  }
}

// The zoom keys step the window over the 1-2-5 series, centred on the
// active cursor.
TEST_F(MemoryViewTest, ZoomSeries) {
  struct Case {
    uint32_t period_us;
    double from_frames;
    int direction;
    double want_frames;
  } cases[] = {
      {100, 2000, 0, 1000},       // 200 ms -> 100 ms
      {100, 1000, 0, 500},        // 100 ms -> 50 ms
      {100, 10000, 0, 5000},      // 1 s -> 500 ms
      {1000, 60000, 0, 50000},    // 1 min -> 50 s
      {1000, 100000, 1, 120000},  // 1 min 40 s -> 2 min
      {100, 5000, 1, 10000},      // 500 ms -> 1 s
      {100, 10, 0, 10},           // never below 10 frames
      {100, 12, 0, 10},
      {100, 200000, 1, 200000},   // never beyond the full page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period_us << " " << c.from_frames << " " << c.direction);
    // 200000 frames make a full page of 20 s at 100 µs, or 200 s at 1 ms. Direction 0 zooms in and
    // 1 zooms out, the result staying between 10 frames and the full page.
    block(0, 0, 200000, false, c.period_us, 200000 * 2, 0);
    open_full();
    CurseurActif = 0;
    CursRetX[0] = 500;
    window_frames(0, c.from_frames);
    MOD_ZOOM(c.direction);
    EXPECT_NEAR(width_frames(), c.want_frames, 1e-3);
    EXPECT_LE(cfb::DebutFenetre.get() + cfb::LargeurFenetre.get(), Duree_Fenetre_Max + 1e-6);
  }
}

TEST_F(MemoryViewTest, ZoomIsCentredOnTheActiveCursor) {
  block(0, 0, 200000, false, 100, 200000 * 2, 0);
  open_full();
  CurseurActif = 1;
  CursRetX[1] = 250;
  // Window of 2000 frames over 1000 columns: column 250 is frame 10000 + 250 · 2 = 10500. Halved
  // to 1000 frames, that frame lands at column 500.
  window_frames(10000, 2000);  // cursor at frame 10500
  ZOOM_PLUS();
  EXPECT_NEAR(width_frames(), 1000, 1e-3);
  EXPECT_NEAR(start_frames(), 10000, 1e-3);
  // The cursor stays on the same frame: column 500 of the new window.
  EXPECT_EQ(CursRetX[1], 500);
}

TEST_F(MemoryViewTest, ZoomBetweenCursorsThreeFramesApartGivesTenFrames) {
  block(0, 0, 1000, false, 100, 2000, 0);
  open_full();
  // One column per frame here, so the cursors are 3 frames apart. Their order does not matter, and
  // the window starts at the lower one.
  CursRetX[0] = 103;
  CursRetX[1] = 100;
  ZOOM_ENTRE_CURSEUR();
  EXPECT_NEAR(width_frames(), 10, 1e-6);
  EXPECT_NEAR(start_frames(), 100, 1e-6);
  // Wider apart: the stretch between them.
  open_full();
  CursRetX[0] = 200;
  CursRetX[1] = 600;
  ZOOM_ENTRE_CURSEUR();
  EXPECT_NEAR(width_frames(), 400, 1e-6);
  EXPECT_NEAR(start_frames(), 200, 1e-6);
}

TEST_F(MemoryViewTest, ScrollingByWholeWindowsStopsFlushWithTheEnd) {
  block(0, 0, 1000, false, 100, 2000, 0);
  open_full();
  cfg::ModeScroll.set(3);
  window_frames(0, 300);
  // Mode 3 steps by a whole window of 300 frames and stops at 1000 − 300 = 700. Going back one
  // step gives 400, and five steps clamp at 0.
  const double want[] = {300, 600, 700, 700};
  for (double w : want) {
    SCROLLING(1);
    EXPECT_NEAR(start_frames(), w, 1e-3);
    EXPECT_NEAR(width_frames(), 300, 1e-3);
  }
  SCROLLING(-1);
  EXPECT_NEAR(start_frames(), 400, 1e-3);
  SCROLLING(-5);
  EXPECT_NEAR(start_frames(), 0, 1e-3);
  // One column per step.
  cfg::ModeScroll.set(0);
  // Mode 0 steps one column: 300 frames over 1000 columns is 0.3 frame per column, so 2 steps give
  // 0.6.
  SCROLLING(2);
  EXPECT_NEAR(start_frames(), 0.6, 1e-3);
}

TEST_F(MemoryViewTest, ReturnZoomIgnoresAPositionLeftOfTheWindow) {
  block(0, 0, 1000, false, 100, 2000, 0);
  open_full();
  window_frames(500, 100);
  CursRetX[0] = 321;
  // The argument is in the 1e9 scale: 1e8 is frame 100, outside the window 500–600, so the cursor
  // keeps its column. Frame 550 is (550 − 500) · 1000 / 100 = column 500.
  RETOUR_ZOOM(1e8);  // frame 100, left of the window
  EXPECT_EQ(CursRetX[0], 321);
  RETOUR_ZOOM(5.5e8);  // frame 550: column 500
  EXPECT_EQ(CursRetX[0], 500);
}

TEST_F(MemoryViewTest, ExternallyClockedBlocksAreCountedInFrames) {
  // A period of 0 marks a block clocked from outside. Zooming, scrolling in every mode and the
  // readouts then work in frames, with a time base of 0.
  block(0, 0, 1000, false, 0, 2000, 0);
  open_full();
  EXPECT_EQ(BDT_CurseurMem, 0.0);
  CursRetX[0] = 500;
  ZOOM_PLUS();
  EXPECT_NEAR(width_frames(), 500, 1e-6);
  ZOOM_PLUS();
  EXPECT_NEAR(width_frames(), 200, 1e-6);
  ZOOM_MOINS();
  EXPECT_NEAR(width_frames(), 500, 1e-6);
  for (int m = 0; m <= 3; ++m) {
    cfg::ModeScroll.set(uint8_t(m));
    SCROLLING(1);
    SCROLLING(-1);
  }
  // Twelve steps in either direction reach the 10-frame floor and the full 1000-frame page.
  for (int i = 0; i < 12; ++i) ZOOM_PLUS();
  EXPECT_NEAR(width_frames(), 10, 1e-6);
  for (int i = 0; i < 12; ++i) ZOOM_MOINS();
  EXPECT_NEAR(width_frames(), 1000, 1e-3);
  EXPECT_TRUE(std::isfinite(cfb::DebutFenetre.get()));
  EXPECT_TRUE(std::isfinite(cfb::LargeurFenetre.get()));
  // Cursor readouts count frames, with no frequency and no NaN.
  VueMemoireActive = 1;
  window_frames(0, 1000);
  CursRetX[0] = 100;
  CursRetX[1] = 300;
  // Full 1000-frame window, so columns 100 and 300 are 200 frames apart.
  EXPECT_EQ(texte_delta_t(), "= 200");
  EXPECT_EQ(texte_curseur_trigger(1), "C2: 300");
  EXPECT_TRUE(std::isfinite(Temps_Delta));
}

// A long record is read a few columns per background pass: a pass never
// reads more than the columns it was given.
TEST_F(MemoryViewTest, ALongRecordIsBuiltAcrossPasses) {
  // A record of 20000 frames of two words is read in mode 2, giving 40000 data words. The first
  // build only marks column 1 as pending instead of filling the table.
  BlocCourant.fill(0);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 1);
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
  BlocCourant.put<uint32_t>(bloc::Periode, 100);
  BlocCourant.put<uint64_t>(bloc::Longueur, 2 * 20000);  // data words of the record
  ModeRecuperationFichierREC.store(2);
  open_full();
  EXPECT_EQ(LongueurVue, 20000);
  EXPECT_EQ(FinAcquisition, 40000);
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(OnAuraiDuEcrire, 1);
  EXPECT_EQ(ColonneGrosFichier, 1);
  int passes = 0;
  // Each pass of 50 columns advances by exactly 50, so 1000 columns take 20 passes. The loop cap
  // stops a build that never ends.
  while (ColonneGrosFichier >= 0 && passes < 100) {
    const int avant = ColonneGrosFichier;
    CALCUL_GRAPH_FT_MEM(50);
    ++passes;
    if (ColonneGrosFichier >= 0) {
      EXPECT_EQ(ColonneGrosFichier - avant, 50);
    }
  }
  EXPECT_EQ(passes, 20);
  EXPECT_EQ(OnAuraiDuEcrire, 0);
  EXPECT_EQ(PointeurCycliqueMem, 999);
  // A short window of the same record is built at once.
  window_frames(0, 800);
  CALCUL_GRAPHIQUE_MEM();
  EXPECT_EQ(ColonneGrosFichier, -1);
  EXPECT_EQ(OnAuraiDuEcrire, 0);
  ModeRecuperationFichierREC.store(0);
}

class MemoryViewRemote : public MemoryViewTest {
 protected:
  void SetUp() override {
    MemoryViewTest::SetUp();
    // Remote commands go through interface type 2 with remote on; TearDown also ends the memory
    // view and unfreezes the screen.
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    TypeIHM.store(0);
  }
  void TearDown() override {
    remote_reset_all();
    TypeIHM.store(0);
    FIN_VUE_MEMOIRE();
    FreezeEcran.store(0);
    MemoryViewTest::TearDown();
  }
};

TEST_F(MemoryViewRemote, OutBlocSetsTheBlockAndTheWindowInPercent) {
  block(0, 0, 1000, false, 100, 2000, 0);
  // OUTBloc takes block, start % and end %: 0 to 50 % is start 0 and width 5e8. The reply pads
  // each field to five characters.
  EXPECT_EQ(remote_error_of("OUTBloc 1,0,50"), 0);
  EXPECT_NEAR(cfb::DebutFenetre.get(), 0, 1e-6);
  EXPECT_NEAR(cfb::LargeurFenetre.get(), 5e8, 1e-3);
  EXPECT_EQ(remote_exchange("OUTBloc ?\n"), ":OUTBLOC     1,    0,   50\n");
  // Start and end the wrong way round.
  EXPECT_EQ(remote_error_of("OUTBloc 1,75,25"), 0);
  EXPECT_NEAR(cfb::DebutFenetre.get(), 2.5e8, 1e-3);
  EXPECT_NEAR(cfb::LargeurFenetre.get(), 5e8, 1e-3);
  // A block past the last one acquired is the last one.
  EXPECT_EQ(remote_error_of("OUTBloc 9,0,100"), 0);
  EXPECT_EQ(NbBanqueSortie.load(), 0);
  EXPECT_NE(remote_error_of("OUTBloc 0,0,100"), 0);
}

TEST_F(MemoryViewRemote, TheViewIsRefusedWhileAnAcquisitionRuns) {
  block(0, 0, 1000, true, 100, 3000, 0);
  // While an acquisition runs (state 2), and again until the end sequence has stored the header,
  // the view is not opened. The replay page command still succeeds by showing the chart.
  set_etat_acquisition(2);
  T_SORTIE();
  EXPECT_FALSE(vue_memoire_affichee());
  EXPECT_EQ(remote_error_of("PAGe REPLay"), 0);  // the chart instead
  EXPECT_FALSE(vue_memoire_affichee());
  set_etat_acquisition(0);
  // Ended, but the end sequence has not stored the block's header yet.
  SuiteAcquisition.store(1);
  T_SORTIE();
  EXPECT_FALSE(vue_memoire_affichee());
  SuiteAcquisition.store(0);
  T_SORTIE();
  EXPECT_TRUE(vue_memoire_affichee());
}

TEST_F(MemoryViewRemote, OutRecChoices) {
  struct Case {
    const char* cmd;
    int err;
    const char* reply;
  } cases[] = {
      {"OUTREC FT,20", 0, ":OUTREC FT,   20\n"},
      {"OUTREC XY,250", 0, ":OUTREC XY,  250\n"},
      {"OUTREC FT,1", 0, ":OUTREC FT,    1\n"},
      {"OUTREC FT,30", 3, ":OUTREC FT,    1\n"},
      {"OUTREC XY,120", 3, ":OUTREC FT,    1\n"},
      {"OUTREC TEXTe,1", 3, ":OUTREC FT,    1\n"},
  };
  // A refused choice returns error 3 and leaves the last accepted choice in the reply. FT accepts
  // 1 and 20 but not 30, and XY accepts 250 but not 120.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(remote_error_of(c.cmd), c.err);
    EXPECT_EQ(remote_exchange("OUTREC ?\n"), c.reply);
  }
  EXPECT_EQ(remote_error_of("OUTREC XY,100"), 0);
  EXPECT_EQ(cfg::TypeAffichage.get(), 1);
  EXPECT_EQ(cfg::TypeXY.get(), 0);
}

TEST_F(MemoryViewRemote, PageReplayShowsTheMemoryView) {
  block(0, 0, 1000, true, 100, 3000, 0);
  // Replay freezes the screen and fills the table from the whole block: 1000 frames over 1000
  // columns, so column 500 shows frame 500.
  EXPECT_EQ(remote_error_of("PAGe REPLay"), 0);
  EXPECT_TRUE(vue_memoire_affichee());
  EXPECT_EQ(FreezeEcran.load(), 1);
  EXPECT_EQ(remote_exchange("PAGe ?\n"), ":PAGE REPLay\n");
  EXPECT_EQ(PointeurCycliqueMem, 999);
  EXPECT_EQ(col(500, 0), code(500, 0));
  // The chart page ends the view and the live chart runs again.
  EXPECT_EQ(remote_error_of("PAGe SCOpe"), 0);
  EXPECT_FALSE(vue_memoire_affichee());
  EXPECT_EQ(FreezeEcran.load(), 0);
  EXPECT_EQ(remote_exchange("PAGe ?\n"), ":PAGE SCOpe\n");
}

}  // namespace
