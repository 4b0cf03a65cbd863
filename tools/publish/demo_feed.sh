#!/usr/bin/env bash
# Writes the demo update feed of `make run` with umbravel-publish: four versions of the demo game
# package, each with a label and a note, version 3 also as a full install. The key pair is made
# once and kept (public.hex is what update.ini's public_key takes); the feed is written anew
# each time, with fixed dates and stamps, so it comes out byte for byte the same.
# usage: demo_feed.sh TOOLS_FOLDER FEED_FOLDER KEY_FOLDER WORK_FOLDER
set -euo pipefail
tools=$1 feed=$2 keys=$3 work=$4
publish="$tools/umbravel-publish"

mkdir -p "$keys"
if [ ! -f "$keys/secret.key" ]; then
  "$publish" keygen --secret "$keys/secret.key" --public "$keys/public.hex" >/dev/null
fi
"$publish" public-key --key "$keys/secret.key" >"$keys/public.hex"

rm -rf "$feed" "$work"
game="$work/game"
"$tools/make_demo_package" "$game" 1 >/dev/null
# The player's own settings are not published: a repair would put back every published file.
rm -r "$game/game/UserSet"
release() {
  "$publish" release --feed "$feed" --game "$game" --key "$keys/secret.key" "$@" >/dev/null
}

# 1: the demo package as make_demo_package writes it (a new feed: a full install).
release --version 1 --label "1.0 First Light" --date 2026-01-10 --issued 1768003200 \
  --note "The first public build of the demo."

# 2: a new map and a rewritten text.
printf 'ember road\n' >"$game/game/Data/Map/ember_road.map"
printf 'Umbravel demo data, second printing\n' >"$game/game/Data/Text/readme.txt"
release --version 2 --label "1.1 Ember Road" --date 2026-02-14 --issued 1771027200 \
  --note "A new road east of town, and a clearer readme."

# 3: a sound removed, quests in a new nested folder, a new game executable; also a full install.
rm "$game/game/Data/Sound/bell.ogg"
mkdir -p "$game/game/Data/Quests/Act1"
printf 'The bells of Umbra have fallen silent.\n' >"$game/game/Data/Quests/Act1/prologue.txt"
printf '#!/bin/sh\n# Demo stand-in for the game executable.\necho "Umbravel demo executable, version 3"\n' \
  >"$game/src/build/mac-release/bin/Umbravel"
release --version 3 --label "1.2 Silent Bells" --date 2026-03-20 --issued 1773964800 --full \
  --note "Quests arrive; the old bell is gone."

# 4: a small fix and a winter theme: 24 MiB of noise from a fixed seed (it does not compress, so
# the update downloads long enough to watch, and the feed still comes out the same each time).
printf 'demo map, winter\n' >"$game/game/Data/Map/town.map"
mkdir -p "$game/game/Data/Music"
/usr/bin/python3 -c 'import random, sys; random.seed(4); sys.stdout.buffer.write(random.randbytes(24 << 20))' \
  >"$game/game/Data/Music/winter_theme.ogg"
release --version 4 --label "1.3 Winter" --date 2026-04-02 --issued 1775088000 \
  --note "Snow on the town map, and a winter theme."

"$publish" verify --feed "$feed" --public-key-file "$keys/public.hex" >/dev/null
echo "demo feed: versions 1 to 4 in $feed (full install: version 3), public key in $keys/public.hex"
