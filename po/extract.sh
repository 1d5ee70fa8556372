#!/bin/sh
# Writes the message template of every text Hushwell shows: the sources' _(),
# wxPLURAL, wxTRANSLATE, Tr and TrPlural, the desktop entry's keys and, when given,
# the AppStream metadata's texts (through gettext's own rules for metainfo files).
# Usage: po/extract.sh <source root> <output .pot> <desktop entry> [<metainfo file>]
set -eu
root="$1"
out="$2"
desktop="$3"
metainfo="${4:-}"
cd "$root"
sources="$(find src -name '*.cpp' | LC_ALL=C sort) $desktop"
# shellcheck disable=SC2086
xgettext --from-code=UTF-8 --language=C++ --c++ --sort-by-file --add-comments=TRANSLATORS: \
    --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE --keyword=Tr --keyword=TrPlural:1,2 \
    --flag=_:1:pass-c-format --flag=Tr:1:pass-c-format --flag=TrPlural:1:pass-c-format \
    --flag=TrPlural:2:pass-c-format --flag=wxPLURAL:1:pass-c-format --flag=wxPLURAL:2:pass-c-format \
    --package-name=Hushwell --msgid-bugs-address= \
    -o "$out.cxx.pot" $(echo "$sources" | tr ' ' '\n' | grep '\.cpp$')
xgettext --from-code=UTF-8 --language=Desktop --omit-header -o "$out.desktop.pot" "$desktop"
: >"$out.metainfo.pot"
if [ -n "$metainfo" ]; then
    xgettext --from-code=UTF-8 --omit-header -o "$out.metainfo.pot" "$metainfo"
fi
msgcat --use-first --sort-by-file -o "$out.tmp" "$out.cxx.pot" "$out.desktop.pot" "$out.metainfo.pot"
rm -f "$out.cxx.pot" "$out.desktop.pot" "$out.metainfo.pot"
mv "$out.tmp" "$out"
