#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, in a private 64-bit prefix
# that is created on first use. Serves as the build's cross-compiling
# emulator, so ctest and test discovery run the .exe files unchanged.
#
# Usage: scripts/wine-run.sh [--prefix DIR] program.exe [arguments...]
#   DIR defaults to $WINEPREFIX, else build-win/wine in the source tree.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${WINEPREFIX:-${repo_root}/build-win/wine}
if [ "${1:-}" = "--prefix" ]; then
    prefix=$2
    shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--prefix DIR] program.exe [arguments...]" >&2; exit 2; }

export WINEPREFIX=$(realpath -m "${prefix}")
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or HTML engine: keeps Wine from offering to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Loading and processing need no display. A DISPLAY that is set (such as
# scripts/with-xvfb.sh's) is passed on, so tests that open windows get one.

source "${repo_root}/scripts/wine-programs.sh"
[ -n "${wine_loader}" ] && [ -n "${wine_server}" ] \
    || { echo "$0: Wine is not installed; scripts/install-windows-packages.sh installs it" >&2; exit 1; }
# Debian's 64-bit loader outside PATH must be named to the processes it starts.
[ "${wine_loader}" != /usr/lib/wine/wine64 ] || export WINELOADER=${wine_loader}

if [ ! -f "${WINEPREFIX}/system.reg" ]; then
    mkdir -p "$(dirname "${WINEPREFIX}")"
    # Tests may start in parallel: one of them creates the prefix.
    exec 9>"${WINEPREFIX}.lock"
    flock 9
    if [ ! -f "${WINEPREFIX}/system.reg" ]; then
        "${wine_loader}" wineboot -i >/dev/null 2>&1
        "${wine_server}" -w
    fi
    flock -u 9
    exec 9>&-
fi

# Wine's own background processes (its server, services) outlive the
# program and inherit whatever its output is connected to; ctest would wait
# for them after every test. So the program writes to files, passed on once
# it has exited. The server is kept a few seconds for the next program.
"${wine_server}" -p5 </dev/null >/dev/null 2>&1 || true

output_dir=$(mktemp -d)
trap 'rm -rf "${output_dir}"' EXIT
status=0
"${wine_loader}" "$@" </dev/null >"${output_dir}/out" 2>"${output_dir}/err" || status=$?

# Windows consoles end lines with CR LF; test discovery reads names from
# standard output, so the CRs go.
tr -d '\r' <"${output_dir}/out"
cat "${output_dir}/err" >&2
exit "${status}"
