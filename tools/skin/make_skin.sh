#!/usr/bin/env bash
# Regenerates the skin (resources/*.bmp, resources/Hushwell.ico), the built-in window
# icon (src/mainwindow/HushwellIcon.xpm) and the desktop icons (data/icons/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/../install-deps.sh" "$here/debian-packages.txt"
exec /usr/bin/python3 "$here/make_skin.py" "$here/../.."
