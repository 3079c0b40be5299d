// Start-up of the card on its device models, the waits injected through a
// stepped clock: bank test, FPGA loading of four 250000-byte files (three
// input boards and the head), calibration read of three boards. Target:
// under 3 s of CPU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/xilinx.h"
#include "config/eeprom.h"
#include "core/depart.h"
#include "platform/card.h"
#include "platform/card_models.h"
#include "platform/clock.h"

static void BM_CardStartOnModels(benchmark::State& state) {
  char tmpl[] = "/tmp/xx57_bench_board_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  char old[512];
  if (!dir || !getcwd(old, sizeof old) || chdir(dir) != 0) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const char* names[5] = {"xc5710.bit", "mesure.bit", "mesuremux.bit", "mesurejauge.bit", "tete.bit"};
  for (const char* n : names) {
    const auto b = model_bitstream("2024/03/15", "11:22:33", 250000);
    if (FILE* f = std::fopen(n, "wb")) {
      std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
    }
  }
  SteppedClock clock;
  set_clock(&clock);
  TestEmulation.store(0);
  for (auto _ : state) {
    CardModels models;
    models.fit_boards(1, 2, 3);
    models.install();
    XILINX();
    if (Emulation.load() != 0 || ErreurXilinx.load() != 0 || ErreurEeprom[1] != 0) state.SkipWithError("start-up failed");
    models.remove();
  }
  set_clock(nullptr);
  Emulation.store(1);
  card_open_emulation();
  if (chdir(old) != 0) state.SkipWithError("cannot return");
  std::string cmd = std::string("rm -rf '") + dir + "'";
  (void)!std::system(cmd.c_str());
}
BENCHMARK(BM_CardStartOnModels)->Unit(benchmark::kMillisecond);
