// Record files: writing frames through the record writer, and opening and
// checking a large sealed record.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace {

std::vector<rec::EnregVoie> voies36() {
  std::vector<rec::EnregVoie> v;
  for (int c = 0; c < 36; ++c) {
    rec::EnregVoie e;
    e.voie = c;
    e.decal_can = std::bit_cast<uint32_t>(32768.0f);
    e.gain = std::bit_cast<uint32_t>(1.0f / 3276.8f);
    v.push_back(e);
  }
  return v;
}

std::string chemin_temp(const char* nom) {
  return (std::filesystem::temp_directory_path() / (std::string(nom) + std::to_string(::getpid()) + ".rec")).string();
}

// Words per second from memory to a file through the format library alone (36 inputs and
// the logic word per frame, blocks of 3700 words as the recording ring hands
// them over).
void BM_RecordFormatWriter(benchmark::State& state) {
  rec::EnteteFixe e;
  e.logique = 1;
  e.nb_logiques = 16;
  const auto h = rec::construire_entete(e, voies36(), std::vector<std::string>(16, "L"));
  std::vector<uint16_t> bloc(3700);
  for (size_t i = 0; i < bloc.size(); ++i) bloc[i] = uint16_t(i * 7);
  const std::string p = chemin_temp("xx57_bench_writer");
  uint64_t mots = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(p.c_str());
    rec::EcrivainRecord w;
    if (w.creer(p, h) != 0) state.SkipWithError("cannot create");
    state.ResumeTiming();
    for (int k = 0; k < 1000; ++k) w.ecrire(bloc.data(), bloc.size());
    w.fermer({}, true);
    mots += 1000 * bloc.size();
  }
  std::remove(p.c_str());
  state.counters["words_per_s"] = benchmark::Counter(double(mots), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordFormatWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open and check a sealed record of state.range(0) MiB (the whole file is
// summed for the seal).
void BM_OpenSealedRecord(benchmark::State& state) {
  const std::string p = chemin_temp("xx57_bench_sealed");
  std::remove(p.c_str());
  {
    rec::EcrivainRecord w;
    w.creer(p, rec::construire_entete(rec::EnteteFixe{}, voies36(), {}));
    std::vector<uint16_t> bloc(1 << 20);
    for (size_t i = 0; i < bloc.size(); ++i) bloc[i] = uint16_t(i);
    for (int64_t k = 0; k < state.range(0) / 2; ++k) w.ecrire(bloc.data(), bloc.size());
    w.fermer({}, true);
  }
  for (auto _ : state) {
    rec::InfoRecord info;
    if (rec::lire_record(p, true, false, &info) != rec::kOk) state.SkipWithError("record refused");
    benchmark::DoNotOptimize(info.trames);
  }
  std::remove(p.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * (1 << 20));
}
BENCHMARK(BM_OpenSealedRecord)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
