// The program's own record open (OUVRIR_FICHIER_REC, full read of a sealed
// record into the block header) and the close of a large record: notes
// written over the trailer, then the seal from the writer's running sum
// (only the trailer is read back, whatever the record's size).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/varconf.h"
#include "records/entete.h"
#include "records/record_format.h"

namespace {

std::string temp_path(const char* name) {
  return std::string("/tmp/") + name + "_" + std::to_string(::getpid()) + ".rec";
}

std::vector<rec::EnregVoie> inputs36() {
  std::vector<rec::EnregVoie> v(36);
  for (int c = 0; c < 36; ++c) v[size_t(c)].voie = c;
  return v;
}

// A record of mib MiB of frames; returns the writer's sum of the bytes after
// the fixed header.
uint32_t write_record(const std::string& p, int64_t mib, bool sealed) {
  std::remove(p.c_str());
  const std::vector<uint8_t> h = rec::construire_entete(rec::EnteteFixe{}, inputs36(), {});
  uint32_t sum = 0;
  for (size_t i = rec::kEnteteFixe; i < h.size(); ++i) sum += h[i];
  rec::EcrivainRecord w;
  w.creer(p, h);
  std::vector<uint16_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint16_t(i);
  uint32_t block_sum = 0;
  for (uint16_t v : block) block_sum += uint32_t(v & 0xFF) + uint32_t(v >> 8);
  for (int64_t k = 0; k < mib / 2; ++k) {
    w.ecrire(block.data(), block.size());
    sum += block_sum;
  }
  w.fermer({}, sealed);
  return sum;
}

void BM_OpenSealedRecordFull(benchmark::State& state) {
  const std::string p = temp_path("xx57_bench_open_full");
  write_record(p, state.range(0), true);
  for (auto _ : state) {
    if (OUVRIR_FICHIER_REC(p.c_str(), 1) != 0) state.SkipWithError("record refused");
    benchmark::DoNotOptimize(RecordLu.trames);
  }
  std::remove(p.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * (1 << 20));
}
BENCHMARK(BM_OpenSealedRecordFull)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CloseRecordWithNotesAndSeal(benchmark::State& state) {
  const std::string p = temp_path("xx57_bench_close");
  const uint32_t sum = write_record(p, state.range(0), false);
  cfg::ModeFichier.set(1);
  cfg::TypeFichierTexte.set(2);
  RAZ_ANNOT_MEM();
  for (int k = 0; k < 20; ++k) {
    rec::Annotation a;
    a.position = uint64_t(k) * 1000;
    a.texte = "note " + std::to_string(k);
    AJOUT_ANNOT_MEM(a);
  }
  for (auto _ : state) {
    if (AJOUT_ANNOT_FICHIER(p.c_str()) != 0 || CALCUL_CRYPTAGE(p.c_str(), &sum) != 0)
      state.SkipWithError("close failed");
  }
  if (OUVRIR_FICHIER_REC(p.c_str(), 1) != 0) state.SkipWithError("sealed record refused");
  RAZ_ANNOT_MEM();
  cfg::ModeFichier.set(0);
  cfg::TypeFichierTexte.set(0);
  std::remove(p.c_str());
}
BENCHMARK(BM_CloseRecordWithNotesAndSeal)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
