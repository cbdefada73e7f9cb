#!/usr/bin/env bash
# Builds Voran's Debian packages (voran, libretro-voran, voran-web) from a
# clean copy of this tree, as it is now, into build/packages/. Installs what
# the build needs first.
#   scripts/package.sh
#   apt install ./build/packages/voran_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
version=$(sed -n '1s/^voran (\([^)]*\)).*/\1/p' debian/changelog)
out=build/packages
src="$out/src/voran-$version"
# A fresh copy of the tracked and new files only: nothing of build/ or of an
# earlier package build comes along.
rm -rf "$out"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$src"
(cd "$src" && dpkg-buildpackage -us -uc -b)
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out"/
rm -rf "$out/src"
ls -l "$out"
