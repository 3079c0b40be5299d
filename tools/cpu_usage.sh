#!/usr/bin/env bash
# Measures the CPU share of a running process over a period, and the
# wake-ups of each of its threads (context switches per second).
# Usage: tools/cpu_usage.sh PID [SECONDS]
#   -> "cpu: N.NN % of one core", then the same share from the scheduler's
#      run times ("cpu (run time): N.NN %"), then "wake-ups: N/s (name N, ...)"
# The first figure is what top shows: the kernel charges whole clock ticks
# to the thread it finds running, so a thread that wakes at a rate close to
# the tick's (256 Hz against 250 Hz) is charged by chance and the figure
# wanders from run to run. The run times (/proc/PID/task/*/schedstat, in ns)
# are exact.
set -euo pipefail
pid=$1; secs=${2:-10}
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Nanoseconds on a CPU, over every thread (the threads that ended are lost:
# the program's threads live as long as it does).
runtime() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# "name switches" per thread.
switches() {
  for t in /proc/"$pid"/task/*; do
    awk -v n="$(cat "$t/comm" 2>/dev/null)" '/ctxt_switches/ { s += $2 } END { print n, s }' "$t/status" 2>/dev/null || true
  done
}
w0=$(switches)
t0=$(ticks); r0=$(runtime); s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks); r1=$(runtime); s1=$(date +%s.%N)
w1=$(switches)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "cpu: %.2f %% of one core\n", 100 * (b - a) / hz / (s1 - s0) }'
awk -v a="$r0" -v b="$r1" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "cpu (run time): %.2f %% of one core\n", 100 * (b - a) / 1e9 / (s1 - s0) }'
awk -v d="$(awk -v s0="$s0" -v s1="$s1" 'BEGIN { print s1 - s0 }')" '
  NR == FNR { before[$1] += $2; next }
  { after[$1] += $2 }
  END {
    total = 0; list = ""
    for (n in after) {
      r = (after[n] - before[n]) / d; total += r
      list = list sprintf("%s%s %.0f", list == "" ? "" : ", ", n, r)
    }
    printf "wake-ups: %.0f/s (%s)\n", total, list
  }' <(echo "$w0") <(echo "$w1")
