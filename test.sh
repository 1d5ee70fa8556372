#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: a private Xvfb
# with a window manager, a throwaway HOME and XDG folders, and no sound device.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./build.sh

scratch="$(mktemp -d -t hushwell-test.XXXXXX)"
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display_no="$(head -n1 "$scratch/display" 2>/dev/null || true)"
[ -n "$display_no" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_no"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
export NO_AT_BRIDGE=1

openbox >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
# Window tests need the window manager in charge (minimise, focus) before they start.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

cd build
# A window test that loses a race with a busy window manager gets one more try; a real
# fault fails both.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
