#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, skipping
# those already installed. Runs as root or through sudo.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
    libasound2-dev libexpat1-dev
    # header-only: the version list's JSON parser, the vector maths of the audio path
    nlohmann-json3-dev libxsimd-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils imagemagick xdotool
    # an XSETTINGS theme on the private display, so the framework never forks for gsettings
    xsettingsd
    # the name lookup that never answers: a private network namespace
    iproute2 util-linux
    # the sanitizer tree and the fuzz targets
    clang libclang-rt-14-dev
    # real hosts the tests run: the libraries of the prebuilt pluginval, and
    # Ardour 7 (its headless Lua session tool and VST3 scanner)
    libflac12 libvorbisenc2 libvorbisfile3 libogg0 libasound2 libpng16-16 libjpeg62-turbo libfreetype6
    ardour
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
