#!/usr/bin/env bash
# Builds the Debian package from an existing build directory and checks what it holds. In CI
# (CI=true, as root) it also installs the package, runs the installed daemon for a moment
# and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

(cd "$build" && rm -f vesperond_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vesperond_*.deb)
echo "Package: $deb"

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libwxbase3.2-1; do
    grep -q "\b$library\b" <<<"$depends" || fail "no dependency on $library"
done
grep -q "wxgtk\|libgtk" <<<"$depends" && fail "depends on a GUI library"

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vesperond ./usr/bin/vesperon-announce ./usr/lib/systemd/system/vesperond.service \
    ./usr/lib/sysusers.d/vesperond.conf ./usr/share/doc/vesperond/examples/vesperon \
    ./usr/share/man/man8/vesperond.8 ./usr/share/man/man1/vesperon-announce.1; do
    grep -q " $file\$" <<<"$contents" || fail "$file is missing"
done
grep -q " ./etc/" <<<"$contents" && fail "the package must not install anything in /etc"

if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
    echo "Not installing the package (only in CI, as root)"
    exit 0
fi

echo "Installing $deb"
work=$(mktemp -d)
daemon=
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
    dpkg -r vesperond >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null
getent passwd vesperon >/dev/null || fail "the system user vesperon was not created"
/usr/bin/vesperon-announce -h >/dev/null 2>&1 || fail "vesperon-announce -h failed"
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no /usr/lib/systemd/system/vesperond.service || fail "the unit does not verify"
fi

# No module enabled: the installed daemon runs its loop and sends nothing.
printf 'callsign=Q0PKG\nsendA=0\naddress=127.0.0.1\nformat=2\n' >"$work/vesperon"
/usr/bin/vesperond -nolog -confdir "$work" &
daemon=$!
sleep 2
kill -0 "$daemon" 2>/dev/null || fail "the installed daemon is not running after 2 s"
kill -TERM "$daemon"
status=0
wait "$daemon" || status=$?
daemon=
[ "$status" -eq 0 ] || fail "the installed daemon exited with status $status on SIGTERM"

dpkg -r vesperond >/dev/null
[ ! -e /usr/bin/vesperond ] || fail "/usr/bin/vesperond is still there after dpkg -r"
echo "Package installed, ran and removed"
