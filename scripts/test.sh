#!/usr/bin/env bash
# Installs what is missing, builds Voran and runs every test: once in a
# release build and under AddressSanitizer and UndefinedBehaviorSanitizer,
# once built by gcc and once by clang (whose checks gcc's lack; its build
# also runs the snapshot fuzz target over its corpus).
# The release build's tests include the firmware check (label firmware: the
# whole game on the emulated console, every frame compared with the host
# build's). Then the browser page in chromium (the web preset: the whole game,
# every frame compared with the headless runner's).
#
# Here a compiler warning fails the build (CMAKE_COMPILE_WARNING_AS_ERROR),
# so that none creeps in; the presets themselves leave warnings as warnings,
# so that a newer compiler's new ones do not stop a player's build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)
for preset in release asan clang-asan; do
  echo "== $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
echo "== web"
cmake --preset web -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build --preset web -j"$jobs"
ctest --preset web
