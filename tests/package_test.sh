#!/usr/bin/env bash
# The Debian packages as players get them: built from a clean copy of the
# tree by scripts/package.sh, checked by lintian (no error, no warning), the
# desktop entry, AppStream data and manual page by their own validators, and
# unpacked into a scratch root, where every file must be and the program must
# run. Nothing is installed on this machine: the root is build/packages/root,
# which the RetroArch test of the unpacked core then uses.
#   tests/package_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
fail() { echo "package test: $*" >&2; exit 1; }

scripts/package.sh
out=build/packages
version=$(sed -n '1s/^voran (\([^)]*\)).*/\1/p' debian/changelog)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

echo "== lintian"
lintian --fail-on error,warning --info "$out/voran_${version}_${arch}.changes" || fail "lintian reports errors or warnings"

root="$out/root"
rm -rf "$root"
mkdir -p "$root"
for deb in voran_${version}_${arch} libretro-voran_${version}_${arch} voran-web_${version}_all; do
  [ -f "$out/$deb.deb" ] || fail "$deb.deb was not built"
  dpkg-deb -x "$out/$deb.deb" "$root"
done

echo "== files"
id=org.voran.Voran
expected=(
  usr/games/voran usr/lib/voran/voran-window.so
  "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" usr/share/man/man6/voran.6.gz
  "usr/lib/$multiarch/libretro/voran_libretro.so" usr/share/libretro/info/voran_libretro.info
  usr/share/voran/web/index.html usr/share/voran/web/manifest.webmanifest usr/share/voran/web/sw.js
  usr/share/voran/web/icons/180.png usr/share/voran/web/icons/192.png usr/share/voran/web/icons/512.png
  usr/share/voran/web/icons/maskable-512.png
  usr/share/doc/voran/copyright usr/share/doc/libretro-voran/copyright usr/share/doc/voran-web/copyright
)
for size in 16 22 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "$f is in no package"
done

echo "== validators"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli refuses the metainfo"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/voran.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"

echo "== the unpacked program"
[ "$("$root/usr/games/voran" --version)" = "voran $version" ] || fail "the unpacked voran --version is not 'voran $version'"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$root/usr/games/voran" --headless --frames 60 --input tests/data/full-game.txt --dump "$scratch/dump" --dump-frames 59 ||
  fail "the unpacked voran does not run headless"
[ -f "$scratch/dump/frame-000059.png" ] || fail "the unpacked voran's headless run dumped no frame"
# The window, on SDL's display-less driver: the program finds its module in
# ../lib/voran, as installed.
SDL_VIDEODRIVER=dummy "$root/usr/games/voran" --frames 3 || fail "the unpacked voran cannot open its window module"
echo "package test: passed"
