// SPDX-License-Identifier: GPL-2.0-or-later
// SIGHUP: the real daemon reads its configuration again between transmissions, and keeps
// the settings it has when the file cannot be read.
#include "support/G2Receiver.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// Polls until the file holds `text` at least `count` times.
bool waitForCount(const std::string& path, const std::string& text, size_t count,
                  std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const std::string content = readFile(path);
        size_t found = 0U;
        for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1U))
            found++;
        if (found >= count)
            return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string config(int language) {
    return "callsign=q0test\nsendA=1\naddress=127.0.4.7\nformat=2\ninterval=0\nlanguage=" +
           std::to_string(language) + "\n";
}
} // namespace

TEST(Reload, HangUpChangesTheNextAnnouncementAndABrokenFileKeepsTheSettings) {
    Station station;
    station.writeConfigText(config(0));
    G2Receiver receiver("127.0.4.7");
    MovableClock clock(station.dir(), "2026-06-21 14:29:58");
    DaemonProcess::Options options = station.options("");
    clock.apply(options);
    DaemonProcess daemon(options);
    const std::string log = station.logFile("2026-06-21");

    // Asked for during a transmission: that one goes out whole first.
    ASSERT_TRUE(receiver.waitForCount(1U, 10s)) << readFile(station.stderrPath());
    station.writeConfigText(config(4));
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    ASSERT_TRUE(waitForText(log, "Reloading the configuration", 5s)) << readFile(log);
    ASSERT_TRUE(waitForText(log, "language 4 (German de_DE, 24-hour)", 5s)) << readFile(log);
    std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_EQ(streams[0].headers.size(), 5U);
    EXPECT_EQ(streams[0].frames.size(), 22U);
    std::string text = readFile(log);
    EXPECT_LT(text.find("Sending text \"It is 02:30 PM\""), text.find("Reloading the configuration")) << text;

    clock.set("2026-06-21 14:44:58");
    ASSERT_TRUE(waitForText(log, "Sending text \"Es ist 14:45 Uhr\"", 10s)) << readFile(log);
    ASSERT_TRUE(receiver.waitForEnds(2U, 5s));

    // A UTF-16 byte-order mark and an odd number of bytes: the file exists but cannot be read.
    station.writeConfigText(std::string("\xFF\xFE"
                                        "l\0a\0n\0g",
                                        9U));
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    ASSERT_TRUE(waitForText(log, "cannot be read, keeping the previous settings", 5s)) << readFile(log);

    clock.set("2026-06-21 14:59:58");
    ASSERT_TRUE(waitForText(log, "Sending text \"Es ist 15:00 Uhr\"", 10s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(3U, 5s));
    EXPECT_TRUE(daemon.isRunning());
    text = readFile(log);
    EXPECT_NE(text.find("E: 2026-06-21 14:4"), std::string::npos) << text; // the unreadable file's error
    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}

TEST(Reload, HangUpWhileWaitingForSomethingToDoStartsTheLoop) {
    StationSettings settings;
    settings.modules = "";
    settings.address = "256.256.256.256";
    Station station(settings);
    G2Receiver receiver("127.0.4.10");
    DaemonProcess daemon(station.options("2026-06-21 14:29:55"));
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "No module is enabled (sendA to sendE), nothing will be sent", 10s))
        << readFile(log);

    station.writeConfigText("callsign=q0test\nsendC=1\naddress=127.0.4.10\nformat=2\n");
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 5s)) << readFile(log);
    ASSERT_TRUE(receiver.waitForEnds(1U, 10s)) << readFile(log);
    EXPECT_TRUE(daemon.isRunning());
}

TEST(Reload, AnEmptyFileKeepsTheSettings) {
    StationSettings settings;
    settings.address = "127.0.22.1";
    settings.language = 4;
    Station station(settings);
    G2Receiver receiver("127.0.22.1");
    MovableClock clock(station.dir(), "2026-06-21 14:29:58");
    DaemonProcess::Options options = station.options("");
    clock.apply(options);
    DaemonProcess daemon(options);
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(receiver.waitForEnds(1U, 10s)) << readFile(station.stderrPath());

    // Caught while an editor rewrites it in place: truncated, nothing written yet; then
    // only white space.
    const std::string empties[] = {"", "\n  \n\t\n"};
    size_t warned = 0U;
    for (const std::string& empty : empties) {
        station.writeConfigText(empty);
        ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
        warned++;
        ASSERT_TRUE(waitForCount(
            log, "Configuration file " + station.conf() + "/vesperon is empty, keeping the previous settings",
            warned, 5s))
            << readFile(log);
    }
    EXPECT_EQ(readFile(log).find("modules none"), std::string::npos) << readFile(log);

    clock.set("2026-06-21 14:44:58");
    ASSERT_TRUE(waitForText(log, "Sending text \"Es ist 14:45 Uhr\"", 10s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(2U, 5s));
    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}
