#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, and runs the daemon in the foreground with the example
# configuration, showing its log as it is written and, through vesperon-monitor playing the
# gateway on 127.0.0.1:40000, every announcement it sends, decoded. Stop it with Ctrl-C.
#
# So that the first announcement comes within a minute rather than at the next quarter hour,
# the daemon runs on a clock set 8 seconds before the next quarter hour (libfaketime,
# preloaded into the daemon alone); after that one comes every 15 minutes. The times in its
# log and in the announcements are of that clock, a few minutes ahead of the real one.
#
# Nothing leaves this machine: the daemon sends to 127.0.0.1 only, where the monitor
# listens. When 127.0.0.1:40000 is taken (a gateway runs on this machine), the script stops
# rather than send that gateway the time of a faked clock. Everything it writes stays under
# build/quickstart: the daemon runs as the instance "quickstart", so that its lock and the
# record of its last announcement are apart from those of an installed daemon.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/quickstart
instance=quickstart
address=127.0.0.1
port=40000
lead=8

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target vesperond vesperon-monitor

faketime=$(ls /usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/faketime/libfaketime.so.1 2>/dev/null || true)
if [ -z "$faketime" ]; then
    echo "libfaketime is not installed (the Debian package faketime)" >&2
    exit 1
fi

# The example configuration, sending to the monitor. clocksync=0: the kernel's clock may
# not be synchronised here (a container, a fresh virtual machine), which would keep the
# example silent, and the faked clock is not the kernel's anyway.
mkdir -p "$dir/log"
sed -e "s/^address=.*/address=$address/" -e 's/^clocksync=.*/clocksync=0/' examples/vesperon \
    >"$dir/vesperon_$instance"

monitor_log="$dir/monitor.log"
: >"$monitor_log"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
build/vesperon-monitor -address "$address:$port" 2>"$monitor_log" &
pids+=($!)
for _ in $(seq 50); do
    grep -q "Receiving on" "$monitor_log" && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q "Receiving on" "$monitor_log"; then
    echo "vesperon-monitor cannot listen on $address:$port:" >&2
    cat "$monitor_log" >&2
    echo "Not starting the daemon on a faked clock beside whatever holds that port." >&2
    exit 1
fi

# 8 seconds before the next quarter hour (a quarter hour of UTC is one of every time zone).
now=$(date +%s)
next=$(((now / 900 + 1) * 900))
offset=$((next - lead - now))
logfile="$dir/log/vesperond_$instance-$(date -d "@$((now + offset))" +%Y-%m-%d).log"
touch "$logfile"
echo "vesperon-monitor plays the gateway on $address:$port and prints each announcement it decodes."
echo "Running build/vesperond -confdir $dir -logdir $dir/log $instance on a clock at" \
    "$(date -d "@$((now + offset))" '+%H:%M:%S'): the first announcement in about $lead s (Ctrl-C to stop)"
echo "Log file: $logfile"
tail -n 0 -F "$logfile" &
pids+=($!)
LD_PRELOAD="$faketime" FAKETIME="$(printf '%+d' "$offset")" FAKETIME_DONT_RESET=1 \
    build/vesperond -confdir "$dir" -logdir "$dir/log" "$instance"
