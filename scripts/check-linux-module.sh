#!/usr/bin/env bash
# Checks a built Linux VST3 module: its dynamic symbol table defines exactly
# the three entry points a Linux host calls. Any other export (a weak or
# GNU-unique C++ template instance, say) could bind to a host's own symbol of
# the same name, and a unique one keeps the module from ever unloading.
#
# Usage: scripts/check-linux-module.sh "path/to/Corvane Tessel.so"
set -euo pipefail
source "$(dirname "$0")/module-exports.sh"

module=${1:?usage: $0 module.so}
[ -f "${module}" ] || { echo "no module at ${module}" >&2; exit 2; }

exports=$(nm -D --defined-only "${module}" | awk '{ print $NF }')
check_module_exports "${exports}" GetPluginFactory ModuleEntry ModuleExit
