#!/usr/bin/env bash
# F10 in the window, under a virtual X server with keys sent by xdotool: one
# capture stopped by F10 and one left running until the window closes. Both
# must be saved, said so on standard output, decode with Pillow, last as long
# as they ran, and show only frames that the headless replay of the session's
# record shows too, colour for colour.
#   window_gif_test.sh VORAN
set -euo pipefail
voran=$(realpath "$1")
# shellcheck source=support/window_session.sh
. "$(dirname "$0")/support/window_session.sh"
mkdir "$dir/here"

cat > "$dir/session.sh" <<'SESSION'
set -euo pipefail
voran=$1 dir=$2
cd "$dir/here"
"$voran" --seed 9 --scale 1 --frames 140 --gif-scale 2 --record "$dir/rec.txt" > "$dir/out.txt" &
pid=$!
window=$(voran_window)
sleep 0.5
xdotool key --window "$window" F10
for key in z Up Left Down; do
  sleep 0.4
  xdotool key --window "$window" "$key"
done
sleep 0.4
xdotool key --window "$window" F10
sleep 1.1
xdotool key --window "$window" F10
wait "$pid"
SESSION
in_virtual_x "$dir/session.sh" "$voran" "$dir"

"$voran" --headless --frames 140 --input "$dir/rec.txt" --dump "$dir/dump"
/usr/bin/python3 - "$dir" <<'CHECK'
import glob, os, re, sys
from PIL import Image
d = sys.argv[1]
said = open(os.path.join(d, "out.txt")).read().splitlines()
gifs = sorted(glob.glob(os.path.join(d, "here", "voran-*.gif")))
assert len(gifs) == 2, "two captures expected, found %s; said %s" % (gifs, said)
for path in gifs:
    assert re.fullmatch(r"voran-\d{8}-\d{6}(-\d+)?\.gif", os.path.basename(path)), path
    assert "voran: GIF saved to %s" % path in said, said
assert sum(line.startswith("voran: capturing a GIF to ") for line in said) == 2, said
game = set()
for png in glob.glob(os.path.join(d, "dump", "*.png")):
    with Image.open(png) as im:
        game.add(im.convert("RGB").resize((440, 352), Image.NEAREST).tobytes())
for path, least, most in ((gifs[0], 1.8, 3.5), (gifs[1], 0.3, 5.0)):
    with Image.open(path) as im:
        assert im.size == (440, 352), im.size
        total = 0
        for i in range(im.n_frames):
            im.seek(i)
            total += im.info["duration"]
            assert im.convert("RGB").tobytes() in game, "%s frame %d is no frame of the replay" % (path, i)
    assert least <= total / 1000 <= most, "%s lasts %.2f s" % (path, total / 1000)
    print("%s: %d frames, %.2f s" % (os.path.basename(path), im.n_frames, total / 1000))
CHECK
