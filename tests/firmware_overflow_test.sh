#!/usr/bin/env bash
# A firmware whose constant data overflow the console's flash does not link,
# and the link says why in the linker script's words: the firmware build's
# voran-firmware-overflow target, which adds 300 KB of constants.
#   firmware_overflow_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
expected="Voran firmware: code and constant data do not fit the 256 KB of flash"
cmake --preset firmware >/dev/null
if out=$(cmake --build --preset firmware --target voran-firmware-overflow 2>&1); then
  echo "firmware_overflow_test: the firmware with 300 KB more constants linked; voran.ld must stop it" >&2
  exit 1
fi
if ! grep -qF "$expected" <<< "$out"; then
  echo "$out" >&2
  echo "firmware_overflow_test: the link failed, but without the message \"$expected\"" >&2
  exit 1
fi
echo "the link stopped: $expected"
