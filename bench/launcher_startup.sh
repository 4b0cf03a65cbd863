#!/usr/bin/env bash
# Start-up speed and footprint of the release launcher on the demo package, on a private X
# server: time to a saved --capture PNG, time to the window shown (the "show" log line), CPU
# used while the open window sits idle for 10 seconds, and peak memory. Run by `make bench`
# after `make run` has built the release launcher and the demo package.
set -euo pipefail
build=${1:-build}
launcher=$(realpath "$build/release/UmbravelLauncher")
export UMBRAVEL_PACKAGE_ROOT=$(realpath "$build/demo-package")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

echo "== time to a saved --capture PNG (1366x768, the demo package's art)"
hyperfine -N --warmup 2 --runs 15 "$launcher --capture $work/shot.png --desktop 1920x1080" \
  --export-json "$work/capture.json" | grep -E "Time|Range"

echo "== time to the window shown (process start to the \"show\" line), 10 runs"
for i in $(seq 10); do
  start=$(date +%s%N)
  "$launcher" --script "wait:200;quit" 2>&1 | while read -r line; do
    if [ "$line" = "launcher: show" ]; then echo $(( ($(date +%s%N) - start) / 1000000 )); fi
  done
done | sort -n | awk '{a[NR]=$1} END {printf "  median %d ms, min %d ms, max %d ms\n", a[int((NR+1)/2)], a[1], a[NR]}'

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

echo "== peak resident memory of a capture"
/usr/bin/time -f "  %M KiB" "$launcher" --capture "$work/shot.png" --desktop 1920x1080 2>&1 | tail -1
