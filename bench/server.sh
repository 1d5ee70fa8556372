#!/usr/bin/env bash
# Hushwell beside sox, GStreamer and mpv on real sound servers, in one run: a private
# PulseAudio, then a private PipeWire (pipewire, wireplumber and pipewire-pulse on a
# private session bus), each started here as the benchmark's user in its own runtime
# folder with a null sink as the default sink. Every player reaches the server through
# PulseAudio's protocol (sox, GStreamer's pulsesink, mpv --ao=pulse); Hushwell picks its
# own way out, so SDL_AUDIODRIVER is cleared for the whole run.
#
#   bench/server.sh                                  # about 11 minutes
#   WARM_SECONDS=2 MEASURE_SECONDS=5 bench/server.sh # a quick check, about 7 minutes
#   CHANGE_TRIALS=3 ...                              # fewer change_latency rounds
#   SERVERS=pipewire bench/server.sh                 # one server only
#   BENCH_BIN=build/bin bench/server.sh              # the programs already built there
#   EXTRAS=1 bench/server.sh                         # also control_wait and engine_bench
#
# Rows, at 8 and 16 streams (the 8 files of bench/sounds.sh, 16 plays each twice):
#   hushwell-mix --play   the mixer playing them (its paused figures: a second run
#                         with --paused)
#   hushwell window       the real window on a private Xvfb as a fresh user whose
#                         remembered preset selects the streams (paused: by the
#                         toggle request a second start of Hushwell sends)
#   sox -m, gst audiomixer, mpv x N (one process per stream)
# Columns of the table printed per server at the end:
#   client %      CPU of the player's processes, % of one core, over MEASURE_SECONDS
#                 after WARM_SECONDS of warm-up (the scheduler's account: see cpu_us)
#   server %      CPU of the server over the same time: pulseaudio, or pipewire +
#                 pipewire-pulse + wireplumber
#   total %       the two together; x sox: total over sox's total at the same streams
#                 on the same server in the same run
#   wake/s play   voluntary context switches per second of all the client's threads
#                 while it plays; paused: the same while paused, measured after 7 s
#                 (the device parks after 5 s of silence)
#   change ms     median/max from a control call to the change at the sink's monitor.
#                 hushwell-mix rows: bench/change_latency on the engine, one tone track
#                 plus the other streams quiet beside it (pause, resume, volume and
#                 start together, CHANGE_TRIALS (6) times each; the breakdown is
#                 printed below the table; pause and resume count once their fades
#                 have begun). Window rows: two resumes by the toggle request on the
#                 window's socket (what a second start of Hushwell sends), from sending
#                 it to the first sound; the pauses' time to silence (their 0.3 s fade
#                 included) is in the lines below the table.
#   first ms      from starting the player (or the window) to its first sample above
#                 -60 dBFS at the sink's monitor; window rows add in brackets the ms
#                 from the window appearing (mapped on the display) to that sample
# The monitor is recorded only while a change or first sound is timed (bench/
# monitor_wait.py), never while CPU is measured. On PulseAudio parec records it in 5 ms
# fragments; on PipeWire pw-record takes it cycle by cycle, since there a recording's
# latency is a request for the whole graph (a 5 ms parec would run every stream at 5 ms,
# the player measured included, and show changes sooner than the player alone gets them).
# Times at the monitor are upper bounds that include the recording's own latency (5 ms,
# or one graph cycle) and one 5 ms block. Below each table: what each row was checked for
# (sound files held open, resident memory, how Hushwell reached the server, load), the
# servers' processes one by one, and Hushwell's wake-ups thread by thread. Last, once:
# libsndfile's decode of the same files, the yardstick of the client CPU target.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cd "$root"

warm="${WARM_SECONDS:-5}"
measure="${MEASURE_SECONDS:-10}"
change_trials="${CHANGE_TRIALS:-6}"
servers="${SERVERS:-pulseaudio pipewire}"
build="$root/build-bench"
programs=(hushwell hushwell-mix decode_files engine_bench control_wait change_latency)
# Hushwell chooses its output by itself; a driver named here would override that.
unset SDL_AUDIODRIVER

