#!/usr/bin/env bash
# Assembles the launcher's macOS app bundle from a build, in the places the launcher looks for
# them when it runs from a bundle (launcher/update/app_layout.h):
#   OUT.app/Contents/Info.plist             Info.plist.in; CFBundleVersion is --build-number
#   OUT.app/Contents/PkgInfo
#   OUT.app/Contents/MacOS/UmbravelLauncher  the build's launcher
#   OUT.app/Contents/MacOS/Umbravel          the game (--game)
#   OUT.app/Contents/Resources/play.sh       the play script (--play-script)
#   OUT.app/Contents/Resources/update.ini    where the updates come from (--update-ini; optional)
#   OUT.app/Contents/Resources/launcher/     the build's art folder: pictures, fonts with their
#                                            licences, and Lang/CODE/*.tsv, the translations
#   OUT.app/Contents/Resources/AppIcon.icns  the Finder's icon (--icon; optional)
# It signs nothing (see the README's "Shipping on macOS"). Written for the bash 3.2 that macOS
# ships as well as Debian's (tested on Debian only: tests/tools/bundle/make_app_test.cpp). The
# bundle is assembled beside OUT and moved there whole; an existing OUT is never replaced.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true  # bash 5.2 would read & in a replacement

usage() {
  cat >&2 <<'EOF'
usage: make-app.sh --build-dir DIR --game FILE --play-script FILE --build-number N
                   --identifier ID [--short-version X.Y.Z] [--update-ini FILE] [--icon FILE.icns]
                   [--translations DIR] OUT.app
EOF
  exit 2
}

fail() {
  echo "make-app: $*" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
build_dir="" game="" play_script="" build_number="" identifier="" short_version=1.0
update_ini="" icon="" translations="$here/../../lang/translations" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir|--game|--play-script|--build-number|--identifier|--short-version|--update-ini|--icon|--translations)
      [ $# -ge 2 ] || usage
      case "$1" in
        --build-dir) build_dir=$2 ;;
        --game) game=$2 ;;
        --play-script) play_script=$2 ;;
        --build-number) build_number=$2 ;;
        --identifier) identifier=$2 ;;
        --short-version) short_version=$2 ;;
        --update-ini) update_ini=$2 ;;
        --icon) icon=$2 ;;
        --translations) translations=$2 ;;
      esac
      shift 2 ;;
    -*) usage ;;
    *) [ -z "$out" ] || usage; out=$1; shift ;;
  esac
done
[ -n "$build_dir" ] && [ -n "$game" ] && [ -n "$play_script" ] && [ -n "$build_number" ] &&
  [ -n "$identifier" ] && [ -n "$out" ] || usage

# The launcher hands over to an updated copy only when its CFBundleVersion is a whole number of
# decimal digits, at most 1,000,000,009 (update::BundleBuild): any other build number would
# leave every later copy unstarted.
[[ "$build_number" =~ ^[0-9]+$ ]] && [ ${#build_number} -le 10 ] &&
  [ "$((10#$build_number))" -le 1000000009 ] ||
  fail "the build number must be a whole number from 0 to 1000000009, not '$build_number'"
[[ "$identifier" =~ ^[A-Za-z0-9.-]+$ ]] ||
  fail "a bundle identifier holds only letters, digits, hyphens and dots, not '$identifier'"
[[ "$short_version" =~ ^[0-9]+(\.[0-9]+){0,2}$ ]] ||
  fail "the short version is up to three whole numbers with dots (1.4.2), not '$short_version'"
case "$out" in
  *.app) ;;
  *) fail "the bundle's name must end in .app: $out" ;;
esac
[ ! -e "$out" ] && [ ! -L "$out" ] || fail "$out already exists; remove it first"
launcher="$build_dir/UmbravelLauncher"
art="$build_dir/art"
[ -f "$launcher" ] && [ -x "$launcher" ] || fail "no launcher in the build: $launcher"
[ -d "$art" ] || fail "no art folder in the build: $art"
[ -f "$game" ] || fail "no game at $game"
[ -f "$play_script" ] || fail "no play script at $play_script"
[ -z "$update_ini" ] || [ -f "$update_ini" ] || fail "no update.ini at $update_ini"
[ -z "$icon" ] || [ -f "$icon" ] || fail "no icon at $icon"
[ -d "$translations" ] || fail "no translations folder at $translations"
# The SIL Open Font License asks that the licence go wherever the font goes (tools/copy_font.cmake
# keeps NAME-OFL.txt beside NAME.ttf): a font without it stops the bundle.
for font in "$art"/*.ttf "$art"/*.otf "$art"/*.ttc; do
  [ -e "$font" ] || continue
  [ -f "${font%.*}-OFL.txt" ] || fail "$font has no licence beside it (${font%.*}-OFL.txt)"
done

name=$(basename "$out" .app)
xml_name=${name//&/&amp;}
xml_name=${xml_name//</&lt;}
xml_name=${xml_name//>/&gt;}
icon_keys=""
[ -z "$icon" ] || icon_keys=$'\t<key>CFBundleIconFile</key>\n\t<string>AppIcon</string>\n'

parent=$(dirname "$out")
mkdir -p "$parent"
work=$(mktemp -d "$parent/.make-app.XXXXXX")
trap 'rm -rf "$work"' EXIT
contents="$work/Contents"
mkdir -p "$contents/MacOS" "$contents/Resources/launcher/Lang"

plist=$(cat "$here/Info.plist.in")
plist=${plist//@NAME@/$xml_name}
plist=${plist//@IDENTIFIER@/$identifier}
plist=${plist//@SHORT_VERSION@/$short_version}
plist=${plist//@BUILD@/$build_number}
plist=${plist//@ICON@/$icon_keys}
printf '%s\n' "$plist" >"$contents/Info.plist"
printf 'APPL????' >"$contents/PkgInfo"

cp "$launcher" "$contents/MacOS/UmbravelLauncher"
cp "$game" "$contents/MacOS/Umbravel"
cp "$play_script" "$contents/Resources/play.sh"
chmod 755 "$contents/MacOS/UmbravelLauncher" "$contents/MacOS/Umbravel" "$contents/Resources/play.sh"
[ -z "$update_ini" ] || cp "$update_ini" "$contents/Resources/update.ini"
[ -z "$icon" ] || cp "$icon" "$contents/Resources/AppIcon.icns"
cp -R "$art/." "$contents/Resources/launcher/"
# The launcher reads a language's translations from here when the game folder has none for it.
for folder in "$translations"/*/; do
  code=$(basename "$folder")
  for file in "$folder"*.tsv; do
    [ -f "$file" ] || continue
    mkdir -p "$contents/Resources/launcher/Lang/$code"
    cp "$file" "$contents/Resources/launcher/Lang/$code/"
  done
done

mv "$work" "$out"
trap - EXIT
echo "make-app: $out (build $build_number)" >&2
