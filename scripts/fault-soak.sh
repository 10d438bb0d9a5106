#!/usr/bin/env bash
# The long form of the fault tests (tests/e2e/fault_test.cc): KILLS kills of the
# whole process tree at random moments (default 500), a file-size limit every
# 512 bytes through every file a run writes, and, where a small tmpfs can be
# mounted (root with the right to mount), that file system filling up. Then the
# same for image drives (tests/e2e/image_fault_test.cc): KILLS kills of runs on a
# floppy image and as many on a qcow2 of it (each killed write-back rolled back
# by the next run), a tmpfs
# with room for the image and little more, on which it still rotates, and a
# file-size limit (ulimit -f, SIGXFSZ as the shell leaves it) every 16 KB to 2 MB,
# and each host call of the table failed at its first, middle and last time.
# Usage: scripts/fault-soak.sh [KILLS] [BUILD_DIR]   (BUILD_DIR: build, or build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-500}
build_dir=${2:-build}
if [ "$build_dir" = build ]; then
  bash scripts/build.sh >/dev/null
else
  cmake --build "$build_dir" >/dev/null
fi

full_fs=""
mount_dir=$(mktemp -d)
image_mount_dir=$(mktemp -d)
cleanup() {
  for dir in "$mount_dir" "$image_mount_dir"; do
    mountpoint -q "$dir" && umount "$dir"
    rmdir "$dir"
  done
}
trap cleanup EXIT
image_full_fs=""
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m rotela-soak "$mount_dir" 2>/dev/null &&
  mount -t tmpfs -o size=2m rotela-image-soak "$image_mount_dir" 2>/dev/null; then
  full_fs=$mount_dir
  image_full_fs=$image_mount_dir
else
  echo "(no small file system: cannot mount a tmpfs here; that part is skipped)"
fi

start=$(date +%s)
ROTELA_FAULT_KILLS=$kills ROTELA_FAULT_LIMIT_STEP_BYTES=512 ROTELA_FAULT_ROOM_STEP_BYTES=4096 \
  ROTELA_FAULT_FULL_FS=$full_fs "$build_dir/bin/fault_tests" | grep -E '^(kills|  left|file-size|full file|\[  (PASSED|FAILED|SKIPPED) |\[       OK|.*Failure)'
status=${PIPESTATUS[0]}
ROTELA_IMAGE_KILLS=$kills ROTELA_IMAGE_FULL_FS=$image_full_fs ROTELA_IMAGE_LIMIT_STEP_KB=16 \
  ROTELA_IMAGE_EACH_CALL=all "$build_dir/bin/image_drive_tests" \
  --gtest_filter='*ImageKilled.*:ImageFullDisk.*:ImageFileSizeLimit.*:*ImageFailedCall.*' 2>/dev/null |
  grep -E '^(image kills|image file-size|\[  (PASSED|FAILED|SKIPPED) |\[       OK|.*Failure)'
image_status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && status=$image_status
echo "soak: $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
