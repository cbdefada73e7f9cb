#!/usr/bin/env bash
# The CPU share of the window while it shows the game: starts voran under a
# virtual X server (or on $DISPLAY when it is set), waits two seconds, and
# reads its user and system time from /proc over SECONDS seconds.
#   tools/measure/window-cpu.sh SECONDS [voran options...]
# e.g.  tools/measure/window-cpu.sh 20 --seed 3              (the title)
#       tools/measure/window-cpu.sh 20 --input still.txt     (a still play screen)
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ ${1:-} =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 SECONDS [voran options...]" >&2; exit 2; }
seconds=$1
shift
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$seconds" "$@"
fi
build/release/platform/voran "$@" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
  'BEGIN { printf "%.2f %% of one core over %d s (%d clock ticks)\n", 100 * t / hz / s, s, t }'
