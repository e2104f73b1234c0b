// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon under a movable faked clock: each row is a station, a time zone and a
// sequence of clock events (steps both ways, changes of the UTC offset, the daemon held up
// across a due minute, the machine suspended, the daemon killed or stopped and started again,
// the configuration reloaded), and names what must be sent, in order, and what must be
// logged. Every due minute is announced at most once, a repeated local hour is announced
// again, and a due minute that is not announced is reported as missed.
#include "announcer/HandledRecord.h"
#include "announcer/RadioSlowData.h"
#include "daemon/InstanceLock.h"
#include "support/G2Receiver.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
enum EventKind {
    SET_CLOCK,
    SLEEP,
    HOLD_UNTIL,
    SUSPEND_UNTIL,
    WAIT_UNTIL,
    WAIT_FOR_STREAMS,
    WAIT_FOR_LOOP,
    WAIT_FOR_LOG,
    KILL,
    TERMINATE,
    START,
    RELOAD
};

struct ClockEvent {
    EventKind kind;
    std::string time;                 // SET_CLOCK, HOLD_UNTIL, SUSPEND_UNTIL, WAIT_UNTIL: UTC;
                                      // RELOAD: the new configuration lines;
                                      // WAIT_FOR_LOG: the text
    std::chrono::milliseconds length; // SLEEP
    size_t streams;                   // WAIT_FOR_STREAMS; WAIT_FOR_LOG: how many times
};

ClockEvent setClock(const std::string& utc) {
    return ClockEvent{SET_CLOCK, utc, 0ms, 0U};
}
ClockEvent sleep(std::chrono::milliseconds length) {
    return ClockEvent{SLEEP, "", length, 0U};
}
// SIGSTOP now, SIGCONT once the faked clock reads `utc`: a daemon that gets no processor for
// a while. Timed on the clock rather than by a length, so that a slow start on a loaded
// machine cannot move the moment it goes on.
ClockEvent holdUntil(const std::string& utc) {
    return ClockEvent{HOLD_UNTIL, utc, 0ms, 0U};
}
// SIGSTOP, the faked clock moved forward to `utc` with the boot-time clock and not the
// monotonic one, SIGCONT: a machine suspended and resumed.
ClockEvent suspendUntil(const std::string& utc) {
    return ClockEvent{SUSPEND_UNTIL, utc, 0ms, 0U};
}
// Until the faked clock reads `utc`.
ClockEvent waitUntil(const std::string& utc) {
    return ClockEvent{WAIT_UNTIL, utc, 0ms, 0U};
}
// Until the log holds `text` `count` times: a daemon started again has got that far.
ClockEvent waitForLog(const std::string& text, size_t count) {
    return ClockEvent{WAIT_FOR_LOG, text, 0ms, count};
}
// SIGKILL: a crash, as far as the daemon can tell.
ClockEvent kill() {
    return ClockEvent{KILL, "", 0ms, 0U};
}
// SIGTERM and the exit: a stop on request (a restart, an upgrade).
ClockEvent terminate() {
    return ClockEvent{TERMINATE, "", 0ms, 0U};
}
// A new daemon on the same station, clock and log.
ClockEvent start() {
    return ClockEvent{START, "", 0ms, 0U};
}
// The configuration replaced, its row lines by `lines`, and SIGHUP.
ClockEvent reload(const std::string& lines) {
    return ClockEvent{RELOAD, lines, 0ms, 0U};
}
ClockEvent waitForStreams(size_t count) {
    return ClockEvent{WAIT_FOR_STREAMS, "", 0ms, count};
}
// Until the daemon's loop runs: a daemon held up before it has started has no due minute
// pending yet, however loaded the machine is.
ClockEvent waitForLoop() {
    return ClockEvent{WAIT_FOR_LOOP, "", 0ms, 0U};
}

