#!/usr/bin/env bash
# Installs what building Voran needs on a Debian machine, and with --test
# what running every test needs too, and nothing that is already there. Run
# by play.sh and test.sh; safe to rerun.
#   scripts/setup.sh [--test]
set -euo pipefail

packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev)
case "${1:-}" in
  "") ;;
  --test)
    # The window's test under a virtual X server.
    packages+=(xvfb xauth xdotool)
    # The checks that the committed pictures and font are what their scripts make.
    packages+=(python3-pil python3-numpy)
    # The firmware build and its check under QEMU.
    packages+=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm bc)
    ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
