#!/usr/bin/env bash
# Runs a command with HOME and XDG_CONFIG_HOME in a temporary folder, removed
# afterwards, so that tests never touch the user's own settings.
# Usage: scripts/with-test-home.sh command [args...]
set -euo pipefail

test_home=$(mktemp -d)
trap 'rm -rf "${test_home}"' EXIT
export HOME="${test_home}" XDG_CONFIG_HOME="${test_home}/.config"

"$@"
