#!/usr/bin/env bash
# Runs one of the firmware's own checks under QEMU and holds it to its line
# of success: --check-bitmaps draws bitmaps at every column of a word,
# clipped at both sides, with and without an invisible colour, over
# backgrounds that make each of the Thumb rows' ways count, and holds each
# to the per-pixel rule; --check-display-hash makes every change of one
# pixel in one word of a span and one in another, by the display driver's
# own hash loop, and each must change the span's check (one that keeps it
# would leave a stale span on the display). A fault names the case, and the
# seed where there is one. Prints LABEL: and the check's line on success.
#   firmware_self_check.sh FIRMWARE.elf FLAG LABEL 'LINE OF SUCCESS'
set -euo pipefail
(( $# == 4 )) || { echo "usage: firmware_self_check.sh FIRMWARE.elf FLAG LABEL 'LINE OF SUCCESS'" >&2; exit 2; }
elf=$1 flag=$2 label=$3 expected=$4
status=0
out=$(timeout 300 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
  -nographic -monitor none -serial none -kernel "$elf" \
  -semihosting-config "enable=on,target=native,arg=voran,arg=$flag" 2>&1) || status=$?
if [[ $status -ne 0 || $out != "voran: $expected" ]]; then
  echo "$label: the firmware's $flag failed (status $status): $out"
  exit 1
fi
echo "$label: $expected"
