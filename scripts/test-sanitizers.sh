#!/usr/bin/env bash
# The sanitizer tree: builds build-sanitize/ once with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (every report fatal) and libFuzzer's coverage
# instrumentation, then runs its whole CTest suite: the Linux tests (window
# tests under a private X server), then each fuzz target's bounded run.
#
# Usage: scripts/test-sanitizers.sh [build-dir [ctest arguments...]]
#   e.g. scripts/test-sanitizers.sh build-sanitize -L fuzz
#   CORVANE_FUZZ_SECONDS sets each fuzz run's length (default 30).
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=$(realpath -m "${1:-${repo_root}/build-sanitize}")
shift || true

"${repo_root}/scripts/install-deps.sh"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "${repo_root}")}

# -O1 with line tables: fast enough for the suite, and every report names
# its source lines. NDEBUG keeps the framework's release behaviour, which is
# what the Release tree tests and what ships.
if [ ! -f "${tree}/CMakeCache.txt" ]; then
    cmake -S "${repo_root}" -B "${tree}" -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCORVANE_SANITIZE=ON \
        -DCORVANE_BUILD_BENCHMARKS=OFF
fi
cmake --build "${tree}"

# Any report ends the process with an error.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

# JUCE loads the X11 client libraries with dlopen when a window opens and
# unloads them at shutdown. What libX11 keeps for a display's life (its
# extension and locale tables) is then reported as leaked, from code that is
# no longer mapped, so the report names no frame at all. Preloaded, the
# libraries stay mapped, their tables stay reachable and nothing is reported;
# no leak needs suppressing.
export LD_PRELOAD="libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2"

run_tests() {
    "${repo_root}/scripts/with-test-home.sh" "${repo_root}/scripts/with-xvfb.sh" \
        ctest --test-dir "${tree}" --output-on-failure "$@"
}

if [ $# -gt 0 ]; then
    run_tests -j "$(nproc)" "$@"
    exit
fi

# The whole suite, then the fuzz runs one at a time (they are RUN_SERIAL too):
# an input starved of the processor by other tests would pass for a hang.
status=0
run_tests -j "$(nproc)" -LE fuzz || status=1
run_tests -L fuzz || status=1
exit "${status}"
