#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, then builds and runs every test twice: a normal build, and one
# under AddressSanitizer and UndefinedBehaviorSanitizer where any report fails the run; then
# cross-builds for armhf and arm64 and runs the tests under qemu (scripts/cross.sh: all of
# them for armhf, the unit tests for arm64); last, runs every fuzz target for a bounded time
# (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "=== Normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
# Three tests to a core: most end-to-end tests spend their time waiting for a due minute under
# libfaketime; the slowest start first (scripts/seed-test-order.sh).
scripts/seed-test-order.sh build
ctest --test-dir build -j$((jobs * 3)) --output-on-failure --timeout 600

echo "=== Debian package (built and inspected; in CI, as root, installed, run and purged in a throwaway root)"
scripts/package-check.sh build

echo "=== Sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESPERON_SANITIZE=ON
cmake --build build-asan -j"$jobs"
logs="$(pwd)/build-asan/sanitizer-logs"
rm -rf "$logs" && mkdir -p "$logs"
# Reports of every process, the daemons the end-to-end tests start included, land in files.
export ASAN_OPTIONS="log_path=$logs/asan:halt_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
scripts/seed-test-order.sh build-asan
ctest --test-dir build-asan -j$((jobs * 3)) --output-on-failure --timeout 900 || status=$?
if [ -n "$(ls -A "$logs")" ]; then
    echo "Sanitizer reports:"
    cat "$logs"/*
    status=1
fi

# armhf, the 32-bit target (its own time_t, system calls and type sizes), runs every test
# under qemu; arm64, 64-bit like this machine, runs the unit tests, which keeps the whole run
# within CI's time. `scripts/cross.sh arm64` alone runs all of them there too.
echo "=== Cross build for arm64, unit tests under qemu, package"
scripts/cross.sh arm64 unit || status=1
echo "=== Cross build for armhf, every test under qemu, package"
scripts/cross.sh armhf all || status=1

# 20 s per target (scripts/fuzz.sh alone takes 45 s) keeps the whole run, the two emulated
# architectures included, under 45 minutes on a 2-core machine.
export FUZZ_SECONDS=${FUZZ_SECONDS:-20}
echo "=== Fuzzing (libFuzzer under AddressSanitizer and UBSan, each target for $FUZZ_SECONDS s)"
scripts/fuzz.sh || status=1
echo "=== The whole run took $((SECONDS / 60)) min $((SECONDS % 60)) s"
exit $status
