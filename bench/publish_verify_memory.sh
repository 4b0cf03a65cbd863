#!/usr/bin/env bash
# The peak memory of `umbravel-publish verify` as a feed grows: a game of FILES small files
# (10,000 by default) released as version 1, then VERSIONS - 1 patches of 20 changed files each
# (60 versions by default); verify is measured (its peak resident memory, from GNU time) after
# version 2 and after the last. Goal: the last within 1.2x of the first. Exit status 1 when missed;
# 2, naming what failed, when a measurement could not be taken.
# usage: bench/publish_verify_memory.sh [BUILD]   (BUILD/bench/tools/umbravel-publish; make bench
# builds it). Takes about a minute; everything is written in a temporary folder, removed at the end.
set -eEuo pipefail
fail() { echo "publish_verify_memory.sh: $*" >&2; exit 2; }
trap 'fail "line $LINENO: a step failed (status $?)"' ERR
build=${1:-build}
files=${FILES:-10000}
versions=${VERSIONS:-60}
publish=$(realpath "$build/bench/tools/umbravel-publish")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/game" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    path = os.path.join(root, "Data", "Set%03d" % (i % 100), "file%05d.txt" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(("file %d of the game\n" % i) * 20)
PY
said=$("$publish" keygen --secret "$work/keys/secret.key" --public "$work/keys/public.hex" 2>&1 >/dev/null) ||
  fail "keygen failed: $said"
release() {
  "$publish" release --feed "$work/feed" --game "$work/game" --key "$work/keys/secret.key" \
    --version "$1" >/dev/null || fail "the release of version $1 failed"
}
# verify's peak resident memory in KiB; fails when verify fails (its reading is then no
# measurement of a whole run) or GNU time gives no number.
peak() {
  local out
  out=$(/usr/bin/time -f "%M" "$publish" verify --feed "$work/feed" \
          --public-key-file "$work/keys/public.hex" 2>&1 >/dev/null) ||
    fail "verify failed: $(tail -3 <<<"$out")"
  out=$(tail -1 <<<"$out")
  [[ $out =~ ^[0-9]+$ ]] || fail "no peak memory from GNU time: $out"
  echo "$out"
}
change() {  # 20 files of the game get new bytes for version $1
  for k in $(seq 0 19); do
    i=$(( ($1 * 37 + k * 101) % files ))
    printf 'version %d of file %d\n' "$1" "$i" >"$work/game/Data/Set$(printf %03d $((i % 100)))/file$(printf %05d "$i").txt"
  done
}
release 1
change 2
release 2
first=$(peak)
for v in $(seq 3 "$versions"); do
  change "$v"
  release "$v"
done
last=$(peak)
# Its status is the script's: 1 when the goal is missed (kept apart from the ERR trap's 2).
awk -v a="$first" -v b="$last" -v n="$versions" -v f="$files" 'BEGIN {
  printf "umbravel-publish verify of a %d-file game: peak %.1f MiB at 2 versions, %.1f MiB at %d: %.2fx (goal 1.2x)\n",
         f, a / 1024, b / 1024, n, b / a
  exit (b / a <= 1.2 ? 0 : 1) }' || exit $?
