#!/usr/bin/env bash
# Installs what is missing, builds, and starts Hushwell on the current display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./build.sh
exec build/bin/hushwell
