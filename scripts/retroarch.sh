#!/usr/bin/env bash
# Plays Voran's libretro core from this tree in RetroArch, with save states,
# rewind and run-ahead: RetroArch learns what a core can do from its info
# file, which it reads only from its info directory, so this points that
# directory at the build for this run (the player's own configuration is
# otherwise used as it is). Builds the core first with the libretro preset
# when no build has one. Options go to RetroArch.
#   scripts/retroarch.sh [retroarch options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
for dir in "$root/build/release" "$root/build/libretro"; do
  if [ -f "$dir/voran_libretro.so" ] && [ -f "$dir/voran_libretro.info" ]; then build=$dir; break; fi
done
if [ -z "$build" ]; then
  "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset libretro >/dev/null && cmake --build --preset libretro)
  build=$root/build/libretro
fi
command -v retroarch >/dev/null || { echo "retroarch.sh: RetroArch is not installed (Debian's retroarch)" >&2; exit 2; }
config=$(mktemp)
trap 'rm -f "$config"' EXIT
printf 'libretro_info_path = "%s"\n' "$build" >"$config"
retroarch --appendconfig="$config" -L "$build/voran_libretro.so" "$@"
