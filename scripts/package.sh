#!/usr/bin/env bash
# Builds the Debian package of Rotela with dpkg-buildpackage, in a copy of the
# source tree under build-package/, where the .deb lands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
version=$(dpkg-parsechangelog -S Version)
cmake_version=$(sed -n 's/^project(rotela VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$cmake_version" ]; then
  echo "package: debian/changelog is at $version, CMakeLists.txt at $cmake_version" >&2
  exit 1
fi
out=build-package
rm -rf "$out"
mkdir -p "$out/rotela-$version"
tar -c --exclude-vcs --anchored --exclude='./build*' --exclude=./demo --exclude=./fuzz/crashes . |
  tar -x -C "$out/rotela-$version"
(cd "$out/rotela-$version" && dpkg-buildpackage -us -uc -b -j"${ROTELA_JOBS:-auto}" >../build.log 2>&1) ||
  { tail -n 40 "$out/build.log"; exit 1; }
ls "$out/rotela_${version}_"*.deb
