#!/usr/bin/env bash
# Makes the system locales the translation tests run under (one per shipped
# language, so the toolkit's own texts follow too). Needs root for the ones missing.
set -euo pipefail
wanted=(de_DE fr_FR es_ES it_IT pt_BR ru_RU pl_PL zh_CN)
have="$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for name in "${wanted[@]}"; do
    lower="$(echo "$name" | tr 'A-Z' 'a-z')"
    grep -qx "$lower.utf8" <<<"$have" && continue
    echo "Making the locale $name.UTF-8"
    $sudo localedef -i "$name" -f UTF-8 "$name.UTF-8"
done
