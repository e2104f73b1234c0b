# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Throwaway Debian systems for the package scripts (sourced by scripts/packages.sh and
# scripts/package-check.sh): minimal roots of a release made with mmdebstrap from Debian's
# mirror and kept as tarballs, the mounts a chroot needs, and the cleanup that undoes them.
# The sourcing script defines fail MESSAGE and calls chroot_cleanup from its EXIT trap.
#
#   VESPERON_MIRROR  Debian's mirror (default http://deb.debian.org/debian)
#   VESPERON_CACHE   where the tarballs are kept (default ~/.cache/vesperon-packages)

mirror=${VESPERON_MIRROR:-http://deb.debian.org/debian}
cache=${VESPERON_CACHE:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/vesperon-packages}

# Installs on this machine the tools named that are missing (mmdebstrap always).
host_tools() {
    local missing=() package
    for package in mmdebstrap "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing on this machine: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The suites of a release: the release itself, and its -updates where the mirror serves them
# (an optional suite that is missing is left out rather than failing the environment).
sources() {
    local release=$1 suite optional
    optional=("$release-updates")
    echo "deb $mirror $release main"
    for suite in "${optional[@]}"; do
        if curl -fsS -o /dev/null --max-time 20 "$mirror/dists/$suite/InRelease" 2>/dev/null; then
            echo "deb $mirror $suite main"
        else
            echo "$suite is not served by $mirror, leaving it out" >&2
        fi
    done
}

# A clean system of the release and architecture (the required packages, as a minimal Debian
# installation has them) with the packages INCLUDE (comma-separated) added, kept as a tarball
# and unpacked afresh for each use. Each list of packages has a tarball of its own.
minbase_tarball() {
    local release=$1 arch=$2 include=${3:-}
    local tarball=$cache/$release-$arch-clean.tar options=(--variant=minbase --architectures="$arch")
    if [ -n "$include" ]; then
        tarball=$cache/$release-$arch-clean-$(sha1sum <<<"$include" | cut -c1-12).tar
        options+=(--include="$include")
    fi
    if [ ! -e "$tarball" ]; then
        echo "=== $release $arch: making a clean system${include:+ with $include}" >&2
        mkdir -p "$cache"
        local lines=()
        mapfile -t lines < <(sources "$release")
        rm -f "${tarball%.tar}.tmp.tar"
        if ! mmdebstrap "${options[@]}" "$release" "${tarball%.tar}.tmp.tar" "${lines[@]}" >&2; then
            rm -f "${tarball%.tar}.tmp.tar"
            fail "cannot make a clean $release $arch system with mmdebstrap from $mirror"
        fi
        mv "${tarball%.tar}.tmp.tar" "$tarball"
    fi
    echo "$tarball"
}

# Mounts for a chroot, undone by unmount_chroot (and by chroot_cleanup).
mounted=()
mount_chroot() {
    local root=$1
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mounted+=("$root/dev")
    mkdir -p "$root/dev/shm"
    # Name resolution for apt (the mirror's address), and localhost as an installed system
    # has it (mmdebstrap writes no hosts file; the tests resolve localhost).
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    [ -s "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
}
unmount_chroot() {
    local root=$1 i
    for i in "${!mounted[@]}"; do
        if [[ "${mounted[$i]}" == "$root"/* ]]; then
            umount -R "${mounted[$i]}" 2>/dev/null || umount -lR "${mounted[$i]}" || true
            unset "mounted[$i]"
        fi
    done
}

# The processes whose root directory is ROOT: what runs in that chroot.
chroot_processes() {
    local root=$1 link
    for link in /proc/[0-9]*/root; do
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && echo "${link%/root}" | cut -d/ -f3
    done
    return 0
}

# Roots to remove on exit (after their mounts are undone).
scratch=()
chroot_cleanup() {
    local path pid
    for path in "${scratch[@]}"; do
        for pid in $(chroot_processes "$path"); do
            kill -KILL "$pid" 2>/dev/null || true
        done
    done
    for path in "${mounted[@]}"; do
        umount -R "$path" 2>/dev/null || umount -lR "$path" 2>/dev/null || true
    done
    mounted=()
    for path in "${scratch[@]}"; do
        # Never into a file system still mounted below the root (the machine's /dev).
        if grep -q " $path/" /proc/self/mounts; then
            echo "Not removing $path: something is still mounted below it" >&2
        else
            rm -rf --one-file-system "$path"
        fi
    done
    scratch=()
}

in_chroot() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
