#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from an existing build directory and checks what it holds: files,
# dependencies, version, licence, that lintian finds no error or warning, and that the
# service's log directory is named alike in the units, the tmpfiles.d rule and the postrm.
# For this machine's architecture it checks that two builds of the commit in different
# folders give the same programs (VESPERON_SKIP_REPRODUCIBLE=1 skips that). In CI (CI=true)
# or with VESPERON_LIFE_CYCLE=1, as root and for a package of this machine's architecture,
# it also goes through the package's life in a throwaway root, a clean system of this
# machine's Debian release made with mmdebstrap (scripts/lib/chroot.sh; kept as a tarball
# under VESPERON_CACHE, default ~/.cache/vesperon-packages): install a previous build,
# upgrade it to this one, run the installed daemon (loopback only, in a network namespace
# of its own), verify both units with systemd-analyze, remove and purge, and check that
# nothing is left running or behind. It never installs, starts, removes or changes the
# package on this machine, and fails if this machine's installation of it (packages, system
# user, units, /etc/vesperon, /var/lib/vesperon, running daemons) changed meanwhile; where
# no throwaway root can be made it refuses. On this machine it installs only the tools it
# needs where they are missing: lintian, and for the life cycle mmdebstrap and curl.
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

# The version: the program's own, then the commit's time (UTC) and hash when there is git
# history (a shallow clone has both, so its package never sorts below an earlier build).
base=$(sed -n 's/^project(vesperond VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
version=$(dpkg-deb -f "$deb" Version)
expected=$base
if [ -z "${VESPERON_PACKAGE_VERSION:-}" ] && git rev-parse --show-toplevel >/dev/null 2>&1 &&
    [ "$(cd "$(git rev-parse --show-toplevel)" && pwd -P)" = "$(pwd -P)" ]; then
    expected="$base+$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y%m%d%H%M%S HEAD).g$(git rev-parse --short=7 HEAD)"
fi
echo "Version: $version"
[ "$version" = "$expected" ] || fail "version $version, expected $expected"
dpkg --compare-versions "$version" ge "$base" || fail "version $version sorts below $base"
# The programs' -version names the same build (the string is in each of them, whatever the
# architecture; grep -c reads to the end, so no stage of the pipe dies of SIGPIPE). A version
# given from outside names the package alone.
if [ -z "${VESPERON_PACKAGE_VERSION:-}" ]; then
    for program in vesperond vesperon-announce vesperon-monitor; do
        dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$program" | grep -caF "$version" >/dev/null ||
            fail "$program does not name the build $version (rebuild $build at this commit)"
    done
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# procps: the units' ExecReload=/bin/kill.
for library in libc6 libstdc++6 libwxbase3.2-1 procps; do
    grep -q "\b$library\b" <<<"$depends" || fail "no dependency on $library"
done
grep -q "wxgtk\|libgtk" <<<"$depends" && fail "depends on a GUI library"
# The audio and speech synthesis libraries belong to vesperon-voices, a package of its own
# that takes the program over from older vesperond packages.
grep -q "sndfile\|soxr\|espeak" <<<"$depends" && fail "the daemon's package depends on an audio library"
voices_deb=$(ls "$build"/vesperon-voices_*.deb) || fail "no vesperon-voices package"
echo "Package: $voices_deb"
[ "$(dpkg-deb -f "$voices_deb" Version)" = "$version" ] || fail "vesperon-voices is not version $version"
# Breaks and Replaces name the vesperond packages from before the split, a fixed version
# (CMakeLists.txt), or this package's own version where that sorts below it (no git history).
split=$(sed -n 's/^set(VESPERON_VOICES_SPLIT_VERSION "\(.*\)")$/\1/p' CMakeLists.txt)
[ -n "$split" ] || fail "CMakeLists.txt sets no VESPERON_VOICES_SPLIT_VERSION"
dpkg --compare-versions "$version" lt "$split" && split=$version
for field in Breaks Replaces; do
    value=$(dpkg-deb -f "$voices_deb" "$field")
    echo "vesperon-voices $field: $value"
    [ "$value" = "vesperond (<< $split)" ] || fail "vesperon-voices $field is '$value', not 'vesperond (<< $split)'"
done
voices_contents=$(dpkg-deb -c "$voices_deb")
for file in ./usr/bin/vesperon-voices ./usr/share/man/man1/vesperon-voices.1.gz \
    ./usr/share/doc/vesperon-voices/copyright ./usr/share/doc/vesperon-voices/changelog.gz; do
    grep -q " $file\$" <<<"$voices_contents" || fail "$file is missing from vesperon-voices"
done

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vesperond ./usr/bin/vesperon-announce ./usr/lib/systemd/system/vesperond.service \
    ./usr/lib/systemd/system/vesperond@.service ./usr/lib/tmpfiles.d/vesperond.conf \
    ./usr/lib/sysusers.d/vesperond.conf ./usr/share/doc/vesperond/examples/vesperon \
    ./usr/share/doc/vesperond/copyright ./usr/share/doc/vesperond/changelog.gz \
    ./usr/share/doc/vesperond/README.md.gz ./usr/share/man/man8/vesperond.8.gz \
    ./usr/share/man/man1/vesperon-announce.1.gz; do
    grep -q " $file\$" <<<"$contents" || fail "$file is missing"
done
# The README links to the documents of docs/, which go beside it.
for file in docs/*.md; do
    grep -q " ./usr/share/doc/vesperond/$file.gz\$" <<<"$contents" || fail "$file is missing (as $file.gz)"
done
grep -q " ./etc/" <<<"$contents" && fail "the package must not install anything in /etc"
grep -q " ./usr/bin/vesperon-voices$" <<<"$contents" && fail "vesperon-voices is in the vesperond package too"

# Debian's own checks: no error and no warning (informational tags are listed in docs/packaging.md).
scripts/install-deps.sh lintian >/dev/null
lintian_output=$(lintian --no-tag-display-limit "$deb" "$voices_deb" 2>&1 || true)
if grep -q '^[EW]: ' <<<"$lintian_output"; then
    fail "lintian: $(grep '^[EW]: ' <<<"$lintian_output")"
fi
echo "lintian: no error and no warning"

control=$(dpkg-deb -I "$deb")
for script in postinst prerm postrm; do
    grep -q " $script\b" <<<"$control" || fail "no $script in the package"
done

# shellcheck source=scripts/lib/chroot.sh
. scripts/lib/chroot.sh
work=$(mktemp -d)
daemon=
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
    # Whatever runs in the throwaway root, its mounts and the root itself.
    chroot_cleanup
    grep -q " $work/" /proc/self/mounts || rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# What dpkg makes of Breaks and Replaces, in a database and root of its own (nothing is
# installed on this machine), against installed stand-ins of vesperond that hold nothing but,
# for the one from before the split, the program: the new vesperon-voices unpacks beside the
# vesperond of the split without touching it, so the two can be upgraded apart; over the
# older one it is refused until that one may be deconfigured, then takes the program over.
if [ "$(id -u)" -eq 0 ]; then
    arch=$(dpkg-deb -f "$voices_deb" Architecture)
    stand_in() { # VERSION [FILE]: a vesperond package of that version
        local dir="$work/stand-in/$1"
        mkdir -p "$dir/DEBIAN"
        printf 'Package: vesperond\nVersion: %s\nArchitecture: %s\nMaintainer: %s\nDescription: stand-in\n' \
            "$1" "$arch" "$(dpkg-deb -f "$deb" Maintainer)" >"$dir/DEBIAN/control"
        if [ -n "${2:-}" ]; then
            mkdir -p "$dir/$(dirname "$2")"
            echo stand-in >"$dir/$2"
        fi
        dpkg-deb --root-owner-group -b "$dir" "$work/stand-in/vesperond_$1.deb" >/dev/null
        echo "$work/stand-in/vesperond_$1.deb"
    }
    sandbox_dpkg() {
        dpkg --admindir="$work/dpkg/admin" --instdir="$work/dpkg/root" --force-depends --force-architecture "$@"
    }
    new_sandbox() {
        rm -rf "$work/dpkg"
        mkdir -p "$work/dpkg/admin/info" "$work/dpkg/admin/updates" "$work/dpkg/admin/triggers" "$work/dpkg/root"
        touch "$work/dpkg/admin/status" "$work/dpkg/admin/available"
    }
    sandbox_status() {
        dpkg-query --admindir="$work/dpkg/admin" -W -f='${Status} ${Version}' "$1" 2>/dev/null || true
    }
    if [[ "$split" =~ ^([0-9]+)\+([0-9]+)\.g[0-9a-f]+$ ]]; then
        before_split="${BASH_REMATCH[1]}+$((BASH_REMATCH[2] - 1)).g0000000"
    else
        before_split="$split~before"
    fi

    new_sandbox
    sandbox_dpkg -i "$(stand_in "$split")" >/dev/null 2>&1 || fail "the vesperond stand-in $split does not install"
    output=$(sandbox_dpkg --unpack "$voices_deb" 2>&1) ||
        fail "vesperon-voices $version does not unpack beside vesperond $split: $output"
    [ "$(sandbox_status vesperond)" = "install ok installed $split" ] ||
        fail "vesperon-voices $version moved vesperond $split: $(sandbox_status vesperond)"

    new_sandbox
    sandbox_dpkg -i "$(stand_in "$before_split" usr/bin/vesperon-voices)" >/dev/null 2>&1 ||
        fail "the vesperond stand-in $before_split does not install"
    sandbox_dpkg --unpack "$voices_deb" >/dev/null 2>&1 &&
        fail "vesperon-voices $version unpacks beside vesperond $before_split, which it breaks"
    output=$(sandbox_dpkg --auto-deconfigure --unpack "$voices_deb" 2>&1) ||
        fail "vesperon-voices $version cannot take the program over from vesperond $before_split: $output"
    owner=$(dpkg-query --admindir="$work/dpkg/admin" -S /usr/bin/vesperon-voices 2>/dev/null || true)
    # A package of another architecture than this machine's is named with it.
    owner=${owner/#vesperon-voices:$arch:/vesperon-voices:}
    [ "$owner" = "vesperon-voices: /usr/bin/vesperon-voices" ] ||
        fail "/usr/bin/vesperon-voices belongs to '$owner' after vesperon-voices replaced vesperond $before_split"
    rm -rf "$work/dpkg" "$work/stand-in"
    echo "Breaks and Replaces: beside vesperond $split, over vesperond $before_split as dpkg should"
else
    echo "Not checking Breaks and Replaces with dpkg (only as root)"
fi

# Licence and the documentation directory, as installed.
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
doc="$root/usr/share/doc/vesperond"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not machine-readable"
grep -q '^License: GPL-2+$' "$doc/copyright" || fail "the copyright file names no GPL-2+ licence"
cmp -s COPYING /usr/share/common-licenses/GPL-2 || fail "COPYING is not the GPL version 2"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^vesperond ($version) " ||
    fail "the changelog does not start with the package's version $version"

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

# Reproducible builds: the committed sources built in two folders of different names and
# depths give byte-identical programs (no absolute path of the build machine in them). The
# compiler cache is off, or the second build would reuse the first one's objects. When the
# checkout is exactly the commit and the build directory is of the same type and without the
# compiler cache, its programs are the first build, so only one more is needed.
if [ "${VESPERON_SKIP_REPRODUCIBLE:-}" != 1 ] && git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    commit=$(git rev-parse HEAD)
    programs=(vesperond vesperon-announce vesperon-monitor vesperon-voices)
    # The programs name their build: an unpacked archive has no git history, so it is given the
    # version the checkout's build computes (cmake/PackageVersion.cmake).
    build_version="$base+$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y%m%d%H%M%S "$commit").g$(git rev-parse --short=7 "$commit")"
    reproduced() {
        local folder=$1
        mkdir -p "$folder/source"
        git archive --format=tar "$commit" | tar -x -C "$folder/source"
        CCACHE_DISABLE=1 VESPERON_PACKAGE_VERSION="$build_version" cmake -S "$folder/source" -B "$folder/out" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERON_TESTS=OFF >/dev/null
        CCACHE_DISABLE=1 VESPERON_PACKAGE_VERSION="$build_version" cmake --build "$folder/out" -j"$(nproc)" \
            --target "${programs[@]}" >/dev/null
    }
    cmake_cache="$build/CMakeCache.txt"
    if [ -z "$(git status --porcelain --untracked-files=normal)" ] &&
        grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cmake_cache" &&
        ! grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:.*=.' "$cmake_cache"; then
        # Brought up to date with the checkout (nothing to do right after a build).
        cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" >/dev/null
        first=$build
    else
        reproduced "$work/reproducible/first"
        first=$work/reproducible/first/out
    fi
    second=$work/reproducible/second/one/level/deeper
    reproduced "$second"
    # The ELF sections in which two builds of a program differ (those with contents).
    differing_sections() {
        local section dump=$work/reproducible/sections
        mkdir -p "$dump"
        for section in $(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) *\([A-Z_0-9]*\) .*/\1 \2/p' |
            awk '$1 != "NULL" && $2 != "NOBITS" { print $1 }'); do
            rm -f "$dump"/*
            objcopy --dump-section "$section=$dump/first" "$1" "$dump/copy" 2>/dev/null || true
            objcopy --dump-section "$section=$dump/second" "$2" "$dump/copy" 2>/dev/null || true
            # objcopy dumps no symbol or string table: those count when the files differ elsewhere.
            [ -e "$dump/first" ] || [ -e "$dump/second" ] || continue
            cmp -s "$dump/first" "$dump/second" || printf ' %s' "$section"
        done
    }
    for program in "${programs[@]}"; do
        cmp "$first/$program" "$second/out/$program" >/dev/null ||
            fail "$program differs between two builds of the same commit in different folders ($first, $second/out), in:$(differing_sections "$first/$program" "$second/out/$program")"
    done
    rm -rf "$work/reproducible"
    echo "Reproducible: two builds of ${commit:0:7} in different folders give the same programs"
fi
if [ "${CI:-}" != true ] && [ "${VESPERON_LIFE_CYCLE:-}" != 1 ]; then
    echo "Not installing the package (only in CI, or with VESPERON_LIFE_CYCLE=1; always in a throwaway root)"
    exit 0
fi

# The package's life, in a throwaway root only: a clean system of this machine's release
# (scripts/lib/chroot.sh), never this machine's own installation, which the check compares
# before and after. Where no such root can be made the check refuses rather than install here.
refuse() {
    fail "the package's life cycle runs only in a throwaway root, and $*; nothing was installed on this machine"
}
[ "$(id -u)" -eq 0 ] || refuse "making one needs root (run as root, or without CI=true and VESPERON_LIFE_CYCLE)"
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || refuse "/etc/os-release names no Debian release to make it of"
host_tools curl >/dev/null || refuse "mmdebstrap cannot be installed"

# What this machine has of the package: the check must leave it as it was.
machine_installation() {
    local exe
    dpkg-query -W -f='${Package} ${Status} ${Version}\n' vesperond vesperon-voices 2>/dev/null || true
    getent passwd vesperon || true
    getent group vesperon || true
    find /etc /usr/bin /usr/lib/systemd /lib/systemd /usr/lib/tmpfiles.d /usr/lib/sysusers.d \
        -name '*vesperon*' -printf '%p %y %l\n' 2>/dev/null | sort
    find /var/lib/vesperon /etc/tallix /var/log/tallix -maxdepth 1 -printf '%p %y\n' 2>/dev/null | sort
    find /var/lib/vesperon -type f -printf '%p %s\n' 2>/dev/null | sort
    cat /etc/vesperon* 2>/dev/null | sha1sum
    for exe in /proc/[0-9]*/exe; do
        [[ "$(readlink "$exe" 2>/dev/null)" == /usr/bin/vesperon* ]] && echo "running: ${exe%/exe}"
    done
    return 0
}
machine_before=$(machine_installation)

