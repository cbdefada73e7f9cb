#!/usr/bin/env bash
# Installs what is missing, builds Voran and starts it in a window.
# Any arguments go to the game (for instance --scale 3 or --fullscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target voran
exec build/release/platform/voran "$@"
