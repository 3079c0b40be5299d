// Replay: LEC_MEM reading a 1 GB record word after word through its page
// cache, as the view, the paper chart of memory and remote transfers do.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "records/record_format.h"
#include "records/recup.h"

namespace {

// A record of 36 channels and 1 GiB of data (written once per run).
struct GrosRecord {
  std::string chemin;
  uint64_t entete = 0, mots = 0;
  GrosRecord() {
    chemin = (std::filesystem::temp_directory_path() / ("xx57_replay_bench_" + std::to_string(::getpid()) + ".rec"))
                 .string();
    rec::EnteteFixe e;
    e.voies = (uint64_t(1) << 36) - 1;
    std::vector<rec::EnregVoie> voies(36);
    for (int c = 0; c < 36; ++c) voies[size_t(c)].voie = c;
    const auto h = rec::construire_entete(e, voies, {});
    rec::EcrivainRecord w;
    if (w.creer(chemin, h) != 0) return;
    std::vector<uint16_t> bloc(36 * 4096);
    for (size_t i = 0; i < bloc.size(); ++i) bloc[i] = uint16_t(i * 7);
    const uint64_t total = (uint64_t(1) << 30) / 2;
    for (uint64_t n = 0; n + bloc.size() <= total; n += bloc.size()) w.ecrire(bloc.data(), bloc.size());
    mots = w.mots_ecrits();
    w.fermer({}, false);
    entete = h.size();
  }
  ~GrosRecord() { std::remove(chemin.c_str()); }
};

void BM_LecMemSequential(benchmark::State& state) {
  static GrosRecord r;
  if (r.mots == 0 || !ouvrir_pages_record(r.chemin, r.entete, r.mots)) {
    state.SkipWithError("cannot write the 1 GB record");
    return;
  }
  uint64_t somme = 0;
  for (auto _ : state) {
    for (int64_t w = 0; w < int64_t(r.mots); ++w) somme += LEC_MEM(w);
    benchmark::DoNotOptimize(somme);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(r.mots));
  state.counters["words/s"] = benchmark::Counter(double(state.iterations()) * double(r.mots), benchmark::Counter::kIsRate);
  RESET_TAB_RECUP_REC();
}
BENCHMARK(BM_LecMemSequential)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
