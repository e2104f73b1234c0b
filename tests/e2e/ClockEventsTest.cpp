// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon under a movable faked clock: each row is a station, a time zone and a
// sequence of clock events (steps both ways, changes of the UTC offset, the daemon held up
// across a due minute), and names what must be sent, in order, and what must be logged.
// Every due minute is announced at most once, a repeated local hour is announced again, and
// a due minute that is not announced is reported as missed.
#include "announcer/RadioSlowData.h"
#include "support/G2Receiver.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
enum EventKind { SET_CLOCK, SLEEP, HOLD_UNTIL, WAIT_FOR_STREAMS, WAIT_FOR_LOOP };

struct ClockEvent {
    EventKind kind;
    std::string time;                 // SET_CLOCK, HOLD_UNTIL: UTC
    std::chrono::milliseconds length; // SLEEP
    size_t streams;                   // WAIT_FOR_STREAMS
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
         {waitForLoop(), holdUntil("2026-06-21 14:31:03"), sleep(2s), setClock("2026-06-21 14:44:58"),
          waitForStreams(1U)},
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

TEST_P(ClockEvents, EachDueMinuteOnceOrReportedMissed) {
    const ClockCase& c = clockCases()[GetParam()];
    const std::string address = "127.0.21." + std::to_string(10U + GetParam());
    Station station;
    station.writeConfigText("callsign=q0test\nsendA=1\naddress=" + address + "\nformat=2\n" + c.extra);
    G2Receiver receiver(address);
    MovableClock clock(station.dir(), c.start);
    DaemonProcess::Options options = station.options("", c.zone);
    clock.apply(options);
    DaemonProcess daemon(options);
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
            ASSERT_EQ(::kill(daemon.pid(), SIGSTOP), 0);
            std::this_thread::sleep_until(
                std::chrono::system_clock::from_time_t(clock.realTimeOf(event.time)));
            ASSERT_EQ(::kill(daemon.pid(), SIGCONT), 0);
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
    EXPECT_TRUE(daemon.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Rows, ClockEvents, ::testing::Range<size_t>(0U, clockCases().size()), caseName);
