#!/usr/bin/env bash
# Builds the Linux tree (build/) and runs its whole CTest suite, the window
# tests under a private X server. Neither the Windows tree nor Wine is
# needed or touched; scripts/test.sh runs both platforms.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

scripts/with-test-home.sh scripts/with-xvfb.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
