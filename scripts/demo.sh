#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One-command demo: installs what is missing, builds the tools, starts vesperon-monitor on
# 127.0.0.1:40000 and sends it two announcements of the time with vesperon-announce,
# one in text format and one in voice format. The voice pack is the demo pack that the build
# writes into build/demo: its frames are not speech, but the monitor recognises its words.
# Everything it writes stays under build/demo; nothing leaves this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=build/demo
address=127.0.0.1
port=40000

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vesperon-monitor vesperon-announce vesperon-voices demo-pack

# A station for each format; the voice one finds the demo pack in its home directory, as
# the daemon would.
write_config() { # directory format
    mkdir -p "$1"
    cat >"$1/vesperon" <<CONFIG
callsign=Q0DEMO
sendA=1
sendB=0
sendC=0
sendD=0
sendE=0
address=$address
language=0
format=$2
interval=0
CONFIG
}
write_config "$demo/text" 2
write_config "$demo/voice" 0
mkdir -p "$demo/home"
cp "$demo/TIME_en_GB.ambe" "$demo/TIME_en_GB.indx" "$demo/home/"

monitor_out="$demo/monitor.txt"
monitor_log="$demo/monitor.log"
: >"$monitor_out"
: >"$monitor_log"
echo "Starting vesperon-monitor on $address:$port"
build/vesperon-monitor -address "$address:$port" -voices "$demo" -language 0 -count 2 -seconds 30 \
    >"$monitor_out" 2>"$monitor_log" &
monitor=$!
trap 'kill "$monitor" 2>/dev/null || true' EXIT

for _ in $(seq 50); do
    grep -q "Receiving on" "$monitor_log" && break
    kill -0 "$monitor" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q "Receiving on" "$monitor_log"; then
    echo "vesperon-monitor did not start:" >&2
    cat "$monitor_log" >&2
    exit 1
fi

# The last quarter hour, as the daemon would have announced it.
hour=$(date +%H)
minute=$(( 10#$(date +%M) / 15 * 15 ))
time=$(printf '%s:%02d' "$hour" "$minute")
echo "Sending a text announcement of $time"
HOME="$PWD/$demo/home" build/vesperon-announce -nolog -confdir "$demo/text" -time "$time"
echo "Sending a voice announcement of $time with the demo voice pack"
HOME="$PWD/$demo/home" build/vesperon-announce -nolog -confdir "$demo/voice" -time "$time"

# The monitor ends by itself once both transmissions are in (or after 30 seconds).
status=0
wait "$monitor" || status=$?
trap - EXIT

echo
echo "vesperon-monitor received:"
cat "$monitor_out"
if [ "$status" -ne 0 ]; then
    echo "vesperon-monitor failed (status $status):" >&2
    cat "$monitor_log" >&2
    exit 1
fi
