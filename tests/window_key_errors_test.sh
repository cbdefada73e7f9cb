#!/usr/bin/env bash
# The window's keys when what they write cannot be written, under a virtual X
# server with keys sent by xdotool: each of F5, F9, F12 and F10 says so in
# one line that names its key and the real cause, and the game goes on. The
# quick slot's directory and the current directory are in /sys, where no one
# may make files, root included.
#   window_key_errors_test.sh VORAN
set -euo pipefail
voran=$1
# shellcheck source=support/window_session.sh
. "$(dirname "$0")/support/window_session.sh"

cat > "$dir/session.sh" <<'SESSION'
set -euo pipefail
voran=$1 dir=$2
export XDG_STATE_HOME=/sys/voran-state
cd /sys
"$voran" --seed 5 --scale 1 --frames 120 --trace "$dir/window.jsonl" 2>"$dir/err.txt" &
pid=$!
window=$(voran_window)
sleep 0.5
for key in F5 F9 F12 F10; do xdotool key --window "$window" "$key"; sleep 0.4; done
wait "$pid"
SESSION
in_virtual_x "$dir/session.sh" "$voran" "$dir"

fail() { echo "$*"; echo "standard error:"; cat "$dir/err.txt"; exit 1; }
lines=$(grep '^voran:' "$dir/err.txt" || true)
[ "$(grep -c '' <<<"$lines")" -eq 4 ] || fail "expected one line from each key"
expect() {
  grep -qx -- "$1" <<<"$lines" || fail "no line like: $1"
}
# The directory's own failure, not the missing file that would follow from it.
expect "voran: F5: cannot create directory '/sys/voran-state/voran': [A-Z][a-z -]*"
grep -q '^voran: F5: .*No such file or directory' <<<"$lines" && fail "F5 gave the missing directory as the cause"
expect "voran: F9: '/sys/voran-state/voran/quick.state': No such file or directory"
expect "voran: F12: cannot create a file in '/sys': [A-Z][a-z -]*"
expect "voran: F10: cannot create a file in '/sys': [A-Z][a-z -]*"
[ "$(grep -c '' "$dir/window.jsonl")" -eq 120 ] || fail "the game did not go on to its 120th frame"
echo "$lines"
