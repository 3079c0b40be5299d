#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the unit, threaded
# and end-to-end tests, the threaded tests again under ThreadSanitizer, the
# unit tests under AddressSanitizer + UndefinedBehaviorSanitizer, and a short
# run of every fuzz target.
# Usage: scripts/test.sh [--quick]   (--quick: release build and its tests only, the long ones left out)
set -uo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/setup.sh || { echo "setup failed"; exit 1; }

failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {  # step NAME COMMAND...
  local name=$1; shift
  echo "=== $name"
  if "$@" 2>&1 | tee -a "$log"; then echo "=== $name: ok"; else echo "=== $name: FAILED" | tee -a "$log"; failed=1; fi
}

export CTEST_OUTPUT_ON_FAILURE=1
step "build release" bash scripts/build.sh release || true
# The long tests (label long, minutes each) only in the whole run.
long=(); [ $quick -eq 1 ] && long=(-LE long)
step "tests (release)" ctest --test-dir build -j2 --timeout 300 "${long[@]}"

if [ $quick -eq 0 ]; then
  step "build tsan" bash scripts/build.sh tsan
  step "threaded tests (tsan)" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan -L 'threads|e2e' -LE python --timeout 300
  step "build asan" bash scripts/build.sh asan
  step "unit tests (asan+ubsan)" env ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan -L unit --timeout 300
  step "build fuzz" bash scripts/build.sh fuzz
  step "fuzz targets (short runs)" bash scripts/fuzz.sh 20
fi

# One closing line over every ctest run: "N passed, N failed".
totals=$(awk '/tests passed, [0-9]+ tests failed out of/ {
    for (i = 1; i <= NF; i++) if ($i == "of") total += $(i + 1);
    for (i = 1; i <= NF; i++) if ($i == "failed" && $(i - 1) == "tests") bad += $(i - 2) }
  END { printf "%d %d", total - bad, bad }' "$log")
passed=${totals% *}; bad=${totals#* }
if [ $failed -ne 0 ]; then
  # The names of the failed tests, last, where a short tail of the output shows them.
  grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run|Child aborted)' "$log" \
    | sed 's/^[[:space:]]*/failed: /' || true
  grep -E '^=== .*: FAILED$' "$log" || true
  echo "test.sh: some steps FAILED"
  [ "$bad" -eq 0 ] && bad=1
  echo "tests: $passed passed, $bad failed"
  exit 1
fi
echo "test.sh: all steps passed"
echo "tests: $passed passed, $bad failed"
