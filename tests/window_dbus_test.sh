#!/usr/bin/env bash
# Without a session bus the window starts no D-Bus daemon: libdbus would
# autolaunch one (through dbus-launch, Debian's dbus-x11) that outlives the
# game until the X server ends, and record it under $HOME/.dbus.
#   window_dbus_test.sh VORAN
set -euo pipefail
voran=$(realpath "$1")
home=$(mktemp -d)
# A daemon that was started anyway is ended with the test (its record holds
# its process id).
cleanup() {
  for record in "$home"/.dbus/session-bus/*; do
    [ -f "$record" ] || continue
    pid=$(sed -n 's/^DBUS_SESSION_BUS_PID=//p' "$record")
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$home"
}
trap cleanup EXIT
command -v dbus-launch >/dev/null || { echo "window_dbus_test: dbus-launch is missing (Debian's dbus-x11)" >&2; exit 1; }
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" xvfb-run -a -s "-screen 0 640x480x24" "$voran" --frames 20
if [ -d "$home/.dbus/session-bus" ]; then
  echo "window_dbus_test: the window autolaunched a D-Bus daemon:" "$home"/.dbus/session-bus/* >&2
  exit 1
fi
echo "window_dbus_test: no D-Bus daemon started"
