#!/usr/bin/env bash
# Starts the instrument in emulation: installs what is missing, builds,
# prepares a data directory with its own private root, and runs the program
# in a window on $DISPLAY, or under a private Xvfb when there is none.
# Usage: scripts/run.sh [SWITCH]   (default "A": emulation at 1024 x 768;
#        V, S, X, W choose 640x480, 800x600, 1024x768, 1280x768; E adds the paper strip,
#        followed by one of them for the screen size, e.g. EA)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
switch=${1:-A}

bash scripts/setup.sh
# Only what running needs: the program, not the tests and benchmarks. The
# build says what it does; the first one takes a few minutes.
if [ ! -f build/build.ninja ]; then
  echo "xx57: configuring the build in $top/build"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
echo "xx57: building the program (build/xx57)"
cmake --build build --target xx57

data=${XX57_DATA:-$top/.run}
root=$data/root
prog=$root/root/5710
mkdir -p "$prog" "$root/var/log" "$root/var/ftp/HD"
[ -f "$prog/name.dat" ] || printf 'Emulated recorder\n5710\nMultichannel recorder\n\n' >"$prog/name.dat"
[ -f "$prog/option.dat" ] || printf 'PORT=5025\n' >"$prog/option.dat"
# Folders are linked; files are copied: the program opens the files of its
# directory without following links.
for f in "$top"/assets/*; do
  [ -e "$f" ] || continue
  if [ -d "$f" ]; then
    ln -sfn "$f" "$prog/$(basename "$f")"
  else
    cp --remove-destination "$f" "$prog/$(basename "$f")"
  fi
done

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 50 99); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x16 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
  echo "xx57: no display: running under a private X server on $DISPLAY"
  echo "xx57: screen capture: xwd -root -display $DISPLAY | convert xwd:- screen.png"
fi
port=$(sed -n 's/.*PORT=\([0-9]*\).*/\1/p' "$prog/option.dat" | head -n 1)
echo "xx57: data directory $data (private root $root)"
echo "xx57: remote control on 127.0.0.1:${port:-23} (try: printf '*IDN?\\n' | nc -q1 127.0.0.1 ${port:-23})"
echo "xx57: stop with Ctrl-C"
cd "$prog"
XX57_ROOT="$root" "$top/build/xx57" "$switch"
