#!/usr/bin/env bash
# Runs a command in a private network and mount namespace where every name
# lookup goes unanswered: the only network is the loopback interface, and the
# system's resolver asks the name servers 127.0.0.1 and 127.0.0.2, where the
# command itself is expected to take the queries and never answer them (a
# UDP socket bound to port 53 that is never read does exactly that). The
# command sees CORVANE_SILENT_NAME_SERVERS=1.
#
# Needs the right to make namespaces (root, as in CI). Where the machine
# refuses them, exits with status 77 and says why, before the command runs;
# with CORVANE_REQUIRE_HOSTS=1, as in CI, with status 1 instead, so that the
# test fails there rather than skip.
set -euo pipefail

readonly refused_status=$([ "${CORVANE_REQUIRE_HOSTS:-}" = 1 ] && echo 1 || echo 77)

if [ "${1:-}" = "--inside" ]; then
    shift
    ip link set lo up
    resolv_conf=$(mktemp)
    printf 'nameserver 127.0.0.1\nnameserver 127.0.0.2\n' >"${resolv_conf}"
    mount --bind "${resolv_conf}" /etc/resolv.conf
    rm -f "${resolv_conf}"
    export CORVANE_SILENT_NAME_SERVERS=1
    exec "$@"
fi

if ! command -v ip >/dev/null || ! command -v unshare >/dev/null; then
    echo "with-silent-name-servers.sh: needs ip (iproute2) and unshare (util-linux)" >&2
    exit "${refused_status}"
fi

if ! reason=$(unshare --net --mount true 2>&1); then
    echo "with-silent-name-servers.sh: no private network namespace here: ${reason}" >&2
    exit "${refused_status}"
fi

exec unshare --net --mount "$0" --inside "$@"
