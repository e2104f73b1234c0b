// SPDX-License-Identifier: GPL-2.0-or-later
// The time zone set underneath a running daemon: /etc/localtime replaced, as an operator's
// `timedatectl set-timezone` does, is followed by the next due minute without being told,
// and at once on SIGHUP, whose summary then shows the new local time. The zone file is
// replaced only inside a private mount namespace that ends with the test.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const int EXIT_NO_NAMESPACE = 3;

// Runs in the new namespace: the first zone over /etc/localtime, then each further zone as
// soon as the test asks for it (the file goN appears), and the daemon with no TZ, so that
// it reads /etc/localtime.
const char* const SCRIPT = R"(dir=$1; shift
[ -e /etc/localtime ] || exit 3
mount --bind "$dir/zone0" /etc/localtime || exit 3
(for n in 1 2; do
    while [ ! -e "$dir/go$n" ]; do sleep 0.1; done
    mount --bind "$dir/zone$n" /etc/localtime && touch "$dir/done$n"
done) &
unset TZ
exec "$@"
)";

bool waitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string copyZone(const Station& station, const std::string& zone, const std::string& name) {
    return station.dir().write(name, readFile("/usr/share/zoneinfo/" + zone));
}
} // namespace

TEST(TimeZoneChange, FollowedByTheNextDueMinuteAndAtOnceOnHangUp) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    Station station;
    station.writeConfigText("callsign=q0test\nsendA=1\naddress=127.0.21.50\nformat=2\n");
    G2Receiver receiver("127.0.21.50");
    copyZone(station, "Etc/UTC", "zone0");
    copyZone(station, "Europe/Berlin", "zone1");
    copyZone(station, "Asia/Kolkata", "zone2");

    DaemonProcess::Options options = station.options("2026-06-21 14:44:45");
    std::vector<std::string> args = {"--mount", "--propagation",      "private",      "/bin/sh", "-c", SCRIPT,
                                     "sh",      station.dir().path(), options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = args;
    options.program = "/usr/bin/unshare";
    DaemonProcess daemon(options);

    const std::string log = station.logFile("2026-06-21");
    if (!waitForText(log, "Next announcement at 2026-06-21 14:45:00 local time", 10s)) {
        if (daemon.wait(1s) == EXIT_NO_NAMESPACE)
            GTEST_SKIP() << "no private mount namespace or no /etc/localtime here";
        FAIL() << readFile(log) << readFile(station.stderrPath());
    }

    // Berlin, two hours ahead in June: the next due minute speaks its local time.
    station.dir().write("go1", "");
    ASSERT_TRUE(waitForFile(station.dir().file("done1"), 5s));
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 04:45 PM\"", 20s)) << readFile(log);

    // Kolkata, five and a half hours ahead: SIGHUP follows it at once.
    station.dir().write("go2", "");
    ASSERT_TRUE(waitForFile(station.dir().file("done2"), 5s));
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    EXPECT_TRUE(waitForText(log, "Next announcement at 2026-06-21 20:30:00 local time", 5s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_TRUE(daemon.isRunning());
}
