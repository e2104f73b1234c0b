#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the two Debian packages (vesperond, vesperon-voices) for a Debian release and
# architecture inside a build environment of that release, with that release's compiler and
# libraries, and proves them on a clean system of the same release and architecture: apt
# installs them, the daemon starts, one announcement reaches a receiver on loopback and
# decodes, the voice tool checks a pack, and the packages remove and purge cleanly.
#
#   scripts/packages.sh RELEASE|all ARCH|all
#
#   RELEASE: bullseye (Debian 11), bookworm (12), trixie (13); ARCH: amd64, arm64, armhf.
#   The packages land in packages/RELEASE/ARCH/.
#
# Build environments and clean systems are chroots made with mmdebstrap from Debian's mirror
# (VESPERON_MIRROR, default http://deb.debian.org/debian) and kept under VESPERON_CACHE
# (default ~/.cache/vesperon-packages) for the next run (scripts/lib/chroot.sh). On this
# machine it installs, where they are missing, mmdebstrap and curl (which asks the mirror
# for the release's -updates suite) and, for arm targets, qemu-user-static and arch-test;
# for arm it also mounts binfmt_misc where it is not mounted and registers qemu-user there
# (qemu-aarch64, qemu-arm), which stays until the machine restarts. Nothing else is
# installed or changed on this machine. Arm packages are cross-compiled in the release's
# amd64 build environment with its cross toolchain and multiarch libraries; their proof runs
# under qemu-user. Runs as root (or through sudo). The sources are those of the checkout
# (tracked and new files), or of the tree as it is when it is no git checkout (an unpacked
# release tarball), without the build folders .gitignore names.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/packages.sh bullseye|bookworm|trixie|all amd64|arm64|armhf|all" >&2
    exit 2
}
[ $# -eq 2 ] || usage
case "$1" in bullseye | bookworm | trixie) releases=("$1") ;; all) releases=(bullseye bookworm trixie) ;; *) usage ;; esac
case "$2" in amd64 | arm64 | armhf) arches=("$2") ;; all) arches=(amd64 arm64 armhf) ;; *) usage ;; esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=VESPERON_MIRROR,VESPERON_CACHE "$0" "$@"
fi

# shellcheck source=scripts/lib/chroot.sh
. scripts/lib/chroot.sh
source_dir=$(pwd -P)
mkdir -p "$cache"
trap chroot_cleanup EXIT

fail() {
    echo "packages.sh: $*" >&2
    exit 1
}

stage_start=$SECONDS
took() {
    echo "--- $1 took $((SECONDS - stage_start)) s"
    stage_start=$SECONDS
}

# The Debian release number, for the version suffix (~deb11 < ~deb12 < ~deb13).
release_number() {
    case "$1" in bullseye) echo 11 ;; bookworm) echo 12 ;; trixie) echo 13 ;; esac
}

# qemu-user in binfmt_misc, with the F flag so programs in a chroot find it (as scripts/cross.sh).
register_qemu() {
    local qemu=$1 binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc"
    if [ ! -e "$binfmt/qemu-$qemu" ]; then
        grep -v '^#' "/usr/lib/binfmt.d/qemu-$qemu.conf" | grep . >"$binfmt/register" ||
            fail "cannot register qemu-$qemu with binfmt_misc"
    fi
    grep -qx enabled "$binfmt/qemu-$qemu" || fail "qemu-$qemu is registered but disabled in binfmt_misc"
}

# The build packages of a release: as scripts/install-deps.sh, with that release's names.
# Debian 11 has wxWidgets 3.0 with a base-only development package; 12 and 13 only the GTK one.
build_packages() {
    local release=$1 wx=libwxgtk3.2-dev
    [ "$release" = bullseye ] && wx=libwxbase3.0-dev
    echo "cmake pkg-config $wx libgtest-dev faketime dpkg-dev file tzdata libseccomp-dev systemd util-linux"
    echo "libsndfile1-dev libsoxr-dev libespeak-ng-dev espeak-ng-data lintian"
}

