#!/usr/bin/env bash
# Weak stand-ins (core/defauts_modules.cpp, config/settings_links.cpp) keep
# the program linking before a subsystem exists. Once the subsystem defines
# the symbol, the stand-in must go: inside a static library the weak copy can
# silently win when the defining object is not otherwise pulled in.
# Usage: check_weak_standins.sh LIBRARY
set -euo pipefail
lib=$1
weak=$(nm -C "$lib" 2>/dev/null | awk '$2 ~ /^[WV]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u)
strong=$(nm -C "$lib" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u)
both=$(comm -12 <(echo "$weak") <(echo "$strong") | grep -vE '^(std::|__|typeinfo|vtable|guard variable)|::|operator' || true)
if [ -n "$both" ]; then
  echo "weak stand-ins shadowing real definitions:"
  echo "$both"
  echo "1 failed"
  exit 1
fi
echo "no weak stand-in shadows a real definition"
