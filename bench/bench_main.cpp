// main of the benchmarks: they run the program's code paths, which write
// instrument paths, so the whole program runs in a private root.
#include <benchmark/benchmark.h>

#include "platform/root.h"

int main(int argc, char** argv) {
  use_private_root("xx57-bench");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
