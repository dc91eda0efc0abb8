#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its Wine test run need,
# skipping those already installed.
set -euo pipefail

packages=(
    cmake ninja-build dpkg-dev patch
    juce-modules-source googletest nlohmann-json3-dev libxsimd-dev
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    wine64 wine
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "${package}" 2>/dev/null || true)
    [ "${status}" = "install ok installed" ] || missing+=("${package}")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "[windows-packages] installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
