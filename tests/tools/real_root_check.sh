#!/usr/bin/env bash
# Guards the machine's own instrument folders against the tests and fuzz
# targets, which must write only into private roots.
#   real_root_check.sh record STATE   lists what is there now into STATE
#   real_root_check.sh check STATE    fails, listing them, when entries
#                                     appeared, changed or went since STATE
# The folders: XX57_REAL_ROOT_PATHS (space-separated) or the default list.
set -uo pipefail
mode=${1:-}
state=${2:-}
if [ -z "$mode" ] || [ -z "$state" ]; then
  echo "usage: real_root_check.sh record|check STATE" >&2
  exit 2
fi
read -r -a paths <<<"${XX57_REAL_ROOT_PATHS:-/var/ftp /cle /var/log/demarok /var/log/ret}"

# One line per entry: path, tab, kind, size and modification time. Links are
# listed, not followed.
snapshot() {
  local p
  for p in "${paths[@]}"; do
    if [ -e "$p" ] || [ -L "$p" ]; then
      find "$p" -printf '%p\t%y %s %T@\n' 2>/dev/null
    fi
  done | LC_ALL=C sort
}

case "$mode" in
  record)
    snapshot >"$state.tmp" && mv "$state.tmp" "$state" || exit 1
    n=$(wc -l <"$state")
    echo "real root: $n entries under ${paths[*]} before the run"
    ;;
  check)
    if [ ! -f "$state" ]; then
      echo "real root: no listing from before the run ($state)" >&2
      exit 1
    fi
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    snapshot >"$now"
    report=$(LC_ALL=C awk -F'\t' '
      FILENAME == ARGV[1] { before[$1] = $2; next }  # (NR == FNR fails on an empty listing)
      { seen[$1] = 1
        if (!($1 in before)) print "appeared: " $1 " (" kind($2) ")"
        else if (before[$1] != $2) print "changed:  " $1 " (" kind($2) ")" }
      END { for (p in before) if (!(p in seen)) print "gone:     " p }
      function kind(s) { return substr(s, 1, 1) == "d" ? "folder" : substr(s, 1, 1) == "l" ? "link" : "file" }
    ' "$state" "$now" | LC_ALL=C sort -k2)
    if [ -n "$report" ]; then
      echo "real root: the run wrote into the machine's own folders (tests and fuzz targets must use a private root):"
      echo "$report"
      exit 1
    fi
    echo "real root: nothing new under ${paths[*]}"
    ;;
  *)
    echo "usage: real_root_check.sh record|check STATE" >&2
    exit 2
    ;;
esac
