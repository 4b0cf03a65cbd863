#!/usr/bin/env bash
# Start-up speed and footprint of the release launcher on the demo package, on a private X
# server, side by side with two floors built here from bench/floors/ (see each file's top):
# bare_window, the least a program does to show a borderless window with an accelerated
# renderer, and bare_capture, the least it does to draw the demo's picture and one line of text
# into a PNG. Then the CPU used while the open window sits idle, and peak memory. Run by
# `make bench` after the release launcher and the demo package are built. Ends with status 2,
# naming what failed, when a measurement could not be taken (a goal missed is only printed).
set -eEuo pipefail
fail() { echo "launcher_startup.sh: $*" >&2; exit 2; }
trap 'fail "line $LINENO: a step failed (status $?)"' ERR
build=${1:-build}
runs=${RUNS:-15}
launcher=$(realpath "$build/release/UmbravelLauncher")
export UMBRAVEL_PACKAGE_ROOT=$(realpath "$build/demo-package")
# The window checks for updates once its first frame is up: a port on loopback that refuses at
# once, so no run waits on (or measures) a server out on the network.
export UMBRAVEL_UPDATE_URL=http://127.0.0.1:1
art="$UMBRAVEL_PACKAGE_ROOT/src/launcher/art"
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

for floor in bare_window bare_capture bare_frames; do
  c++ -O2 -std=c++20 "$here/floors/$floor.cpp" -o "$work/$floor" \
    $(pkg-config --cflags --libs sdl2 SDL2_image SDL2_ttf)
done

# Waits up to $2 seconds for the file $1 to hold a number and a line feed (written whole), and
# gives up sooner when the process $3 that should write it has ended.
wait_for_number() {
  for _ in $(seq $(($2 * 20))); do
    if [[ $(cat "$1" 2>/dev/null) =~ ^[0-9]+$ ]] && [ "$(tail -c 1 "$1")" = "" ]; then return 0; fi
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for_number "$work/display" 5 "$xvfb" || fail "Xvfb gave no display within 5 s"
export DISPLAY=:$(cat "$work/display")

# Milliseconds from the start of "$@" to its "launcher: show" line on stderr.
time_to_show() {
  local start
  start=$(date +%s%N)
  "$@" 2>&1 >/dev/null | while read -r line; do
    if [ "$line" = "launcher: show" ]; then echo $(( ($(date +%s%N) - start) / 1000000 )); fi
  done
}
# The median of the numbers on standard input; fails when there is none.
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) exit 1; print a[int((NR+1)/2)]}'; }
# The ratio of two measurements, printed by the awk format $3; fails when the yardstick is 0.
ratio() {
  awk -v l="$1" -v f="$2" -v format="$3" \
    'BEGIN {if (f + 0 <= 0) exit 1; printf format, l, f, l / f}' || fail "no ratio of $1 to $2"
}

echo "== time to the window shown (process start to the \"show\" line), median of $runs, alternating"
: >"$work/launcher.ms"; : >"$work/floor.ms"
for _ in $(seq "$runs"); do
  ms=$(time_to_show "$launcher" --script "wait:200;quit")
  [ -n "$ms" ] || fail "the launcher never said \"launcher: show\""
  echo "$ms" >>"$work/launcher.ms"
  ms=$(time_to_show "$work/bare_window")
  [ -n "$ms" ] || fail "bare_window never said \"launcher: show\""
  echo "$ms" >>"$work/floor.ms"
done
l=$(median <"$work/launcher.ms") && f=$(median <"$work/floor.ms") || fail "no time to show measured"
ratio "$l" "$f" "  launcher %d ms, bare window %d ms: %.2fx (goal 1.2x)\n"

echo "== time to a saved --capture PNG (1366x768, the demo package's art), median of $runs"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/capture.json" \
  -n launcher "$launcher --capture $work/shot.png --desktop 1920x1080" \
  -n floor "$work/bare_capture $art/bg.jpg $art/Cinzel.ttf $work/floor.png" >/dev/null
