#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from an existing build directory and checks what it holds: files,
# dependencies, version, licence and that the service's log directory is named alike in the
# units, the tmpfiles.d rule and the postrm. In CI (CI=true, as root) and for a package of
# this machine's architecture it also goes through the package's life: install a previous
# build, upgrade it to this one, run the installed daemon, verify both units with
# systemd-analyze, remove and purge, and checks that nothing is left running or behind.
#
#   scripts/package-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

(cd "$build" && rm -f vesperond_*.deb vesperon-voices_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vesperond_*.deb)
echo "Package: $deb"

# The version: the program's own, then the commit count and hash when there is git history.
base=$(sed -n 's/^project(vesperond VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
version=$(dpkg-deb -f "$deb" Version)
expected=$base
if [ -z "${VESPERON_PACKAGE_VERSION:-}" ] && git rev-parse --show-toplevel >/dev/null 2>&1 &&
    [ "$(cd "$(git rev-parse --show-toplevel)" && pwd -P)" = "$(pwd -P)" ]; then
    expected="$base+$(git rev-list --count HEAD).g$(git rev-parse --short=7 HEAD)"
fi
echo "Version: $version"
[ "$version" = "$expected" ] || fail "version $version, expected $expected"
dpkg --compare-versions "$version" ge "$base" || fail "version $version sorts below $base"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libwxbase3.2-1; do
    grep -q "\b$library\b" <<<"$depends" || fail "no dependency on $library"
done
grep -q "wxgtk\|libgtk" <<<"$depends" && fail "depends on a GUI library"
# The audio and speech synthesis libraries belong to vesperon-voices, a package of its own
# that takes the program over from older vesperond packages.
grep -q "sndfile\|soxr\|espeak" <<<"$depends" && fail "the daemon's package depends on an audio library"
voices_deb=$(ls "$build"/vesperon-voices_*.deb) || fail "no vesperon-voices package"
echo "Package: $voices_deb"
[ "$(dpkg-deb -f "$voices_deb" Version)" = "$version" ] || fail "vesperon-voices is not version $version"
[ "$(dpkg-deb -f "$voices_deb" Replaces)" = "vesperond (<< $version)" ] || fail "vesperon-voices replaces no older vesperond"
voices_contents=$(dpkg-deb -c "$voices_deb")
for file in ./usr/bin/vesperon-voices ./usr/share/man/man1/vesperon-voices.1 \
    ./usr/share/doc/vesperon-voices/copyright ./usr/share/doc/vesperon-voices/changelog.gz; do
    grep -q " $file\$" <<<"$voices_contents" || fail "$file is missing from vesperon-voices"
done

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vesperond ./usr/bin/vesperon-announce ./usr/lib/systemd/system/vesperond.service \
    ./usr/lib/systemd/system/vesperond@.service ./usr/lib/tmpfiles.d/vesperond.conf \
    ./usr/lib/sysusers.d/vesperond.conf ./usr/share/doc/vesperond/examples/vesperon \
    ./usr/share/doc/vesperond/copyright ./usr/share/doc/vesperond/changelog.gz \
    ./usr/share/doc/vesperond/README.md ./usr/share/man/man8/vesperond.8 \
    ./usr/share/man/man1/vesperon-announce.1; do
    grep -q " $file\$" <<<"$contents" || fail "$file is missing"
done
grep -q " ./etc/" <<<"$contents" && fail "the package must not install anything in /etc"
grep -q " ./usr/bin/vesperon-voices$" <<<"$contents" && fail "vesperon-voices is in the vesperond package too"
control=$(dpkg-deb -I "$deb")
for script in postinst prerm postrm; do
    grep -q " $script\b" <<<"$control" || fail "no $script in the package"
done

work=$(mktemp -d)
daemon=
installed=
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
    # A check that failed half-way leaves nothing of the package behind either.
    if [ -n "$installed" ]; then
        dpkg-query -W vesperond >/dev/null 2>&1 && dpkg --purge vesperond >/dev/null 2>&1
        rm -f /etc/systemd/system/*.wants/vesperond.service /etc/systemd/system/*.wants/vesperond@*.service
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Licence and the documentation directory, as installed.
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
doc="$root/usr/share/doc/vesperond"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not machine-readable"
grep -q '^License: GPL-2+$' "$doc/copyright" || fail "the copyright file names no GPL-2+ licence"
cmp -s COPYING /usr/share/common-licenses/GPL-2 || fail "COPYING is not the GPL version 2"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^vesperond ($base)" || fail "the changelog does not start with $base"

# One log directory everywhere: the units' LogsDirectory= and -logdir, the tmpfiles.d rule
# that ages its files out, and the directory the postrm removes on purge.
log_dir=$(sed -n 's/^SERVICE_LOG_DIR=//p' "$work/control/postrm")
[ -n "$log_dir" ] || fail "the postrm names no SERVICE_LOG_DIR"
for unit in vesperond.service vesperond@.service; do
    file="$root/usr/lib/systemd/system/$unit"
    grep -qx "LogsDirectory=${log_dir#/var/log/}" "$file" || fail "$unit: LogsDirectory= is not $log_dir"
    grep -q "^ExecStart=/usr/bin/vesperond .*-logdir $log_dir\b" "$file" || fail "$unit: -logdir is not $log_dir"
done
grep -q '^ExecStart=/usr/bin/vesperond .* %i$' "$root/usr/lib/systemd/system/vesperond@.service" ||
    fail "the template unit does not pass the instance name"
grep -q '^ExecReload=/bin/kill -HUP \$MAINPID$' "$root/usr/lib/systemd/system/vesperond@.service" ||
    fail "the template unit has no ExecReload"
grep -qx "e $log_dir - - - 31d" "$root/usr/lib/tmpfiles.d/vesperond.conf" ||
    fail "the tmpfiles.d rule does not age $log_dir out after 31 days"

if [ "$(dpkg-deb -f "$deb" Architecture)" != "$(dpkg --print-architecture)" ]; then
    echo "Not installing the package: it is for $(dpkg-deb -f "$deb" Architecture)"
    exit 0
fi
if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
    echo "Not installing the package (only in CI, as root)"
    exit 0
fi

# The processes that run the installed daemon, whoever started them.
installed_daemons() {
    local exe
    for exe in /proc/[0-9]*/exe; do
        [[ "$(readlink "$exe" 2>/dev/null)" == /usr/bin/vesperond* ]] && echo "${exe%/exe}"
    done
    return 0
}
installed_version() {
    dpkg-query -W -f='${Status} ${Version}' vesperond 2>/dev/null || true
}
systemd_running() {
    [ -d /run/systemd/system ]
}

