#!/usr/bin/env bash
# The firmware's own check of its Thumb rows for bitmaps (--check-bitmaps):
# under QEMU it draws bitmaps at every column of a word, clipped at both
# sides, with and without an invisible colour, over backgrounds that make
# each of its ways through a row count, and holds each to the rule. It
# must exit 0; a fault names the case and the seed.
#   firmware_bitmap_test.sh FIRMWARE.elf
set -euo pipefail
elf=$1
status=0
out=$(timeout 120 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
  -nographic -monitor none -serial none -kernel "$elf" \
  -semihosting-config "enable=on,target=native,arg=voran,arg=--check-bitmaps" 2>&1) || status=$?
if [[ $status -ne 0 || $out != "voran: every bitmap row drawn by the rule" ]]; then
  echo "bitmaps: the firmware's check of its bitmap rows failed (status $status): $out"
  exit 1
fi
echo "bitmaps: the firmware draws every case of its bitmap check by the rule"
