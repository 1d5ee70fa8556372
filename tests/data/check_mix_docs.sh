#!/usr/bin/env bash
# Every option hushwell-mix --help lists is on its manual page and offered by its bash
# completion, and the completion offers only the files an option takes.
# Usage: check_mix_docs.sh HUSHWELL_MIX MAN_PAGE COMPLETION
set -uo pipefail
mix=$1 page=$2 completion="$(realpath "$3")"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

options="$("$mix" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)"
[ "$(wc -l <<<"$options")" -ge 10 ] || fail "too few options read from --help: $options"

# The page as a reader sees its words: roff's font changes and escaped dashes undone.
words="$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page")"
offered="$(bash -c 'source "$1"; COMP_WORDS=(hushwell-mix --); COMP_CWORD=1; _hushwell_mix; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$words" || fail "$option is missing from the manual page"
    grep -qx -- "$option" <<<"$offered" || fail "$option is not offered by the completion"
done

# File arguments: folders and the kinds the option takes, in any letter case.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/sub"
touch "$scratch/rain.ogg" "$scratch/LOUD.FLAC" "$scratch/talk list.m3u" "$scratch/notes.txt" "$scratch/out.wav"
complete_after() {
    (cd "$scratch" && bash -c 'source "$1"; shift; COMP_WORDS=(hushwell-mix "$@"); COMP_CWORD=$(($# )); _hushwell_mix; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@")
}
expect() {
    local what=$1 want=$2; shift 2
    local got; got="$(complete_after "$@" | paste -sd'|')"
    [ "$got" = "$want" ] || fail "$what: got '$got', want '$want'"
}
expect "sound files and playlists" "LOUD.FLAC|out.wav|rain.ogg|sub|talk list.m3u" --music ""
expect "prefix" "rain.ogg" --effects "r"
expect "output formats" "LOUD.FLAC|out.wav|rain.ogg|sub" --out ""
expect "volumes" "1|10" --master "1"
expect "options by prefix" "--voices|--voices-volume" --vo

[ "$failed" -eq 0 ] && echo "hushwell-mix: $(wc -l <<<"$options") options on the manual page and in the completion"
exit "$failed"
