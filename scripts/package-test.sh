#!/usr/bin/env bash
# Builds the Debian package, holds it to lintian (any error or warning fails),
# installs it into a fresh root with dpkg --root, runs the installed programs
# there (their versions, two rotations of a copy of the demo drive), removes
# the package and checks that nothing of it is left. Run by .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
bash scripts/package.sh
version=$(dpkg-parsechangelog -S Version)
deb=$(ls build-package/rotela_"$version"_*.deb)
fail() { echo "package-test: $*" >&2; exit 1; }

# Every library that CMake found comes from a package that debian/control's
# Build-Depends names, so the source package follows the build.
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | grep -oE '[a-z0-9][a-z0-9.+-]+' | sort -u)
cache=$(ls build-package/rotela-"$version"/obj-*/CMakeCache.txt)
for file in $(grep -oE '/usr/lib/[^;:" ]+\.(so|a)' "$cache" | sort -u); do
  [ -e "$file" ] || continue
  package=$(dpkg -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1) || continue
  case $package in libc6-dev | libstdc++-*-dev | libgcc-*-dev | linux-libc-dev | "") continue ;; esac
  grep -qx "$package" <<<"$build_depends" || fail "the build uses $file, but Build-Depends lacks $package"
done

echo "--- lintian $deb"
lintian_ok=yes
lintian --fail-on error,warning "$deb" >build-package/lintian.log 2>&1 || lintian_ok=no
grep -v 'running with root privileges' build-package/lintian.log || true
[ "$lintian_ok" = yes ] || fail "lintian finds errors or warnings"

root=$(mktemp -d)
trap '$sudo rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The fresh root has no libc6 and friends of its own: the host's serve.
dpkg_root() {
  $sudo dpkg --root="$root" --log=/dev/null --force-depends "$@" >build-package/dpkg.log 2>&1 ||
    { cat build-package/dpkg.log; fail "dpkg $* failed"; }
}
echo "--- dpkg --root $root -i $deb"
dpkg_root -i "$deb"

[ "$("$root/usr/bin/rotela" --version)" = "rotela $version" ] || fail "rotela --version is not $version"
[ "$("$root/usr/bin/rotela-logo" --version)" = "rotela-logo $version" ] ||
  fail "rotela-logo --version is not $version"
for program in rotela rotela-logo; do
  [ -s "$root/usr/share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
done
drive=$(mktemp -d)
trap '$sudo rm -rf "$root" "$drive"' EXIT
cp -R build-package/rotela-"$version"/obj-*/demo-drive/. "$drive"
for expected in CHECKS.RLE FRAME.RLE; do
  (cd / && DOSDRIVE_C="$drive" ROTELA_SOUND=none ROTELA_EXIT_STATUS=outcome "$root/usr/bin/rotela" '{*}') \
    >"$drive/out" || fail "the rotation to $expected gave exit status $?: $(cat "$drive/out")"
  comment=$(unzip -zq "$drive/WINDOWS/RLE/RLE.ZIP")
  [ "$comment" = "$expected " ] || fail "the archive's comment is '$comment', not '$expected '"
done
echo "--- the installed rotela rotated the demo drive: $(unzip -zq "$drive/WINDOWS/RLE/RLE.ZIP")"

echo "--- dpkg --root $root --purge rotela"
dpkg_root --purge rotela
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
  -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left after removal: $left"
left=$(cd "$root/var/lib/dpkg" && find . -name 'rotela*')
[ -z "$left" ] || fail "dpkg still holds: $left"
echo "package-test: built, lintian-clean, installed, rotated, removed without a trace"
