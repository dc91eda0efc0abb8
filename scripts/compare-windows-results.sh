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
        elif [ -n "$(find_executable "${linux_build}" "${name}")" ]; then
            echo "${name}: Linux only, not built for Windows"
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

    # Tests whose sources the Windows build leaves out (cmake/WindowsTests.cmake)
    # exist on Linux only; they are listed, not compared.
    cut -f1 "${work}/${name}.linux" > "${work}/${name}.linux-names"
    cut -f1 "${work}/${name}.windows" > "${work}/${name}.windows-names"
    comm -23 "${work}/${name}.linux-names" "${work}/${name}.windows-names" > "${work}/${name}.linux-only"
    awk -F '\t' 'FILENAME == ARGV[1] { linuxOnly[$1] = 1; next } ! ($1 in linuxOnly)' \
        "${work}/${name}.linux-only" "${work}/${name}.linux" > "${work}/${name}.common"

    total=$(wc -l < "${work}/${name}.common")
    failing=$(awk -F '\t' '$2 != "passed"' "${work}/${name}.common" | wc -l)
    linux_only=$(wc -l < "${work}/${name}.linux-only")
    if diff <(tr '|' '\n' < "${work}/${name}.common") <(tr '|' '\n' < "${work}/${name}.windows") > "${work}/${name}.diff"; then
        echo "${name}: Linux and Windows agree on all ${total} tests (${failing} not passing on either)"
    else
        echo "${name}: Linux and Windows DIFFER (< Linux, > Windows):"
        cat "${work}/${name}.diff"
        status=1
    fi
    if [ "${linux_only}" -gt 0 ]; then
        echo "${name}: ${linux_only} Linux-only tests, not built for Windows:"
        sed 's/^/    /' "${work}/${name}.linux-only"
    fi
done
exit "${status}"