struct ClockCase {
    const char* name;
    const char* zone;
    const char* extra; // configuration lines beyond the station's
    const char* start; // UTC
    const char* logDate;
    std::vector<ClockEvent> events;
    std::vector<std::string> sent; // slow-data texts, in order
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
    // Put where the daemon keeps its record of the last announcement before it starts;
    // empty: none. `foreign` makes it another user's (root only).
    std::string record = std::string();
    bool foreign = false;
    // The gateway's loopback address; empty: 127.0.21.(10 + the row's number).
    std::string address = std::string();
};

const std::vector<ClockCase>& clockCases() {
    static const std::vector<ClockCase> cases = {
        {"BackIntoAnAnnouncedMinute",
         "UTC",
         "",
         "2026-06-21 09:14:58",
         "2026-06-21",
         {waitForStreams(1U), setClock("2026-06-21 09:14:51"), sleep(11s), setClock("2026-06-21 09:16:20"),
          sleep(1s), setClock("2026-06-21 09:15:40"), sleep(3s)},
         {"It is 09:15 AM"},
         {},
         {"Missed"}},
        {"ForwardOntoTheSameMinuteNumber",
         "UTC",
         "",
         "2026-06-21 09:14:58",
         "2026-06-21",
         {waitForStreams(1U), sleep(3s), setClock("2026-06-21 12:15:04"), waitForStreams(2U)},
         {"It is 09:15 AM", "It is 12:15 PM"},
         {"Missed the announcement of 09:30 and 10 more after it (the clock was set forward from 09:15:0"},
         {}},
        {"ForwardOverADueMinute",
         "UTC",
         "",
         "2026-06-21 09:14:58",
         "2026-06-21",
         {waitForStreams(1U), setClock("2026-06-21 09:29:50"), sleep(3s), setClock("2026-06-21 09:31:10"),
          sleep(3s), setClock("2026-06-21 09:44:58"), waitForStreams(2U)},
         {"It is 09:15 AM", "It is 09:45 AM"},
         {"Missed the announcement of 09:30 (the clock was set forward from 09:29:5",
          "to 09:31:10, 70 s after its time)"},
         {}},
        {"SpringForwardInBerlin",
         "Europe/Berlin",
         "interval=2\nhours=3-23\n",
         "2026-03-29 00:59:50",
         "2026-03-29",
         {waitForStreams(1U)},
         {"It is 03:00 AM"},
         {"Next announcement at 2026-03-29 03:00:00 local time"},
         {}},
        {"FallBackInBerlinRepeatsTheHour",
         "Europe/Berlin",
         "",
         "2026-10-25 00:44:58",
         "2026-10-25",
         {waitForStreams(1U), setClock("2026-10-25 00:59:58"), waitForStreams(2U),
          setClock("2026-10-25 01:44:58"), waitForStreams(3U)},
         {"It is 02:45 AM", "It is 02:00 AM", "It is 02:45 AM"},
         {"Missed the announcement of 02:15 and 1 more after it (the clock was set forward from 02:00:0"},
         {}},
        {"HalfHourFallBackOnLordHowe",
         "Australia/Lord_Howe",
         "interval=2\n",
         "2026-04-04 14:50:00",
         "2026-04-05",
         {sleep(1s), setClock("2026-04-04 14:59:57"), sleep(5s), setClock("2026-04-04 15:29:57"),
          waitForStreams(1U)},
         {"It is 02:00 AM"},
         {"Next announcement at 2026-04-05 02:00:00 local time"},
         {"Missed"}},
        {"HalfHourSpringForwardOnLordHowe",
         "Australia/Lord_Howe",
         "",
         "2026-10-03 15:29:57",
         "2026-10-04",
         {waitForStreams(1U)},
         {"It is 02:30 AM"},
         {"Next announcement at 2026-10-04 02:30:00 local time"},
         {}},
        {"HeldUpIntoTheDueMinute",
         "UTC",
         "",
         "2026-06-21 14:29:40",
         "2026-06-21",
         {waitForLoop(), holdUntil("2026-06-21 14:30:14"), waitForStreams(1U)},
         {"It is 02:30 PM"},
         {"M: 2026-06-21 14:30:1"},
         {"Missed"}},
        {"HeldUpPastTheDueMinute",
         "UTC",
         "",
         "2026-06-21 14:29:40",
         "2026-06-21",
         {waitForLoop(), holdUntil("2026-06-21 14:31:03"),
          waitForLog("Missed the announcement of 14:30 (the daemon could not act on it", 1U),
          setClock("2026-06-21 14:44:58"), waitForStreams(1U)},
         {"It is 02:45 PM"},
         {"Missed the announcement of 14:30 (the daemon could not act on it before 14:31:0"},
         {"It is 02:30 PM"}},
        {"DelayOf59HeldUpAcrossTheMinute",
         "UTC",
         "delay=59\n",
         "2026-06-21 14:30:30",
         "2026-06-21",
         {waitForLoop(), holdUntil("2026-06-21 14:31:22"), waitForStreams(1U)},
         {"It is 02:30 PM"},
         {"M: 2026-06-21 14:31:2", "Next announcement at 2026-06-21 14:30:59 local time"},
         {"Missed"}},
        {"SuspendedOverADueMinute",
         "UTC",
         "",
         "2026-06-21 14:29:40",
         "2026-06-21",
         {waitForLoop(), suspendUntil("2026-06-21 14:31:03"),
          waitForLog("Missed the announcement of 14:30 (the machine was suspended", 1U),
          setClock("2026-06-21 14:44:58"), waitForStreams(1U)},
         {"It is 02:45 PM"},
         {"Missed the announcement of 14:30 (the machine was suspended for 8"},
         {"It is 02:30 PM", "set forward"}},
        {"KilledInsideAnAnnouncedMinute",
         "UTC",
         "",
         "2026-06-21 09:14:58",
         "2026-06-21",
         {waitForStreams(1U), kill(), start(), waitUntil("2026-06-21 09:15:20"), terminate(), start(),
          waitUntil("2026-06-21 09:15:40")},
         {"It is 09:15 AM"},
         {"Next announcement at 2026-06-21 09:30:00 local time"},
         {"Missed"}},
        {"KilledWhileTheDelayRunsAnnouncesOnceStartedAgain",
         "UTC",
         "delay=30\n",
         "2026-06-21 09:59:58",
         "2026-06-21",
         {waitForLoop(), waitUntil("2026-06-21 10:00:10"), kill(), start(), waitUntil("2026-06-21 10:00:29"),
          waitForStreams(1U)},
         {"It is 10:00 AM"},
         {},
         {"Missed"}},
        {"KilledAndStartedAfterTheWindowReportsTheMiss",
         "UTC",
         "delay=30\n",
         "2026-06-21 09:59:58",
         "2026-06-21",
         {waitForLoop(), waitUntil("2026-06-21 10:00:10"), kill(), setClock("2026-06-21 10:01:40"), start(),
          waitForLog("Missed the announcement", 1U)},
         {},
         {"Missed the announcement of 10:00 (the daemon was not running then, it started at 10:01:4"},
         {}},
        {"StoppedAndStartedAfterTheWindowIsNoMiss",
         "UTC",
         "delay=30\n",
         "2026-06-21 09:59:58",
         "2026-06-21",
         {waitForLoop(), waitUntil("2026-06-21 10:00:10"), terminate(), setClock("2026-06-21 10:01:40"),
          start(), waitForLog("Starting the Vesperon thread", 2U), sleep(1s), setClock("2026-06-21 10:15:25"),
          waitForStreams(1U)},
         {"It is 10:15 AM"},
         {},
         {"Missed"}},
        {"GarbageRecordIsIgnored",
         "UTC",
         "",
         "2026-06-21 09:15:02",
         "2026-06-21",
         {waitForStreams(1U)},
         {"It is 09:15 AM"},
         {"Ignoring the record of the last announcement", "it is not a record of the last announcement"},
         {},
         "handled=yesterday\n"},
        {"ForeignRecordIsIgnored",
         "UTC",
         "",
         "2026-06-21 09:15:02",
         "2026-06-21",
         {waitForStreams(1U)},
         {"It is 09:15 AM"},
         {"Ignoring the record of the last announcement", "belongs to user 65534"},
         {},
         "handled=1782033300\n",
         true},
        {"ReloadToQuarterHoursMakesNoPastMinuteDue",
         "UTC",
         "interval=2\n",
         "2026-06-21 09:59:58",
         "2026-06-21",
         {waitForStreams(1U), setClock("2026-06-21 10:16:00"), reload("interval=0\n"), sleep(2s),
          setClock("2026-06-21 10:29:58"), waitForStreams(2U)},
         {"It is 10:00 AM", "It is 10:30 AM"},
         {"Reloading the configuration"},
         {"Missed"}},
        {"ReloadWideningTheHoursMakesNoPastMinuteDue",
         "UTC",
         "hours=7-9\n",
         "2026-06-21 09:44:58",
         "2026-06-21",
         {waitForStreams(1U), setClock("2026-06-21 20:05:00"), sleep(2s), reload("hours=7-23\n"), sleep(2s),
          setClock("2026-06-21 20:14:58"), waitForStreams(2U)},
         {"It is 09:45 AM", "It is 08:15 PM"},
         {"Reloading the configuration"},
         {"Missed"}},
        {"StartOnARecordAheadOfTheClockNamesTheMinutes",
         "UTC",
         "",
         "2026-06-21 14:14:52",
         "2026-06-21",
         {waitForLoop(), waitUntil("2026-06-21 14:15:20"), setClock("2026-06-21 14:44:58"),
          waitForStreams(1U)},
         {"It is 02:45 PM"},
         {"Started at 14:1",
          " on the record of the last announcement: 14:15 and 14:30 count as announced already"},
         {"Missed", "Ignoring the record"},
         "handled=1782052200\n",
         false,
         "127.0.37.10"},
        {"BackLessThanAnHourNamesTheMinutes",
         "UTC",
         "",
         "2026-06-21 14:29:58",
         "2026-06-21",
         {waitForStreams(1U), setClock("2026-06-21 14:14:50"),
          waitForLog(": 14:15 and 14:30 count as announced already", 1U), waitUntil("2026-06-21 14:15:20"),
          setClock("2026-06-21 14:44:58"), waitForStreams(2U)},
         {"It is 02:30 PM", "It is 02:45 PM"},
         {"The clock was set back by ", " s to 14:14:5"},
         {"Missed", "the schedule goes on from the new time"},
         "",
         false,
         "127.0.37.11"},
        {"RecordFarAheadIsIgnored",
         "UTC",
         "",
         "2026-06-21 09:15:02",
         "2026-06-21",
         {waitForStreams(1U)},
         {"It is 09:15 AM"},
         {"Ignoring the record of the last announcement", "lies ahead of the clock"},
         {"count as announced already"},
         // The start of the last minute that 64 bits of seconds hold.
         "handled=9223372036854775800\n",
         false,
         "127.0.37.12"},
    };
    return cases;
}

