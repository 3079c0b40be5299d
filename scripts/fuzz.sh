#!/usr/bin/env bash
# Runs every fuzz target for a few seconds each (the short runs of
# scripts/test.sh). Usage: scripts/fuzz.sh [seconds]
# Longer runs with executions and coverage: scripts/fuzz_report.sh SECONDS
# Each target runs in a private root of its own; the run fails if anything
# appeared in the machine's own instrument folders (/var/ftp, /cle, ...).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-20}
rc=0
before=$(mktemp)
trap 'rm -f "$before"' EXIT
bash tests/tools/real_root_check.sh record "$before" >/dev/null || exit 1
shopt -s nullglob
for bin in build-fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${secs}s"
  mkdir -p "$root/build-fuzz/artifacts"
  if ! "$root/$bin" -max_total_time="$secs" -rss_limit_mb=2048 \
      -artifact_prefix="$root/build-fuzz/artifacts/$name-" "$work" >"$work.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$work.log"; rc=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "$work.log" | tail -n 1
  fi
  rm -rf "$work" "$work.log"
done
bash tests/tools/real_root_check.sh check "$before" || rc=1
exit $rc
