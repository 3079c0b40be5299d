#!/usr/bin/env bash
# Builds one configuration: release (default), tsan, asan or fuzz.
# Usage: scripts/build.sh [release|tsan|asan|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  tsan)    dir=build-tsan; args=(-DXX57_SANITIZE=thread -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DXX57_BENCH=OFF) ;;
  asan)    dir=build-asan; args=(-DXX57_SANITIZE=address -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DXX57_BENCH=OFF) ;;
  fuzz)    dir=build-fuzz; args=(-DXX57_SANITIZE=address -DXX57_FUZZ=ON -DXX57_TESTS=OFF -DXX57_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir"