cross_packages() {
    local release=$1 arch=$2 wx=libwxgtk3.2-dev
    [ "$release" = bullseye ] && wx=libwxbase3.0-dev
    # qemu-user-static: the toolchain files run the target's vesperon-voices for the demo pack.
    echo "crossbuild-essential-$arch qemu-user-static $wx:$arch libsndfile1-dev:$arch libsoxr-dev:$arch libespeak-ng-dev:$arch"
}

# The release's amd64 build environment, made once and kept.
build_root() {
    local release=$1
    local root=$cache/$release-amd64-build
    if [ ! -e "$root/.complete" ]; then
        echo "=== $release: making the build environment $root" >&2
        rm -rf --one-file-system "$root" "$root.tmp"
        local include
        include=$(build_packages "$release" | tr ' \n' ',,' | sed 's/,*$//')
        local lines=()
        mapfile -t lines < <(sources "$release")
        mmdebstrap --variant=buildd --include="$include" "$release" "$root.tmp" "${lines[@]}" >&2
        touch "$root.tmp/.complete"
        mv "$root.tmp" "$root"
    fi
    echo "$root"
}

# The cross toolchain and the target's libraries in the build environment, added once.
add_cross() {
    local release=$1 arch=$2 root=$3
    [ -e "$root/.cross-$arch" ] && return 0
    echo "=== $release: $arch cross toolchain and libraries in the build environment"
    mount_chroot "$root"
    in_chroot "$root" dpkg --add-architecture "$arch"
    in_chroot "$root" apt-get update
    # shellcheck disable=SC2046
    in_chroot "$root" apt-get install -y --no-install-recommends $(cross_packages "$release" "$arch")
    in_chroot "$root" apt-get clean
    unmount_chroot "$root"
    touch "$root/.cross-$arch"
}

# Whether the sources are a git checkout of their own (not an unpacked tarball, which may even
# lie inside another checkout).
is_checkout() {
    git rev-parse --show-toplevel >/dev/null 2>&1 &&
        [ "$(cd "$(git rev-parse --show-toplevel)" && pwd -P)" = "$source_dir" ]
}

