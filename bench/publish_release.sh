#!/usr/bin/env bash
# `umbravel-publish release` of a first version against `zip -r -q` of the same tree, side by
# side in one hyperfine run, and the gaps between the release's progress lines. The game is the
# patch benchmark's version 1 (20,000 files, 2 GiB: run update_patch_bench once first), or with
# GAME=folder any other. Goal: the release at most 0.5x zip's time on this machine's cores, and a
# progress line at least every second. The goal is judged at the fast --level 1 (ISA-L's deflate);
# the default level 9 (zlib's slowest, for the smallest archives) is printed beside it, with the
# archives' sizes. Exit status 1 when missed; 2, naming what failed, when a measurement could
# not be taken.
# usage: bench/publish_release.sh [BUILD]   (BUILD/bench/tools/umbravel-publish; make bench
# builds it). Takes several minutes; the feeds and the zip are written in a temporary folder.
set -eEuo pipefail
fail() { echo "publish_release.sh: $*" >&2; exit 2; }
trap 'fail "line $LINENO: a step failed (status $?)"' ERR
build=${1:-build}
game=${GAME:-/tmp/umbravel-patch-bench/trees/v1}
runs=${RUNS:-2}
publish=$(realpath "$build/bench/tools/umbravel-publish")
[ -d "$game" ] || fail "no game at $game: run $build/bench/bench/update_patch_bench first, or set GAME"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
said=$("$publish" keygen --secret "$work/secret.key" 2>&1 >/dev/null) || fail "keygen failed: $said"
echo "game: $game ($(find "$game" -type f | wc -l) files, $(du -sh --apparent-size "$game" | cut -f1)); $(nproc) processors"

release() { echo "rm -rf $work/$1 && $publish release --quiet --feed $work/$1 --game $game --version 1 --key $work/secret.key"; }
hyperfine --runs "$runs" --export-json "$work/times.json" \
  -n "umbravel-publish release" "$(release feed9) >/dev/null" \
  -n "umbravel-publish release --level 1" "$(release feed1) --level 1 >/dev/null" \
  -n "zip -r -q" "rm -f $work/game.zip && cd $game && zip -r -q $work/game.zip ."

# The size of the archive $1 in MiB; fails when there is no archive to measure.
mib() {
  local bytes
  bytes=$(stat -c %s "$1") || fail "no archive at $1"
  awk -v b="$bytes" 'BEGIN {printf "%.1f MiB", b / 1048576}'
}
level9=$(mib "$work/feed9/full-1.zip") && level1=$(mib "$work/feed1/full-1.zip") &&
  zipped=$(mib "$work/game.zip") || fail "an archive could not be measured"
echo "archives: level 9 $level9, level 1 $level1, zip -r -q $zipped"
rm -rf "$work/feed1"

# The progress lines of one more release (the default level, the longest), with the time each
# arrived.
rm -rf "$work/feed9"
/usr/bin/python3 - "$publish" "$work" "$game" <<'PY'
import subprocess, sys, time
publish, work, game = sys.argv[1:4]
start = time.monotonic()
p = subprocess.Popen([publish, "release", "--feed", work + "/feed9", "--game", game, "--version", "1",
                      "--key", work + "/secret.key"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
times = [start]
lines = []
for line in p.stderr:
    times.append(time.monotonic())
    lines.append(line.rstrip())
p.wait()
times.append(time.monotonic())
if p.returncode != 0:
    sys.exit("publish_release.sh: the release whose progress lines are timed failed (status %d): %s"
             % (p.returncode, lines[-1] if lines else "no output"))
gaps = [b - a for a, b in zip(times, times[1:])]
for line in lines[:2] + ["..."] + lines[-2:]:
    print("  " + line)
print("progress: %d lines in %.1f s, the longest wait for one %.2f s, at most %d in any second"
      % (len(lines), times[-1] - start, max(gaps),
         max(sum(1 for t in times[1:-1] if s <= t < s + 1) for s in times[1:-1]) if lines else 0))
open(work + "/gap", "w").write("%f" % max(gaps))
PY

# Its status is the script's: 1 when the goal is missed (kept apart from the ERR trap's 2).
/usr/bin/python3 - "$work/times.json" "$work/gap" <<'PY' || exit $?
import json, sys
try:
    runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
    gap = float(open(sys.argv[2]).read())
    zip_time = runs["zip -r -q"]
    if zip_time <= 0:
        raise ValueError("zip took no time")
except (OSError, ValueError, KeyError) as e:
    print("publish_release.sh: the times could not be read: %s" % e, file=sys.stderr)
    sys.exit(2)
for name in ("umbravel-publish release", "umbravel-publish release --level 1"):
    print("%-36s %6.1f s  %.2fx zip -r -q (%.1f s)" % (name, runs[name], runs[name] / zip_time, zip_time))
ratio = runs["umbravel-publish release --level 1"] / zip_time
met = ratio <= 0.5 and gap <= 1.0
print("goal: at most 0.5x zip -r -q (at --level 1), progress at least every second: %s (%.2fx, "
      "longest gap %.2f s)" % ("met" if met else "MISSED", ratio, gap))
sys.exit(0 if met else 1)
PY
