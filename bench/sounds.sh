# Sourced by the benchmark scripts. make_sounds DIR: writes (once) the 8 benchmark
# sounds, generated 60 s stereo 44.1 kHz Ogg Vorbis (q4) files, into DIR and sets the
# array `files` to them.
make_sounds() {
    local dir="$1" seconds=60
    mkdir -p "$dir"
    gen() {
        local out="$dir/$1"; shift
        [ -s "$out" ] && return 0
        sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw - synth "$seconds" "$@" \
            | oggenc -Q -r -B 16 -C 2 -R 44100 -q4 -o "$out.tmp" - && mv "$out.tmp" "$out"
    }
    gen s1-rain.ogg    pinknoise pinknoise gain -12 lowpass 3000
    gen s2-wind.ogg    brownnoise brownnoise gain -6
    gen s3-hum.ogg     sine 220 sine 277 tremolo 0.5 60 gain -10
    gen s4-waves.ogg   whitenoise whitenoise gain -10 bandpass 800 400h tremolo 0.12 90
    gen s5-sweep.ogg   sine 110-880 sine 880-110 gain -12
    gen s6-drone.ogg   square 55 square 82 gain -14 lowpass 600
    gen s7-bell.ogg    pinknoise sine 440 gain -12 tremolo 3 40
    gen s8-stream.ogg  brownnoise pinknoise gain -10 highpass 200 chorus 0.7 0.9 55 0.4 0.25 2 -t
    files=("$dir"/s*.ogg)
    [ "${#files[@]}" -eq 8 ] || { echo "expected 8 sound files in $dir" >&2; return 1; }
}
