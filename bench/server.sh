#!/usr/bin/env bash
# Hushwell beside sox, GStreamer and mpv on a real sound server: a private PulseAudio
# (started here as the benchmark's user, no system service) with a null sink, which
# paces its clients like a sound card. For each player at 8 and 16 streams, after
# WARM_SECONDS of warm-up, over MEASURE_SECONDS it reads from /proc:
#   client CPU % and server CPU % (whole processes, ended threads included),
#   wake-ups/s (voluntary context switches of every thread of the client's processes;
#   threads are sampled every 0.2 s, so one that starts or ends inside the window
#   counts what it did there) and client RSS.
# Players: hushwell-mix --play, the real hushwell window (a fresh user whose
# remembered preset selects the 8 or 16 streams, on a private Xvfb), sox, GStreamer,
# mpv; then hushwell-mix and the window paused (the device parks after 5 s of
# silence). Below the table, the wake-ups of Hushwell's rows thread by thread.
#
#   bench/server.sh                       # about 7 minutes
#   WARM_SECONDS=3 MEASURE_SECONDS=10 bench/server.sh
#   BENCH_BIN=build/bin bench/server.sh   # the programs already built there
#
# The sound files are those of bench/run.sh (8 generated 60 s stereo Ogg Vorbis files;
# 16 streams play each twice). Then, on the same server: libsndfile's decode of the
# same files (the client CPU target's yardstick), change_latency (control call to the
# change at the sink's monitor), control_wait (the wait of control calls while 16
# tracks play) and engine_bench.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cd "$root"

warm="${WARM_SECONDS:-6}"
measure="${MEASURE_SECONDS:-20}"
build="$root/build-bench"
programs=(hushwell hushwell-mix decode_files engine_bench control_wait change_latency)

tools/install-deps.sh bench/debian-packages.txt
if [ -n "${BENCH_BIN:-}" ]; then
    bin="$(cd "$BENCH_BIN" && pwd)"
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHUSHWELL_BENCH=ON >/dev/null
    ninja -C "$build" -j2 "${programs[@]}" >/dev/null
    bin="$build/bin"
fi
. "$here/sounds.sh"
make_sounds "$root/build-bench/bench-sounds"

scratch="$(mktemp -d -t hushwell-server.XXXXXX)"
pids=()
server=""
display_pid=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# --- the server ----------------------------------------------------------------
export XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    --load="module-null-sink sink_name=bench" --load="module-native-protocol-unix" \
    >"$scratch/pulse.log" 2>&1 &
server=$!
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { echo "PulseAudio did not start" >&2; cat "$scratch/pulse.log" >&2; exit 1; }
export SDL_AUDIODRIVER=pulseaudio
sink_spec="$(pactl list short sinks | awk '$2 == "bench" { print $4, $5, $6 }')"

# --- a display for the window ---------------------------------------------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
window_display=":$(head -n1 "$scratch/display")"

