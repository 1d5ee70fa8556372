#!/usr/bin/env bash
# Builds Hushwell's Debian packages with Debian's own tools (debian/, dpkg-buildpackage)
# from this tree as it stands, then checks them with lintian: any warning or error fails.
# The packages and the build log land in build-deb/. A full compile: minutes, not seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
tools/install-deps.sh tools/package/debian-packages.txt

version="$(dpkg-parsechangelog -S Version)"
arch="$(dpkg --print-architecture)"
out="$root/build-deb"
src="$out/hushwell-$version"

# A copy of the tree without build folders, so that dpkg-buildpackage writes its
# packages into build-deb/ (beside the tree it builds) and nowhere outside this clone.
rm -rf "$src" && mkdir -p "$src"
rm -f "$out"/hushwell*.deb "$out"/hushwell*.ddeb "$out"/hushwell*.changes "$out"/hushwell*.buildinfo
tar -C "$root" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./install*' \
    --exclude=__pycache__ -cf - . | tar -C "$src" -xf -

start=$SECONDS
echo "Building the packages in $src (log: $out/build.log)"
if ! (cd "$src" && dpkg-buildpackage -us -uc -b -J"$(nproc)") >"$out/build.log" 2>&1; then
    tail -n 15 "$out/build.log" | cut -c1-300 >&2
    echo "dpkg-buildpackage failed (the whole log: $out/build.log)" >&2
    exit 1
fi
echo "Built in $((SECONDS - start)) s:"
for deb in "$out/hushwell_${version}_${arch}.deb" "$out/hushwell-data_${version}_all.deb"; do
    echo "  $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
    echo "    Depends: $(dpkg-deb -f "$deb" Depends)"
done

echo "lintian:"
lintian --fail-on error,warning --info "$out/hushwell_${version}_${arch}.changes"
echo "lintian: no error, no warning"
