#!/usr/bin/env bash
# Does Hushwell drop out under load? A private PulseAudio with a null sink (held at
# ~10 ms latency by a recording of its monitor, so it paces like a busy sound card),
# two busy loops per core beside it, and hushwell-mix playing a steady level for
# DROPOUT_SECONDS (default 600). The sink's monitor is recorded; any frame below the
# level in the middle of the run is a gap. Prints the gaps found (count, longest) and
# the load seen.
#
#   bench/dropout.sh                          # 10 minutes
#   DROPOUT_SECONDS=60 bench/dropout.sh
#   BENCH_BIN=build/bin bench/dropout.sh      # the hushwell-mix already built there
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cd "$root"
seconds="${DROPOUT_SECONDS:-600}"

tools/install-deps.sh bench/debian-packages.txt
if [ -n "${BENCH_BIN:-}" ]; then
    bin="$(cd "$BENCH_BIN" && pwd)"
else
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHUSHWELL_BENCH=ON >/dev/null
    ninja -C build-bench hushwell-mix >/dev/null
    bin="$root/build-bench/bin"
fi

scratch="$(mktemp -d -t hushwell-dropout.XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
unset SDL_AUDIODRIVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    --load="module-null-sink sink_name=bench rate=44100" --load="module-native-protocol-unix" \
    >"$scratch/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink bench

# A steady level: any dip in it is a gap.
sox -n -r 44100 -c 2 -b 16 "$scratch/level.wav" synth 5 sine 441 vol 0.5

parec --device=bench.monitor --raw --format=float32le --channels=2 --rate=44100 --latency-msec=10 \
    >"$scratch/monitor.raw" 2>/dev/null &
pids+=($!)
sleep 3  # a new null sink renders its first seconds in one piece

cores="$(nproc)"
for _ in $(seq $((2 * cores))); do (while :; do :; done) & pids+=($!); done
echo "$((2 * cores)) busy loops on $cores cores; hushwell-mix plays for $seconds s"
load_before="$(cut -d' ' -f1 /proc/loadavg)"
"$bin/hushwell-mix" --music "$scratch/level.wav" --master 10 --seconds "$seconds" --play --stats
load_after="$(cut -d' ' -f1 /proc/loadavg)"
sleep 1

/usr/bin/python3 - "$scratch/monitor.raw" "$seconds" "$load_before" "$load_after" <<'PY'
import sys
import numpy as np
raw, seconds, before, after = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
left = np.fromfile(raw, dtype=np.float32)[0::2]
rate = 44100
# The sine at 441 Hz has 100 frames a period: a window of one period holds its peak,
# a window with a gap in it does not reach it.
loud = np.abs(left) > 0.05
start = np.argmax(loud)
end = len(loud) - np.argmax(loud[::-1])
body = left[start:end]
periods = len(body) // 100
peaks = np.abs(body[: periods * 100]).reshape(periods, 100).max(axis=1)
gaps = peaks < 0.45
runs = []
run = 0
for g in gaps:
    if g:
        run += 1
    elif run:
        runs.append(run)
        run = 0
if run:
    runs.append(run)
heard = len(body) / rate
print(f"heard {heard:.1f} s of {seconds:.0f} s; load {before} -> {after}")
if runs:
    print(f"gaps: {len(runs)}, longest {max(runs) * 100 / rate * 1000:.1f} ms, in all {sum(runs) * 100 / rate * 1000:.1f} ms")
else:
    print("gaps: none")
PY
