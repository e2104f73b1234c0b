// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon's schedule: quiet hours, a delay into the due minute, and announcing only
// while the clock is synchronised, with the clock's state set by a preloaded test library.
#include "support/G2Receiver.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0U;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// A station in text format on module A, with extra configuration lines.
void configure(const Station& station, const std::string& address, const std::string& extra) {
    station.writeConfigText("callsign=q0test\nsendA=1\naddress=" + address + "\nformat=2\ninterval=0\n" +
                            extra);
}
// The daemon on the movable clock, its clock unsynchronised while the file `unsync` exists.
DaemonProcess::Options withClockState(const Station& station, const MovableClock& clock,
                                      const std::string& unsync) {
    DaemonProcess::Options options = station.options("");
    clock.apply(options, VESPERON_CLOCKSTATE_PRELOAD);
    options.env["VESPERON_TEST_UNSYNC_FILE"] = unsync;
    return options;
}
} // namespace

TEST(ScheduleEndToEnd, QuietHoursSkipAndResumeAcrossMidnight) {
    Station station;
    configure(station, "127.0.4.2", "hours=22-6\n");
    G2Receiver receiver("127.0.4.2");
    MovableClock clock(station.dir(), "2026-06-21 06:44:57");
    DaemonProcess::Options options = station.options("");
    clock.apply(options);
    DaemonProcess daemon(options);

    // 06:45 lies in the stretch that wrapped past midnight.
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 06:45 AM\"", 10s)) << readFile(log);
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));

    // 07:00 is quiet.
    clock.set("2026-06-21 06:59:57");
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(readFile(log).find("It is 07:00 AM"), std::string::npos) << readFile(log);
    EXPECT_EQ(receiver.streams().size(), 1U);

    // 22:00 announces again.
    clock.set("2026-06-21 21:59:57");
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 10:00 PM\"", 10s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(2U, 5s));
    EXPECT_TRUE(daemon.isRunning());
}

TEST(ScheduleEndToEnd, DelayStartsTheHeadersIntoTheMinuteWithItsTime) {
    Station station;
    configure(station, "127.0.4.4", "delay=20\n");
    G2Receiver receiver("127.0.4.4");
    const auto started = TestClock::now();
    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));

    ASSERT_TRUE(receiver.waitForEnds(1U, 30s)) << readFile(station.stderrPath());
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    // 2 s to the minute and 20 s into it; the loop looks twice a second.
    const double offset = std::chrono::duration<double, std::milli>(streams[0].firstHeader - started).count();
    EXPECT_GE(offset, 21500.0) << "ms, the first header after the start";
    EXPECT_LE(offset, 23500.0) << "ms, the first header after the start";

    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_NE(log.find("M: 2026-06-21 14:30:2"), std::string::npos) << log;
    // The time spoken and sent is the due minute's.
    EXPECT_NE(log.find(": Sending text \"It is 02:30 PM\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Next announcement at 2026-06-21 14:30:20 local time"), std::string::npos) << log;
}

TEST(ScheduleEndToEnd, ClockSyncSkipsWhileUnsynchronisedAndSaysWhenItIsBack) {
    Station station;
    configure(station, "127.0.4.5", "clocksync=1\n");
    G2Receiver receiver("127.0.4.5");
    const std::string unsync = station.dir().write("unsynchronised", "");
    MovableClock clock(station.dir(), "2026-06-21 14:29:57");
    DaemonProcess daemon(withClockState(station, clock, unsync));

    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(
        log,
        "W: 2026-06-21 14:30:00: The clock is not synchronised, not announcing 14:30 (check that the time "
        "service runs and has synchronised (timedatectl status); with chrony, chrony.conf needs the rtcsync "
        "directive)\n",
        10s))
        << readFile(log);

    // The same stretch: skipped without another word.
    clock.set("2026-06-21 14:44:57");
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(countOf(readFile(log), "The clock is not synchronised"), 1U) << readFile(log);
    EXPECT_TRUE(receiver.datagrams().empty());

    ::unlink(unsync.c_str());
    clock.set("2026-06-21 14:59:57");
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 03:00 PM\"", 10s)) << readFile(log);
    const std::string text = readFile(log);
    const size_t again = text.find("M: 2026-06-21 15:00:00: The clock is synchronised again\n");
    ASSERT_NE(again, std::string::npos) << text;
    EXPECT_LT(again, text.find("Sending text \"It is 03:00 PM\""));
    EXPECT_EQ(countOf(text, "synchronised again"), 1U);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_EQ(receiver.streams().size(), 1U);
}

TEST(ScheduleEndToEnd, ClockThatCannotBeReadIsReportedOnceAndAnnounced) {
    Station station;
    configure(station, "127.0.4.6", "clocksync=1\n");
    G2Receiver receiver("127.0.4.6");
    DaemonProcess::Options options = station.options("2026-06-21 14:29:58");
    options.preload.push_back(VESPERON_CLOCKSTATE_PRELOAD);
    options.env["VESPERON_TEST_EPERM_FILE"] = station.dir().write("denied", "");
    DaemonProcess daemon(options);

    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 02:30 PM\"", 10s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_EQ(countOf(readFile(log), "W: 2026-06-21 14:30:00: Cannot read whether the clock is synchronised "
                                     "(ntp_adjtime: Operation not permitted), announcing as if it were\n"),
              1U)
        << readFile(log);
}

TEST(ScheduleEndToEnd, UnsynchronisedClockIsReportedAgainEveryHourWhileItLasts) {
    Station station;
    configure(station, "127.0.21.51", "clocksync=1\n");
    G2Receiver receiver("127.0.21.51");
    const std::string unsync = station.dir().write("unsynchronised", "");
    MovableClock clock(station.dir(), "2026-06-21 14:29:57");
    DaemonProcess daemon(withClockState(station, clock, unsync));

    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "not announcing 14:30 (", 10s)) << readFile(log);
    clock.set("2026-06-21 15:14:57");
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(countOf(readFile(log), "The clock is not synchronised"), 1U) << readFile(log);

    // An hour after the first report, a station still silent says so again.
    clock.set("2026-06-21 15:29:57");
    ASSERT_TRUE(waitForText(
        log, "W: 2026-06-21 15:30:00: The clock is not synchronised, not announcing 15:30 (", 10s))
        << readFile(log);
    EXPECT_EQ(countOf(readFile(log), "The clock is not synchronised"), 2U) << readFile(log);
    EXPECT_TRUE(receiver.datagrams().empty());
}
