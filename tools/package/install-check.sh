#!/usr/bin/env bash
# Builds the Debian packages (tools/package/build-deb.sh; --no-build takes those in
# build-deb/), installs them as a user's package manager would, starts /usr/bin/hushwell
# as a fresh user on a private X display with SDL's disk output and checks that the first
# factory preset is heard, runs /usr/bin/hushwell-mix --version, then removes the
# packages and checks that no file of theirs is left. Needs root; changes the system's
# package set while it runs (installs, then purges Hushwell; adds, then deletes one user).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
[ "$(id -u)" -eq 0 ] || { echo "install-check.sh installs packages: run it as root" >&2; exit 1; }
[ "${1:-}" = --no-build ] || tools/package/build-deb.sh
tools/install-deps.sh tools/package/check-packages.txt

version="$(dpkg-parsechangelog -S Version)"
arch="$(dpkg --print-architecture)"
debs=("$root/build-deb/hushwell_${version}_${arch}.deb" "$root/build-deb/hushwell-data_${version}_all.deb")
for deb in "${debs[@]}"; do [ -f "$deb" ] || { echo "missing $deb" >&2; exit 1; }; done

scratch="$(mktemp -d -t hushwell-install-check.XXXXXX)"
chmod 755 "$scratch"
user="hwcheck$$"
# Every process of the check's own user, one by one by its id.
stop_user_processes() {
    local pid
    for pid in $(pgrep -u "$user" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do pgrep -u "$user" >/dev/null 2>&1 || return 0; sleep 0.1; done
    for pid in $(pgrep -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
}
cleanup() {
    id "$user" >/dev/null 2>&1 && stop_user_processes
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    id "$user" >/dev/null 2>&1 && userdel -r "$user" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# What a package may touch outside its own files: listed before and after, compared.
watched=(/usr /etc /opt /var/lib)
snapshot() { find "${watched[@]}" -xdev -not -path '/var/lib/apt/*' 2>/dev/null | LC_ALL=C sort; }

if dpkg-query -W -f='${Status}' hushwell 2>/dev/null | grep -q 'ok installed'; then
    echo "Removing the Hushwell installed before"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 hushwell hushwell-data >/dev/null
fi
snapshot >"$scratch/before"

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${debs[@]}" >"$scratch/apt.log" 2>&1 \
    || { cat "$scratch/apt.log" >&2; fail "apt-get install failed"; exit 1; }
dpkg-query -L hushwell hushwell-data | LC_ALL=C sort -u >"$scratch/files"
echo "installed $(wc -l <"$scratch/files") paths, for example:"
grep -E '^/usr/(bin/|share/(applications|metainfo|icons/hicolor/(scalable|symbolic|256x256|24x24)/apps)/.)' "$scratch/files" \
    | sed 's/^/  /'

echo "== /usr/bin/hushwell-mix --version"
/usr/bin/hushwell-mix --version || fail "hushwell-mix --version failed"

echo "== /usr/bin/hushwell as the fresh user $user, recorded by SDL's disk output"
useradd -m -s /bin/sh "$user"
home="$(getent passwd "$user" | cut -d: -f6)"
runtime="$scratch/run" && mkdir -m 700 "$runtime" && chown "$user" "$runtime"
recording="$scratch/recording.raw" && touch "$recording" && chown "$user" "$recording"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$scratch/display")"
[ "$display" != ":" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; exit 1; }
# A session bus of its own, as a desktop session has one (and nothing lingers after it).
(cd / && exec runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin DISPLAY="$display" \
    XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$recording" NO_AT_BRIDGE=1 \
    dbus-run-session -- /usr/bin/hushwell) >"$scratch/hushwell.log" 2>&1 &
app_pid=$!
# The disk output writes in real time: wait until several seconds are there (generously,
# for a busy machine), then close Hushwell.
bytes_per_second=$((44100 * 2 * 4))  # float stereo at the mix rate
for _ in $(seq 600); do
    [ "$(stat -c %s "$recording")" -ge $((8 * bytes_per_second)) ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null || fail "hushwell ended on its own: $(cat "$scratch/hushwell.log")"
stop_user_processes
wait "$app_pid" 2>/dev/null || true
app_pid=""
python3 - "$recording" <<'PY' || fail "the first factory preset was not heard"
import array, math, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read()[: (1 << 26) // 4 * 4])
# Hushwell fades in; judge the last half of what was recorded.
tail = samples[len(samples) // 2:]
if len(tail) < 88200:
    sys.exit("recorded only %d samples" % len(samples))
rms = math.sqrt(sum(x * x for x in tail) / len(tail))
db = 20 * math.log10(rms) if rms > 0 else float("-inf")
print("recorded %.1f s, level of the second half %.1f dBFS" % (len(samples) / 88200, db))
sys.exit(0 if db > -50 else "silent: %.1f dBFS" % db)
PY
[ -d "$home/.local/share/Hushwell/Hushwell_Content/Presets" ] || fail "no user content folders in $home"
userdel -r "$user" >/dev/null 2>&1 || true

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 hushwell hushwell-data >>"$scratch/apt.log" 2>&1 \
    || { cat "$scratch/apt.log" >&2; fail "apt-get purge failed"; exit 1; }
left=0
while IFS= read -r path; do
    # Folders the packages shared with others (/usr/bin, the icon theme) stay.
    if [ -e "$path" ] && ! [ -d "$path" ]; then fail "left after removal: $path"; left=$((left + 1)); fi
done <"$scratch/files"
snapshot >"$scratch/after"
# useradd and userdel leave backups of the account files they edit: the check's own doing.
added="$(LC_ALL=C comm -13 "$scratch/before" "$scratch/after" | grep -vE '^/etc/(passwd|group|shadow|gshadow|subuid|subgid)-$' || true)"
removed="$(LC_ALL=C comm -23 "$scratch/before" "$scratch/after")"
echo "the file lists before install and after removal: $(wc -l <"$scratch/before") and $(wc -l <"$scratch/after") paths"
[ -z "$added" ] || { echo "added since:"; sed 's/^/  /' <<<"$added"; }
[ -z "$removed" ] || { echo "gone since:"; sed 's/^/  /' <<<"$removed"; }
if grep -qi hushwell <<<"$added"; then fail "Hushwell's paths left: $(grep -i hushwell <<<"$added")"; fi
echo "$left packaged files left after removal"

[ "$failed" -eq 0 ] && echo "install-check: installed, heard, removed cleanly"
exit "$failed"
