# shellcheck shell=bash
# What the window tests share: a fresh directory, $dir, removed when the test
# ends, and a session script run under a virtual X server, in which
# voran_window gives the game's window (and fails after 20 s rather than wait
# forever when the program dies before its window opens).
#   . "$(dirname "$0")/support/window_session.sh"
#   in_virtual_x SCRIPT ARGS...
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

voran_window() { timeout 20 xdotool search --sync --name '^Voran$' | head -1; }

in_virtual_x() {
  # bash reads BASH_ENV before the session script; the session is a process
  # of its own, started by xvfb-run, so a function cannot reach it otherwise.
  declare -f voran_window > "$dir/window-session-env.sh"
  BASH_ENV="$dir/window-session-env.sh" xvfb-run -a -s "-screen 0 800x600x24" bash "$@"
}
