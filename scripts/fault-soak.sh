#!/usr/bin/env bash
# The long form of the fault tests (tests/fault_test.cc): KILLS kills of the
# whole process tree at random moments (default 500), a file-size limit every
# 512 bytes through every file a run writes, and, where a small tmpfs can be
# mounted (root with the right to mount), that file system filling up.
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
cleanup() {
  mountpoint -q "$mount_dir" && umount "$mount_dir"
  rmdir "$mount_dir"
}
trap cleanup EXIT
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m rotela-soak "$mount_dir" 2>/dev/null; then
  full_fs=$mount_dir
else
  echo "(no small file system: cannot mount a tmpfs here; that part is skipped)"
fi

start=$(date +%s)
ROTELA_FAULT_KILLS=$kills ROTELA_FAULT_LIMIT_STEP_BYTES=512 ROTELA_FAULT_ROOM_STEP_BYTES=4096 \
  ROTELA_FAULT_FULL_FS=$full_fs "$build_dir/bin/fault_tests" | grep -E '^(kills|  left|file-size|full file|\[  (PASSED|FAILED|SKIPPED) |\[       OK|.*Failure)'
status=${PIPESTATUS[0]}
echo "soak: $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
