#!/usr/bin/env bash
# The guard of the machine's instrument folders, on folders of its own: it
# passes when nothing changed and lists what appeared, changed or went.
set -uo pipefail
check=$(dirname "$0")/real_root_check.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/log"
export XX57_REAL_ROOT_PATHS="$dir/ftp $dir/cle $dir/log/demarok $dir/log/ret"
state="$dir/state"

# Nothing there before (the usual case): what appears is listed as new.
bash "$check" record "$state" >/dev/null || fail "record"
[ -s "$state" ] && fail "an empty listing expected"
out=$(bash "$check" check "$state") || fail "nothing there, yet: $out"
mkdir -p "$dir/ftp/HD/FolderREC"
out=$(bash "$check" check "$state") && fail "a new folder not seen: $out"
echo "$out"
for line in "appeared: $dir/ftp (folder)" "appeared: $dir/ftp/HD (folder)" "appeared: $dir/ftp/HD/FolderREC (folder)"; do
  grep -qxF "$line" <<<"$out" || fail "missing: $line"
done
grep -q "gone" <<<"$out" && fail "nothing went"
rm -r "$dir/ftp"

# Entries there before: new, changed and removed ones are listed.
mkdir -p "$dir/ftp/HD/old"
echo 1 >"$dir/ftp/HD/kept"
echo 1 >"$dir/ftp/HD/edited"
echo 1 >"$dir/log/ret"

bash "$check" record "$state" >/dev/null || fail "record"
out=$(bash "$check" check "$state") || fail "nothing changed, yet: $out"

mkdir -p "$dir/ftp/HD/FolderREC" "$dir/cle"
echo 22 >"$dir/ftp/HD/edited"
rmdir "$dir/ftp/HD/old"
touch "$dir/log/demarok"
rm "$dir/log/ret"
out=$(bash "$check" check "$state") && fail "changes not seen: $out"
echo "$out"
for line in "appeared: $dir/ftp/HD/FolderREC (folder)" "appeared: $dir/cle (folder)" \
            "appeared: $dir/log/demarok (file)" "changed:  $dir/ftp/HD/edited (file)" \
            "gone:     $dir/ftp/HD/old" "gone:     $dir/log/ret"; do
  grep -qxF "$line" <<<"$out" || fail "missing: $line"
done
grep -q "ftp/HD/kept" <<<"$out" && fail "an unchanged file is listed"
bash "$check" check "$dir/no-such-state" >/dev/null 2>&1 && fail "a missing listing passes"
echo "real_root_check: ok"
