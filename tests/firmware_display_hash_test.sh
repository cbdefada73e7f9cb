#!/usr/bin/env bash
# The firmware's own check of its display driver's span hash
# (--check-display-hash): under QEMU, by the instructions of the driver's
# hash loop, every change of one pixel in one word of a span and one in
# another must change the span's check, over spans of one colour and of
# mixed pixels; a change that keeps it would leave a stale span on the
# display. It must exit 0; a fault names the span, the pixels and colours.
#   firmware_display_hash_test.sh FIRMWARE.elf
set -euo pipefail
elf=$1
status=0
out=$(timeout 300 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
  -nographic -monitor none -serial none -kernel "$elf" \
  -semihosting-config "enable=on,target=native,arg=voran,arg=--check-display-hash" 2>&1) || status=$?
if [[ $status -ne 0 || $out != "voran: every change of two pixels in two words of a span changes its check" ]]; then
  echo "display: the firmware's check of its span hash failed (status $status): $out"
  exit 1
fi
echo "display: every change of two pixels in two words of a span changes its check"
