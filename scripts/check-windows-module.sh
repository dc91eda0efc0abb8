#!/usr/bin/env bash
# Checks a built Windows VST3 module: it exports exactly the three entry
# points a Windows host calls, imports nothing but DLLs that every Windows
# installation has (the MinGW runtimes are linked in statically), and ships
# stripped: no symbol table and no debug sections.
#
# Usage: scripts/check-windows-module.sh "path/to/Corvane Tessel.vst3"
set -euo pipefail
source "$(dirname "$0")/module-exports.sh"

module=${1:?usage: $0 module.vst3}
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
[ -n "${objdump}" ] || { echo "x86_64-w64-mingw32-objdump is missing" >&2; exit 2; }
[ -f "${module}" ] || { echo "no module at ${module}" >&2; exit 2; }

system_dlls=(
    advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32
    msvcrt ntdll ole32 oleaut32 opengl32 rpcrt4 setupapi shcore shell32 shlwapi user32 uxtheme
    version winhttp wininet winmm ws2_32 wsock32
)

headers=$("${objdump}" -p "${module}")
status=0

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^[[:space:]]*\[/ { print $NF } table && /^$/ { table = 0 }' <<< "${headers}")
check_module_exports "${exports}" GetPluginFactory InitDll ExitDll || status=1

while read -r dll; do
    name=$(tr '[:upper:]' '[:lower:]' <<< "${dll%.[dD][lL][lL]}")
    if [[ " ${system_dlls[*]} " == *" ${name} "* ]]; then
        echo "imports ${dll}"
    else
        echo "UNEXPECTED import ${dll}"
        status=1
    fi
done < <(awk '/DLL Name:/ { print $3 }' <<< "${headers}")

symbols=$(x86_64-w64-mingw32-nm "${module}" 2>/dev/null | wc -l)
debug_sections=$("${objdump}" -h "${module}" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
if [ "${symbols}" -gt 0 ]; then
    echo "UNSTRIPPED: a symbol table of ${symbols} entries"
    status=1
fi
if [ -n "${debug_sections}" ]; then
    echo "UNSTRIPPED: debug sections ${debug_sections}"
    status=1
fi
echo "module size $(stat -c %s "${module}") bytes"

exit "${status}"
