#!/usr/bin/env bash
# Runs Steinberg's VST3 validator, extended suite, on a built bundle: the
# Linux validator natively, or with --wine PREFIX the Windows validator under
# Wine in that prefix, on the Windows bundle. Passes only when the validator's
# one finding is the plug-in's single program, whose name is empty by design;
# any other ERROR line, a crash or a missing result fails. Skips (status 77)
# when the prebuilt validators or Wine are not there, or fails with
# CORVANE_REQUIRE_HOSTS=1 (see scripts/host-tools.sh).
#
# Usage: scripts/run-vst3-validator.sh [--wine PREFIX] BUNDLE LOG
set -euo pipefail
source "$(dirname "$0")/host-tools.sh"

wine_prefix=
if [ "${1:-}" = "--wine" ]; then
    wine_prefix=$2
    shift 2
fi
[ $# -eq 2 ] || { echo "usage: $0 [--wine PREFIX] BUNDLE LOG" >&2; exit 2; }
bundle=$1
log=$2
[ -d "${bundle}" ] || { echo "no bundle at ${bundle}" >&2; exit 2; }

if [ -n "${wine_prefix}" ]; then
    require_host_tool vst3-validator.exe
    require_wine
    command=("${host_tools_scripts}/wine-run.sh" --prefix "${wine_prefix}" "${host_tool}" -e "$(windows_path "${bundle}")")
else
    require_host_tool vst3-validator
    command=("${host_tool}" -e "${bundle}")
fi

judge_host_run vst3-validator program-name "${log}" "${command[@]}"
