# Shared by the scripts that run real hosts on a built bundle (the VST3
# validator, pluginval, Ardour). Sourced, not run.
#
# The prebuilt validators and pluginval are not Debian packages and live
# outside the repository: in $CORVANE_TOOLS_DIR when it is set, else in
# shared/tools beside the checkout (../shared/tools), or, for a git worktree,
# beside its main checkout.
#
# A host that cannot run skips on a developer's machine, saying why. CI sets
# CORVANE_REQUIRE_HOSTS=1 (.ci/run): there a missing host is a broken set-up,
# and its test fails with the same reason instead of passing as skipped.

host_tools_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The status CTest counts as a skip (the tests' SKIP_RETURN_CODE).
readonly host_skip_status=77

# Ends the run of a host that cannot run, for the reason given: a skip, or a
# failure when every host is required.
host_missing() {
    if [ -n "${CORVANE_REQUIRE_HOSTS:-}" ] && [ "${CORVANE_REQUIRE_HOSTS}" != 0 ]; then
        echo "FAIL: $* (CORVANE_REQUIRE_HOSTS=${CORVANE_REQUIRE_HOSTS}: every real host must run)"
        exit 1
    fi
    echo "SKIP: $* (CORVANE_REQUIRE_HOSTS=1 makes this a failure)"
    exit "${host_skip_status}"
}

# Sets host_tool to the prebuilt host of this name, or ends the run, saying what is missing.
require_host_tool() {
    local tools= candidate common repo_root
    if [ -n "${CORVANE_TOOLS_DIR:-}" ]; then
        [ -d "${CORVANE_TOOLS_DIR}" ] || host_missing "CORVANE_TOOLS_DIR=${CORVANE_TOOLS_DIR} is not a folder"
        tools=${CORVANE_TOOLS_DIR}
    else
        repo_root=$(cd "${host_tools_scripts}/.." && pwd)
        common=$(git -C "${repo_root}" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
        for candidate in "${repo_root}/../shared/tools" ${common:+"$(dirname "${common}")/../shared/tools"}; do
            if [ -d "${candidate}" ]; then
                tools=${candidate}
                break
            fi
        done
        [ -n "${tools}" ] \
            || host_missing "no prebuilt validators in $(realpath -m "${repo_root}/../shared/tools") (set CORVANE_TOOLS_DIR to their folder)"
    fi
    local tool
    tool=$(realpath -m "${tools}/$1")
    [ -f "${tool}" ] || host_missing "${tool} is missing"
    [ -x "${tool}" ] || host_missing "${tool} is not executable"
    host_tool=${tool}
}

# Ends the run unless each of these programs is on the PATH.
require_commands() {
    local name
    for name in "$@"; do
        command -v "${name}" >/dev/null || host_missing "${name} is not installed; scripts/install-deps.sh installs it"
    done
}

# Ends the run unless Wine can run the Windows hosts: its loader and its
# server, found as scripts/wine-run.sh finds them.
require_wine() {
    source "${host_tools_scripts}/wine-programs.sh"
    [ -n "${wine_loader}" ] \
        || host_missing "Wine is not installed (no /usr/lib/wine/wine64, wine64 or wine); scripts/install-windows-packages.sh installs it"
    [ -n "${wine_server}" ] \
        || host_missing "Wine's server is not installed (no wineserver or /usr/lib/wine/wineserver64); scripts/install-windows-packages.sh installs it"
}

# A Linux path as a Windows program under Wine sees it: drive Z: is the root.
windows_path() {
    printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"
}

# The plug-in's editor starts an update check; hosts that open it must never
# reach the network, so the check asks a loopback port where nothing listens.
export TAMSEL_UPDATE_URL="http://127.0.0.1:9/raw/versions.json"
export no_proxy="127.0.0.1${no_proxy:+,${no_proxy}}" NO_PROXY="127.0.0.1${NO_PROXY:+,${NO_PROXY}}"

# Runs a validator's command line with its whole output in LOG, then judges
# that output (scripts/host-findings.awk). EXPECT is what a sound bundle
# gives: "program-name" (the one finding is the program's empty name) or
# "clean" (no finding at all).
#
# Usage: judge_host_run TOOL EXPECT LOG command [arguments...]
judge_host_run() {
    local tool=$1 expect=$2 log=$3
    shift 3
    mkdir -p "$(dirname "${log}")"
    echo "running: $*"
    local status=0
    "$@" >"${log}" 2>&1 </dev/null || status=$?
    echo "exit status ${status}; whole output: ${log}"
    awk -v tool="${tool}" -v expect="${expect}" -v status="${status}" \
        -f "${host_tools_scripts}/host-findings.awk" "${log}"
}
