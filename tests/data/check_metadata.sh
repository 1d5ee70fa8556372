#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators without a single
# warning, name the one application id, and carry the project's version, as does the
# Debian changelog. Usage: check_metadata.sh SOURCE_DIR PROJECT_VERSION
set -uo pipefail
src=$1 version=$2
id=org.hushwell.Hushwell
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

entry="$src/data/$id.desktop"
metainfo="$src/data/$id.metainfo.xml"

# desktop-file-validate prints warnings and hints without failing: any output fails here.
out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"

out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate failed: $out"
if grep -qE '^[EW]:' <<<"$out"; then fail "appstreamcli validate: $out"; fi

# One id everywhere: the metadata's id and launchable, the entry's icon, the icon files.
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable is not $id.desktop"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
[ -f "$src/data/icons/$id-symbolic.svg" ] || fail "no symbolic icon $id-symbolic.svg"
for binary in hushwell hushwell-mix; do
    grep -q "<binary>$binary</binary>" "$metainfo" || fail "metainfo does not provide $binary"
done

# The newest release is the project's version, and so is the package's.
newest="$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "newest metainfo release '$newest' is not the project's $version"
changelog="$(head -n1 "$src/debian/changelog" | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')"
[ "$changelog" = "$version" ] || fail "debian/changelog's version '$changelog' is not the project's $version"

[ "$failed" -eq 0 ] && echo "desktop entry and metadata: valid, one id, version $version"
exit "$failed"
