#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release) and installs the
# bundle into ~/.vst3, where Linux hosts look for VST3 plug-ins.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target CorvaneTessel_VST3

bundle="build/CorvaneTessel_artefacts/Release/VST3/Corvane Tessel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Corvane Tessel.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/Corvane Tessel.vst3"
