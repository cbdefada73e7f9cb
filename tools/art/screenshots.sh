#!/usr/bin/env bash
# Renews the README's frame dumps that show the pictures: the title screen,
# level 1 two moves after its shuffle, its level-complete screen after a skip
# and the outro that follows. Each is one frame of the headless runner on a
# fixed seed and input, so the same build gives the same files.
#   tools/art/screenshots.sh [VORAN]   (default: build/release/platform/voran)
set -euo pipefail
cd "$(dirname "$0")/../.."
voran=${1:-build/release/platform/voran}
[ -x "$voran" ] || { echo "screenshots.sh: no voran program at $voran (build it first)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# shot NAME FRAME SCRIPT: dumps frame FRAME of a run on SCRIPT as docs/NAME.png.
shot() {
  printf '%b' "$3" > "$tmp/$1.txt"
  "$voran" --headless --frames $(($2 + 1)) --input "$tmp/$1.txt" --dump "$tmp/$1" --dump-frames "$2" >/dev/null
  cp "$tmp/$1/frame-$(printf %06d "$2").png" "$tmp/$1.png"
}
# The title's texts cycle through the palette, three frames per colour; in
# frame 19 they are in colour 6, the tray's deep brown, 8.4:1 on the white.
shot title 19 ''
shot play 26 'seed 4\n2 A\n3 -\n24 U\n25 -\n26 L\n27 -\n'
# UP and A together skip the level, the UP moving one tile: a score of 500.
shot level-complete 42 'seed 4\n2 A\n3 -\n40 UA\n41 -\n'
shot outro 70 'seed 4\n2 A\n3 -\n40 UA\n41 -\n44 A\n45 -\n'
for name in title play level-complete outro; do
  mv "$tmp/$name.png" "docs/$name.png"
  echo "wrote docs/$name.png"
done
