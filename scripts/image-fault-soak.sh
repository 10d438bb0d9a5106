#!/usr/bin/env bash
# The long form of the image drive fault tests (tests/image_fault_test.cc):
# KILLS kills of the whole process tree at random moments of runs on a floppy
# image (default 200), and, where a small tmpfs can be mounted (root with the
# right to mount), that file system filling up while the new image is written.
# Usage: scripts/image-fault-soak.sh [KILLS] [BUILD_DIR]   (BUILD_DIR: build, or build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
build_dir=${2:-build}
if [ "$build_dir" = build ]; then
  bash scripts/build.sh >/dev/null
else
  cmake --build "$build_dir" >/dev/null
fi

full_fs=""
mount_dir=$(mktemp -d)
cleanup() {
  mountpoint -q "$mount_dir" && umount "$mount_dir"
  rmdir "$mount_dir"
}
trap cleanup EXIT
# Room for a 1.44 MB floppy image, not for a second one beside it.
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=2m rotela-image-soak "$mount_dir" 2>/dev/null; then
  full_fs=$mount_dir
else
  echo "(no small file system: cannot mount a tmpfs here; that part is skipped)"
fi

start=$(date +%s)
ROTELA_IMAGE_KILLS=$kills ROTELA_IMAGE_FULL_FS=$full_fs \
  "$build_dir/bin/image_drive_tests" --gtest_filter='ImageKilled.*:ImageFullDisk.*' |
  grep -E '^(image kills|\[  (PASSED|FAILED|SKIPPED) |\[       OK|.*Failure)'
status=${PIPESTATUS[0]}
echo "soak: $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
