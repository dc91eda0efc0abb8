#!/usr/bin/env bash
# A prebuilt host that cannot run skips on a developer's machine (status 77,
# the reason printed) and fails where every host is required
# (CORVANE_REQUIRE_HOSTS=1, as in CI), for each script that runs one, natively
# and under Wine, whichever way the tools folder lets it down.
#
# Usage: tests/host/missing-hosts.sh
set -euo pipefail

scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# The scripts look for their tools before they touch the bundle or a prefix.
mkdir "${work}/bundle" "${work}/empty" "${work}/not-executable"
touch "${work}/not-a-folder"
for tool in vst3-validator vst3-validator.exe pluginval pluginval.exe; do
    touch "${work}/not-executable/${tool}"
done

# Every script with an empty tools folder, and the other ways the folder can
# let a host down on one script each: script and options | tools folder |
# what the run must say.
cases=(
    "run-vst3-validator.sh|empty|vst3-validator is missing"
    "run-vst3-validator.sh --wine ${work}/prefix|empty|vst3-validator.exe is missing"
    "run-pluginval.sh|empty|vst3-validator is missing"
    "run-pluginval.sh --wine ${work}/prefix|empty|pluginval.exe is missing"
    "run-pluginval.sh|not-executable|vst3-validator is not executable"
    "run-vst3-validator.sh --wine ${work}/prefix|not-a-folder|not-a-folder is not a folder"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r run folder reason <<< "${entry}"
    read -r -a command <<< "${run}"
    for required in "" 1; do
        if [ -n "${required}" ]; then
            expect_status=1 expect_line="FAIL: "
        else
            expect_status=77 expect_line="SKIP: "
        fi
        status=0
        output=$(env -u CORVANE_REQUIRE_HOSTS ${required:+CORVANE_REQUIRE_HOSTS=${required}} \
                     CORVANE_TOOLS_DIR="${work}/${folder}" \
                     "${scripts}/${command[0]}" "${command[@]:1}" "${work}/bundle" "${work}/run.log" 2>&1) \
            || status=$?
        what="${run//"${work}"\//} with CORVANE_TOOLS_DIR=${folder} and CORVANE_REQUIRE_HOSTS=${required:-(unset)}"
        if [ "${status}" -eq "${expect_status}" ] && grep -q "^${expect_line}.*${reason}" <<< "${output}"; then
            echo "ok: ${what}: status ${status}, ${output}"
        else
            echo "FAIL: ${what}: status ${status} (expected ${expect_status}, a line '${expect_line}... ${reason}'):"
            echo "${output}"
            failures=$((failures + 1))
        fi
    done
done

[ "${failures}" -eq 0 ] || { echo "${failures} run(s) ended wrongly"; exit 1; }
