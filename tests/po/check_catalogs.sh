#!/bin/sh
# Every catalog in po/LINGUAS is complete for the texts the sources hold today: no
# message missing, untranslated or fuzzy, and placeholders and plural forms right.
# Usage: check_catalogs.sh <source root> <desktop entry> [<metainfo file>]
set -u
root="$1"
desktop="$2"
metainfo="${3:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$root/po/extract.sh" "$root" "$scratch/current.pot" "$desktop" $metainfo 2>/dev/null || { echo "extraction failed"; exit 1; }
status=0
for lang in $(grep -v '^#' "$root/po/LINGUAS"); do
    po="$root/po/$lang.po"
    if ! stats="$(msgfmt --check --statistics -o /dev/null "$po" 2>&1)"; then
        echo "$lang: msgfmt --check failed: $stats"; status=1; continue
    fi
    case "$stats" in
        *untranslated*|*fuzzy*) echo "$lang: incomplete: $stats"; status=1 ;;
    esac
    # Messages the sources have and the catalog lacks (a new text nobody translated).
    if ! missing="$(msgcmp "$po" "$scratch/current.pot" 2>&1)"; then
        echo "$lang: out of date with the sources:"; echo "$missing"; status=1
    fi
    echo "$lang: $stats"
done
exit $status
