#!/usr/bin/env bash
# Installs the build into a temporary prefix and rotates a copy of the demo
# drive with the installed rotela, run from outside the drive through DOSDRIVE_C.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cp -R "$build/demo-drive" "$prefix/drive"
for expected in BANDS.RLE CHECKS.RLE; do
  (cd / && DOSDRIVE_C="$prefix/drive" ROTELA_SOUND=none "$prefix/bin/rotela" '{*}') > "$prefix/out"
  comment=$(unzip -zq "$prefix/drive/WINDOWS/RLE/RLE.ZIP")
  [ "$comment" = "$expected " ] || { echo "comment is '$comment', not '$expected '"; cat "$prefix/out"; exit 1; }
done
[ -s "$prefix/share/man/man1/rotela.1.gz" ] || { echo "no man page installed"; exit 1; }
echo "installed rotela rotated the demo drive"
