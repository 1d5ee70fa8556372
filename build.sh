#!/usr/bin/env bash
# Configures and builds Hushwell and its tests into build/ (the runnable folder is
# build/bin/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh tools/test-packages.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build
