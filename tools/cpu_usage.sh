#!/usr/bin/env bash
# Measures the CPU share of a running process over a period, and the
# wake-ups of each of its threads (context switches per second).
# Usage: tools/cpu_usage.sh PID [SECONDS]
#   -> "cpu: N.NN % of one core", then "wake-ups: N/s (name N, name N, ...)"
set -euo pipefail
pid=$1; secs=${2:-10}
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# "name switches" per thread.
switches() {
  for t in /proc/"$pid"/task/*; do
    awk -v n="$(cat "$t/comm" 2>/dev/null)" '/ctxt_switches/ { s += $2 } END { print n, s }' "$t/status" 2>/dev/null || true
  done
}
w0=$(switches)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks); s1=$(date +%s.%N)
w1=$(switches)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "cpu: %.2f %% of one core\n", 100 * (b - a) / hz / (s1 - s0) }'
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
