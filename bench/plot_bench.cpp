// The record tool's plot: a 1 GiB record of 36 inputs and the logic word
// drawn to a 1600 x 1000 PNG, open and read included, as `xx57rec plot` does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_format.h"
#include "tools/plot/record_plot.h"

namespace {

// The record is built once, outside the timed loop. Each of the three real-time iterations then
// reopens the record, reads its header and plots it to the PNG.
void BM_PlotRecord1GiB(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("xx57_bench_plot" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string rec_path = (dir / "big.rec").string();
  const std::string png = (dir / "big.png").string();

  rec::EnteteFixe e;
  e.periode_us = 10;
  e.logique = 1;
  e.nb_logiques = 16;
  e.position_trigger = 5000000;
  e.annee = 24;
  e.jour = 12;
  e.heure = 9;
  std::vector<rec::EnregVoie> voies;
  for (int c = 0; c < 36; ++c) {
    rec::EnregVoie v;
    v.voie = c;
    v.decal_can = std::bit_cast<uint32_t>(32768.0f);
    v.gain = std::bit_cast<uint32_t>(10.0f / 32768.0f);
    v.calibre = 20;
    voies.push_back(v);
  }
  // 2^30 bytes is 536870912 16-bit words. At 37 words per frame that gives 14510024 whole frames,
  // and the 24 leftover words are not written.
  const uint64_t words = (uint64_t(1) << 30) / 2;
  const size_t W = 37;
  const uint64_t frames = words / W;
  {
    rec::EcrivainRecord w;
    if (w.creer(rec_path, rec::construire_entete(e, voies, std::vector<std::string>(16, "L"))) != 0) {
      state.SkipWithError("cannot create the record");
      return;
    }
    // Slow waves of different periods, noise, and a spike now and then.
    std::vector<uint16_t> bloc(W * 65536);
    uint32_t seed = 1;
    // Frames are generated and written in chunks of at most 65536, and the final chunk holds
    // frames - f0 frames.
    for (uint64_t f0 = 0; f0 < frames; f0 += 65536) {
      const size_t n = size_t(std::min<uint64_t>(65536, frames - f0));
      for (size_t i = 0; i < n; ++i) {
        const uint64_t f = f0 + i;
        for (size_t c = 0; c < 36; ++c) {
          seed = seed * 1664525u + 1013904223u;
          // Each channel's triangle wave has its own period, from 1000000 frames up to 1000000 +
          // 35 × 77777. The c × 10000 offset shifts each channel's phase.
          const uint32_t period = 1000000 + uint32_t(c) * 77777;
          const uint32_t ph = uint32_t((f + c * 10000) % period);
          const int tri = int(uint64_t(ph) * 40000 / period);
          // The folded triangle runs 0 to 20000 to 0. Doubled and added to 12768, it spans 12768
          // to 52768, plus noise of 0 to 127 (seed >> 25), so it stays within uint16.
          bloc[i * W + c] = uint16_t(32768 - 20000 + (tri < 20000 ? tri : 40000 - tri) * 2 + int(seed >> 25));
        }
        // The logic word is the frame index divided by 65536, so it changes once per chunk.
        bloc[i * W + 36] = uint16_t(f >> 16);
        // Every 3000017th frame, frame 0 included, forces the channel f % 36 to full scale.
        if (f % 3000017 == 0) bloc[i * W + (f % 36)] = 65535;
      }
      if (w.ecrire(bloc.data(), n * W) != 0) {
        state.SkipWithError("cannot write the record");
        return;
      }
    }
    w.fermer({}, false);
  }

  rec_plot::Options o;
  o.output = png;
  for (auto _ : state) {
    rec::SourceFichier f(rec_path);
    rec::InfoRecord info;
    if (rec::lire_record(f, true, false, &info) != rec::kOk) state.SkipWithError("record refused");
    std::string error;
    if (rec_plot::plot(f, info, rec_path, o, &error) != 0) state.SkipWithError(error.c_str());
  }
  // Throughput is counted as the full 1 GiB per iteration, even though the record holds 24 words
  // fewer.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(words * 2));
  state.counters["frames"] = double(frames);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlotRecord1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
