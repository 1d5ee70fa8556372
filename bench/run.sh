#!/usr/bin/env bash
# Measures Hushwell's mixer side by side with libsndfile alone and with other
# players, on 8 generated 60 s stereo 44.1 kHz Ogg Vorbis (q4) files.
#
#   bench/run.sh            # full run (about 7 minutes, most of it real-time play)
#   PLAY_SECONDS=5 bench/run.sh
#
# Prints one table: CPU seconds per second of audio, peak RSS, underruns.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cd "$root"

play_seconds="${PLAY_SECONDS:-20}"
render_seconds=60
build="$root/build-bench"

tools/install-deps.sh bench/debian-packages.txt
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHUSHWELL_BENCH=ON >/dev/null
ninja -C "$build" -j2 hushwell-mix decode_files engine_bench >/dev/null
bin="$build/bin"

# --- the sound files ---------------------------------------------------------
. "$here/sounds.sh"
make_sounds "$build/bench-sounds"

# The first N streams: the 8 files, then the 8 again.
streams() { local n="$1" i; for ((i = 0; i < n; i++)); do echo "${files[i % 8]}"; done; }

# --- measuring -----------------------------------------------------------------
scratch="$(mktemp -d -t hushwell-bench.XXXXXX)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"; }
trap cleanup EXIT

rows=()
# row LABEL STREAMS AUDIO_S CPU_S RSS_KB UNDERRUNS REFERENCE_CPU_S
row() {
    local label="$1" n="$2" audio="$3" cpu="$4" rss="$5" under="$6" ref="$7"
    rows+=("$(awk -v l="$label" -v n="$n" -v a="$audio" -v c="$cpu" -v r="$rss" -v u="$under" -v f="$ref" 'BEGIN {
        ratio = (f > 0) ? sprintf("%.2f", c / f) : "-"
        printf "%-34s %7d %7.1f %8.3f %11.5f %9.1f %9s %9s", l, n, a, c, c / a, r / 1024, u, ratio }')")
}

# timed OUTFILE COMMAND...: runs COMMAND under GNU time; OUTFILE gets "cpu_s rss_kb".
# Returns COMMAND's exit status (players stopped by timeout end with 124).
timed() {
    local out="$1" status=0; shift
    /usr/bin/time -f "%U %S %M" -o "$out.raw" "$@" || status=$?
    # GNU time adds a "Command exited with non-zero status" line first.
    tail -n1 "$out.raw" | awk '{ printf "%.3f %d\n", $1 + $2, $3 }' > "$out"
    return "$status"
}
# best_of OUTFILE COMMAND...: runs COMMAND $repeat times, keeps the run with the least
# CPU. Other work on a shared machine only ever adds time, so the least is the truest.
repeat="${REPEAT:-5}"
play_repeat="${PLAY_REPEAT:-3}"
best_of() {
    local out="$1" i; shift
    timed "$out" "$@"
    for ((i = 1; i < repeat; i++)); do
        timed "$out.try" "$@"
        awk 'NR == FNR { best = $1; next } { exit !($1 < best) }' "$out" "$out.try" && mv "$out.try" "$out"
    done
    return 0
}
cpu_of() { awk '{ print $1 }' "$1"; }
rss_of() { awk '{ print $2 }' "$1"; }

cluster_args() { local f; while read -r f; do printf -- '--music\n%s\n' "$f"; done; }

echo "Measuring (about $((4 * (play_repeat + 3) * play_seconds + 150)) s)..." >&2

# (a) libsndfile alone, 8 files x 60 s.
best_of "$scratch/a" "$bin/decode_files" "$render_seconds" "${files[@]}" 2>/dev/null
decode_cpu="$(cpu_of "$scratch/a")"
row "(a) libsndfile decode" 8 "$render_seconds" "$decode_cpu" "$(rss_of "$scratch/a")" - -

# (b) hushwell-mix --out, the same 8 looping for 60 s.
mapfile -t args < <(streams 8 | cluster_args)
best_of "$scratch/b" "$bin/hushwell-mix" "${args[@]}" --seconds "$render_seconds" --out "$scratch/b.wav"
row "(b) hushwell-mix --out" 8 "$render_seconds" "$(cpu_of "$scratch/b")" "$(rss_of "$scratch/b")" - "$decode_cpu"
rm -f "$scratch/b.wav"

