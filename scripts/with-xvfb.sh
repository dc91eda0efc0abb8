#!/usr/bin/env bash
# Runs a command with a private X server, as the window tests need one, and
# exits with the command's status. A working $DISPLAY is used as it is.
#
# Several suites start their own server at once, so the server picks its
# display itself (-displayfd): it takes the first free number under the X
# lock files and reports it once it accepts connections, so two runs never
# share a display and no client connects before the server listens. A server
# that exits or stays silent for CORVANE_XVFB_START_SECONDS (default 30) ends
# the run with a message and status 125, before the command starts.
#
# A bare Xvfb has no window manager, so the atoms a window manager would
# create are made here: without them X11 clients die with BadAtom. Nor does
# it offer the desktop's settings, which the framework then asks gsettings for
# in a child process, forked from the test program (under AddressSanitizer a
# forked copy can stop for good before it runs gsettings). xsettingsd offers
# them on the display: a theme and a window scale of 1. The command starts
# once it owns the settings, or without them (and a warning) when it cannot.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

readonly start_seconds=${CORVANE_XVFB_START_SECONDS:-30}
readonly start_failure_status=125

work_dir=$(mktemp -d)
xvfb_pid=
settings_pid=
# A process that has not gone 10 s after it was asked to is killed: the run's
# status never waits on it.
stop_process() {
    kill "$1" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
stop_server() {
    if [ -n "${settings_pid}" ]; then
        stop_process "${settings_pid}"
    fi
    if [ -n "${xvfb_pid}" ]; then
        stop_process "${xvfb_pid}"
    fi
    rm -rf "${work_dir}"
}
trap stop_server EXIT

# The server's own output goes to a file, so that it never holds the caller's
# pipes open and can be shown when it fails. The display file exists before
# the server starts, so the first read finds it.
: >"${work_dir}/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp \
    3>"${work_dir}/display" </dev/null >"${work_dir}/log" 2>&1 &
xvfb_pid=$!

fail_to_start() {
    echo "with-xvfb.sh: Xvfb failed to start: $1" >&2
    if [ -s "${work_dir}/log" ]; then
        echo "with-xvfb.sh: its last output:" >&2
        tail -n 20 "${work_dir}/log" | sed 's/^/    /' >&2
    fi
    exit "${start_failure_status}"
}

# The number is written with its newline in one go once the server listens.
display_number=
deadline=$(( SECONDS + start_seconds ))
until IFS= read -r display_number <"${work_dir}/display" && [[ ${display_number} =~ ^[0-9]+$ ]]; do
    if ! kill -0 "${xvfb_pid}" 2>/dev/null; then
        status=0
        wait "${xvfb_pid}" || status=$?
        xvfb_pid=
        fail_to_start "it exited with status ${status} before it reported a display"
    fi
    if [ "${SECONDS}" -gt "${deadline}" ]; then
        fail_to_start "no display reported within ${start_seconds} s"
    fi
    sleep 0.05
done
export DISPLAY=":${display_number}"

xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW,WM_TAKE_FOCUS >/dev/null 2>&1 || true
xprop -root -f WM_STATE 32c -set WM_STATE 0 >/dev/null 2>&1 || true
xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_STATE,_NET_WM_NAME,_NET_FRAME_EXTENTS,_NET_ACTIVE_WINDOW >/dev/null 2>&1 || true

start_settings() {
    if ! command -v xsettingsd >/dev/null 2>&1; then
        echo "with-xvfb.sh: xsettingsd is missing (scripts/install-deps.sh installs it):" \
            "the framework will fork for gsettings" >&2
        return
    fi
    printf '%s\n' 'Net/ThemeName "Adwaita"' 'Gdk/WindowScalingFactor 1' >"${work_dir}/xsettingsd.conf"
    xsettingsd -c "${work_dir}/xsettingsd.conf" </dev/null >"${work_dir}/xsettingsd.log" 2>&1 &
    settings_pid=$!
    local deadline=$(( SECONDS + start_seconds ))
    until grep -q "Took ownership of selection" "${work_dir}/xsettingsd.log"; do
        if ! kill -0 "${settings_pid}" 2>/dev/null || [ "${SECONDS}" -gt "${deadline}" ]; then
            echo "with-xvfb.sh: xsettingsd did not take the display's settings:" \
                "the framework will fork for gsettings" >&2
            sed 's/^/    /' "${work_dir}/xsettingsd.log" >&2
            return
        fi
        sleep 0.05
    done
}
start_settings

status=0
"$@" || status=$?
exit "${status}"