# --- reading /proc -------------------------------------------------------------
hz="$(getconf CLK_TCK)"
# ticks PID...: user + system CPU ticks of the processes (their ended threads included).
ticks() { local p; for p in "$@"; do awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0; done | awk '{ s += $1 } END { print s + 0 }'; }
# rss_kb PID...: resident set now, summed.
rss_kb() { local p; for p in "$@"; do awk '/^VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0; done | awk '{ s += $1 } END { print s + 0 }'; }
# The processes to watch: each started one and its descendants.
tree() { local p; for p in "$@"; do echo "$p"; tree $(cat /proc/"$p"/task/*/children 2>/dev/null); done; }
# snapshot N PID...: one line per thread, "N tid name voluntary_switches".
snapshot() {
    local n="$1" p t; shift
    for p in "$@"; do
        for t in /proc/"$p"/task/*; do
            awk -v n="$n" -v t="${t##*/}" '/^Name:/ { name = $2 } /^voluntary_ctxt_switches/ { v = $2 }
                END { if (name != "") print n, t, name, v }' "$t/status" 2>/dev/null || true
        done
    done
}
# sample_threads OUT PID...: snapshots every 0.2 s until the file OUT.stop appears.
sample_threads() {
    local out="$1" n=0; shift
    while [ ! -e "$out.stop" ]; do snapshot "$n" "$@" >>"$out"; n=$((n + 1)); sleep 0.2; done
    snapshot "$n" "$@" >>"$out"
}
# thread_wakes FILE: per thread, its last count less its count in the first snapshot
# (0 for a thread born later); prints "name wakes" per thread.
thread_wakes() {
    awk '{ if (!($2 in last)) first[$2] = ($1 == 0) ? $4 : 0; last[$2] = $4; name[$2] = $3 }
        END { for (t in last) print name[t], last[t] - first[t] }' "$1"
}

rows=()
details=()
# measure LABEL STREAMS [SETTLE]: measures the processes in "${pids[@]}" and the server
# after SETTLE (default WARM_SECONDS) seconds, then ends them.
measure() {
    local label="$1" n="$2" settle="${3:-$warm}"
    sleep "$settle"
    mapfile -t watched < <(tree "${pids[@]}")
    local threads="$scratch/threads.$RANDOM"
    sample_threads "$threads" "${watched[@]}" &
    local sampler=$!
    local c0 s0 c1 s1 rss files
    c0="$(ticks "${watched[@]}")"; s0="$(ticks "$server")"
    sleep "$measure"
    c1="$(ticks "${watched[@]}")"; s1="$(ticks "$server")"
    touch "$threads.stop"; wait "$sampler" || true
    rss="$(rss_kb "${watched[@]}")"
    # How many sound files the players hold open: checks that the streams really play.
    files="$(for p in "${watched[@]}"; do ls -l /proc/"$p"/fd 2>/dev/null; done | grep -c '\.ogg$' || true)"
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
    local w
    w="$(thread_wakes "$threads" | awk '{ s += $2 } END { print s + 0 }')"
    rows+=("$(awk -v l="$label" -v n="$n" -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v w="$w" -v f="$files" \
        -v r="$rss" -v t="$measure" -v hz="$hz" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        cc = 100 * c / hz / t; sc = 100 * s / hz / t
        printf "%-30s %7d %5d %8.2f %8.2f %8.2f %9.1f %8.1f %6s", l, n, f, cc, sc, cc + sc, w / t, r / 1024, load }')")
    echo "${rows[-1]}" >&2
    if [[ "$label" == hushwell* ]]; then
        details+=("$(printf '%-30s %3d: ' "$label" "$n")$(thread_wakes "$threads" |
            awk -v t="$measure" '{ s[$1] += $2; c[$1]++ } END { for (k in s) printf "%s x%d %.1f/s; ", k, c[k], s[k] / t }')")
    fi
}

streams() { local n="$1" i; for ((i = 0; i < n; i++)); do echo "${files[i % 8]}"; done; }
long=$((warm + measure + 60))

# start_window N: the window as a new user whose remembered preset selects N streams
# (the bench files in the user's Sound_Effects folder, each under two names).
start_window() {
    local n="$1" user="$scratch/user$1" i
    local content="$user/data/Hushwell/Hushwell_Content"
    mkdir -p "$user/home" "$user/config" "$user/run" "$content/Sound_Effects" "$content/Presets"
    chmod 700 "$user/run"
    local preset="<HushwellPreset isFactoryPreset=\"false\"><Voices><volume>10</volume></Voices>"
    preset+="<Music><volume>10</volume></Music><SoundEffects>"
    for ((i = 0; i < n; i++)); do
        local name
        name="$(printf '%02d %s' "$i" "$(basename "${files[i % 8]}" .ogg)")"
        cp "${files[i % 8]}" "$content/Sound_Effects/$name.ogg"
        preset+="<fileName>$name</fileName>"
    done
    preset+="<volume>10</volume></SoundEffects></HushwellPreset>"
    echo "$preset" >"$content/Presets/0000 Bench.hwp"
    echo "<preset>0000 Bench</preset><masterVolume>5</masterVolume>" >"$content/Presets/Hushwell_EasyModeSettings.xml"
    window_env=(env HOME="$user/home" XDG_CONFIG_HOME="$user/config" XDG_DATA_HOME="$user/data"
        XDG_RUNTIME_DIR="$user/run" DISPLAY="$window_display" NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=)
    "${window_env[@]}" "$bin/hushwell" >"$scratch/window$n.log" 2>&1 &
    pids=($!)
}

echo "Sink: $sink_spec. Measuring (about $(( (warm + measure + 1) * 14 + 60 )) s)..." >&2
for n in 8 16; do
    mapfile -t list < <(streams "$n")
    args=(); for f in "${list[@]}"; do args+=(--effects "$f"); done

    "$bin/hushwell-mix" "${args[@]}" --seconds "$long" --play >/dev/null 2>&1 &
    pids=($!); measure "hushwell-mix --play" "$n"

    start_window "$n"
    measure "hushwell window" "$n" $((warm + 2))

    if [ "$n" -eq 8 ]; then
        "$bin/hushwell-mix" "${args[@]}" --seconds "$long" --play --paused >/dev/null 2>&1 &
        pids=($!); measure "hushwell-mix --play --paused" "$n" $((warm > 7 ? warm : 7))

        # Starting Hushwell again pauses the running one.
        start_window "$n"
        sleep $((warm + 2))
        "${window_env[@]}" "$bin/hushwell" >/dev/null 2>&1 || true
        measure "hushwell window, paused" "$n" 7
    fi

    mix=(); [ "$n" -gt 1 ] && mix=(-m)
    sox -q "${mix[@]}" "${list[@]}" -t pulseaudio default >/dev/null 2>&1 &
    pids=($!); measure "sox -m -> pulseaudio" "$n"

    pipeline=(audiomixer name=mix ! audioconvert ! pulsesink)
    for f in "${list[@]}"; do
        pipeline+=(filesrc location="$f" ! decodebin ! audioconvert ! audioresample ! mix.)
    done
    gst-launch-1.0 -q "${pipeline[@]}" >/dev/null 2>&1 &
    pids=($!); measure "gst audiomixer -> pulsesink" "$n"

    for f in "${list[@]}"; do
        mpv --no-config --really-quiet --no-video --ao=pulse --loop-file=inf "$f" >/dev/null 2>&1 &
        pids+=($!)
    done
    measure "mpv x $n -> pulse" "$n"
done

decode_rows=()
for n in 8 16; do
    mapfile -t list < <(streams "$n")
    /usr/bin/time -f "%U %S" -o "$scratch/decode" "$bin/decode_files" "$measure" "${list[@]}" >/dev/null 2>&1
    decode_rows+=("$(awk -v n="$n" -v t="$measure" '{ printf "libsndfile decode of the same audio %7d %8.2f", n, 100 * ($1 + $2) / t }' "$scratch/decode")")
done

echo
echo "Sink: $sink_spec"
printf "%-30s %7s %5s %8s %8s %8s %9s %8s %6s\n" player streams files client% server% total% wakeups/s rss_MB load1
for r in "${rows[@]}"; do echo "$r"; done
printf "%-34s %7s %8s\n" "" streams cpu%
for r in "${decode_rows[@]}"; do echo "$r"; done
echo "CPU % of one core over ${measure} s after ${warm} s of warm-up (paused rows: after 7 s, past the"
echo "device's 5 s park); wakeups/s: voluntary context switches of all the client's threads; files: sound"
echo "files the client holds open at the end; rss_MB at the end; load1: 1-minute load when measured."
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Wake-ups of Hushwell's rows by thread name (threads of a name, total per second):"
for d in "${details[@]}"; do echo "$d"; done

# On the same server: how soon a change is heard, the wait of control calls while 16
# tracks play, and how soon a started track reaches the device.
tone="$scratch/tone.wav"
sox -q -n -r 44100 -c 2 -b 16 "$tone" synth 10 sine 440 gain -6
for program in change_latency control_wait engine_bench; do
    [ -x "$bin/$program" ] || { echo "($program not built in $bin)"; continue; }
    echo
    case "$program" in
        change_latency) "$bin/$program" bench.monitor "$tone" ;;
        control_wait) "$bin/$program" "${files[@]}" ;;
        *) "$bin/$program" "${files[@]}" ;;
    esac
done
