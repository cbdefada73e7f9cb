#!/usr/bin/env bash
# F5 and F9 in the window, under a virtual X server with keys sent by
# xdotool: F5 saves the game to the quick slot and says so on standard error
# and in the title, F9 puts it back, and the game goes on from the saved
# frame with the same state (the trace shows that frame twice, alike), and
# the quick slot is a snapshot that --load-state takes.
#   window_state_test.sh VORAN
set -euo pipefail
voran=$1
# shellcheck source=support/window_session.sh
. "$(dirname "$0")/support/window_session.sh"

cat > "$dir/session.sh" <<'SESSION'
set -euo pipefail
voran=$1 dir=$2
export XDG_STATE_HOME=$dir/state
"$voran" --seed 5 --scale 2 --frames 160 --trace "$dir/window.jsonl" 2>"$dir/err.txt" &
pid=$!
window=$(voran_window)
sleep 0.5
xdotool key --window "$window" z
sleep 1.5
xdotool key --window "$window" F5
sleep 0.3
xdotool getwindowname "$window" > "$dir/title-after-save.txt"
for key in Left Up Right; do xdotool key --window "$window" "$key"; sleep 0.3; done
xdotool key --window "$window" F9
sleep 3
xdotool getwindowname "$window" > "$dir/title-later.txt"
wait "$pid"
SESSION
in_virtual_x "$dir/session.sh" "$voran" "$dir"

fail() { echo "$*"; echo "standard error:"; cat "$dir/err.txt"; exit 1; }
slot=$dir/state/voran/quick.state
grep -qx "voran: F5: saved the game to '$slot'" "$dir/err.txt" || fail "F5 did not say where it saved"
grep -qx "voran: F9: loaded the game from '$slot'" "$dir/err.txt" || fail "F9 did not say where it loaded from"
# (A sanitizer's leak report may follow: only the program's own lines count.)
[ "$(grep -c '^voran:' "$dir/err.txt")" -eq 2 ] || fail "expected two lines from voran on standard error"
grep -qx 'Voran - saved' "$dir/title-after-save.txt" || fail "the title after F5 was '$(cat "$dir/title-after-save.txt")'"
grep -qx 'Voran' "$dir/title-later.txt" || fail "the title did not go back: '$(cat "$dir/title-later.txt")'"

# The frame after the save and the frame after the load: the same number, the same state.
frames=$(grep -o '^{"frame":[0-9]*' "$dir/window.jsonl" | cut -d: -f2)
again=$(echo "$frames" | awk 'NR > 1 && $1 <= prev { print $1; exit } { prev = $1 }')
[ -n "$again" ] || fail "the trace never went back to an earlier frame"
mapfile -t lines < <(grep "^{\"frame\":$again," "$dir/window.jsonl")
[ "${#lines[@]}" -eq 2 ] || fail "frame $again is in the trace ${#lines[@]} times"
[ "${lines[0]}" = "${lines[1]}" ] || fail "frame $again differs after F9:
${lines[0]:0:200}
${lines[1]:0:200}"
grep -q '"PlayerMoves":[1-9]' "$dir/window.jsonl" || fail "the moves between F5 and F9 were not made"

# The quick slot is a snapshot like any other: headless goes on from it.
"$voran" --headless --frames 1 --load-state "$slot" --trace "$dir/headless.jsonl"
cmp -s <(head -1 "$dir/headless.jsonl") <(echo "${lines[0]}") || fail "headless from the quick slot differs:
$(head -c 200 "$dir/headless.jsonl")"
echo "F5 at frame $again, F9 back to it; $(grep -c '' "$dir/window.jsonl") frames"
