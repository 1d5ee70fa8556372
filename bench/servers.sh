# Sourced by bench/server.sh: private sound servers that speak PulseAudio's protocol,
# each started as the benchmark's user in its own runtime folder with a null sink named
# "bench" as the default sink (a null sink paces its clients like a sound card).
#
# start_server KIND DIR   KIND is pulseaudio, or pipewire (pipewire, wireplumber and
#                         pipewire-pulse on a private session bus). Exports
#                         XDG_RUNTIME_DIR, PULSE_SERVER and PIPEWIRE_RUNTIME_DIR; sets
#                         server_pids (the processes whose CPU is the server's),
#                         server_names (theirs, in the same order) and server_label.
# stop_server             ends what start_server started.

server_started=()
server_pids=()
server_names=()
server_label=""

start_server() {
    local kind="$1" dir="$2"
    mkdir -p "$dir/run" "$dir/home"
    chmod 700 "$dir/run"
    export XDG_RUNTIME_DIR="$dir/run" PULSE_SERVER="unix:$dir/run/pulse/native"
    # A client of PipeWire's own protocol (SDL's pipewire driver) finds it here even
    # with a runtime folder of its own, as in a desktop session.
    export PIPEWIRE_RUNTIME_DIR="$dir/run"
    case "$kind" in
        pulseaudio)
            HOME="$dir/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
                --log-level=error --load="module-null-sink sink_name=bench" \
                --load="module-native-protocol-unix" >"$dir/pulseaudio.log" 2>&1 &
            server_started=($!)
            server_pids=($!)
            server_names=(pulseaudio)
            ;;
        pipewire)
            # WirePlumber wants a session bus; a private one keeps it off any other.
            dbus-daemon --session --fork --nosyslog --print-address=3 --print-pid=4 \
                3>"$dir/bus.address" 4>"$dir/bus.pid" || return 1
            local bus
            bus="$(head -n1 "$dir/bus.address")"
            server_started=("$(head -n1 "$dir/bus.pid")")
            local name
            for name in pipewire wireplumber pipewire-pulse; do
                HOME="$dir/home" DBUS_SESSION_BUS_ADDRESS="$bus" "$name" >"$dir/$name.log" 2>&1 &
                server_started+=($!)
                server_pids+=($!)
                server_names+=("$name")
                [ "$name" = pipewire ] && sleep 0.5
            done
            ;;
        *) echo "unknown sound server '$kind'" >&2; return 1 ;;
    esac
    local i
    for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { echo "$kind did not start" >&2; cat "$dir"/*.log >&2; return 1; }
    if [ "$kind" = pipewire ]; then
        pactl load-module module-null-sink sink_name=bench >/dev/null
        for i in $(seq 50); do grep -qw bench <<<"$(pactl list short sinks)" && break; sleep 0.1; done
    fi
    pactl set-default-sink bench
    server_label="$(pactl info | sed -n 's/^Server Name: //p')"
    # PulseAudio names itself in lower case; PipeWire's server names its version.
    if [ "$server_label" = pulseaudio ]; then
        server_label="PulseAudio $(pactl info | sed -n 's/^Server Version: //p')"
    fi
}

stop_server() {
    local p
    for p in "${server_started[@]}"; do kill "$p" 2>/dev/null || true; done
    # Gone, or a zombie (the forked bus daemon's parent may never reap it).
    for p in "${server_started[@]}"; do
        for _ in $(seq 50); do grep -qs '^State:[[:space:]]*[SRDT]' "/proc/$p/status" || break; sleep 0.1; done
    done
    server_started=()
    server_pids=()
    server_names=()
}
