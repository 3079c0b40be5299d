// The record tool's netCDF export: MB/s of record data turned into a
// compressed CF file (shuffle + deflate 1, overview levels), through the same
// function the command runs. 8 inputs and the logic word per frame, 10 us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "tools/export/record_export.h"

namespace {

std::string temp_path(const char* name, const char* ext) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ext)).string();
}

// A record of `mib` MiB: slow sines with `noise_bits` of noise in each code
// (4 bits: a noisy input whose low byte hardly compresses; 1 bit: a quiet one).
bool write_record(const std::string& path, uint64_t mib, int noise_bits) {
  rec::EnteteFixe e;
  rec::ecrire_identite(e, "5710", 1);
  e.periode_us = 10;
  e.logique = 1;
  e.nb_logiques = 4;
  std::vector<rec::EnregVoie> voies;
  for (int c = 0; c < 8; ++c) {
    rec::EnregVoie v;
    v.voie = c;
    v.decal_can = std::bit_cast<uint32_t>(32768.0f);
    v.gain = std::bit_cast<uint32_t>(0.0005f);
    voies.push_back(v);
  }
  rec::EcrivainRecord w;
  if (w.creer(path, rec::construire_entete(e, voies, {"A", "B", "C", "D"})) != 0) return false;
  const uint64_t frames = mib * 1024 * 1024 / 18;
  std::vector<uint16_t> block;
  uint32_t seed = 12345;
  for (uint64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 8; ++c) {
      seed = seed * 1664525u + 1013904223u;
      block.push_back(uint16_t(32768 + int(20000 * std::sin(double(f) * 1e-4 * (c + 1))) +
                               int(seed >> (32 - noise_bits))));
    }
    block.push_back(uint16_t((f >> 12) & 0xF));
    if (block.size() >= 9 * 65536 || f + 1 == frames) {
      if (w.ecrire(block.data(), block.size()) != 0) return false;
      block.clear();
    }
  }
  return w.fermer({}, false) == 0;
}

// state.range(0): MiB of record; state.range(1): noise bits.
void BM_RecordExportNetcdf(benchmark::State& state) {
  const std::string in = temp_path("xx57_bench_export", ".rec");
  const std::string out = temp_path("xx57_bench_export", ".nc");
  std::remove(in.c_str());
  if (!write_record(in, uint64_t(state.range(0)), int(state.range(1)))) {
    state.SkipWithError("cannot write the record");
    return;
  }
  const double bytes = double(std::filesystem::file_size(in));
  double out_bytes = 0;
  for (auto _ : state) {
    std::remove(out.c_str());
    std::string error;
    if (rec_export::write_netcdf(in, out, {}, &error) != 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    out_bytes = double(std::filesystem::file_size(out));
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  state.counters["record_MB_per_s"] =
      benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["compressed_ratio"] = out_bytes / bytes;
}
BENCHMARK(BM_RecordExportNetcdf)
    ->Args({256, 4})
    ->Args({256, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
