#!/usr/bin/env bash
# Installs the build into a temporary prefix and rotates a copy of the demo
# drive with the installed rotela, run from outside the drive through DOSDRIVE_C.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cp -R "$build/demo-drive" "$prefix/drive"
for expected in CHECKS.RLE FRAME.RLE; do
  (cd / && DOSDRIVE_C="$prefix/drive" ROTELA_SOUND=none "$prefix/bin/rotela" '{*}') > "$prefix/out"
  comment=$(unzip -zq "$prefix/drive/WINDOWS/RLE/RLE.ZIP")
  [ "$comment" = "$expected " ] || { echo "comment is '$comment', not '$expected '"; cat "$prefix/out"; exit 1; }
done
[ -s "$prefix/share/man/man1/rotela.1.gz" ] || { echo "no man page installed"; exit 1; }
[ -s "$prefix/share/man/man1/rotela-logo.1.gz" ] || { echo "no rotela-logo man page installed"; exit 1; }
for program in rotela rotela-logo; do
  [ -s "$prefix/share/bash-completion/completions/$program" ] || { echo "no bash completion for $program installed"; exit 1; }
done
checked=$("$prefix/bin/rotela-logo" check "$prefix/drive/WINDOWS/RLE/RLE.ZIP" || true)
[[ "$checked" == *"5 logos checked: 1 with problems"* ]] || { echo "installed rotela-logo did not check the demo drive"; exit 1; }
echo "installed rotela rotated the demo drive"
