#!/usr/bin/env bash
# Start-up speed and footprint of the release launcher on the demo package, on a private X
# server, side by side with two floors built here from bench/floors/ (see each file's top):
# bare_window, the least a program does to show a borderless window with an accelerated
# renderer, and bare_capture, the least it does to draw the demo's picture and one line of text
# into a PNG. Then the CPU used while the open window sits idle, and peak memory. Run by
# `make bench` after the release launcher and the demo package are built.
set -euo pipefail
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

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# Milliseconds from the start of "$@" to its "launcher: show" line on stderr.
time_to_show() {
  local start
  start=$(date +%s%N)
  "$@" 2>&1 >/dev/null | while read -r line; do
    if [ "$line" = "launcher: show" ]; then echo $(( ($(date +%s%N) - start) / 1000000 )); fi
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "== time to the window shown (process start to the \"show\" line), median of $runs, alternating"
: >"$work/launcher.ms"; : >"$work/floor.ms"
for _ in $(seq "$runs"); do
  time_to_show "$launcher" --script "wait:200;quit" >>"$work/launcher.ms"
  time_to_show "$work/bare_window" >>"$work/floor.ms"
done
l=$(median <"$work/launcher.ms"); f=$(median <"$work/floor.ms")
awk -v l="$l" -v f="$f" 'BEGIN {printf "  launcher %d ms, bare window %d ms: %.2fx (goal 1.2x)\n", l, f, l / f}'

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

echo "== CPU while idle for 10 s with the window open"
"$launcher" 2>/dev/null &
pid=$!
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "  %.2f s of CPU in 10 s (%.2f %%)\n", t / hz, t / hz * 10}'
echo "  peak resident memory of the open window: $(awk '/VmHWM/ {print $2, $3}' /proc/$pid/status)"
kill $pid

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
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
: >"$work/frames.s"; : >"$work/floor-frames.s"
for _ in $(seq "$frame_runs"); do
  # A fresh copy each time: the update would change the package. The demo feed's update takes
  # about 25 s at 1 MiB/s, so the window draws its progress all the while.
  rm -rf "$work/pkg" && cp -a "$UMBRAVEL_PACKAGE_ROOT" "$work/pkg"
  SERVE_FEED_RATE=1m bash "$here/../tools/serve-feed.sh" "$(realpath "$build/demo-feed")" "$work/serve" \
    bash -c 'echo $$ >"$0"; exec env UMBRAVEL_PACKAGE_ROOT="$1" "$2" --script "waitfor:available;update;waitfor:downloading"' \
    "$work/launcher.pid" "$work/pkg" "$launcher" >/dev/null 2>&1 &
  serving=$!
  sleep 0.5
  cpu_of "$(cat "$work/launcher.pid")" >>"$work/frames.s"
  kill "$(cat "$work/launcher.pid")"; wait "$serving" || true
  "$work/bare_frames" "$art/bg.jpg" "$art/Cinzel.ttf" 2>/dev/null &
  floor=$!
  cpu_of "$floor" >>"$work/floor-frames.s"
  kill "$floor"; wait "$floor" 2>/dev/null || true
done
l=$(median <"$work/frames.s"); f=$(median <"$work/floor-frames.s")
awk -v l="$l" -v f="$f" 'BEGIN {printf "  launcher %.2f s of CPU in 5 s, bare 30-frame loop %.2f s: %.2fx (goal 1.2x)\n", l, f, l / f}'

echo "== peak resident memory of a capture"
/usr/bin/time -f "  %M KiB" "$launcher" --capture "$work/shot.png" --desktop 1920x1080 2>&1 | tail -1