tools/install-deps.sh bench/debian-packages.txt
if [ -n "${BENCH_BIN:-}" ]; then
    bin="$(cd "$BENCH_BIN" && pwd)"
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHUSHWELL_BENCH=ON >/dev/null
    ninja -C "$build" -j2 "${programs[@]}" >/dev/null
    bin="$build/bin"
fi
. "$here/sounds.sh"
. "$here/servers.sh"
make_sounds "$root/build-bench/bench-sounds"

scratch="$(mktemp -d -t hushwell-server.XXXXXX)"
pids=()
display_pid=""
listener=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$listener" ] && kill "$listener" 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
    stop_server
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"
# GStreamer builds its plugin registry on first use: not inside a measurement.
gst-inspect-1.0 >/dev/null 2>&1 || true

# --- a display for the window ---------------------------------------------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
window_display=":$(head -n1 "$scratch/display")"

# --- reading /proc -------------------------------------------------------------
# cpu_us PID...: CPU time of the processes' threads in microseconds, from the scheduler's
# own account (schedstat, kept in ns at every switch) rather than the 10 ms ticks of
# /proc/PID/stat, which charge a whole tick to whoever runs when the timer fires (for
# sound servers that wake briefly and often; the two agreed within 0.1 % of a core
# when compared here). Threads that end within the interval are not counted; every
# player here keeps its threads while it plays.
cpu_us() {
    local p
    for p in "$@"; do cat /proc/"$p"/task/*/schedstat 2>/dev/null || true; done |
        awk '{ s += $1 } END { printf "%.0f\n", s / 1000 }'
}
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
# How the client reaches the server: PipeWire's own library mapped, or libpulse; "SDL's"
# when an SDL audio thread runs.
way_out() {
    local maps way by=""
    maps="$(for p in "$@"; do cat /proc/"$p"/maps 2>/dev/null; done)"
    if grep -q 'libpipewire-0.3' <<<"$maps"; then way=pipewire
    elif grep -q 'libpulse\.so' <<<"$maps"; then way=libpulse
    else way='?'; fi
    grep -q '^SDLAudio' <<<"$(for p in "$@"; do cat /proc/"$p"/task/*/comm 2>/dev/null; done)" && by="SDL's "
    echo "$by$way"
}

# sample: measures the processes in "${pids[@]}" and the server for MEASURE_SECONDS.
# Sets client_pct, server_pct, wakes_ps, rss_mb, open_files, way, per_server (CPU % of
# each server process) and thread_file (the per-thread samples).
sample() {
    local watched
    mapfile -t watched < <(tree "${pids[@]}")
    thread_file="$scratch/threads.$RANDOM$RANDOM"
    sample_threads "$thread_file" "${watched[@]}" &
    local sampler=$! c0 c1 p s0=() s1=()
    c0="$(cpu_us "${watched[@]}")"
    for p in "${server_pids[@]}"; do s0+=("$(cpu_us "$p")"); done
    sleep "$measure"
    c1="$(cpu_us "${watched[@]}")"
    for p in "${server_pids[@]}"; do s1+=("$(cpu_us "$p")"); done
    touch "$thread_file.stop"; wait "$sampler" || true
    local i server_us=0
    per_server=""
    for i in "${!server_pids[@]}"; do
        server_us=$((server_us + s1[i] - s0[i]))
        per_server+="$(awk -v n="${server_names[i]}" -v d="$((s1[i] - s0[i]))" -v t="$measure" \
            'BEGIN { printf "%s %.2f%%; ", n, 100 * d / 1e6 / t }')"
    done
    client_pct="$(awk -v d="$((c1 - c0))" -v t="$measure" 'BEGIN { printf "%.2f", 100 * d / 1e6 / t }')"
    server_pct="$(awk -v d="$server_us" -v t="$measure" 'BEGIN { printf "%.2f", 100 * d / 1e6 / t }')"
    wakes_ps="$(thread_wakes "$thread_file" | awk -v t="$measure" '{ s += $2 } END { printf "%.1f", s / t }')"
    rss_mb="$(rss_kb "${watched[@]}" | awk '{ printf "%.1f", $1 / 1024 }')"
    # How many sound files the players hold open: checks that the streams really play.
    open_files="$(for p in "${watched[@]}"; do ls -l /proc/"$p"/fd 2>/dev/null; done | grep -c '\.ogg$' || true)"
    way="$(way_out "${watched[@]}")"
}