# The sources into DEST: the checkout's tracked and new files, or without git the tree as it
# is less what .gitignore names (the build folders, packages/).
copy_sources() {
    local dest=$1 line excludes=()
    if is_checkout; then
        git ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$dest"
        return
    fi
    # .gitignore's patterns as tar's: /NAME/ at the top only, NAME anywhere.
    while IFS= read -r line; do
        line=${line%/}
        case "$line" in
        '' | '#'*) ;;
        /*) excludes+=(--anchored "--exclude=.$line") ;;
        *) excludes+=(--no-anchored "--exclude=$line") ;;
        esac
    done <.gitignore
    tar -cf - --anchored --exclude=./.git "${excludes[@]}" . | tar -xf - -C "$dest"
}

# The package version: as cmake/PackageVersion.cmake gives it on this machine, then the release.
package_version() {
    local release=$1 base version
    base=$(sed -n 's/^project(vesperond VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
    version=$base
    if is_checkout; then
        version="$base+$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y%m%d%H%M%S HEAD).g$(git rev-parse --short=7 HEAD)"
    fi
    echo "$version~deb$(release_number "$release")"
}

build_target() {
    local release=$1 arch=$2
    local root version triplet="" out=packages/$release/$arch
    root=$(build_root "$release")
    took "$release: the build environment"
    case "$arch" in
    arm64) triplet=aarch64-linux-gnu ;;
    armhf) triplet=arm-linux-gnueabihf ;;
    esac
    [ -n "$triplet" ] && add_cross "$release" "$arch" "$root"
    version=$(package_version "$release")

    echo "=== $release $arch: building $version"
    # The build folder stays for the next run, which rebuilds only what changed (the sources
    # keep their times); the sources are copied afresh.
    local work=$root/build/$arch
    rm -rf --one-file-system "$work/src"
    mkdir -p "$work/src"
    rm -f "$work"/out/*.deb
    copy_sources "$work/src"
    local configure=(cmake -S "/build/$arch/src" -B "/build/$arch/out" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    # Debian 11's lintian wants packaged units in /lib/systemd/system.
    [ "$release" = bullseye ] && configure+=(-DVESPERON_SYSTEMD_UNIT_DIR=/lib/systemd/system)
    if [ -n "$triplet" ]; then
        configure+=(-DCMAKE_TOOLCHAIN_FILE="/build/$arch/src/cmake/$triplet.cmake" -DVESPERON_TESTS=OFF)
    fi
    mount_chroot "$root"
    # The copy is no git checkout: the programs' -version gets the package version this way.
    in_chroot "$root" env VESPERON_PACKAGE_VERSION="$version" "${configure[@]}"
    in_chroot "$root" env VESPERON_PACKAGE_VERSION="$version" cmake --build "/build/$arch/out" -j"$(nproc)"
    took "$release $arch: the build"
    if [ -z "$triplet" ]; then
        # The unit tests with the release's libraries (the end-to-end tests run in CI on Debian 12).
        # (Debian 11's CMake 3.18 has no ctest --test-dir.)
        in_chroot "$root" sh -c "cd /build/$arch/out && ctest -j$(nproc) -LE e2e --output-on-failure --timeout 600" ||
            fail "$release $arch: unit tests failed"
        took "$release $arch: the unit tests"
    fi
    in_chroot "$root" sh -c "cd /build/$arch/out && VESPERON_PACKAGE_VERSION='$version' cpack -G DEB >/dev/null"
    local lintian
    lintian=$(in_chroot "$root" sh -c "lintian --no-tag-display-limit /build/$arch/out/*.deb 2>&1" || true)
    unmount_chroot "$root"
    echo "$lintian"
    if grep -q '^[EW]: ' <<<"$lintian"; then
        fail "$release $arch: lintian: $(grep '^[EW]: ' <<<"$lintian")"
    fi
    rm -rf "$out"
    mkdir -p "$out"
    cp "$work"/out/vesperond_*.deb "$work"/out/vesperon-voices_*.deb "$out/"
    local deb
    for deb in "$out"/*.deb; do
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not version $version"
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
        echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
    done
    # The voice tool's encode and decode need the audio libraries; where the release lacked one
    # the build would leave them out silently, so their absence fails the target.
    local library depends
    depends=$(dpkg-deb -f "$out"/vesperon-voices_*.deb Depends)
    for library in libsndfile1 libsoxr0 libespeak-ng1; do
        grep -q "\(^\|, \)$library " <<<"$depends" ||
            fail "$release $arch: vesperon-voices does not depend on $library: built without encode and decode?"
    done
    took "$release $arch: the packages and lintian"
}

# Debian 13's armhf C library has 64-bit time: ntp_adjtime, which the daemon asks for the
# clock's state, becomes clock_adjtime64, and the units' system call filter must let it
# through. qemu's system call trace shows the call the installed program makes.
time64_check() {
    local root=$1
    echo "=== trixie armhf: the clock-state call and the units' system call filter"
    in_chroot "$root" sh -eu -c '
        apt-get install -y -q --no-install-recommends ./tmp/packages/vesperond_*.deb >/dev/null
        printf "callsign=Q0PKG\nsendA=1\naddress=127.0.28.33\nformat=2\n" >/tmp/proof/vesperon
        QEMU_STRACE=1 vesperon-announce -check -confdir /tmp/proof >/tmp/proof/check.txt 2>/tmp/proof/strace.txt || true
        grep "clock is\|clock.*state" /tmp/proof/check.txt || { cat /tmp/proof/check.txt; exit 1; }
        # qemu 7.2 names the call by its number on 32-bit arm, 405 (372 is clock_adjtime with
        # a 32-bit time, 124 adjtimex).
        grep "clock_adjtime\|adjtimex\|Unknown syscall \(405\|372\|124\)\$" /tmp/proof/strace.txt | sort -u
        grep -q "clock_adjtime64(\|Unknown syscall 405\$" /tmp/proof/strace.txt || { echo "no clock_adjtime64 call"; exit 1; }
        for unit in vesperond.service vesperond@.service; do
            grep "^SystemCallFilter=.*clock_adjtime64" /usr/lib/systemd/system/$unit ||
                { echo "$unit: clock_adjtime64 is not in its system call filter"; exit 1; }
        done
        apt-get purge -y -q vesperond >/dev/null
    ' || fail "trixie armhf: the clock-state call or the system call filter"
}

# The proof: install with apt on a clean system, run, announce to a receiver, check, purge.
prove_target() {
    local release=$1 arch=$2
    local tarball root out=packages/$release/$arch
    case "$arch" in
    arm64) register_qemu aarch64 ;;
    armhf) register_qemu arm ;;
    esac
    tarball=$(minbase_tarball "$release" "$arch")
    root=$(mktemp -d "$cache/proof-$release-$arch-XXXXXX")
    scratch+=("$root")
    tar -xf "$tarball" -C "$root"
    mount_chroot "$root"
    mkdir -p "$root/tmp/packages"
    cp "$out"/*.deb "$root/tmp/packages/"
    # Each proof its own loopback address, as the tests do.
    local address
    case "$release-$arch" in
    bullseye-amd64) address=127.0.28.11 ;; bullseye-arm64) address=127.0.28.12 ;; bullseye-armhf) address=127.0.28.13 ;;
    bookworm-amd64) address=127.0.28.21 ;; bookworm-arm64) address=127.0.28.22 ;; bookworm-armhf) address=127.0.28.23 ;;
    trixie-amd64) address=127.0.28.31 ;; trixie-arm64) address=127.0.28.32 ;; trixie-armhf) address=127.0.28.33 ;;
    esac
    echo "=== $release $arch: proof on a clean system"
    in_chroot "$root" sh -eu -c '
        apt-get update -q >/dev/null
        apt-get install -y -q --no-install-recommends ./tmp/packages/vesperond_*.deb ./tmp/packages/vesperon-voices_*.deb
        dpkg-query -W vesperond vesperon-voices
        vesperond -version
        mkdir -p /tmp/proof
        printf "callsign=Q0PKG\nsendA=1\naddress='"$address"'\nformat=2\n" >/tmp/proof/vesperon
        vesperon-monitor -address '"$address"':40000 -count 1 -seconds 60 >/tmp/proof/monitor.txt 2>&1 &
        monitor=$!
        sleep 5
        vesperon-announce -nolog -confdir /tmp/proof -time 14:30
        wait $monitor
        cat /tmp/proof/monitor.txt
        grep -q "header check: *valid" /tmp/proof/monitor.txt
        grep -q "end frame seen" /tmp/proof/monitor.txt
        grep -q "text: *\"It is 02:30 PM" /tmp/proof/monitor.txt
        mkdir -p /tmp/proof/pack
        vesperon-voices demo-pack /tmp/proof/pack 0 >/dev/null
        vesperon-voices check -dir /tmp/proof/pack 0
        vesperon-voices -version
        apt-get remove -y -q vesperond vesperon-voices
        apt-get purge -y -q vesperond vesperon-voices
        left=$(dpkg-query -W -f="\${Status}\n" vesperond vesperon-voices 2>/dev/null | grep -v "not-installed" || true)
        [ -z "$left" ] || { echo "left after the purge: $left"; exit 1; }
        for path in /usr/bin/vesperond /usr/bin/vesperon-voices /usr/lib/systemd/system/vesperond.service \
            /lib/systemd/system/vesperond.service \
            /usr/share/doc/vesperond /var/lib/vesperon /var/log/tallix/vesperond; do
            [ ! -e "$path" ] || { echo "$path is left after the purge"; exit 1; }
        done
        echo "installed, announced, checked, removed and purged"
    ' || fail "$release $arch: the proof failed"
    if [ "$release-$arch" = trixie-armhf ]; then
        time64_check "$root"
    fi
    unmount_chroot "$root"
    took "$release $arch: the proof"
}

for release in "${releases[@]}"; do
    for arch in "${arches[@]}"; do
        qemu_package=()
        [ "$arch" != amd64 ] && qemu_package=(qemu-user-static arch-test)
        host_tools curl "${qemu_package[@]}"
        build_target "$release" "$arch"
        prove_target "$release" "$arch"
        echo "=== $release $arch: packages/$release/$arch/"
    done
done
