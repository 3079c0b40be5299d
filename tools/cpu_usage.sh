#!/usr/bin/env bash
# Measures the CPU share of a running process over a period.
# Usage: tools/cpu_usage.sh PID [SECONDS]   -> prints "cpu: N.NN % of one core"
set -euo pipefail
pid=$1; secs=${2:-10}
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks); s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks); s1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "cpu: %.2f %% of one core\n", 100 * (b - a) / hz / (s1 - s0) }'
