#!/usr/bin/env bash
# Makes the README's clip, docs/voran.gif, with the game's own --gif: the
# first 120 frames (6 s) of the scripted playthrough, the title and the first
# two levels solved, at twice the size. Byte for byte the same each time, so
# --check (run by the tests) fails when the game's look changed and the clip
# was not made again.
#   scripts/readme-gif.sh [--check] [VORAN]   (VORAN: default build/release/platform/voran)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
voran=${1:-build/release/platform/voran}
if [ ! -x "$voran" ]; then
  echo "$0: $voran is not built (cmake --preset release && cmake --build --preset release)" >&2
  exit 2
fi
out=docs/voran.gif
$check && out=$(mktemp --suffix=.gif) && trap 'rm -f "$out"' EXIT
"$voran" --headless --frames 120 --input tests/data/full-game.txt --gif "$out" --gif-scale 2
if $check && ! cmp -s "$out" docs/voran.gif; then
  echo "docs/voran.gif is not what the game shows now: run scripts/readme-gif.sh and commit it" >&2
  exit 1
fi
