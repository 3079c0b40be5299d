// COHERENCE on a full image: it runs after every remote command and every load.
#include <benchmark/benchmark.h>

#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "core/depart.h"
#include "platform/root.h"

#include <cstdlib>
#include <string>

static void BM_Coherence(benchmark::State& state) {
  // A private root: the factory settings create the recording folder.
  char tmpl[] = "/tmp/xx57_bench_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  set_root_dir(dir);
  Emulation.store(1);
  LEC_EEPROM(0);
  REINITIALISER_CONFIG();
  // Some values out of range so that the rules have work to do.
  cfg::PosTrigger.set(int8_t(120));
  cfg::ImpulsionsExt.set(uint16_t(100));
  cfg::SeuilVoie.set(3, 1e20f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(COHERENCE());
  }
  std::string cmd = std::string("rm -rf '") + dir + "'";
  (void)!std::system(cmd.c_str());
  restore_root_dir();
}
BENCHMARK(BM_Coherence)->Unit(benchmark::kMicrosecond);