end_players() {
    local p
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
}

# listen sound|silence [SOCKET WORD]: starts recording the monitor, returns once it is
# ready; then `heard_from TIME` says when the player was started (or, with SOCKET,
# `heard_from` alone: the recorder sends WORD there itself) and sets `heard` to the ms
# from then to the sound or silence ("-": none within 20 s).
listen() {
    local mode="$1"; shift
    listen_dir="$scratch/listen.$RANDOM$RANDOM"
    mkdir "$listen_dir"
    python3 "$here/monitor_wait.py" "$mode" bench.monitor "$listen_dir" 20 "$@" &
    listener=$!
    for _ in $(seq 200); do [ -e "$listen_dir/ready" ] || [ -e "$listen_dir/result" ] && break; sleep 0.05; done
}
heard_from() {
    if [ $# -gt 0 ]; then
        echo "$1" >"$listen_dir/start.tmp" && mv "$listen_dir/start.tmp" "$listen_dir/start"
    fi
    wait "$listener" || true
    listener=""
    heard="$(cat "$listen_dir/result" 2>/dev/null || echo '?')"
}

# row LABEL STREAMS CHANGE FIRST [PAUSED_WAKES]: one line of the current server's
# table from the last sample, and its checks and thread lines.
row() {
    local label="$1" n="$2" change="$3" first="$4" paused="${5:--}"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$n" "$client_pct" "$server_pct" "$wakes_ps" "$paused" \
        "$change" "$first" >>"$scratch/rows.$kind"
    local via="" load
    [[ "$label" == hushwell* ]] && via=", reached the server through $way"
    load="$(cut -d' ' -f1 /proc/loadavg)"
    echo "$label, $n: $open_files sound files open, ${rss_mb} MB resident$via; load $load; server: $per_server" \
        >>"$scratch/checks.$kind"
    echo "[$kind] $label $n: client $client_pct% server $server_pct% wake $wakes_ps/s paused $paused change $change first $first ms" >&2
}
# threads LABEL STREAMS: the wake-ups of the last sample thread by thread.
threads() {
    echo "$1, $2: $(thread_wakes "$thread_file" |
        awk -v t="$measure" '{ s[$1] += $2; c[$1]++ } END { for (k in s) printf "%s x%d %.1f/s; ", k, c[k], s[k] / t }')" \
        >>"$scratch/threads.$kind"
}

streams() { local n="$1" i; for ((i = 0; i < n; i++)); do echo "${files[i % 8]}"; done; }
long=$((warm + measure + 120))

# start_window N: the window as a new user whose remembered preset selects N streams
# (the bench files in the user's Sound_Effects folder, each under two names).
start_window() {
    local n="$1" user="$scratch/user$1.$kind" i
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
    window_socket="$user/run/Hushwell/Hushwell.socket"
    shown_dir="$scratch/shown.$RANDOM$RANDOM"
    mkdir "$shown_dir"
    DISPLAY="$window_display" python3 "$here/window_shown.py" "$shown_dir" 20 &
    for _ in $(seq 100); do [ -e "$shown_dir/ready" ] && break; sleep 0.05; done
    window_started=$EPOCHREALTIME
    "${window_env[@]}" "$bin/hushwell" >"$scratch/window$n.log" 2>&1 &
    pids=($!)
}
# toggle_window silence|sound: pauses or resumes the running window by the request a
# second start of Hushwell sends on the window's socket, and adds the ms from sending it
# to the change at the monitor to `resumes` (the first sound: the fade in has begun) or
# `pauses` (silence: the 0.3 s fade out is over).
toggle_window() {
    listen "$1" "$window_socket" ToggleSound
    heard_from
    if [ "$1" = sound ]; then resumes+=("$heard"); else pauses+=("$heard"); fi
}
# median_max VALUE...: "median/max" of the numbers among the values.
median_max() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%g/%g", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[NR] }'
}

