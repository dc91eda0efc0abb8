#!/usr/bin/env bash
# Installs what is missing, builds everything once per platform and runs
# every test in those build trees: the Linux tree (build/, window tests under
# a private X server) and the Windows x64 tree (build-win/, under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/install-windows-packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
scripts/build-windows.sh build-win

# Tests never touch the user's own settings or the network.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

status=0
echo "== Linux tests =="
scripts/with-xvfb.sh ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
echo "== Windows tests (Wine) =="
ctest --test-dir build-win --output-on-failure -j "$(nproc)" || status=1
echo "== Sanitizer tree (ASan, UBSan, fuzz targets) =="
scripts/test-sanitizers.sh build-sanitize || status=1
exit $status
