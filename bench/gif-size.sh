#!/usr/bin/env bash
# Size of voran's --gif against ffmpeg's GIF encoder with its best palette
# settings (palettegen, paletteuse with diff_mode=rectangle) on the very same
# frames: the whole scripted playthrough, and a 30-second clip of play
# (random slides on level 1). ffmpeg gets the frame dumps at the game's
# frame rate (one frame every 51 ms); of the ffmpeg settings tried, the
# smallest file counts. Needs ffmpeg (Debian's; not installed by setup.sh).
#   bench/gif-size.sh [VORAN]   (default build/release/platform/voran)
set -euo pipefail
cd "$(dirname "$0")/.."
voran=$(realpath "${1:-build/release/platform/voran}")
command -v ffmpeg >/dev/null || { echo "$0: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# 30 s of play: A on the title, then a slide every 6 to 13 frames, in a
# fixed pseudo-random order.
awk 'BEGIN { print "seed 7"; print "2 A"; print "3 -"; x = 12345; f = 40
             while (f < 580) { x = (x * 1103515245 + 12345) % 2147483648
                               printf "%d %s\n%d -\n", f, substr("LURD", int(x / 65536) % 4 + 1, 1), f + 1
                               f += 6 + int(x / 8192) % 8 } }' > "$dir/play.txt"

size() { stat -c %s "$1"; }
printf '| clip | frames | voran --gif | ffmpeg (best) | ffmpeg settings | voran / ffmpeg |\n|---|---|---|---|---|---|\n'
for clip in full-game:tests/data/full-game.txt:1789 play-30s:$dir/play.txt:588; do
  IFS=: read -r name input frames <<<"$clip"
  "$voran" --headless --frames "$frames" --input "$input" --gif "$dir/$name.gif" --dump "$dir/$name"
  best="" bestSize=""
  for stats in full diff; do
    for dither in none sierra2_4a; do
      out=$dir/$name-ffmpeg-$stats-$dither.gif
      ffmpeg -v error -y -framerate 1000/51 -i "${dir}/${name}/frame-%06d.png" \
        -vf "split[a][b];[a]palettegen=stats_mode=${stats}[p];[b][p]paletteuse=diff_mode=rectangle:dither=${dither}" "$out"
      if [ -z "$bestSize" ] || [ "$(size "$out")" -lt "$bestSize" ]; then
        best="stats_mode=$stats dither=$dither" bestSize=$(size "$out")
      fi
    done
  done
  ours=$(size "$dir/$name.gif")
  printf '| %s | %d | %d | %d | %s | %.3f |\n' "$name" "$frames" "$ours" "$bestSize" "$best" \
    "$(echo "$ours / $bestSize" | bc -l)"
done
