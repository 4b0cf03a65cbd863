#!/usr/bin/env bash
# Fetches the Cinzel typeface (SIL Open Font License 1.1) from the npm registry's Fontsource
# package and converts its variable WOFF2 to TrueType, for the launcher's titles and buttons.
# Usage: fetch-cinzel.sh OUT.ttf. Without a registry the launcher falls back to Noto Serif, so a
# failure here is reported and is not an error.
set -uo pipefail
out=$1
licence="$(dirname "$out")/Cinzel-OFL.txt"
# The font is only complete with its licence: a font fetched without it is fetched again.
[ -s "$out" ] && [ -s "$licence" ] && exit 0
package=@fontsource-variable/cinzel@5.3.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm pack --silent "$package" >/dev/null 2>&1); then
  echo "fetch-cinzel: could not fetch $package; the launcher will use Noto Serif" >&2
  exit 0
fi
tar -xzf "$work"/*.tgz -C "$work"
woff="$work/package/files/cinzel-latin-wght-normal.woff2"
if ! woff2_decompress "$woff" >/dev/null 2>&1; then
  echo "fetch-cinzel: could not convert $woff; the launcher will use Noto Serif" >&2
  exit 0
fi
mkdir -p "$(dirname "$out")"
cp "${woff%.woff2}.ttf" "$out"
cp "$work/package/LICENSE" "$licence"
echo "fetch-cinzel: $out" >&2
