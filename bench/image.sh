#!/usr/bin/env bash
# One rotation on an image drive, against the same rotation on a folder drive:
# a 512 MB FAT32 image (and a 64 MB one, to see what grows with the size), on
# each file system at hand: a tmpfs, the file system of TMPDIR (ext4 here, no
# reflinks), and one with reflinks (XFS or Btrfs) where one is mounted at
# REFLINK_DIR, or, as root with xfsprogs, a loop-mounted XFS made here.
# Prints the median wall time of RUNS runs and the peak memory of the largest
# process of the tree (rotela, or mtools and fsck.fat, which it runs).
#
# Usage: bench/image.sh [BUILD_DIR]   (default: build, built by scripts/build.sh)
# Settings: RUNS (5), REFLINK_DIR, TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
build=${1:-build}
[ "$build" = build ] && bash scripts/build.sh >/dev/null
build=$(cd "$build" && pwd)
export MTOOLS_SKIP_CHECK=1 ROTELA_SOUND=none
work=$(mktemp -d)
loop_mount=""
cleanup() {
  [ -n "$loop_mount" ] && umount "$loop_mount" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The places: name and folder.
places=("tmpfs:$(mktemp -d /dev/shm/rotela-bench-XXXXXX)" "$(stat -f -c %T "$work"):$work")
if [ -n "${REFLINK_DIR:-}" ]; then
  places+=("reflink $(stat -f -c %T "$REFLINK_DIR"):$REFLINK_DIR")
elif [ "$(id -u)" -eq 0 ] && command -v mkfs.xfs >/dev/null; then
  truncate -s 1400M "$work/xfs.img"
  mkfs.xfs -q -m reflink=1 "$work/xfs.img"
  mkdir "$work/xfs"
  if mount -o loop "$work/xfs.img" "$work/xfs" 2>/dev/null; then
    loop_mount=$work/xfs
    places+=("xfs (reflinks):$work/xfs")
  fi
fi
trap 'cleanup; rm -rf "${places[0]#*:}"' EXIT

# The drive: the demo drive's Windows files and logos, and a file that fills
# most of the image, so that the image is data rather than holes.
make_image() {  # path, size in MiB
  rm -f "$1"
  mkfs.fat -C -F 32 "$1" $(($2 * 1024)) >/dev/null
  mcopy -s -i "$1" "$build/demo-drive/WINDOWS" ::/
  head -c $(($2 * 1024 * 1024 * 3 / 4)) /dev/urandom > "$work/filler"
  mcopy -i "$1" "$work/filler" ::/FILLER.BIN
  rm "$work/filler"
}

# Median seconds and peak KiB of RUNS runs of rotela with DOSDRIVE_C=$1.
measure() {
  local times=() peak=0 line
  for _ in $(seq "$runs"); do
    line=$(DOSDRIVE_C=$1 /usr/bin/time -f "%e %M" "$build/bin/rotela" '{*}' 2>&1 >/dev/null | tail -1)
    times+=("${line% *}")
    [ "${line#* }" -gt "$peak" ] && peak=${line#* }
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" "$peak"
}

printf '%-18s %-10s %10s %12s\n' "file system" "drive" "median s" "peak KiB"
for place in "${places[@]}"; do
  name=${place%%:*}
  folder=${place#*:}
  rm -rf "$folder/drive" && cp -r "$build/demo-drive" "$folder/drive"
  read -r seconds peak < <(measure "$folder/drive")
  printf '%-18s %-10s %10s %12s\n' "$name" "folder" "$seconds" "$peak"
  for size in 64 512; do
    make_image "$folder/win31.img" "$size"
    read -r seconds peak < <(measure "$folder/win31.img")
    fsck.fat -n "$folder/win31.img" >/dev/null
    printf '%-18s %-10s %10s %12s\n' "$name" "${size} MB" "$seconds" "$peak"
    rm -f "$folder/win31.img"
  done
  rm -rf "$folder/drive"
done
