#!/usr/bin/env bash
# Runs a command with a private X server, as the window tests need one.
# A bare Xvfb has no window manager, so the atoms a window manager would
# create are made here: without them X11 clients die with BadAtom.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X${display_number}" ] || [ -e "/tmp/.X${display_number}-lock" ]; do
    display_number=$(( display_number + 1 ))
done

Xvfb ":${display_number}" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":${display_number}"

for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done

xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW,WM_TAKE_FOCUS >/dev/null 2>&1 || true
xprop -root -f WM_STATE 32c -set WM_STATE 0 >/dev/null 2>&1 || true
xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_STATE,_NET_WM_NAME,_NET_FRAME_EXTENTS,_NET_ACTIVE_WINDOW >/dev/null 2>&1 || true

"$@"
