#!/usr/bin/env bash
# The drawing of a board on the console, bounded whatever the tiles'
# positions: builds the firmware, runs its synthetic frames of tiles
# (voran --worst-tiles: every shift, tiles on one spot, on the grid, in a
# cascade and clipped at every edge) under QEMU with the frame plugin, and
# fails when a frame breaks the per-pixel rule or draws in more estimated
# cycles than the limit (5 % of a frame, as the firmware check's). Prints
# the dearest frame of each kind.
#   firmware_worst_tiles_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
limit=120000
cmake --preset firmware >/dev/null
cmake --build --preset firmware -j4 >/dev/null
elf=build/firmware/platform/firmware/voran-firmware.elf
plugin=build/firmware/host-tools/tools/qemu-frame-plugin/libvoran-frame-plugin.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
symbol() { arm-none-eabi-nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
begin=$(symbol voran_frame_begin)
end=$(symbol voran_frame_end)
[[ -n $begin && -n $end ]] || { echo "worst tiles: the frame markers are missing from $elf" >&2; exit 1; }
status=0
timeout 600 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
  -nographic -monitor none -serial none -kernel "$elf" \
  -plugin "$plugin,begin=$begin,end=$end,out=$work/cycles.txt" \
  -semihosting-config "enable=on,target=native,arg=voran,arg=--worst-tiles" > "$work/frames.txt" 2> "$work/errors.txt" ||
  status=$?
if (( status != 0 )); then
  cat "$work/errors.txt"
  echo "worst tiles: the synthetic frames ended with status $status" >&2
  exit 1
fi
frames=$(wc -l < "$work/frames.txt")
(( frames > 0 && frames == $(wc -l < "$work/cycles.txt") )) || {
  echo "worst tiles: $frames frames named, $(wc -l < "$work/cycles.txt") measured" >&2
  exit 1
}
# One line a frame: instructions, cycles, then what the frame shows. The
# kind is what the frame shows before its first comma.
paste -d' ' "$work/cycles.txt" "$work/frames.txt" | awk -v limit=$limit '
  { what = $0; sub(/^[^ ]* [^ ]* frame [0-9]*: /, "", what); kind = what; sub(/, .*/, "", kind)
    if ($2 > worst[kind]) { worst[kind] = $2; at[kind] = what }
    if (!(kind in seen)) { seen[kind] = 1; order[++n] = kind }
    if ($2 > limit) over++ ; if ($2 > top) top = $2 }
  END {
    for (k = 1; k <= n; k++) printf "worst tiles: %7d cycles: %s\n", worst[order[k]], at[order[k]]
    printf "worst tiles: %d frames by the rule, the dearest %d cycles (limit %d)\n", NR, top, limit
    if (over) { printf "worst tiles: %d frames OVER the limit\n", over; exit 1 } }'
