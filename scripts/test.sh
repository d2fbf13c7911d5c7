#!/usr/bin/env bash
# Builds everything (plug-ins, host tool, tests) and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/dependencies.sh

start=$(date +%s)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
built=$(date +%s)
echo "build: $((built - start)) s"

cd build
status=0
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$(nproc)" || status=$?
echo "tests: $(( $(date +%s) - built )) s"
exit $status
