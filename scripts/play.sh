#!/usr/bin/env bash
# Installs what is missing, builds Voran and starts it in a window.
# Any arguments go to the game (for instance --scale 3 or --fullscreen).
# The game runs in the directory play.sh was called from, so that
# --input mine.txt, --record and F12's screenshots mean files there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" --target voran)
exec "$root/build/release/platform/voran" "$@"
