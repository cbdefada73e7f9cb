#!/usr/bin/env bash
# A session played in the window, under a virtual X server with keys sent by
# xdotool, and recorded with --record, replays headless to the same trace.
#   window_replay_test.sh VORAN
set -euo pipefail
voran=$1
# shellcheck source=support/window_session.sh
. "$(dirname "$0")/support/window_session.sh"

cat > "$dir/session.sh" <<'SESSION'
set -euo pipefail
voran=$1 dir=$2
"$voran" --seed 9 --scale 2 --frames 140 --record "$dir/rec.txt" --trace "$dir/window.jsonl" &
pid=$!
window=$(voran_window)
sleep 0.5
for key in z Up Left Down x Right Up; do
  xdotool key --window "$window" "$key"
  sleep 0.35
done
wait "$pid"
SESSION
in_virtual_x "$dir/session.sh" "$voran" "$dir"

"$voran" --headless --frames 140 --input "$dir/rec.txt" --trace "$dir/headless.jsonl"
grep -q ' [LURDABC]' "$dir/rec.txt" || { echo "the recording holds no buttons:"; cat "$dir/rec.txt"; exit 1; }
if ! cmp -s "$dir/window.jsonl" "$dir/headless.jsonl"; then
  echo "the replay differs from the window session:"
  cat "$dir/rec.txt"
  diff <(cut -c1-160 "$dir/window.jsonl") <(cut -c1-160 "$dir/headless.jsonl") | head -20
  exit 1
fi
echo "replayed $(grep -c '' "$dir/window.jsonl") frames, $(grep -c ' [LURDABC]' "$dir/rec.txt") button changes"
