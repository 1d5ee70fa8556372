#!/usr/bin/env bash
# Regenerates the skin (resources/*.bmp) and the window's built-in fallback icon
# (src/mainwindow/HushwellIcon.xpm). The icon itself is drawn in resources/Hushwell.svg;
# the build makes every icon size from that drawing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/../install-deps.sh" "$here/debian-packages.txt"
exec /usr/bin/python3 "$here/make_skin.py" "$here/../.."
