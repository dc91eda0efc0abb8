#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release) for Linux and for
# Windows x64, and installs the Linux bundle into ~/.vst3, where Linux hosts
# look for VST3 plug-ins. The Windows bundle stays in build-win/ (below).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/install-windows-packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target CorvaneTessel_VST3
scripts/build-windows.sh build-win CorvaneTessel_VST3

bundle="build/CorvaneTessel_artefacts/Release/VST3/Corvane Tessel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Corvane Tessel.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/Corvane Tessel.vst3"
echo "Windows x64 bundle: build-win/CorvaneTessel_artefacts/Release/VST3/Corvane Tessel.vst3"
echo "  (copy it to C:\\Program Files\\Common Files\\VST3 on a Windows machine)"