python3 - "$work/capture.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
print("  launcher %.0f ms, bare capture %.0f ms: %.2fx (goal 1.3x)"
      % (r["launcher"], r["floor"], r["launcher"] / r["floor"]))
PY

# The CPU ticks (user and system) process $1 has used; fails, naming it, when it is gone. (An
# empty $1 must not reach the path: /proc//stat is the whole system's /proc/stat.)
ticks_of() {
  local stat
  [[ $1 =~ ^[0-9]+$ ]] || fail "no process id to measure (\"$1\")"
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || fail "process $1 ended before it was measured"
  # The command name (field 2) is in parentheses and may hold spaces: count from after it.
  awk '{print $12 + $13}' <<<"${stat##*) }"
}

echo "== CPU while idle for 10 s with the window open"
"$launcher" 2>/dev/null &
pid=$!
sleep 2
before=$(ticks_of "$pid")
sleep 10
after=$(ticks_of "$pid")
hwm=$(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status" 2>/dev/null) || true
[ -n "$hwm" ] || fail "the open window's peak memory could not be read"
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "  %.2f s of CPU in 10 s (%.2f %%)\n", t / hz, t / hz * 10}'
echo "  peak resident memory of the open window: $hwm"
kill "$pid"

frame_runs=${FRAME_RUNS:-10}
echo "== CPU of the frames while an update downloads, median of $frame_runs (5 s each, after 3 s)"
# CPU seconds pid $1 uses in 5 s, from its third second on.
cpu_of() {
  sleep 3
  local before after
  before=$(ticks_of "$1")
  sleep 5
  after=$(ticks_of "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f\n", t / hz}'
}
: >"$work/frames.s"; : >"$work/floor-frames.s"
for _ in $(seq "$frame_runs"); do
  # A fresh copy each time: the update would change the package. The demo feed's update takes
  # about 25 s at 1 MiB/s, so the window draws its progress all the while.
  rm -rf "$work/pkg" "$work/launcher.pid" && cp -a "$UMBRAVEL_PACKAGE_ROOT" "$work/pkg"
  # The pid is written whole under another name and renamed, so it is never read half written.
  SERVE_FEED_RATE=1m bash "$here/../tools/serve-feed.sh" "$(realpath "$build/demo-feed")" "$work/serve" \
    bash -c 'echo $$ >"$0.new" && mv "$0.new" "$0" && exec env UMBRAVEL_PACKAGE_ROOT="$1" "$2" --script "waitfor:available;update;waitfor:downloading"' \
    "$work/launcher.pid" "$work/pkg" "$launcher" >"$work/serve.log" 2>&1 &
  serving=$!
  # nginx starts first; the launcher only then. A slow machine gets 30 s.
  wait_for_number "$work/launcher.pid" 30 "$serving" ||
    fail "no launcher under tools/serve-feed.sh (30 s, or the server ended): $(tail -3 "$work/serve.log")"
  launcher_pid=$(cat "$work/launcher.pid")
  cpu_of "$launcher_pid" >>"$work/frames.s"
  kill "$launcher_pid"; wait "$serving" || true
  "$work/bare_frames" "$art/bg.jpg" "$art/Cinzel.ttf" 2>/dev/null &
  floor=$!
  cpu_of "$floor" >>"$work/floor-frames.s"
  kill "$floor"; wait "$floor" 2>/dev/null || true
done
l=$(median <"$work/frames.s") && f=$(median <"$work/floor-frames.s") ||
  fail "no CPU of the frames measured"
ratio "$l" "$f" "  launcher %.2f s of CPU in 5 s, bare 30-frame loop %.2f s: %.2fx (goal 1.2x)\n"

echo "== peak resident memory of a capture"
peak=$(/usr/bin/time -f "%M" "$launcher" --capture "$work/shot.png" --desktop 1920x1080 2>&1 | tail -1)
[[ $peak =~ ^[0-9]+$ ]] || fail "the capture's peak memory could not be measured: $peak"
echo "  $peak KiB"