std::string streamText(const ReceivedStream& stream) {
    for (const radioslowdata::SuperframeDecode& superframe :
         radioslowdata::decodeSuperframes(stream.frames)) {
        if (superframe.hasText) {
            std::string text = superframe.text;
            text.erase(text.find_last_not_of(' ') + 1U);
            return text;
        }
    }
    return "(no text)";
}

class ClockEvents : public ::testing::TestWithParam<size_t> {};

std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
    return clockCases()[info.param].name;
}
} // namespace

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0U;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// Where a daemon of the station keeps its record of the last announcement.
std::string recordPath(const Station& station, const DaemonProcess::Options& options) {
    const std::string config = CInstanceLock::canonicalPath(station.conf(), "vesperon", "/");
    // The runtime directory the test support gives every daemon it starts.
    return CHandledRecord::pathBeside(options.home + "/run/" + CInstanceLock::lockFileName(config));
}

void putRecord(const std::string& path, const std::string& text, bool foreign) {
    const std::string directory = path.substr(0U, path.rfind('/'));
    ::mkdir(directory.c_str(), 0755);
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
    }
    if (foreign) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
}

TEST_P(ClockEvents, EachDueMinuteOnceOrReportedMissed) {
    const ClockCase& c = clockCases()[GetParam()];
    if (c.foreign && ::geteuid() != 0)
        GTEST_SKIP() << "a record of another user's needs root to make";
    const std::string address =
        c.address.empty() ? "127.0.21." + std::to_string(10U + GetParam()) : c.address;
    const std::string settings = "callsign=q0test\nsendA=1\naddress=" + address + "\nformat=2\n";
    Station station;
    station.writeConfigText(settings + c.extra);
    G2Receiver receiver(address);
    MovableClock clock(station.dir(), c.start);
    DaemonProcess::Options options = station.options("", c.zone);
    clock.apply(options);
    if (!c.record.empty())
        putRecord(recordPath(station, options), c.record, c.foreign);
    std::unique_ptr<DaemonProcess> daemon(new DaemonProcess(options));
    const std::string log = station.logFile(c.logDate);

    for (const ClockEvent& event : c.events) {
        switch (event.kind) {
        case SET_CLOCK:
            clock.set(event.time);
            break;
        case SLEEP:
            std::this_thread::sleep_for(event.length);
            break;
        case HOLD_UNTIL:
            ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);
            std::this_thread::sleep_until(
                std::chrono::system_clock::from_time_t(clock.realTimeOf(event.time)));
            ASSERT_EQ(::kill(daemon->pid(), SIGCONT), 0);
            break;
        case SUSPEND_UNTIL:
            // Held while the clocks move, so that it never sees one moved and not the other.
            ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);
            std::this_thread::sleep_for(200ms);
            clock.suspendUntil(event.time);
            ASSERT_EQ(::kill(daemon->pid(), SIGCONT), 0);
            break;
        case WAIT_UNTIL:
            std::this_thread::sleep_until(
                std::chrono::system_clock::from_time_t(clock.realTimeOf(event.time)));
            break;
        case WAIT_FOR_LOG: {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (countOf(readFile(log), event.time) < event.streams &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
            ASSERT_GE(countOf(readFile(log), event.time), event.streams)
                << "waiting for \"" << event.time << "\"\n"
                << readFile(log) << readFile(station.stderrPath());
            break;
        }
        case KILL:
            ASSERT_EQ(daemon->stop(SIGKILL, 10s), 128 + SIGKILL);
            break;
        case TERMINATE:
            ASSERT_EQ(daemon->stop(SIGTERM, 30s), 0) << readFile(log);
            break;
        case START:
            daemon.reset(new DaemonProcess(options));
            break;
        case RELOAD:
            station.writeConfigText(settings + event.time);
            ASSERT_EQ(::kill(daemon->pid(), SIGHUP), 0);
            break;
        case WAIT_FOR_LOOP:
            ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s))
                << readFile(station.stderrPath());
            break;
        case WAIT_FOR_STREAMS:
            ASSERT_TRUE(receiver.waitForEnds(event.streams, 20s))
                << "waiting for stream " << event.streams << "\n"
                << readFile(log) << readFile(station.stderrPath());
            break;
        }
    }
    receiver.waitForQuiet(1500ms, 10s);

    std::vector<std::string> sent;
    for (const ReceivedStream& stream : receiver.streams())
        sent.push_back(streamText(stream));
    const std::string text = readFile(log);
    EXPECT_EQ(sent, c.sent) << text;
    for (const std::string& line : c.logged)
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
    for (const std::string& line : c.notLogged)
        EXPECT_EQ(text.find(line), std::string::npos) << "unexpected: " << line << "\n" << text;
    EXPECT_TRUE(daemon->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Rows, ClockEvents, ::testing::Range<size_t>(0U, clockCases().size()), caseName);
