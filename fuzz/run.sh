#!/usr/bin/env bash
# Builds the libFuzzer targets of the preset reader and the easy-mode settings parser
# with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs each.
#
# Usage: fuzz/run.sh [runs]          default 10000000 executions per target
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

build() {
    local target=$1
    echo "== building $target"
    clang++ "${common[@]}" $wx_flags "$root/fuzz/$target.cpp" "${sources[@]}" $wx_libs -o "$out/$target"
}

run() {
    local target=$1
    shift
    local corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$@" "$corpus/" 2>/dev/null || true
    if [ -d "$root/fuzz/regressions/$target" ]; then
        echo "== replaying the regression inputs of $target"
        "$out/$target" "$root/fuzz/regressions/$target"/*
    fi
    echo "== fuzzing $target for $runs executions"
    nice -n 10 "$out/$target" -runs="$runs" -max_len=1024 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$target-" "$corpus"
}

build PresetReadFuzz
build SettingsParseFuzz

# Seeds: the factory presets, and a settings file of each shape the parser tells apart.
seeds="$out/seeds"
mkdir -p "$seeds"
printf '<?xml version="1.0"?>\n<HushwellEasyModeSettings version="1.0">\n\t<preset>Rainy Afternoon</preset>\n\t<masterVolume>6</masterVolume>\n</HushwellEasyModeSettings>' >"$seeds/settings-complete.xml"
printf '<preset>Rain<masterVolume>4</masterVolume>' >"$seeds/settings-open-name.xml"
printf '<masterVolume>-12</masterVolume>' >"$seeds/settings-no-name.xml"

run PresetReadFuzz "$root/content/Presets/"*.hwp
run SettingsParseFuzz "$seeds"/settings-*.xml
