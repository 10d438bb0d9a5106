#!/usr/bin/env bash
# Rotations on image drives, against the goals of the in-place write-back:
#   - a full 2 GB image against a 32 MB one, interleaved, for raw, dynamic VHD
#     and qcow2: the ratio of the medians (goal: at most 2);
#   - a 32 MB raw image against the same rotation by hand with mtools, in
#     place and unguarded (bench/image_by_hand.sh), over ROUNDS interleaved
#     rounds (goal: at most 1.5);
#   - the bytes written to the image and its journal in one rotation of each
#     2 GB image, counted with strace (goal: under 8 MB);
#   - a 1 GB image on a file system with 64 MB free (root: a tmpfs): it rotates.
# The images live in TMPDIR (ext4 here, no reflinks), three quarters of each
# a file of random data, so that they are data rather than holes; both
# fsck.fat checks of each rotation are kept.
#
# Usage: bench/image.sh [BUILD_DIR]   (default: build, built by scripts/build.sh)
# Settings: RUNS (11, for the size ratios), ROUNDS (100, against mtools), TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
rounds=${ROUNDS:-100}
build=${1:-build}
[ "$build" = build ] && bash scripts/build.sh >/dev/null
build=$(cd "$build" && pwd)
export MTOOLS_SKIP_CHECK=1 ROTELA_SOUND=none
work=$(mktemp -d)
small_fs=""
cleanup() {
  [ -n "$small_fs" ] && umount "$small_fs" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
echo "file system of the images: $(stat -f -c %T "$work") ($work)"

# A FAT image of SIZE MiB (FAT16 below 256 MiB, as DOS made them, FAT32 from
# there) with the demo drive's Windows files and logos and a file of random
# data that fills three quarters of it.
make_image() {  # path, size in MiB
  rm -f "$1"
  local bits=32
  [ "$2" -lt 256 ] && bits=16
  mkfs.fat -C -F "$bits" "$1" $(($2 * 1024)) >/dev/null
  mcopy -s -i "$1" "$build/demo-drive/WINDOWS" ::/
  mmd -i "$1" ::/DATA
  head -c $(($2 * 1024 * 1024 * 3 / 4)) /dev/urandom >"$work/filler"
  mcopy -i "$1" "$work/filler" ::/DATA/FILLER.BIN
  rm "$work/filler"
}

seconds() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}
rotate() { DOSDRIVE_C=$1 "$build/bin/rotela" '{*}'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_image "$work/small.img" 32
make_image "$work/large.img" 2048
for format in vpc qcow2; do
  qemu-img convert -f raw -O "$format" "$work/small.img" "$work/small.$format"
  qemu-img convert -f raw -O "$format" "$work/large.img" "$work/large.$format"
done

printf '\n%-12s %12s %12s %8s  %s\n' "format" "32 MB s" "2 GB s" "ratio" "(goal: at most 2)"
for format in img vpc qcow2; do
  : >"$work/t.small"
  : >"$work/t.large"
  for _ in $(seq "$runs"); do
    seconds rotate "$work/small.$format" >>"$work/t.small"
    seconds rotate "$work/large.$format" >>"$work/t.large"
  done
  small=$(median <"$work/t.small")
  large=$(median <"$work/t.large")
  name=$format
  [ "$format" = img ] && name=raw
  [ "$format" = vpc ] && name="dynamic VHD"
  printf '%-12s %12s %12s %8s\n' "$name" "$small" "$large" "$(echo "scale=2; $large / $small" | bc)"
  fsck.fat -n "$work/large.img" >/dev/null
done

# Against mtools by hand, on copies of one 32 MB image.
cp "$work/small.img" "$work/hand.img"
: >"$work/t.rotela"
: >"$work/t.hand"
for _ in $(seq "$rounds"); do
  seconds rotate "$work/small.img" >>"$work/t.rotela"
  seconds bash bench/image_by_hand.sh "$work/hand.img" >>"$work/t.hand"
done
rotela_s=$(median <"$work/t.rotela")
hand_s=$(median <"$work/t.hand")
printf '\n32 MB raw, %s rounds: rotela %s s, mtools by hand %s s, ratio %s (goal: at most 1.5)\n' \
  "$rounds" "$rotela_s" "$hand_s" "$(echo "scale=2; $rotela_s / $hand_s" | bc)"

# Bytes written to the image and its journal (the private copy is elsewhere).
printf '\n%-12s %16s %16s  %s\n' "2 GB" "bytes written" "of it journal" "(goal: under 8 MB)"
for format in img vpc qcow2; do
  image=$work/large.$format
  strace -f -qq -e trace=pwrite64,write,pwritev,pwritev2 -e signal=none -y -o "$work/trace" \
    env DOSDRIVE_C="$image" "$build/bin/rotela" '{*}' >/dev/null 2>&1
  read -r total journal < <(awk -v image="$image" '
    match($0, /<[^>]*>/) {
      path = substr($0, RSTART + 1, RLENGTH - 2)
      n = $NF + 0
      if (path == image) total += n
      if (path == image ".rotela-journal") { total += n; journal += n }
    }
    END { print total + 0, journal + 0 }' "$work/trace")
  name=$format
  [ "$format" = img ] && name=raw
  [ "$format" = vpc ] && name="dynamic VHD"
  printf '%-12s %16s %16s\n' "$name" "$total" "$journal"
done

# A 1 GB image on a file system with 64 MB free.
if [ "$(id -u)" -eq 0 ]; then
  small_fs=$work/small-fs
  mkdir "$small_fs"
  make_image "$work/gb.img" 1024
  used=$(du -B1M "$work/gb.img" | cut -f1)
  if mount -t tmpfs -o size=$((used + 64))m rotela-bench "$small_fs"; then
    cp "$work/gb.img" "$small_fs/win31.img"
    rm "$work/gb.img"
    free=$(df -B1M --output=avail "$small_fs" | tail -1)
    if TMPDIR=$small_fs rotate "$small_fs/win31.img" >/dev/null 2>"$work/err" &&
      fsck.fat -n "$small_fs/win31.img" >/dev/null; then
      printf '\n1 GB image (%s MB of data) with %s MB free: rotates, fsck.fat -n clean\n' "$used" "${free// /}"
    else
      printf '\n1 GB image (%s MB of data) with %s MB free: FAILED: %s\n' "$used" "${free// /}" "$(cat "$work/err")"
    fi
  fi
else
  echo "(not root: the 1 GB image on a small file system is skipped)"
fi
