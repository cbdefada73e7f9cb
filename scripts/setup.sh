#!/usr/bin/env bash
# Installs what building Voran needs on a Debian machine, with --web what
# the browser page's build needs, with --package what building its Debian
# packages needs, and with --test what running every test needs too, and
# nothing that is already there. Run by play.sh, web.sh, package.sh and
# test.sh; safe to rerun.
#   scripts/setup.sh [--web | --package | --test]
set -euo pipefail
cd "$(dirname "$0")/.."

# help2man makes the manual page from the program's --help; retroarch-dev
# holds libretro.h, the interface of the libretro core.
packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libgif-dev libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
          help2man retroarch-dev)
# The page: clang's wasm32 target with its C and C++ libraries, binaryen's
# wasm-opt, and Python's web server for scripts/web.sh.
web_packages=(clang lld llvm wasi-libc libc++-dev-wasm32 libclang-rt-dev-wasm32 binaryen python3)
# The Debian packages: debhelper and dpkg-dev, and the Build-Depends of
# debian/control that the build above does not already bring.
package_packages=(debhelper dpkg-dev libx11-dev)
node_modules=false
case "${1:-}" in
  "") ;;
  --web) packages+=("${web_packages[@]}") ;;
  --package) packages+=("${web_packages[@]}" "${package_packages[@]}") ;;
  --test)
    # The page and its test in chromium, driven from Node.js by the npm
    # packages of tests/web (node and npm may come from elsewhere than
    # Debian: only missing commands are installed).
    packages+=("${web_packages[@]}" chromium)
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    node_modules=true
    # The window's tests under a virtual X server, and the libretro core's
    # in RetroArch there, whose window xwd reads.
    packages+=(xvfb xauth xdotool x11-apps retroarch)
    # dbus-launch, which a window without a session bus must not start.
    packages+=(dbus-x11)
    # The checks that the committed pictures and font are what their scripts make.
    packages+=(python3-pil python3-numpy)
    # Every shell script is held to shellcheck.
    packages+=(shellcheck)
    # The firmware build and its check under QEMU.
    packages+=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm bc)
    # The packages, and the checks of them and of the desktop files: lintian,
    # desktop-file-validate, appstreamcli and man.
    packages+=("${package_packages[@]}" lintian desktop-file-utils appstream man-db)
    ;;
  *) echo "usage: $0 [--web | --package | --test]" >&2; exit 2 ;;
esac

# The test's npm packages, as tests/web/package-lock.json pins them, when
# node_modules is missing or older than the lock file.
npm_install() {
  $node_modules || return 0
  local lock=tests/web/package-lock.json installed=tests/web/node_modules/.package-lock.json
  [ -f "$installed" ] && [ "$installed" -nt "$lock" ] && return 0
  echo "Installing the npm packages of tests/web"
  npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_install
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A fresh machine is often running its automatic upgrades: wait for the
# package manager's lock (up to 20 minutes) instead of failing at once.
lock=(-o DPkg::Lock::Timeout=1200)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
npm_install
