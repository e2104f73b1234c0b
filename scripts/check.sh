#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The everyday check: installs what is missing, builds the normal build and runs its tests
# (unit and end-to-end tests, the replay of the fuzz corpora, the package version check and
# valgrind over one announcement where valgrind is installed). It leaves out what only
# scripts/test.sh does: the Debian package check, the sanitizer build, the arm64 and armhf
# cross builds under qemu and the fuzzers.
#
#   scripts/check.sh [CTEST_ARGS...]     e.g. scripts/check.sh -R LogFile
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$((jobs * 2))" --output-on-failure --timeout 600 "$@"
echo "=== The check took $((SECONDS / 60)) min $((SECONDS % 60)) s"
