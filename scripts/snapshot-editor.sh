#!/usr/bin/env bash
# Writes docs/editor.png: the plug-in window as it first opens (default
# settings, no input), painted in-process by the same code the plug-in runs.
# No display is needed. Usage: scripts/snapshot-editor.sh [build-folder] [output.png]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
output="${2:-$root/docs/editor.png}"

cmake --build "$build" --target editor_tests
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"

CORVANE_EDITOR_SNAPSHOT="$output" "$build/tests/editor/editor_tests" \
    --gtest_filter=EditorSnapshot.WritesTheWindowWhenAsked
echo "wrote $output"
