#!/usr/bin/env bash
# Installs what is missing, builds the browser page (build/web/index.html)
# and serves it on this machine only, printing the address to open. The page
# also works opened straight from disk, and from any static web server.
#   scripts/web.sh [PORT]      (default 8220; Ctrl+C stops the server)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8220}
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "usage: $0 [PORT], PORT from 1 to 65535" >&2
  exit 2
fi
scripts/setup.sh --web
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" --target voran-page
echo "Voran: http://127.0.0.1:$port/  (or open build/web/index.html directly)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
