#!/usr/bin/env bash
# Installs what running needs, builds only the application and its folder (no tests),
# and starts Hushwell on the current display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --target hushwell
exec build/bin/hushwell
