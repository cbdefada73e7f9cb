#!/usr/bin/env bash
# A window session that ends abruptly keeps its outputs: ended by SIGHUP (the
# terminal closed), by its window destroyed under it, and by its connection to
# the display killed. Each ends in one line with its status, leaves no
# temporary file, and its record replays headless to the very same trace.
#   window_session_end_test.sh VORAN
set -euo pipefail
voran=$1
# shellcheck source=support/window_session.sh
. "$(dirname "$0")/support/window_session.sh"

cat > "$dir/session.sh" <<'SESSION'
set -uo pipefail
voran=$1 out=$2 how=$3
"$voran" --seed 5 --scale 1 --record "$out/rec.txt" --trace "$out/window.jsonl" 2> "$out/err.txt" &
pid=$!
window=$(voran_window)
sleep 0.5
for key in z Up Left; do xdotool key --window "$window" "$key"; sleep 0.3; done
case $how in
  hup) kill -HUP "$pid" ;;
  destroy) xdotool windowclose "$window" ;;
  kill) xdotool windowkill "$window" ;;
esac
timeout 20 tail --pid="$pid" -f /dev/null || { kill -9 "$pid"; echo "voran did not end"; exit 1; }
wait "$pid"
echo $? > "$out/status"
SESSION

failed=0
check() {  # how status message
  local how=$1 status=$2 said=$3 out="$dir/$1"
  mkdir -p "$out"
  in_virtual_x "$dir/session.sh" "$voran" "$out" "$how"
  local got; got=$(cat "$out/status" 2>/dev/null || echo none)
  local frames; frames=$(grep -c '' "$out/window.jsonl" 2>/dev/null || echo 0)
  local fail=""
  [[ $got == "$status" ]] || fail+=" status $got, not $status;"
  # Under the sanitizers LeakSanitizer adds its table of the suppressions used.
  local said_here; said_here=$(grep -vE '^-+$|^Suppressions used:|^  count +bytes|^ +[0-9]+ +[0-9]+ ' "$out/err.txt")
  [[ $said_here == "voran: $said after $frames frames; the outputs hold every one of them" ]] ||
    fail+=" it said '$said_here';"
  [[ $(tail -1 "$out/rec.txt") == "frames $frames" ]] || fail+=" the record ends '$(tail -1 "$out/rec.txt")';"
  [[ -z $(find "$out" -name '.*.voran-*') ]] || fail+=" temporary files left: $(find "$out" -name '.*.voran-*');"
  grep -q ' [LURDABC]' "$out/rec.txt" || fail+=" the record holds no buttons;"
  "$voran" --headless --input "$out/rec.txt" --trace "$out/headless.jsonl" || fail+=" the replay failed;"
  cmp -s "$out/window.jsonl" "$out/headless.jsonl" || fail+=" the replay differs;"
  if [[ -n $fail ]]; then
    echo "$how:$fail"
    cat "$out/rec.txt"
    failed=1
  else
    echo "$how: status $got, $frames frames kept and replayed"
  fi
}
check hup 129 "stopped by SIGHUP"
check destroy 1 "the window was destroyed"
check kill 1 "the connection to the display was lost"
exit $failed
