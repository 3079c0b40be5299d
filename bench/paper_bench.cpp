// The paper head: one dot line in the worst case (36 full-swing channels of
// thickness 8, logic bands, title, centimetres and annotations, power limit
// and heat history), and a wake of the fast thread with a chart running at
// 200 mm/s (a line on every 625 tick).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/tache.h"
#include "display/graphbas.h"
#include "display/vecteurlcd.h"
#include "config/calfonc.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "paper/texteft.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"

namespace {

void police() {
  std::ifstream f(std::string(XX57_BENCH_SOURCE_DIR) + "/assets/police.bin", std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  PoliceVer.assign(224 * 16, 0);
  std::memcpy(PoliceVer.data(), b.data(), std::min(b.size(), PoliceVer.size() * 4));
  CALCUL_POLICE_VER();
}

// A monochrome picture of 2048 x 20000 pixels (random dots) in a private root.
void image_fond() {
  static std::string racine;
  if (racine.empty()) {
    char modele[] = "/tmp/xx57_bench_XXXXXX";
    if (!mkdtemp(modele)) return;
    racine = modele;
    std::filesystem::create_directories(racine + "/var/ftp/HD");
    constexpr uint32_t w = 2048, h = 20000, ligne = w / 8;
    std::string bmp = "BM";
    auto le = [&](uint32_t v, int n) {
      for (int k = 0; k < n; ++k) bmp += char((v >> (8 * k)) & 0xFF);
    };
    le(62 + ligne * h, 4), le(0, 4), le(62, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(1, 2);
    le(0, 4), le(ligne * h, 4), le(0, 4), le(0, 4), le(2, 4), le(0, 4), le(0, 4), le(0x00FFFFFF, 4);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < ligne * h; ++i) {
      x = x * 1103515245u + 12345u;
      bmp += char(x >> 24);
    }
    std::ofstream(racine + "/var/ftp/HD/fond.bmp", std::ios::binary) << bmp;
  }
  set_root_dir(racine);
  cfg::NomFichierBMP.set_text(0, "fond");
  cfg::RepertoireBMP.set_text(0, "");
}

void chart(uint8_t vitesse, int voies) {
  card_open_emulation();
  DEMARRAGE_IT();
  set_board_kinds(2, 2, 2);  // 36 inputs
  reset_filters();
  reset_time_base();
  Config.fill(0);
  ConfBase.fill(0);
  ConfApp = tConfApp{};
  police();
  INITIALISE_MOTEUR();
  INIT_VAR_IMPRIMANTE_DEBUT();
  Config.set_u8(cfg::ZonesPapier, 6);
  for (int z = 0; z < 6; ++z) {
    Config.set_u8(cfg::ZonesPapier + 1 + size_t(z), uint8_t(40 + z * 35));
    Config.set_u8(cfg::ZonesPapier + 43 + size_t(z), uint8_t(40 + z * 35 + 35));
  }
  tOnOff set{};
  for (int c = 0; c < voies; ++c) {
    AJOUT_ONOFF(set, unsigned(c));
    Config.set_u8(cfg::ZonesPapier + 85 + size_t(c), uint8_t(c / 6 + 1));
    Config.set_u8(cfg::EpaisseurVoie + size_t(c), 8);
    Config.set_u8(cfg::PosAnnotVoie + size_t(c), uint8_t(44 + 35 * (c / 6)));
  }
  Config.put<tOnOff>(cfg::OnOffEcran, set);
  Config.set_u8(cfg::InitReticules, 1);
  Config.set_u8(cfg::TypeReticule, 3);
  Config.set_u8(cfg::ValidLogique, 1);
  Config.set_u8(cfg::NbVoiesLogiques, 16);
  Config.set_u8(cfg::HauteurLogique, 40);
  Config.set_u8(cfg::ModeAnnotation, 3);
  Config.set_u8(cfg::AnnotParam2, 10);
  Config.set_u8(cfg::AnnotParam3, 1);
  Config.set_u8(cfg::VitessePapier, vitesse);
  Config.set_u8(cfg::TypeDeclDepart, 0);
  cfg::TitreChart.set_text(0, "Worst case: every text layer on the head");
  // Channel labels, both threshold marks of every channel, and a background
  // picture as wide as the head.
  Config.set_u8(cfg::TypeAnnotation, 1);
  for (int c = 0; c < 42; ++c) {
    MinVoie[c] = 0.0f;
    MaxVoie[c] = 100.0f;
    cfg::SeuilVoie.set(2 * size_t(c), 25.0f);
    cfg::SeuilVoie.set(2 * size_t(c) + 1, 75.0f);
    cfg::ValidSeuil.set(2 * size_t(c), 1);
    cfg::ValidSeuil.set(2 * size_t(c) + 1, 1);
  }
  image_fond();
  Config.set_u8(cfg::BMPDirect, 1);
  T_TRACER();
  LANCE_TRACER();
}

void BM_DotLineWorstCase(benchmark::State& state) {
  // 100 mm/s: every line a new point, power limit and heat history on (at
  // 200 mm/s only eight channels would be charted).
  chart(17, 36);
  uint16_t v = 0;
  double ouvertures = 0;
  for (auto _ : state) {
    v = uint16_t(v ^ 0xFFFF);  // full swing on every point
    for (int c = 0; c < 36; ++c) TabLecEntree[c].store(v, std::memory_order_relaxed);
    TabLecEntree[42].store(uint16_t(~TabLecEntree[42].load(std::memory_order_relaxed)), std::memory_order_relaxed);
    // A message always printing, the picture reopened when its rows are done.
    if (PtLigneMess.load(std::memory_order_relaxed) == 0) PtLigneMess.store(kLignesMessageMax, std::memory_order_relaxed);
    if (rangs_image_fond_restants() == 0) {
      state.PauseTiming();
      ++ouvertures;
      OUVRIR_IMAGE_FOND();
      state.ResumeTiming();
    }
    MIN_MAX_Imprimante();
    CALCUL_COMPTEUR_TETE();  // this tick makes a line
    GESTION_TETE();
  }
  ARRET_TRACER();
  state.counters["picture_rows"] = double(state.iterations()) / std::max(ouvertures, 1.0);
  state.counters["us_per_line"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DotLineWorstCase);

void BM_FastThreadWakeChart200(benchmark::State& state) {
  chart(18, 36);
  Config.put<float>(cfg::SeuilVoie, 50.0f);
  Simul_Voie.store(1);
  Mal_IT200->run_enable.store(1);
  for (int i = 0; i < kInputs; ++i) FiltreEntree[i].store(0x80 | 3);
  SteppedClock clock;
  set_clock(&clock);
  APPEL_EMUL_IT();  // anchors
  for (auto _ : state) {
    clock.advance_us(20 * 200);
    APPEL_EMUL_IT();
  }
  set_clock(nullptr);
  ARRET_TRACER();
  state.counters["us_per_sample_tick"] =
      benchmark::Counter(double(state.iterations()) * 20, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FastThreadWakeChart200);

}  // namespace
