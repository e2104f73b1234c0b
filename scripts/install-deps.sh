#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian 12 packages needed to build and test vesperond, if any is missing.
set -euo pipefail

# tzdata: the tests' time zones. libseccomp-dev: the test that runs the daemon under the
# units' system call filter; systemd (systemd-analyze) expands the filter's groups.
# util-linux (unshare, mount): the time-zone test's private mount namespace.
# valgrind: scripts/valgrind.sh. dpkg-dev and file: cpack works out the Debian package's dependencies with dpkg-shlibdeps.
packages=(g++ make cmake pkg-config libwxgtk3.2-dev libgtest-dev faketime dpkg-dev file valgrind tzdata
    libseccomp-dev systemd util-linux)
# libsndfile1-dev, libsoxr-dev, libespeak-ng-dev and espeak-ng-data: vesperon-voices encode and
# decode (audio files, resampling, speech synthesis).
packages+=(libsndfile1-dev libsoxr-dev libespeak-ng-dev espeak-ng-data)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
