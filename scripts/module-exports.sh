# Shared by the module checks (scripts/check-linux-module.sh and
# scripts/check-windows-module.sh). Sourced, not run.

# Compares a module's exported names, one a line in EXPORTS, with its entry
# points: prints each entry point found, flags missing and unexpected names,
# and returns 1 on any difference. A name beyond the entry points could bind
# to a host's own symbol of the same name.
#
# Usage: check_module_exports EXPORTS entry-point...
check_module_exports() {
    local exports=$1 entry symbol status=0
    shift
    for entry in "$@"; do
        if grep -qx "${entry}" <<< "${exports}"; then
            echo "exports ${entry}"
        else
            echo "MISSING export ${entry}"
            status=1
        fi
    done
    while read -r symbol; do
        if [ -n "${symbol}" ] && [[ " $* " != *" ${symbol} "* ]]; then
            echo "UNEXPECTED export $(c++filt <<< "${symbol}")"
            status=1
        fi
    done <<< "${exports}"
    return "${status}"
}
