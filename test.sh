#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: a private Xvfb
# with a window manager, a throwaway HOME and XDG folders, and no sound device; then
# the sound tests again under the sanitizers.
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
# Every test reads English unless it asks for a language itself; the locales those ask
# for are made here (as root, like the package installation).
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8
tools/make-locales.sh
export NO_AT_BRIDGE=1

openbox >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
# Window tests need the window manager in charge (minimise, focus) before they start.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# A window test that loses a race with a busy window manager gets one more try; a real
# fault fails both.
(cd build && ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@")

# The sound layer, engine and hushwell-mix tests again, built by clang with
# AddressSanitizer + UndefinedBehaviorSanitizer and with ThreadSanitizer. SANITIZE=none
# skips them (quick iterations); SANITIZE=thread (or address,undefined) runs one.
# ThreadSanitizer ignores nothing SDL calls: the tests use SDL's dummy driver (no ALSA or
# PulseAudio code is loaded through SDL), and ignoring what SDL calls (called_from_lib)
# would also hide SDL's device lock - the very ordering between a paused device's last
# callback and the control side reusing its channel slots - and report races that
# cannot happen. The server output's tests load libpulse; tests/tsan.supp names the one
# lock inside it that ThreadSanitizer cannot follow.
# Reports go to files: a test timed against the device clock may get its second try on
# a busy machine, but a race or a memory fault seen in any try fails the run.
for sanitize in ${SANITIZE:-address,undefined thread}; do
    [ "$sanitize" = none ] && continue
    dir="build-${sanitize%%,*}"
    echo "== sound tests under -fsanitize=$sanitize ($dir)"
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHUSHWELL_SANITIZE="$sanitize" >/dev/null
    cmake --build "$dir"
    reports="$PWD/$dir/sanitizer-reports"
    rm -rf "$reports" && mkdir -p "$reports"
    status=0
    (
        cd "$dir"
        export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:log_path=$reports/address"
        # Only leaks of system libraries the tests cannot free are listed there.
        export LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/undefined"
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/thread:suppressions=$PWD/../tests/tsan.supp"
        ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
    ) || status=$?
    if [ -n "$(ls -A "$reports")" ]; then
        for report in "$reports"/*; do echo "== $report"; cat "$report"; done
        echo "-fsanitize=$sanitize reported the faults above" >&2
        exit 1
    fi
    [ "$status" -eq 0 ] || exit "$status"
done
