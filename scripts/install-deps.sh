#!/usr/bin/env bash
# Installs what building and testing Rotela needs, from Debian's packages.
# Does nothing when everything is there already.
set -euo pipefail

# libasound2-dev: the alert's tones through the sound device (optional for the build;
# rotela loads libasound.so.2 when an alert first sounds);
# tmux and sox: the tests of the screen and of the tones; clang: the fuzz targets;
# libminizip-dev (with zlib1g-dev): the archive tools' ZIP reading and writing,
# linked in from the static libraries; libchafa-dev (with libglib2.0-dev): rotela-logo's
# terminal drawing; python3-pil: the independent decoder in its tests;
# mtools and dosfstools: image drives (mcopy, fsck.fat), fdisk (sfdisk) and dosbox their tests.
# qemu-utils (qemu-nbd, qemu-img) and libnbd-dev: image drives in containers (VHD, qcow2, VDI,
# VMDK), read and written through QEMU's drivers; bximage: the tests' Bochs images.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev
  libminizip-dev zlib1g-dev zip unzip p7zip-full python3 dpkg-dev gzip libasound2-dev tmux sox time
  libchafa-dev libglib2.0-dev python3-pil
  mtools dosfstools fdisk dosbox
  qemu-utils libnbd-dev bximage
  acl  # setfacl and getfacl: a replaced file keeps its ACL
  libvips-dev  # rotela-logo: pictures read, scaled and written; the sheet's names drawn with vips_text
  # the tests make one picture in every format with Debian's own converters
  imagemagick webp libheif-examples libjxl-tools libtiff-tools librsvg2-bin libimage-exiftool-perl
  libgs-common  # colour profiles (ROMM RGB) for the test of ICC conversion
  fonts-dejavu-core  # a font for vips_text (through fontconfig) on a machine without one
  libbz2-dev  # PKUNZIP extracts BZip2 members, linked in from libbz2.a
  debhelper lintian  # scripts/package-test.sh: the Debian package built and checked
  bash-completion  # where the completion goes (pkg-config), and its test
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
