#!/usr/bin/env bash
# Figures of the real program started as the run command starts it (a data
# directory with a private root, option.dat "PORT=n"), once without a screen
# (no DISPLAY) and once under a private Xvfb: idle CPU share, then the
# "*STB?" round trip and the pipelined "*IDN?" rate over TCP; first the
# floor that a bare 256 Hz wake-up costs on this machine.
# Usage: tools/remote_figures.sh [BINARY] [IDLE_SECONDS]
#        (default build/xx57 and build/remote_timing, 20 s of idle)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin=$(realpath "${1:-$top/build/xx57}")
idle=${2:-20}
timing=$top/build/remote_timing

data=$(mktemp -d /tmp/xx57_figures.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$data"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

run_one() {  # $1: label, $2: DISPLAY ("" for none)
  local label=$1 display=$2 root=$data/$1/root
  local prog=$root/root/5710
  mkdir -p "$prog" "$root/var/log" "$root/var/ftp/HD"
  printf 'Emulated recorder\n5710\nMultichannel recorder\n\n' >"$prog/name.dat"
  local port
  port=$(free_port)
  printf 'PORT=%s\n' "$port" >"$prog/option.dat"
  for f in "$top"/assets/*; do ln -sfn "$f" "$prog/$(basename "$f")"; done
  (
    cd "$prog"
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    exec env XX57_ROOT="$root" "$bin" A >"$data/$label.out" 2>&1
  ) &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  sleep 6  # past the start page and the first 5 s (the late switch to emulation)
  echo "== $label (pid $pid, port $port)"
  echo -n "idle "; tools/cpu_usage.sh "$pid" "$idle"
  "$timing" "$port" 2000
  kill "$pid"
  wait "$pid" || true
}

# What the specified 256 Hz wake of the fast thread costs on this machine
# by itself: the idle share cannot go below it.
"$top/build/wake_floor" "$idle"
run_one no_screen ""

xvfb_fd=$data/xvfb.display
exec 9>"$xvfb_fd"
Xvfb -displayfd 9 -screen 0 1280x1024x16 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$xvfb_fd" ] && break; sleep 0.1; done
exec 9>&-
run_one screen ":$(tr -d '\n ' <"$xvfb_fd")"
