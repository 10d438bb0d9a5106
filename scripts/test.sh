#!/usr/bin/env bash
# Builds Rotela and runs every test. With --sanitize, the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "${1:-}" = "--sanitize" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTELA_SANITIZE=ON \
    -DROTELA_WERROR="${ROTELA_WERROR:-OFF}" >/dev/null
  cmake --build build-asan
  ctest --test-dir build-asan -j"$jobs" --output-on-failure
  exit
fi
bash scripts/build.sh
ctest --test-dir build -j"$jobs" --output-on-failure