if dpkg-query -W vesperond >/dev/null 2>&1; then
    echo "Purging the vesperond package already installed"
    dpkg --purge vesperond >/dev/null
fi

# The previous build: the same package one commit earlier (or sorting just below a version
# without history).
if [[ "$version" =~ ^([0-9]+)\+([0-9]+)\.g[0-9a-f]+$ ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
    previous="${BASH_REMATCH[1]}+$((BASH_REMATCH[2] - 1)).g0000000"
else
    previous="$version~previous"
fi
dpkg --compare-versions "$previous" lt "$version" || fail "$previous does not sort below $version"
(cd "$build" && VESPERON_PACKAGE_VERSION=$previous cpack -G DEB -B "$work/previous" >/dev/null)
previous_deb=$(ls "$work"/previous/vesperond_*.deb)

echo "Installing the previous build $previous"
installed=yes
dpkg -i "$previous_deb" >/dev/null
[ "$(installed_version)" = "install ok installed $previous" ] || fail "$previous is not installed: $(installed_version)"
getent passwd vesperon >/dev/null || fail "the system user vesperon was not created"

# What the service leaves in its directories while it runs, and the units enabled.
state_dir=$(sed -n 's/^STATE_DIR=//p' "$work/control/postrm")
[ "$state_dir" = /var/lib/vesperon ] || fail "the postrm's STATE_DIR is $state_dir"
mkdir -p "$state_dir" "$log_dir"
touch "$state_dir/TIME_en_GB.ambe" "$log_dir/vesperond-2026-06-21.log" "$log_dir/vesperond_Q0PKG-2026-06-21.log"
enabled_links=()
if command -v systemctl >/dev/null; then
    systemctl enable --quiet vesperond.service vesperond@Q0PKG.service 2>/dev/null || true
    for link in /etc/systemd/system/multi-user.target.wants/vesperond.service \
        /etc/systemd/system/multi-user.target.wants/vesperond@Q0PKG.service; do
        [ -L "$link" ] && enabled_links+=("$link")
    done
    [ ${#enabled_links[@]} -eq 2 ] || fail "systemctl enable made no links for both units"
fi

echo "Upgrading to $version"
dpkg -i "$deb" >/dev/null
[ "$(installed_version)" = "install ok installed $version" ] || fail "the upgrade left: $(installed_version)"
[ -e "$state_dir/TIME_en_GB.ambe" ] || fail "the upgrade removed $state_dir"
[ -e "$log_dir/vesperond-2026-06-21.log" ] || fail "the upgrade removed the log files"
for link in "${enabled_links[@]}"; do
    [ -L "$link" ] || fail "the upgrade disabled $(basename "$link")"
done

/usr/bin/vesperon-announce -h >/dev/null 2>&1 || fail "vesperon-announce -h failed"

# Both units as installed. systemd-analyze comes with systemd; where it is missing and cannot
# be installed, or cannot run here, the check says so and goes on.
if ! command -v systemd-analyze >/dev/null; then
    scripts/install-deps.sh systemd >/dev/null 2>&1 || true
fi
if command -v systemd-analyze >/dev/null; then
    # The template is verified through an instance of it, as systemd would load it.
    units=("$work/units/vesperond.service" "$work/units/vesperond@Q0PKG.service")
    mkdir -p "$work/units"
    cp /usr/lib/systemd/system/vesperond.service "${units[0]}"
    cp /usr/lib/systemd/system/vesperond@.service "$work/units/vesperond@.service"
    ln -s vesperond@.service "${units[1]}"
    if output=$(systemd-analyze verify --man=no "${units[@]}" 2>&1); then
        echo "systemd-analyze verify: both units pass"
    elif grep -qi "failed to \(initialize\|set up\|connect\)\|operation not permitted" <<<"$output"; then
        echo "systemd-analyze verify cannot run here, not verifying the units: $output"
    else
        fail "the units do not verify: $output"
    fi
else
    echo "systemd-analyze is not available, not verifying the units"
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
if systemd_running; then
    systemctl start vesperond.service || fail "systemctl start vesperond failed"
fi

echo "Removing"
dpkg -r vesperond >/dev/null
[ ! -e /usr/bin/vesperond ] || fail "/usr/bin/vesperond is still there after dpkg -r"
[ ! -e /usr/lib/systemd/system/vesperond@.service ] || fail "the template unit is still there after dpkg -r"
for link in "${enabled_links[@]}"; do
    [ ! -L "$link" ] || fail "$(basename "$link") is still enabled after dpkg -r"
done
[ -z "$(installed_daemons)" ] || fail "the daemon is still running after dpkg -r: $(installed_daemons)"
[ -e "$state_dir/TIME_en_GB.ambe" ] || fail "dpkg -r removed $state_dir (only a purge may)"
[ -e "$log_dir/vesperond-2026-06-21.log" ] || fail "dpkg -r removed the log files (only a purge may)"

echo "Purging"
dpkg --purge vesperond >/dev/null
[ -z "$(dpkg-query -W -f='${Status}' vesperond 2>/dev/null | grep -v not-installed)" ] ||
    fail "the package is still known to dpkg after the purge: $(installed_version)"
for path in "$state_dir" "$log_dir" /usr/lib/systemd/system/vesperond.service /usr/lib/tmpfiles.d/vesperond.conf \
    /usr/share/doc/vesperond /etc/systemd/system/multi-user.target.wants/vesperond.service; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is still there after the purge"
done
getent passwd vesperon >/dev/null || fail "the purge removed the system user (it must stay)"
installed=
echo "Package installed over the previous build, ran, removed and purged; nothing left but the system user"
