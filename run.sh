#!/usr/bin/env bash
# Installs what running needs, builds the application, hushwell-mix and what installing
# takes (no tests), and starts Hushwell on the current display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --target hushwell_installable
exec build/bin/hushwell
