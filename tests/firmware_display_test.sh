#!/usr/bin/env bash
# The firmware check sees the display: when one pixel write of the display
# driver is lost on its way (the plugin drops the first of frame 6, which
# sends a few spans), the display rebuilt from the writes no longer shows
# the host build's frame, and the check fails naming frame 6 and the first
# pixel that differs.
#   firmware_display_test.sh SOURCE_DIR HOST_RUNNER
set -euo pipefail
cd "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
VORAN_LOSE_DISPLAY_WRITE=6 VORAN_HOST_RUNNER=$2 VORAN_BUDGET=report \
  scripts/firmware-check.sh tests/data/menu-outro.txt 12 > "$work/out" 2>&1 || status=$?
if (( status == 0 )) || ! grep -qE '^display: DIFFERENT after frame 6: [0-9]+ pixels, the first at x [0-9]+, y [0-9]+ showing 0x[0-9a-f]{4} where the host.s frame has 0x[0-9a-f]{4}$' "$work/out"; then
  cat "$work/out"
  echo "firmware_display_test: expected a failure naming frame 6 and a pixel (status $status)" >&2
  exit 1
fi
grep '^display: ' "$work/out"
# And without the loss the same run passes the display check.
VORAN_HOST_RUNNER=$2 VORAN_BUDGET=report scripts/firmware-check.sh tests/data/menu-outro.txt 12 > "$work/out" 2>&1 || {
  cat "$work/out"; echo "firmware_display_test: the run without a lost write failed" >&2; exit 1; }
grep -qxF "display: after every frame the host build's frame, rebuilt from the driver's writes" "$work/out" || {
  cat "$work/out"; echo "firmware_display_test: the run without a lost write did not pass the display check" >&2; exit 1; }
echo "the check names frame 6 when a write is lost, and passes without the loss"
