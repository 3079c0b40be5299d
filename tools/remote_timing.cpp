// Times a running instrument's remote port from outside: the round trip of
// "*STB?" and the rate of pipelined "*IDN?".
// Usage: remote_timing PORT [ROUND_TRIPS]
#include "tools/remote_timing.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: remote_timing PORT [ROUND_TRIPS]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  remote_timing::Client c;
  if (!c.connect(port)) {
    std::fprintf(stderr, "remote_timing: cannot connect to 127.0.0.1:%d\n", port);
    return 1;
  }
  // The first reply also waits for the remote state to be entered.
  if (!c.exchange("*TST?\n", 1)) {
    std::fprintf(stderr, "remote_timing: no reply\n");
    return 1;
  }
  remote_timing::RoundTrip rt = remote_timing::round_trip(c, "*STB?\n", count);
  if (!rt.ok) {
    std::fprintf(stderr, "remote_timing: round trip failed\n");
    return 1;
  }
  const double rate = remote_timing::pipelined_rate(c, "*IDN?\n", 1000, 50);
  if (rate <= 0) {
    std::fprintf(stderr, "remote_timing: pipelined queries failed\n");
    return 1;
  }
  std::printf("*STB? round trip: median %.1f us, p99 %.1f us (%d)\n", rt.median_us, rt.p99_us, count);
  std::printf("pipelined *IDN?: %.0f messages/s\n", rate);
  return 0;
}
