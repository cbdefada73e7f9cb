#!/usr/bin/env bash
# The firmware's float helpers under QEMU against the host's arithmetic:
# builds the firmware preset's voran-soft-float-check, then runs the host's
# side of the test (soft_float_firmware_test) on it.
#   firmware_soft_float_test.sh SOURCE_DIR SOFT_FLOAT_FIRMWARE_TEST
set -euo pipefail
cd "$1"
cmake --preset firmware >/dev/null
cmake --build --preset firmware -j4 --target voran-soft-float-check >/dev/null
VORAN_SOFT_FLOAT_FIRMWARE=$PWD/build/firmware/platform/firmware/voran-soft-float-check.elf exec "$2"
