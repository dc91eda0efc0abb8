#!/usr/bin/env bash
# Runs Tracktion's pluginval at strictness 10 on a built bundle, editor tests
# included, on a private X server of its own (so that its windows never
# appear in another test's screenshots).
#
#   Linux:          pluginval runs the VST3 validator as one of its groups;
#                   that group fails for the validator's one finding, the
#                   plug-in's single program with its empty name, and every
#                   other group must pass.
#   --wine PREFIX:  the Windows pluginval under Wine in that prefix, on the
#                   Windows bundle, without the validator (run on its own
#                   by scripts/run-vst3-validator.sh): every group must pass.
#
# --randomise shuffles the order of the groups; the seed is printed, and
# pluginval's --random-seed repeats a run. Skips (status 77) when the prebuilt
# hosts, Wine or the X server are not there, or fails with
# CORVANE_REQUIRE_HOSTS=1 (see scripts/host-tools.sh).
#
# Usage: scripts/run-pluginval.sh [--wine PREFIX] [--randomise] BUNDLE LOG
set -euo pipefail
source "$(dirname "$0")/host-tools.sh"

wine_prefix=
order=()
while [ $# -gt 0 ]; do
    case $1 in
        --wine) wine_prefix=$2; shift 2 ;;
        --randomise) order=(--randomise); shift ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--wine PREFIX] [--randomise] BUNDLE LOG" >&2; exit 2; }
bundle=$1
log=$2
[ -d "${bundle}" ] || { echo "no bundle at ${bundle}" >&2; exit 2; }

# A test that prints nothing for two minutes has hung; the default of 30 s
# is too tight for a loaded 2-core machine under Wine.
options=(--strictness-level 10 --timeout-ms 120000 "${order[@]}")

# pluginval keeps its settings in the user's folders.
run_home=$(mktemp -d)
trap 'rm -rf "${run_home}"' EXIT
export HOME="${run_home}" XDG_CONFIG_HOME="${run_home}/.config"

# The private X server of scripts/with-xvfb.sh.
require_commands Xvfb xdpyinfo

if [ -n "${wine_prefix}" ]; then
    require_host_tool pluginval.exe
    require_wine
    command=("${host_tools_scripts}/wine-run.sh" --prefix "${wine_prefix}" "${host_tool}" "${options[@]}"
             --validate "$(windows_path "${bundle}")")
    expect=clean
else
    require_host_tool vst3-validator
    validator=${host_tool}
    require_host_tool pluginval
    command=("${host_tool}" "${options[@]}" --vst3validator "${validator}" --validate "$(realpath "${bundle}")")
    expect=program-name
fi

judge_host_run pluginval "${expect}" "${log}" env -u DISPLAY "${host_tools_scripts}/with-xvfb.sh" "${command[@]}"