tone="$scratch/tone.wav"
sox -q -n -r 44100 -c 2 -b 16 "$tone" synth 30 sine 6000 gain -6
started_at=$SECONDS
for kind in $servers; do
    start_server "$kind" "$scratch/$kind"
    if [ "$kind" = pipewire ]; then
        export MONITOR_RECORDER=pw-record
        recorder=(--pipewire)
    else
        unset MONITOR_RECORDER
        recorder=()
    fi
    echo "$server_label: sink $(pactl list short sinks | awk '$2 == "bench" { print $4, $5, $6 }')" >"$scratch/sink.$kind"
    echo "== $(cat "$scratch/sink.$kind")" >&2
    for n in 8 16; do
        mapfile -t list < <(streams "$n")
        args=(); for f in "${list[@]}"; do args+=(--effects "$f"); done

        # hushwell-mix: paused first (its wake-ups go in the playing row), then playing.
        "$bin/hushwell-mix" "${args[@]}" --seconds "$long" --play --paused >/dev/null 2>&1 &
        pids=($!)
        sleep $((warm > 7 ? warm : 7))
        sample; end_players
        paused_wakes="$wakes_ps" paused_cpu="$client_pct"
        threads "hushwell-mix --play --paused" "$n"
        change="$({ "$bin/change_latency" --trials "$change_trials" "${recorder[@]}" bench.monitor "$tone" "${list[@]:1}" 2>&1 || true; } |
            tee "$scratch/change.$kind.$n" | awk '$1 == "all" && NF == 6 { print $3 "/" $4 }')"
        listen sound
        t0=$EPOCHREALTIME
        "$bin/hushwell-mix" "${args[@]}" --seconds "$long" --play >/dev/null 2>&1 &
        pids=($!)
        heard_from "$t0"
        sleep "$warm"; sample; end_players
        row "hushwell-mix --play" "$n" "${change:-?}" "$heard" "$paused_wakes"
        echo "hushwell-mix --play --paused, $n: client ${paused_cpu}%" >>"$scratch/checks.$kind"
        threads "hushwell-mix --play" "$n"

        listen sound
        start_window "$n"
        heard_from "$window_started"
        first="$heard"
        for _ in $(seq 100); do [ -e "$shown_dir/shown" ] && break; sleep 0.05; done
        shown="$(cat "$shown_dir/shown" 2>/dev/null || echo -)"
        if [[ "$first" =~ ^[0-9.]+$ && "$shown" =~ ^[0-9.]+$ ]]; then
            first="$first ($(awk -v s="$shown" -v t="$window_started" -v f="$first" \
                'BEGIN { printf "%.0f", f - 1000 * (s - t) }'))"
        fi
        sleep "$warm"; sample
        playing=("$client_pct" "$server_pct" "$wakes_ps" "$open_files" "$rss_mb" "$way" "$per_server" "$thread_file")
        resumes=() pauses=()
        toggle_window silence
        for mode in sound silence sound silence; do sleep 0.5; toggle_window "$mode"; done
        sleep 7; sample
        threads "hushwell window, paused" "$n"
        paused_wakes="$wakes_ps" paused_cpu="$client_pct"
        end_players
        client_pct="${playing[0]}" server_pct="${playing[1]}" wakes_ps="${playing[2]}" open_files="${playing[3]}"
        rss_mb="${playing[4]}" way="${playing[5]}" per_server="${playing[6]}" thread_file="${playing[7]}"
        row "hushwell window" "$n" "$(median_max "${resumes[@]}")" "$first" "$paused_wakes"
        threads "hushwell window" "$n"
        echo "hushwell window, $n: resume heard after ${resumes[*]} ms, pause silent (its fade over) after ${pauses[*]} ms;" \
            "paused: client ${paused_cpu}%" >>"$scratch/checks.$kind"

        mix=(); [ "$n" -gt 1 ] && mix=(-m)
        listen sound
        t0=$EPOCHREALTIME
        sox -q "${mix[@]}" "${list[@]}" -t pulseaudio default >/dev/null 2>&1 &
        pids=($!)
        heard_from "$t0"
        sleep "$warm"; sample; end_players
        row "sox -m" "$n" - "$heard"

        pipeline=(audiomixer name=mix ! audioconvert ! pulsesink)
        for f in "${list[@]}"; do
            pipeline+=(filesrc location="$f" ! decodebin ! audioconvert ! audioresample ! mix.)
        done
        listen sound
        t0=$EPOCHREALTIME
        gst-launch-1.0 -q "${pipeline[@]}" >/dev/null 2>&1 &
        pids=($!)
        heard_from "$t0"
        sleep "$warm"; sample; end_players
        row "gst audiomixer -> pulsesink" "$n" - "$heard"

        listen sound
        t0=$EPOCHREALTIME
        for f in "${list[@]}"; do
            mpv --no-config --really-quiet --no-video --ao=pulse --loop-file=inf "$f" >/dev/null 2>&1 &
            pids+=($!)
        done
        heard_from "$t0"
        sleep "$warm"; sample; end_players
        row "mpv x $n --ao=pulse" "$n" - "$heard"
    done
    if [ -n "${EXTRAS:-}" ]; then
        "$bin/control_wait" "${files[@]}" >"$scratch/extras.$kind" 2>&1 || true
        echo >>"$scratch/extras.$kind"
        "$bin/engine_bench" "${files[@]}" >>"$scratch/extras.$kind" 2>&1 || true
    fi
    stop_server
