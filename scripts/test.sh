#!/usr/bin/env bash
# Installs what is missing, builds everything once and runs every test in
# that one build tree. The window tests get a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

# Tests never touch the user's own settings or the network.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

scripts/with-xvfb.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
