#!/usr/bin/env bash
# Builds the libFuzzer targets of the preset reader, the easy-mode settings parser, the
# playlist parser and the sound decoder with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each.
#
# Usage: fuzz/run.sh [runs]          default 10000000 executions per target
#   FUZZ_TARGETS="PlaylistParseFuzz DecoderFuzz"   only these targets (default: all four)
#   FUZZ_SECONDS=1200                               stop each target after this long
# Needs the packages of fuzz/debian-packages.txt (tools/install-deps.sh fuzz/debian-packages.txt).
# The corpora grow in build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes/ and stops the script with the fuzzer's report. Inputs that once
# crashed are kept in fuzz/regressions/<target>/ and replayed first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-10000000}"
out="$root/build-fuzz"
mkdir -p "$out/crashes"

wx_flags=$(wx-config --cxxflags base)
wx_libs=$(wx-config --libs base)
common=(-std=c++20 -g -O2 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        -I"$root/src/mix" -I"$root/src/audio" -I"$root/src/base")
sources=("$root/src/mix/Preset.cpp" "$root/src/mix/EasyModeSettings.cpp" "$root/src/base/AtomicFile.cpp")
layer_flags=$(pkg-config --cflags sndfile sdl2 samplerate)
# libvorbis leaks its info block when libsndfile gives up on a damaged Ogg file; not ours.
printf 'leak:libvorbis.so\n' >"$out/lsan.supp"
export LSAN_OPTIONS="suppressions=$out/lsan.supp"
layer_libs=$(pkg-config --libs sndfile sdl2 samplerate)
layer_sources=("$root"/src/audio/layer/*.cpp)

build() {
    local target=$1
    echo "== building $target"
    clang++ "${common[@]}" $wx_flags "$root/fuzz/$target.cpp" "${sources[@]}" $wx_libs -o "$out/$target"
}

# The sound layer is compiled once (without the fuzzer's main) for both of its targets.
layer_archive() {
    local objects=() source object
    mkdir -p "$out/layer"
    for source in "${layer_sources[@]}"; do
        object="$out/layer/$(basename "$source" .cpp).o"
        clang++ "${common[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" \
            -I"$root/src/audio/layer" $layer_flags -c "$source" -o "$object"
        objects+=("$object")
    done
    rm -f "$out/layer/libsoundlayer.a"
    ar rcs "$out/layer/libsoundlayer.a" "${objects[@]}"
}

build_layer() {
    local target=$1
    echo "== building $target"
    clang++ "${common[@]}" -I"$root/src/audio/layer" $layer_flags "$root/fuzz/$target.cpp" "$out/layer/libsoundlayer.a" \
        $layer_libs -lpthread -o "$out/$target"
}

wanted() {
    [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" $1 "* ]]
}

run() {
    local target=$1
    shift
    wanted "$target" || return 0
    local corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$@" "$corpus/" 2>/dev/null || true
    if [ -d "$root/fuzz/regressions/$target" ]; then
        echo "== replaying the regression inputs of $target"
        "$out/$target" "$root/fuzz/regressions/$target"/*
    fi
    echo "== fuzzing $target for $runs executions"
    nice -n "${FUZZ_NICE:-10}" "$out/$target" -runs="$runs" -max_total_time="${FUZZ_SECONDS:-0}" \
        -max_len="${max_len:-1024}" -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$target-" "$corpus"
}

wanted PresetReadFuzz && build PresetReadFuzz
wanted SettingsParseFuzz && build SettingsParseFuzz
if wanted PlaylistParseFuzz || wanted DecoderFuzz; then
    layer_archive
fi
wanted PlaylistParseFuzz && build_layer PlaylistParseFuzz
wanted DecoderFuzz && build_layer DecoderFuzz

# Seeds: the factory presets, and a settings file of each shape the parser tells apart.
seeds="$out/seeds"
mkdir -p "$seeds"
printf '<?xml version="1.0"?>\n<HushwellEasyModeSettings version="1.0">\n\t<preset>Rainy Afternoon</preset>\n\t<masterVolume>6</masterVolume>\n</HushwellEasyModeSettings>' >"$seeds/settings-complete.xml"
printf '<preset>Rain<masterVolume>4</masterVolume>' >"$seeds/settings-open-name.xml"
printf '<masterVolume>-12</masterVolume>' >"$seeds/settings-no-name.xml"

run PresetReadFuzz "$root/content/Presets/"*.hwp
run SettingsParseFuzz "$seeds"/settings-*.xml

# Playlists: one of each format (the first byte picks the format).
{ printf '\0#EXTM3U\n#EXTINF:1,a\nrain.ogg\r\nfile:///home/a%%20b.ogg\n'; } >"$seeds/list.m3u"
{ printf '\1[playlist]\nFile1=rain.ogg\nFile2=C:\\x\\y.wav\nNumberOfEntries=2\n'; } >"$seeds/list.pls"
{ printf '\2<asx version="3.0"><entry><ref href="rain.ogg"/></entry><ENTRY><REF HREF="b&amp;c.ogg"></REF></ENTRY></asx>'; } >"$seeds/list.asx"
run PlaylistParseFuzz "$seeds"/list.*

# Sound files: a few frames in each format the layer meets, written by sox.
for kind in wav:-e:signed:-b:16 wav:-e:floating-point:-b:32 flac:-b:16 ogg:-C:0 aiff:-b:24; do
    ext="${kind%%:*}"
    IFS=: read -r -a opts <<<"${kind#*:}"
    name="${opts[*]}"
    sox -q -n -r 8000 -c 2 "${opts[@]}" "$seeds/sound${name// /}.$ext" synth 0.02 sine 440 2>/dev/null || true
done
max_len=4096 run DecoderFuzz "$seeds"/sound-*