# The root has the packages' dependencies and systemd (systemctl, systemd-analyze,
# systemd-sysusers and Debian's helpers), so that dpkg installs offline.
include=systemd
for package_deb in "$deb" "$voices_deb"; do
    for dependency in $(dpkg-deb -f "$package_deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g'); do
        include="$include,$dependency"
    done
done
include=$(tr ',' '\n' <<<"$include" | sort -u | paste -sd,)
life_start=$SECONDS
arch=$(dpkg-deb -f "$deb" Architecture)
tarball=$(minbase_tarball "$release" "$arch" "$include") || refuse "mmdebstrap could not make a clean $release system"
system="$work/system"
mkdir -p "$system"
scratch+=("$system")
tar -xf "$tarball" -C "$system"
mount_chroot "$system"
in_root() {
    in_chroot "$system" "$@"
}
echo "Throwaway root: a clean $release system in $system"

# The previous build: the same package one commit earlier (or sorting just below a version
# without history).
if [[ "$version" =~ ^([0-9]+)\+([0-9]+)\.g[0-9a-f]+$ ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
    previous="${BASH_REMATCH[1]}+$((BASH_REMATCH[2] - 1)).g0000000"
else
    previous="$version~previous"
fi
dpkg --compare-versions "$previous" lt "$version" || fail "$previous does not sort below $version"
(cd "$build" && VESPERON_PACKAGE_VERSION=$previous cpack -G DEB -B "$work/previous" >/dev/null)
mkdir -p "$system/tmp/packages" "$system/tmp/life"
cp "$(ls "$work"/previous/vesperond_*.deb)" "$system/tmp/packages/previous.deb"
cp "$deb" "$system/tmp/packages/current.deb"
cp "$work/control/postinst" "$system/tmp/life/postinst"

installed_version() {
    in_root dpkg-query -W -f='${Status} ${Version}' vesperond 2>/dev/null || true
}

echo "Installing the previous build $previous"
in_root dpkg -i /tmp/packages/previous.deb >/dev/null
[ "$(installed_version)" = "install ok installed $previous" ] || fail "$previous is not installed: $(installed_version)"
in_root getent passwd vesperon >/dev/null || fail "the system user vesperon was not created"

# What the service leaves in its directories while it runs, and the units enabled.
state_dir=$(sed -n 's/^STATE_DIR=//p' "$work/control/postrm")
[ "$state_dir" = /var/lib/vesperon ] || fail "the postrm's STATE_DIR is $state_dir"
mkdir -p "$system$state_dir" "$system$log_dir"
touch "$system$state_dir/TIME_en_GB.ambe" "$system$log_dir/vesperond-2026-06-21.log" "$system$log_dir/vesperond_Q0PKG-2026-06-21.log"
in_root systemctl enable --quiet vesperond.service vesperond@Q0PKG.service 2>/dev/null ||
    fail "systemctl enable failed in the throwaway root"
enabled_links=(/etc/systemd/system/multi-user.target.wants/vesperond.service
    /etc/systemd/system/multi-user.target.wants/vesperond@Q0PKG.service)
for link in "${enabled_links[@]}"; do
    [ -L "$system$link" ] || fail "systemctl enable made no link $link"
done

echo "Upgrading to $version"
in_root dpkg -i /tmp/packages/current.deb >/dev/null
[ "$(installed_version)" = "install ok installed $version" ] || fail "the upgrade left: $(installed_version)"
[ -e "$system$state_dir/TIME_en_GB.ambe" ] || fail "the upgrade removed $state_dir"
[ -e "$system$log_dir/vesperond-2026-06-21.log" ] || fail "the upgrade removed the log files"
for link in "${enabled_links[@]}"; do
    [ -L "$system$link" ] || fail "the upgrade disabled $(basename "$link")"
done

in_root /usr/bin/vesperon-announce -h >/dev/null 2>&1 || fail "vesperon-announce -h failed"

# Both units as installed; the template is verified through an instance of it, as systemd
# would load it.
mkdir -p "$system/tmp/units"
cp "$system/usr/lib/systemd/system/vesperond.service" "$system/usr/lib/systemd/system/vesperond@.service" "$system/tmp/units/"
ln -s vesperond@.service "$system/tmp/units/vesperond@Q0PKG.service"
output=$(in_root systemd-analyze verify --man=no /tmp/units/vesperond.service /tmp/units/vesperond@Q0PKG.service 2>&1) ||
    fail "the units do not verify: $output"
echo "systemd-analyze verify: both units pass"

# The installed daemon runs its loop: no module enabled, DMR off, the gateway on loopback, and
# in a network namespace of its own that has nothing but loopback, so nothing leaves the machine.
printf 'callsign=Q0PKG\nsendA=0\naddress=127.0.0.1\nformat=2\ndmr=0\n' >"$system/tmp/life/vesperon"
unshare --net sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh \
    chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /usr/bin/vesperond -nolog -confdir /tmp/life &
daemon=$!
sleep 2
kill -0 "$daemon" 2>/dev/null || fail "the installed daemon is not running after 2 s"
[ "$(readlink "/proc/$daemon/exe")" = "$system/usr/bin/vesperond" ] ||
    fail "process $daemon is not the daemon installed in the throwaway root: $(readlink "/proc/$daemon/exe")"
kill -TERM "$daemon"
status=0
wait "$daemon" || status=$?
daemon=
[ "$status" -eq 0 ] || fail "the installed daemon exited with status $status on SIGTERM"

# Removed, the units are masked as Debian's helpers do (the operator's enabling stays for a
# reinstallation, which enables them again); purged, nothing is left.
masked() {
    [ "$(readlink "$system/etc/systemd/system/$1")" = /dev/null ]
}
remove_and_check() {
    echo "Removing"
    in_root dpkg -r vesperond >/dev/null
    [ ! -e "$system/usr/bin/vesperond" ] || fail "/usr/bin/vesperond is still there after dpkg -r"
    [ ! -e "$system/usr/lib/systemd/system/vesperond@.service" ] || fail "the template unit is still there after dpkg -r"
    masked vesperond.service || fail "vesperond.service is not masked after dpkg -r"
    masked vesperond@.service || fail "vesperond@.service is not masked after dpkg -r"
    [ -z "$(chroot_processes "$system")" ] || fail "processes still run in the root after dpkg -r: $(chroot_processes "$system")"
    [ -e "$system$state_dir/TIME_en_GB.ambe" ] || fail "dpkg -r removed $state_dir (only a purge may)"
    [ -e "$system$log_dir/vesperond-2026-06-21.log" ] || fail "dpkg -r removed the log files (only a purge may)"
}
remove_and_check

echo "Reinstalling"
in_root dpkg -i /tmp/packages/current.deb >/dev/null
masked vesperond.service && fail "vesperond.service is still masked after the reinstallation"
masked vesperond@.service && fail "vesperond@.service is still masked after the reinstallation"
for link in "${enabled_links[@]}"; do
    [ -L "$system$link" ] || fail "the reinstallation did not enable $(basename "$link") again"
done
remove_and_check

echo "Purging"
in_root dpkg --purge vesperond >/dev/null
[ -z "$(in_root dpkg-query -W -f='${Status}' vesperond 2>/dev/null | grep -v not-installed)" ] ||
    fail "the package is still known to dpkg after the purge: $(installed_version)"
for path in "$state_dir" "$log_dir" /usr/lib/systemd/system/vesperond.service /usr/lib/tmpfiles.d/vesperond.conf \
    /usr/share/doc/vesperond /etc/systemd/system/vesperond.service /etc/systemd/system/vesperond@.service \
    "${enabled_links[@]}"; do
    [ ! -e "$system$path" ] && [ ! -L "$system$path" ] || fail "$path is still there after the purge"
done
in_root getent passwd vesperon >/dev/null || fail "the purge removed the system user (it must stay)"

# Without systemd-sysusers the postinst makes the user with useradd, which must join a
# vesperon group that is already there instead of failing on it (and keep the user then).
in_root userdel vesperon
in_root getent group vesperon >/dev/null || in_root groupadd --system vesperon
mkdir -p "$system/tmp/no-sysusers"
for tool in getent useradd; do
    ln -s "$(in_root sh -c "command -v $tool")" "$system/tmp/no-sysusers/"
done
in_root env PATH=/tmp/no-sysusers /bin/sh /tmp/life/postinst configure || fail "the postinst failed on an existing vesperon group"
[ "$(in_root id -gn vesperon 2>/dev/null)" = vesperon ] || fail "useradd did not make the user vesperon in its group"
in_root env PATH=/tmp/no-sysusers /bin/sh /tmp/life/postinst configure || fail "the postinst failed on an existing vesperon user"
echo "Without systemd-sysusers: the user joins an existing vesperon group"

[ -z "$(chroot_processes "$system")" ] || fail "processes still run in the root: $(chroot_processes "$system")"
unmount_chroot "$system"
! grep -q " $system/" /proc/self/mounts || fail "mounts below $system are left: $(grep " $system/" /proc/self/mounts)"
machine_after=$(machine_installation)
[ "$machine_after" = "$machine_before" ] ||
    fail "this machine's installation changed during the check: $(diff <(echo "$machine_before") <(echo "$machine_after"))"
echo "Package installed over the previous build, ran, removed and purged in a throwaway root in $((SECONDS - life_start)) s;" \
    "nothing left there but the system user, and this machine's installation untouched"
