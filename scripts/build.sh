#!/usr/bin/env bash
# Installs what the build needs, then configures and builds into build/.
# ROTELA_WERROR=ON makes every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTELA_WERROR="${ROTELA_WERROR:-OFF}" >/dev/null
cmake --build build
