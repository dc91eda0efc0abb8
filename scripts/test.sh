#!/usr/bin/env bash
# Installs what is missing, builds each tree once and runs every test in it:
# the Linux tree (build/, window tests under a private X server), the Windows
# x64 tree (build-win/, under Wine) and the sanitizer tree (build-sanitize/,
# clang with ASan and UBSan, and the fuzz targets). Tests never touch the
# user's own settings or the network.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/install-windows-packages.sh

status=0
echo "== Linux tree =="
scripts/test-linux.sh || status=1
echo "== Windows tree (Wine) =="
{ scripts/build-windows.sh build-win &&
  scripts/with-test-home.sh ctest --test-dir build-win --output-on-failure -j "$(nproc)"; } || status=1
echo "== Sanitizer tree (ASan, UBSan, fuzz targets) =="
scripts/test-sanitizers.sh build-sanitize || status=1
exit $status
