#!/usr/bin/env bash
# Runs the built Linux bundle in Ardour 7 (Debian's ardour), headless. Ardour's
# own VST3 scanner indexes the bundle; tests/host/ArdourSession.lua then makes
# a session at 48 kHz with the plug-in on a stereo track, sets three
# parameters, plays and checks on the track's meter that the plug-in and its
# Output act, saves, reopens and reads them back; last, the saved
# session must hold the plug-in's own state blob with those settings. Ardour's
# configuration, its caches and the session live in a temporary folder, never
# in the user's home. Skips (status 77) when Ardour 7 is not installed
# (scripts/install-deps.sh installs it), or fails with CORVANE_REQUIRE_HOSTS=1
# (see scripts/host-tools.sh).
#
# Usage: scripts/run-ardour-session.sh BUNDLE
set -euo pipefail
source "$(dirname "$0")/host-tools.sh"

[ $# -eq 1 ] || { echo "usage: $0 BUNDLE" >&2; exit 2; }
bundle=$(realpath "$1")
[ -d "${bundle}" ] || { echo "no bundle at ${bundle}" >&2; exit 2; }

# Where Debian's ardour package puts them (dpkg -L ardour).
ardour_lua=/usr/bin/ardour7-lua
ardour_libraries=/usr/lib/ardour7
vst3_scanner=${ardour_libraries}/ardour-vst3-scanner
for program in "${ardour_lua}" "${vst3_scanner}"; do
    [ -x "${program}" ] || host_missing "Ardour 7 is not installed (no ${program}); scripts/install-deps.sh installs it"
done

run_home=$(mktemp -d)
trap 'rm -rf "${run_home}"' EXIT
export HOME="${run_home}" XDG_CONFIG_HOME="${run_home}/.config" XDG_CACHE_HOME="${run_home}/.cache" \
       XDG_DATA_HOME="${run_home}/.local/share"

# Ardour looks for VST3 bundles in ~/.vst3, among others: the bundle is put
# there, as an installed plug-in would be.
mkdir -p "${HOME}/.vst3"
installed="${HOME}/.vst3/$(basename "${bundle}")"
ln -s "${bundle}" "${installed}"

echo "== Ardour's VST3 scanner"
scan=$(LD_LIBRARY_PATH=${ardour_libraries} "${vst3_scanner}" -f "${installed}" 2>&1) || {
    echo "${scan}"
    echo "FAIL: the scanner rejected the bundle"
    exit 1
}
echo "${scan}"
grep -q '^\[Info\]: Found Plugin: Corvane Tessel$' <<< "${scan}" || { echo "FAIL: the scanner found no Corvane Tessel"; exit 1; }

echo "== Ardour session"
session="${run_home}/session"
"${ardour_lua}" "$(dirname "$0")/../tests/host/ArdourSession.lua" "${session}"

echo "== The plug-in's own state in the saved session"
# The processor's blob is base64 inside the session's <chunk> element; its
# values are plain (Iron is character 2, Output in dB).
state=$(sed -n 's:.*<chunk>\(.*\)</chunk>.*:\1:p' "${session}/corvane.ardour" | base64 -d | grep -a -o '<PARAM [^>]*>' || true)
echo "${state}"
status=0
for expected in 'drive 0.75' 'character 2' 'output -6'; do
    read -r id value <<< "${expected}"
    saved=$(sed -n "s:.*id=\"${id}\" value=\"\\([^\"]*\\)\".*:\\1:p" <<< "${state}")
    if [ -n "${saved}" ] && awk -v a="${saved}" -v b="${value}" 'BEGIN { exit !((a - b) ^ 2 < 1e-8) }'; then
        echo "ok: the saved state holds ${id} = ${saved}"
    else
        echo "FAIL: the saved state holds ${id} = '${saved}', expected ${value}"
        status=1
    fi
done
exit "${status}"
