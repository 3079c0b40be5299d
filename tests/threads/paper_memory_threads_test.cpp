// The memory chart's point ring between the background loop (writer, in its
// auxiliary passes) and the tick (reader, one point per data point) running
// at the same time: every point of the block reaches the paper once, in
// order, and the chart ends with the reader level with the writer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/vecteurlcd.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "paper/tracemem.h"
#include "platform/card.h"

namespace {
// Keeps the dot lines only: they are written by the tick alone (the motor
// registers are written by both threads and just kept by the window).
class Lignes : public WindowModel {
 public:
  using Ligne = std::array<uint32_t, 64>;
  Lignes() { ComPCI.set_model(this); }
  ~Lignes() override { ComPCI.set_model(nullptr); }
  bool write32(size_t off, uint32_t value) override {
    const size_t mot = off / 4;
    if (mot >= kMotLigneTete && mot < kMotLigneTete + 64) {
      courante[mot - kMotLigneTete] = value;
      if (mot == kMotLigneTete + 63) lignes.push_back(courante);
    }
    return false;
  }
  bool read32(size_t, uint32_t*) override { return false; }
  std::vector<Ligne> lignes;
  Ligne courante{};
};

uint16_t identite(int, uint16_t raw) { return raw; }
void sans_fonctions(uint16_t*) {}
}  // namespace

TEST(PaperMemoryThreads, RingWriterAndTickReaderMeetEveryPointOnce) {
  card_open_emulation();
  set_board_kinds(1, 3, 3);  // input 0 is fitted: its trace is drawn
  Config.fill(0);
  ConfBase.fill(0);
  Debug_5710 = 0;
  const tConversionChart conversion = ConversionChart;
  const tFonctionsChart fonctions = FonctionsChart;
  ConversionChart = identite;
  FonctionsChart = sans_fonctions;
  INITIALISE_MOTEUR();
  INIT_VAR_IMPRIMANTE_DEBUT();
  Config.set_u8(cfg::ZonesPapier, 1);
  Config.set_u8(cfg::ZonesPapier + 43, 250);
  for (int c = 0; c < 42; ++c) {
    Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), 1);
    Config.set_u8(cfg::EpaisseurVoie + size_t(c), 1);
  }
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  Config.set_u8(cfg::InitReticules, 1);
  Config.set_u8(cfg::SousEchantSortie, 3);  // 10: 1.6 points per record
  // A ramp of 5000 records: 8000 points, twice the ring.
  constexpr int64_t kRecords = 5000;
  Adr_Debut_Acquisition.store(0);
  Adr_Fin_Acquisition.store(100000);
  Ptr_Acquisition.store(0);
  for (int64_t r = 0; r < kRecords; ++r) TRANSFER_MEM(uint16_t(r * 13));
  BlocCourant.put<tOnOff>(bloc::OnOff, set);
  BlocCourant.set_u8(bloc::Logique, 0);
  BlocCourant.set_u8(bloc::Etat, 0);
  BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(Ptr_Acquisition.load()));
  BlocCourant.put<uint64_t>(bloc::PosTrig, 0);
  Lignes modele;

  std::atomic<bool> arret{false};
  std::thread tick([&] {
    while (!arret.load(std::memory_order_acquire)) {
      MIN_MAX_Imprimante();
      GESTION_TETE();
      INC_MOTEUR();
      TEST_AVANCE_EXT();
    }
  });
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
  uint64_t lus = 0;
  // Passes that found the tick had read on while the writer was still short
  // of the block's end: the two sides really ran at the same time.
  int croisements = 0;
  for (int passe = 0; passe < 5'000'000 && DemandeTracerMem.load() != 0; ++passe) {
    const uint64_t ecrits = PtrEcrPointsMem.load();
    TRACER_MEMOIRE_AUXIL();
    const uint64_t r = PtrLecPointsMem.load();
    EXPECT_LE(r, PtrEcrPointsMem.load());
    EXPECT_GE(r, lus);
    if (r > lus && lus > 0 && ecrits < 8000) ++croisements;
    lus = r;
    std::this_thread::yield();
  }
  EXPECT_GT(croisements, 0);
  // Then the end feed.
  for (int i = 0; i < 5'000'000 && AvanceMoteur.load(); ++i) std::this_thread::yield();
  arret.store(true, std::memory_order_release);
  tick.join();
  EXPECT_EQ(DemandeTracerMem.load(), 0);
  EXPECT_EQ(PtrLecPointsMem.load(), points_tracer_mem());
  EXPECT_EQ(points_tracer_mem(), 8000u);
  // The ramp never goes back across the paper and climbs to the top of it.
  // A trace line holds a few dots (the point, joined to the last one); the
  // graticule's lines, which hold hundreds, are not the ramp's.
  int precedent = -1;
  size_t traces = 0;
  for (const auto& l : modele.lignes) {
    int h = -1, points = 0;
    for (int d = 0; d < 2000; ++d)
      if ((l[size_t(d) / 32] >> (d % 32)) & 1) {
        h = d;
        ++points;
      }
    if (h < 0 || points > 16) continue;
    ++traces;
    EXPECT_GE(h, precedent - 1);
    precedent = std::max(precedent, h);
  }
  EXPECT_GT(traces, 7000u) << "the ramp was not charted";
  EXPECT_GT(precedent, 1900) << "the ramp did not reach the top of the paper";
  ConversionChart = conversion;
  FonctionsChart = fonctions;
  // The acquisition memory as it was found: zeros.
  Ptr_Acquisition.store(0);
  for (int64_t r = 0; r < kRecords; ++r) TRANSFER_MEM(0);
  Ptr_Acquisition.store(0);
}
