#!/usr/bin/env bash
# Installs what is missing, builds Voran and runs every test: once in a
# release build and under AddressSanitizer and UndefinedBehaviorSanitizer,
# once built by gcc and once by clang (whose checks gcc's lack; its build
# also runs the snapshot fuzz target over its corpus).
# The release build's tests include the firmware check (label firmware: the
# whole game on the emulated console, every frame compared with the host
# build's). Then the browser page in chromium (the web preset: the whole game,
# every frame compared with the headless runner's).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)
for preset in release asan clang-asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
echo "== web"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
ctest --preset web
