#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, and runs the daemon in the foreground with the example
# configuration, showing its log as it is written. Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target vesperond

mkdir -p build/log
logfile="build/log/vesperond-$(date +%Y-%m-%d).log"
touch "$logfile"
echo "Running build/vesperond -confdir examples -logdir build/log (Ctrl-C to stop)"
echo "Log file: $logfile"
tail -n 0 -F "$logfile" &
tailer=$!
trap 'kill $tailer 2>/dev/null || true' EXIT
build/vesperond -confdir examples -logdir build/log
