#!/usr/bin/env bash
# Runs each fuzz target of build-fuzz (scripts/build.sh fuzz) for a given time,
# one after the other, from a copy of its seed corpus, and prints per target
# the executions and the coverage of libFuzzer's final line (cov: edges,
# ft: features, corp: corpus entries/size).
# Usage: scripts/fuzz_report.sh SECONDS [target ...]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:?usage: scripts/fuzz_report.sh SECONDS [target ...]}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  shopt -s nullglob
  for bin in build-fuzz/fuzz/fuzz_*; do [ -x "$bin" ] && targets+=("$(basename "$bin")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets: run scripts/build.sh fuzz" >&2; exit 2; }
rc=0
before=$(mktemp)
trap 'rm -f "$before"' EXIT
bash tests/tools/real_root_check.sh record "$before" >/dev/null || exit 1
printf '%-20s %8s %12s %10s %8s %8s  %s\n' target seconds executions exec/s cov ft corpus
for name in "${targets[@]}"; do
  bin="$root/build-fuzz/fuzz/$name"
  [ -x "$bin" ] || { echo "$name: not built" >&2; rc=1; continue; }
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$work"/
  log="$work.log"
  mkdir -p "$root/build-fuzz/artifacts"
  "$bin" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/artifacts/$name-" "$work" >"$log" 2>&1
  status=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
  printf '%-20s %8s %12s %10s %8s %8s  %s\n' "$name" "$secs" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  if [ $status -ne 0 ]; then
    echo "$name: FAILED (exit $status)"; tail -n 40 "$log"; rc=1
  fi
  rm -rf "$work" "$log"
done
# Nothing in the machine's own instrument folders: the targets use private roots.
bash tests/tools/real_root_check.sh check "$before" || rc=1
exit $rc
