#!/usr/bin/env bash
# Pictures of every page for docs/tour.md: starts the real program under a
# private Xvfb in a private root, walks to each page by its keys and saves a
# PNG of the window into docs/tour/. Run it again whenever a page changes.
# Usage: scripts/screenshots.sh [OUTPUT_DIR]   (default docs/tour)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
out=${1:-$top/docs/tour}
mkdir -p "$out"

if [ ! -x build/xx57 ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target xx57
fi
for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xx57-shots.XXXXXX")
xvfb_pid="" prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null && wait "$prog_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A private X server on the first free display number.
for n in $(seq 60 99); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  break
done

# Starts the program with the switch $1 in a fresh private root.
start() {
  local root=$work/root-$1 prog
  prog=$root/root/5710
  mkdir -p "$prog" "$root/var/log" "$root/var/ftp/HD"
  printf 'Emulated recorder\n5710\nMultichannel recorder\n\n' >"$prog/name.dat"
  port=$(free_port)
  printf 'PORT=%s\n' "$port" >"$prog/option.dat"
  for f in "$top"/assets/*; do
    if [ -d "$f" ]; then ln -sfn "$f" "$prog/$(basename "$f")"; else cp "$f" "$prog/"; fi
  done
  audit=$work/audit-$1.log
  : >"$audit"
  (cd "$prog" && XX57_ROOT="$root" XX57_SCREEN_AUDIT="$audit" exec "$top/build/xx57" "$1") >"$work/out-$1.txt" 2>&1 &
  prog_pid=$!
  win=""
  for _ in $(seq 300); do
    win=$(xdotool search --pid "$prog_pid" --name '^5710$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && grep -q '^shown' "$audit" && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "screenshots: the program did not open its window" >&2; cat "$work/out-$1.txt" >&2; exit 1; }
}

stop() {
  kill "$prog_pid" 2>/dev/null || true
  wait "$prog_pid" 2>/dev/null || true
  prog_pid=""
}

# Presses keys and waits until a page's menu was drawn again (or, for what
# draws no menu, a moment).
keys() {
  local before
  before=$(grep -c '^shown' "$audit" || true)
  xdotool mousemove --window "$win" 5 5 key --delay 250 "$@" >/dev/null 2>&1
  for _ in $(seq 50); do
    [ "$(grep -c '^shown' "$audit" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  sleep 0.5
}

shot() {
  xwd -silent -id "$win" | convert xwd:- "$out/$1.png"
  echo "screenshots: $out/$1.png"
}

remote() { printf '%s\n*OPC?\n' "$@" | nc -q 2 127.0.0.1 "$port" >/dev/null; }

start S
# The pictures in English: the general menu's language steps from French.
keys F7 Up Up Up Up Up F1; keys Escape
sleep 2  # a little of the chart
shot chart
keys F7; shot general_menu; keys Escape
keys F3; shot inputs; keys F3; shot channels_on_off; keys Escape
keys F2; shot mode; keys Escape
keys F4; shot trigger; keys Escape
keys F5; shot paper; keys Escape
keys F9; shot measurements; keys Escape
keys F7 Up Up Up Up Up Down Down Down; keys F1; shot alarm_outputs; keys Escape; keys Escape
keys F7 Up Up Up Up Up Down Down Down; keys F2; shot template; keys Escape; keys Escape
keys F7 Up Up Up Up Up Down Down Down Down Down; keys F1; shot replay_chooser; keys Escape; keys Escape
keys F7 Up Up Up Up Up Down Down Down Down Down; keys F2; shot save_page; keys Escape; keys Escape
keys F6; shot memory_view; keys F9
keys F8; shot help; keys F8
remote 'CHANNEL 1'
sleep 1
shot remote_control
stop

# The paper strip beside the screen, while a direct chart runs.
start ES
keys F7 Up Up Up Up Up F1; keys Escape
remote 'MODe DIRECT' 'RECord ON'
sleep 6
shot paper_strip
remote 'RECord OFF'
stop
