#!/usr/bin/env bash
# Builds every plug-in in Release and installs the VST3 bundles to ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
cmake --install build --prefix "$HOME/.vst3"
# Earlier versions of this script also installed the test probe, which is no plug-in for a host.
rm -rf "$HOME/.vst3/Plughost Probe.vst3"
echo "Installed to $HOME/.vst3:"
ls "$HOME/.vst3"
