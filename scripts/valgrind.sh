#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs vesperond under valgrind memcheck through one full voice announcement on a faked
# clock, then stops it with SIGTERM. Fails on any invalid access and on any leak that is
# definitely lost; memory that lives until exit by design shows as still reachable.
#
#   scripts/valgrind.sh [BUILD_DIR [LIBFAKETIME]]     (default: build, this machine's libfaketime)
#
# Needs valgrind, libfaketime and a native build (its demo voice pack is the voice used).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
daemon="$build/vesperond"
pack="$build/demo"
address=127.0.0.199
faketime_lib=${2:-}
if [ -z "$faketime_lib" ]; then
    multiarch=$(gcc -print-multiarch 2>/dev/null || dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || true)
    for dir in "/usr/lib/$multiarch/faketime" /usr/lib/faketime; do
        [ -e "$dir/libfaketime.so.1" ] && faketime_lib="$dir/libfaketime.so.1" && break
    done
fi
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed" >&2; exit 2; }
[ -n "$faketime_lib" ] || { echo "valgrind.sh: libfaketime is not installed" >&2; exit 2; }
[ -x "$daemon" ] || { echo "valgrind.sh: no $daemon (build first)" >&2; exit 2; }
[ -e "$pack/TIME_en_GB.ambe" ] || { echo "valgrind.sh: no demo voice pack in $pack" >&2; exit 2; }

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/conf" "$work/log"
cp "$pack/TIME_en_GB.ambe" "$pack/TIME_en_GB.indx" "$work/home/"
printf 'callsign=q0test\nsendA=1\nsendB=1\naddress=%s\nlanguage=0\nformat=0\ninterval=0\n' "$address" \
    >"$work/conf/vesperon"
log="$work/log/vesperond-2026-06-21.log"

# Valgrind's own start-up takes a few real seconds; the faked clock starts with the daemon.
HOME="$work/home" TZ=UTC LD_PRELOAD="$faketime_lib" FAKETIME="@2026-06-21 14:29:45" FAKETIME_DONT_RESET=1 \
    valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite,possible --suppressions="$source/tests/valgrind.supp" \
    --log-file="$work/valgrind.txt" \
    "$daemon" -confdir "$work/conf" -logdir "$work/log" >"$work/stderr.txt" 2>&1 &
pid=$!

wait_for() {
    local text=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        grep -qF "$text" "$log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

status=0
if ! wait_for 'Sending voice "It is two thirty PM"' 90; then
    echo "valgrind.sh: no announcement was logged" >&2
    status=1
else
    # The whole transmission: headers, every frame and the end frame, paced at 20 ms.
    sleep 10
fi
kill -TERM "$pid" 2>/dev/null || true
exit_status=0
wait "$pid" || exit_status=$?
pid=""

cat "$work/valgrind.txt"
echo "--- daemon log:"
cat "$log" 2>/dev/null || true
if [ "$exit_status" -ne 0 ]; then
    echo "valgrind.sh: the daemon under valgrind exited with status $exit_status" >&2
    status=1
fi
grep -q "Stopping the Vesperon thread" "$log" || { echo "valgrind.sh: the daemon did not stop cleanly" >&2; status=1; }
[ "$status" -eq 0 ] && echo "valgrind.sh: no invalid access and no definite leak"
exit "$status"
