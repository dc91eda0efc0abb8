#!/usr/bin/env bash
# Runs the same test executables of the Linux tree and of the Windows tree
# (under Wine) and compares them test by test: the outcome and the failure
# messages must be the same on both platforms. Prints the differences and
# fails if there are any; a test that fails on both is reported as agreeing.
#
# Usage: scripts/compare-windows-results.sh [linux-build [windows-build [executable...]]]
#   defaults: build, build-win, and host_tests plus every unit-test
#   executable that both trees have built.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_build=$(realpath -m "${1:-${repo_root}/build}")
windows_build=$(realpath -m "${2:-${repo_root}/build-win}")
shift 2 2>/dev/null || shift $#
executables=("$@")

find_executable()
{
    local tree=$1 name=$2
    find "${tree}/tests" -type f -name "${name}" -print -quit 2>/dev/null
}

if [ ${#executables[@]} -eq 0 ]; then
    for name in host_tests engine_tests editor_tests tamsel_tests; do
        if [ -n "$(find_executable "${linux_build}" "${name}")" ] \
           && [ -n "$(find_executable "${windows_build}" "${name}.exe")" ]; then
            executables+=("${name}")
        fi
    done
fi
[ ${#executables[@]} -gt 0 ] || { echo "no test executables built in both trees" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# One line per test: its name, its outcome and its failure text, with
# timings and the order in which tests ran left out.
summarise()
{
    awk '
        function flush() { if (name != "") printf "%s\t%s\t%s\n", name, outcome, body; name = "" }
        /^\[ RUN      \] / { flush(); name = $4; body = ""; outcome = "?"; next }
        /^\[       OK \] / && name != "" { outcome = "passed"; flush(); next }
        /^\[  FAILED  \] / && name != "" && $4 == name { outcome = "FAILED"; flush(); next }
        /^\[  SKIPPED \] / && name != "" { outcome = "skipped"; flush(); next }
        name != "" { gsub(/\t/, " "); body = body "|" $0 }
        END { flush() }' | sort
}

status=0
for name in "${executables[@]}"; do
    linux_exe=$(find_executable "${linux_build}" "${name}")
    windows_exe=$(find_executable "${windows_build}" "${name}.exe")

    (cd "$(dirname "${linux_exe}")" && "${linux_exe}" 2>&1 || true) | summarise > "${work}/${name}.linux"
    (cd "$(dirname "${windows_exe}")" && "${repo_root}/scripts/wine-run.sh" --prefix "${windows_build}/wine" \
        "${windows_exe}" 2>&1 || true) | summarise > "${work}/${name}.windows"

    total=$(wc -l < "${work}/${name}.linux")
    failing=$(awk -F '\t' '$2 != "passed"' "${work}/${name}.linux" | wc -l)
    if diff <(tr '|' '\n' < "${work}/${name}.linux") <(tr '|' '\n' < "${work}/${name}.windows") > "${work}/${name}.diff"; then
        echo "${name}: Linux and Windows agree on all ${total} tests (${failing} not passing on either)"
    else
        echo "${name}: Linux and Windows DIFFER (< Linux, > Windows):"
        cat "${work}/${name}.diff"
        status=1
    fi
done
exit "${status}"