export SDL_AUDIODRIVER=dummy
for n in 1 4 8 16; do
    mapfile -t list < <(streams "$n")
    mapfile -t args < <(streams "$n" | cluster_args)

    best_of "$scratch/ref" "$bin/decode_files" "$play_seconds" "${list[@]}" 2>/dev/null
    ref="$(cpu_of "$scratch/ref")"
    row "decode of the same audio" "$n" "$play_seconds" "$ref" "$(rss_of "$scratch/ref")" - -

    repeat="$play_repeat" best_of "$scratch/c" "$bin/hushwell-mix" "${args[@]}" --seconds "$play_seconds" --play --stats 2>"$scratch/c.err"
    # The worst of the runs.
    under="$(sed -n 's/^hushwell-mix: underruns \([0-9]*\).*/\1/p' "$scratch/c.err" | sort -n | tail -n1)"
    row "(c) hushwell-mix --play" "$n" "$play_seconds" "$(cpu_of "$scratch/c")" "$(rss_of "$scratch/c")" "${under:-?}" "$ref"

    # The cost of playing on, without start-up (loading SDL and its libraries, opening
    # and priming the files): the 20 s run less a 2 s run, against the same for decoding.
    best_of "$scratch/ref2" "$bin/decode_files" 2 "${list[@]}" 2>/dev/null
    repeat="$play_repeat" best_of "$scratch/c2" "$bin/hushwell-mix" "${args[@]}" --seconds 2 --play
    steady="$(awk -v a="$(cpu_of "$scratch/c")" -v b="$(cpu_of "$scratch/c2")" 'BEGIN { print a - b }')"
    steady_ref="$(awk -v a="$ref" -v b="$(cpu_of "$scratch/ref2")" 'BEGIN { print a - b }')"
    row "(c) steady: ${play_seconds} s run - 2 s run" "$n" "$((play_seconds - 2))" "$steady" 0 - "$steady_ref"

    # mpv: one player per stream; CPU and RSS are the sums over the players.
    pids=()
    for ((i = 0; i < n; i++)); do
        { timed "$scratch/mpv$i" timeout -s INT "$play_seconds" mpv --no-config --really-quiet --no-video \
            --ao=null --loop-file=inf "${list[i]}" >/dev/null 2>&1 || true; } &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    pids=()
    cpu=0; rss=0
    for ((i = 0; i < n; i++)); do
        cpu="$(awk -v a="$cpu" -v b="$(cpu_of "$scratch/mpv$i")" 'BEGIN { print a + b }')"
        rss=$((rss + $(rss_of "$scratch/mpv$i")))
    done
    row "(d) mpv --ao=null (sum of $n)" "$n" "$play_seconds" "$cpu" "$rss" - "$ref"

    # GStreamer: N decodebin branches into one audiomixer, paced by a synced sink.
    pipeline=(audiomixer name=mix ! audio/x-raw,format=F32LE,rate=44100,channels=2 ! fakesink sync=true)
    for f in "${list[@]}"; do
        pipeline+=(filesrc location="$f" ! decodebin ! audioconvert ! audioresample ! mix.)
    done
    timed "$scratch/gst" timeout -s INT "$play_seconds" gst-launch-1.0 -q -e "${pipeline[@]}" >/dev/null 2>&1 || true
    row "(d) gst-launch audiomixer" "$n" "$play_seconds" "$(cpu_of "$scratch/gst")" "$(rss_of "$scratch/gst")" - "$ref"

    # sox: mixes N files; pv takes 44100 frames of 2 x 32-bit a second, so sox runs
    # at the pace of a real-time sink. The figures include pv's own small share.
    mix=(); [ "$n" -gt 1 ] && mix=(-m)
    timed "$scratch/sox" bash -c '"$@" 2>/dev/null | pv -q -L 352800 >/dev/null' _ \
        sox "${mix[@]}" "${list[@]}" -t raw -r 44100 -c 2 -e float -b 32 - trim 0 "$play_seconds"
    row "(d) sox -m | pv (real-time)" "$n" "$play_seconds" "$(cpu_of "$scratch/sox")" "$(rss_of "$scratch/sox")" - "$ref"
done

# Idle: 8 tracks playing into a paused mix.
mapfile -t args < <(streams 8 | cluster_args)
timed "$scratch/p" "$bin/hushwell-mix" "${args[@]}" --seconds "$play_seconds" --play --paused --stats 2>"$scratch/p.err"
row "hushwell-mix --play --paused" 8 "$play_seconds" "$(cpu_of "$scratch/p")" "$(rss_of "$scratch/p")" - -

echo
printf "%-34s %7s %7s %8s %11s %9s %9s %9s\n" case streams audio_s cpu_s cpu_per_s rss_MB underruns vs_ref
for r in "${rows[@]}"; do echo "$r"; done
echo "vs_ref: CPU over the row's reference (a for b; the decode row of the same streams for c and d;"
echo "        for the steady rows, the decode of $((play_seconds - 2)) s measured the same way)."
echo "(d) rows: mpv sums its N processes (CPU and RSS); sox includes pv."
echo "rss_MB: peak resident set of the process (0 where not measured)."
echo "(a), (b) and the decode rows: least CPU of $repeat runs; (c): least of $play_repeat real-time runs;"
echo "(d) and the paused row: one real-time run each."
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$bin/engine_bench" "${files[@]}"