done
measured_for=$((SECONDS - started_at))

decode_rows=()
for n in 8 16; do
    mapfile -t list < <(streams "$n")
    /usr/bin/time -f "%U %S" -o "$scratch/decode" "$bin/decode_files" "$measure" "${list[@]}" >/dev/null 2>&1
    decode_rows+=("$(awk -v n="$n" -v t="$measure" '{ printf "| %d | %.2f |", n, 100 * ($1 + $2) / t }' "$scratch/decode")")
done

# --- the tables ----------------------------------------------------------------
for kind in $servers; do
    echo
    echo "### $(cat "$scratch/sink.$kind")"
    echo
    echo "| player | streams | client % | server % | total % | x sox | wake/s play | wake/s paused | change ms p50/max | first ms |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    awk -F '\t' '{ line[NR] = $0; if ($1 == "sox -m") sox[$2] = $3 + $4 }
        END {
            for (i = 1; i <= NR; i++) {
                split(line[i], f, "\t"); total = f[3] + f[4]
                ratio = (sox[f[2]] > 0) ? sprintf("%.2f", total / sox[f[2]]) : "-"
                printf "| %s | %d | %.2f | %.2f | %.2f | %s | %s | %s | %s | %s |\n", f[1], f[2], f[3], f[4], total, ratio, f[5], f[6], f[7], f[8]
            }
        }' "$scratch/rows.$kind"
    echo
    echo "Checks:"
    sed 's/^/- /' "$scratch/checks.$kind"
    echo
    echo "Hushwell's wake-ups by thread name (threads of a name, total per second):"
    sed 's/^/- /' "$scratch/threads.$kind"
    for n in 8 16; do
        echo
        echo "change_latency with $n streams:"
        sed 's/^/    /' "$scratch/change.$kind.$n"
    done
    if [ -e "$scratch/extras.$kind" ]; then
        echo
        sed 's/^/    /' "$scratch/extras.$kind"
    fi
done
echo
echo "libsndfile's decode of the same audio over ${measure} s (CPU % of one core):"
echo
echo "| streams | cpu % |"
echo "|---:|---:|"
for r in "${decode_rows[@]}"; do echo "$r"; done
echo
echo "CPU % of one core over ${measure} s after ${warm} s of warm-up (paused: after 7 s). Measuring took"
echo "${measured_for} s; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
