#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 and its host tests with MinGW-w64:
# installs missing packages, builds the Windows libraries once, configures
# the tree with the MinGW toolchain file and builds.
#
# Usage: scripts/build-windows.sh [build-dir [targets...]]
#   build-dir defaults to build-win; without targets everything is built:
#   the VST3, the host tests and the unit tests (benchmarks are left out).
# Then: ctest --test-dir build-win
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${1:-${repo_root}/build-win}")
shift || true
targets=("$@")

"${repo_root}/scripts/build-windows-deps.sh" "${build_dir}"

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "${repo_root}")}

if [ ! -f "${build_dir}/CMakeCache.txt" ]; then
    cmake -S "${repo_root}" -B "${build_dir}" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="${repo_root}/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCORVANE_BUILD_BENCHMARKS=OFF
fi
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "${build_dir}" --target "${targets[@]}"
else
    cmake --build "${build_dir}"
fi
