#!/usr/bin/env bash
# run.sh BUILD SECONDS TARGET...: runs each fuzz target of BUILD/fuzz for SECONDS, one after the
# other. Its corpus grows in BUILD/corpus/TARGET (seeded from fuzz/corpus/TARGET, which is only
# read); an input that breaks something is kept in BUILD/findings and the run ends with status 1.
set -uo pipefail

build=$1 seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/findings"
failed=()
for target in "$@"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
           -artifact_prefix="$build/findings/$target-" -print_final_stats=1)
  [ -f "$here/dict/$target.dict" ] && options+=(-dict="$here/dict/$target.dict")
  echo "fuzz: $target for $seconds s"
  if ! "$build/fuzz/${target}_fuzz" "${options[@]}" "$corpus" "$here/corpus/$target" \
      >"$build/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 30 "$build/$target.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$target.log" | sed "s/^/  $target /"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $build/findings)" >&2
  exit 1
fi
echo "fuzz: no findings"
