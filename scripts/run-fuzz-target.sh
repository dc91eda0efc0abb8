#!/usr/bin/env bash
# One bounded libFuzzer run of a fuzz target, as the sanitizer tree's CTest
# runs it. The committed seed corpus is read, never written: new inputs go to
# a corpus of the run's own, in the build tree. The run fails on a crash or a
# sanitizer report, on an input that takes more than 1 s, on a single
# allocation of more than 8 MB (no input comes near that size, so it would be
# out of proportion to its input), and on a broken invariant (the targets
# trap); a failing input is kept in the run folder.
#
# Usage: scripts/run-fuzz-target.sh fuzz-executable seed-corpus run-folder [libFuzzer options...]
#   CORVANE_FUZZ_SECONDS sets the length of the run (default 30).
set -euo pipefail

usage="usage: $0 fuzz-executable seed-corpus run-folder [libFuzzer options...]"
target=${1:?${usage}}
seeds=${2:?${usage}}
run=${3:?${usage}}
shift 3
seconds=${CORVANE_FUZZ_SECONDS:-30}

[ -d "${seeds}" ] || { echo "no seed corpus at ${seeds}" >&2; exit 2; }

# A smaller quarantine of freed memory than AddressSanitizer's 256 MB: it
# recycles in smaller batches, so no single input is charged with a long
# pause of the allocator and taken for a hang.
export ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}quarantine_size_mb=32"
mkdir -p "${run}/corpus" "${run}/artifacts"

exec "${target}" \
    -max_total_time="${seconds}" \
    -timeout=1 \
    -malloc_limit_mb=8 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="${run}/artifacts/" \
    "$@" \
    "${run}/corpus" "${seeds}"
