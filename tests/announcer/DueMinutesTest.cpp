// SPDX-License-Identifier: GPL-2.0-or-later
// Which due minute the loop acts on and when the next announcement starts, decided by the
// minute as an instant: clock steps both ways, stalls, the delay, and changes of the UTC
// offset in zones that move by an hour and by half an hour.
#include "announcer/DueMinutes.h"
#include "support/ZoneGuard.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
const uint32_t THREE_TO_TWENTY_THREE = 0x00FFFFF8U; // hours 3 to 23
const uint32_t ONLY_TWO = 0x00000004U;              // hour 2

int64_t utc(const char* text) {
    struct tm tm = {};
    if (::strptime(text, "%Y-%m-%d %H:%M:%S", &tm) == nullptr)
        ADD_FAILURE() << "bad time " << text;
    return static_cast<int64_t>(::timegm(&tm));
}

std::string local(int64_t seconds) {
    if (seconds == CDueMinutes::NO_MINUTE)
        return "none";
    const time_t when = static_cast<time_t>(seconds);
    struct tm tm;
    ::localtime_r(&when, &tm);
    char text[64];
    ::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

int64_t minute(const char* text) {
    return CDueMinutes::minuteOf(utc(text));
}

// `minute` is the local time of the minute acted on, "none" for none.
void expectDecision(const DueDecision& decision, DUE_ACTION action, const std::string& minute,
                    int64_t passedOver, const char* what) {
    EXPECT_EQ(decision.action, action) << what;
    EXPECT_EQ(
        local(decision.minute == CDueMinutes::NO_MINUTE ? CDueMinutes::NO_MINUTE : decision.minute * 60),
        minute)
        << what;
    EXPECT_EQ(decision.passedOver, passedOver) << what;
}
} // namespace

TEST(DueMinutesNext, WalksRealMinutesAcrossOffsetChanges) {
    const struct {
        const char* what;
        const char* zone;
        CSchedule schedule;
        const char* now;         // UTC
        const char* lastHandled; // UTC minute; empty: as at start-up
        std::string next;        // local
    } cases[] = {
        {"spring forward skips an hour of the hours", "Europe/Berlin",
         CSchedule(INTERVAL_60_MINUTES, THREE_TO_TWENTY_THREE, 0U, false), "2026-03-29 00:50:00", "",
         "2026-03-29 03:00:00 CEST"},
        {"half-hour fall-back, hourly", "Australia/Lord_Howe",
         CSchedule(INTERVAL_60_MINUTES, EVERY_HOUR_MASK, 0U, false), "2026-04-04 14:50:00", "",
         "2026-04-05 02:00:00 +1030"},
        {"fall-back repeats the hour", "Europe/Berlin",
         CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false), "2026-10-25 00:50:00", "",
         "2026-10-25 02:00:00 CET"},
        {"the only hour does not exist that day", "America/New_York",
         CSchedule(INTERVAL_30_MINUTES, ONLY_TWO, 0U, false), "2026-03-08 06:40:00", "",
         "2026-03-09 02:00:00 EDT"},
        {"delay still running in a due minute", "UTC",
         CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false), "2026-06-21 14:30:10",
         "2026-06-21 14:29:00", "2026-06-21 14:30:20 UTC"},
        {"due minute already announced", "UTC", CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false),
         "2026-06-21 14:30:30", "2026-06-21 14:30:00", "2026-06-21 14:45:20 UTC"},
        {"due minute under way, not yet announced", "UTC", CSchedule(), "2026-06-21 14:30:40",
         "2026-06-21 14:29:00", "2026-06-21 14:30:40 UTC"},
        {"too late for the last one", "UTC", CSchedule(), "2026-06-21 14:31:10", "2026-06-21 14:29:00",
         "2026-06-21 14:45:00 UTC"},
        {"started in minute 0", "UTC", CSchedule(), "2026-06-21 15:00:20", "", "2026-06-21 15:00:20 UTC"},
        {"started in a quarter", "UTC", CSchedule(), "2026-06-21 15:15:20", "", "2026-06-21 15:15:20 UTC"},
        {"never", "UTC", CSchedule(toInterval(7), EVERY_HOUR_MASK, 0U, false), "2026-06-21 15:15:20", "",
         "none"},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        const int64_t now = utc(c.now);
        const int64_t lastHandled =
            *c.lastHandled == '\0' ? CDueMinutes::startingPoint(c.schedule, now) : minute(c.lastHandled);
        EXPECT_EQ(local(CDueMinutes::nextStart(c.schedule, lastHandled, now)), c.next) << c.what;
    }
}

TEST(DueMinutesDecide, AtMostOnceAndNeverForgotten) {
    const struct {
        const char* what;
        const char* zone;
        unsigned int delay;
        const char* lastHandled; // UTC minute
        const char* now;         // UTC
        DUE_ACTION action;
        std::string minute; // local time of the minute acted on
        int64_t passedOver;
    } cases[] = {
        {"stepped back into the announced minute", "UTC", 0U, "2026-06-21 09:15:00", "2026-06-21 09:15:05",
         DUE_NONE, "none", 0},
        {"stepped back before it", "UTC", 0U, "2026-06-21 09:15:00", "2026-06-21 09:14:55", DUE_NONE, "none",
         0},
        {"forward onto the same minute number", "UTC", 0U, "2026-06-21 09:15:00", "2026-06-21 12:15:04",
         DUE_ANNOUNCE, "2026-06-21 12:15:00 UTC", 11},
        {"held up within the minute", "UTC", 0U, "2026-06-21 09:14:00", "2026-06-21 09:15:40", DUE_ANNOUNCE,
         "2026-06-21 09:15:00 UTC", 0},
        {"held up past the minute", "UTC", 0U, "2026-06-21 09:14:00", "2026-06-21 09:16:05", DUE_MISSED,
         "2026-06-21 09:15:00 UTC", 0},
        {"delay 59, late but within 30 s", "UTC", 59U, "2026-06-21 09:14:00", "2026-06-21 09:16:25",
         DUE_ANNOUNCE, "2026-06-21 09:15:00 UTC", 0},
        {"delay 59, more than 30 s late", "UTC", 59U, "2026-06-21 09:14:00", "2026-06-21 09:16:30",
         DUE_MISSED, "2026-06-21 09:15:00 UTC", 0},
        {"delay still running", "UTC", 20U, "2026-06-21 09:14:00", "2026-06-21 09:15:10", DUE_NONE, "none",
         0},
        {"stall over two due minutes", "UTC", 0U, "2026-06-21 09:14:00", "2026-06-21 09:45:10", DUE_ANNOUNCE,
         "2026-06-21 09:45:00 UTC", 2},
        {"repeated hour of a fall-back", "Europe/Berlin", 0U, "2026-10-25 00:45:00", "2026-10-25 01:00:01",
         DUE_ANNOUNCE, "2026-10-25 02:00:00 CET", 0},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        const CSchedule schedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, c.delay, false);
        CDueMinutes due;
        due.start(schedule, utc(c.lastHandled));
        due.markHandled(minute(c.lastHandled));
        const DueDecision decision = due.decide(schedule, utc(c.now));
        expectDecision(decision, c.action, c.minute, c.passedOver, c.what);
    }
}

TEST(DueMinutesDecide, HandledMinuteIsNotDecidedAgain) {
    ZoneGuard zone("UTC");
    CDueMinutes due;
    due.start(CSchedule(), utc("2026-06-21 09:14:58"));
    const DueDecision first = due.decide(CSchedule(), utc("2026-06-21 09:15:00"));
    ASSERT_EQ(first.action, DUE_ANNOUNCE);
    due.markHandled(first.minute);
    EXPECT_EQ(due.decide(CSchedule(), utc("2026-06-21 09:15:20")).action, DUE_NONE);
    // An older minute never moves the mark back.
    due.markHandled(first.minute - 30);
    EXPECT_EQ(due.lastHandled(), first.minute);
}

TEST(DueMinutesStart, APendingMinuteIsAnnouncedUnlessTheRecordSaysItWas) {
    const PreviousRun none = CDueMinutes::noPreviousRun();
    const struct {
        const char* what;
        unsigned int delay;
        PreviousRun previous; // lastHandled as a UTC minute below
        const char* recorded; // UTC minute of the record; empty: none
        const char* start;    // UTC
        const char* at;       // UTC, when the loop first decides
        DUE_ACTION action;
        std::string minute; // the minute acted on
        int64_t passedOver;
    } cases[] = {
        {"no record, started in minute 0", 0U, none, "", "2026-06-21 15:00:20", "2026-06-21 15:00:21",
         DUE_ANNOUNCE, "2026-06-21 15:00:00 UTC", 0},
        {"no record, started after the window", 0U, none, "", "2026-06-21 15:01:05", "2026-06-21 15:01:06",
         DUE_NONE, "none", 0},
        {"no record, delay 59, started in the next minute", 59U, none, "", "2026-06-21 15:01:10",
         "2026-06-21 15:01:11", DUE_ANNOUNCE, "2026-06-21 15:00:00 UTC", 0},
        {"restarted inside the announced minute",
         0U,
         {true, 0, false},
         "2026-06-21 09:15:00",
         "2026-06-21 09:15:02",
         "2026-06-21 09:15:03",
         DUE_NONE,
         "none",
         0},
        {"restarted on request inside the announced minute",
         0U,
         {true, 0, true},
         "2026-06-21 09:15:00",
         "2026-06-21 09:15:02",
         "2026-06-21 09:15:03",
         DUE_NONE,
         "none",
         0},
        {"crashed before the delay ran out, started again at once",
         30U,
         {true, 0, false},
         "2026-06-21 09:45:00",
         "2026-06-21 10:00:10",
         "2026-06-21 10:00:30",
         DUE_ANNOUNCE,
         "2026-06-21 10:00:00 UTC",
         0},
        {"stopped before the delay ran out, started again at once",
         30U,
         {true, 0, true},
         "2026-06-21 09:45:00",
         "2026-06-21 10:00:10",
         "2026-06-21 10:00:30",
         DUE_ANNOUNCE,
         "2026-06-21 10:00:00 UTC",
         0},
        {"crashed, started again after the window",
         30U,
         {true, 0, false},
         "2026-06-21 09:45:00",
         "2026-06-21 10:01:40",
         "2026-06-21 10:01:41",
         DUE_MISSED,
         "2026-06-21 10:00:00 UTC",
         0},
        {"crashed, started again two quarters later",
         0U,
         {true, 0, false},
         "2026-06-21 09:45:00",
         "2026-06-21 10:16:00",
         "2026-06-21 10:16:01",
         DUE_MISSED,
         "2026-06-21 10:15:00 UTC",
         1},
        {"stopped on request, started again after the window",
         30U,
         {true, 0, true},
         "2026-06-21 09:45:00",
         "2026-06-21 10:01:40",
         "2026-06-21 10:01:41",
         DUE_NONE,
         "none",
         0},
        {"record within the hour ahead of the clock",
         0U,
         {true, 0, false},
         "2026-06-21 10:00:00",
         "2026-06-21 09:29:50",
         "2026-06-21 09:30:00",
         DUE_NONE,
         "none",
         0},
        {"record far ahead of the clock",
         0U,
         {true, 0, false},
         "2026-06-22 10:00:00",
         "2026-06-21 09:29:50",
         "2026-06-21 09:30:00",
         DUE_ANNOUNCE,
         "2026-06-21 09:30:00 UTC",
         0},
    };
    for (const auto& c : cases) {
        ZoneGuard zone("UTC");
        const CSchedule schedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, c.delay, false);
        PreviousRun previous = c.previous;
        if (*c.recorded != '\0')
            previous.lastHandled = minute(c.recorded);
        CDueMinutes due;
        due.start(schedule, utc(c.start), previous);
        EXPECT_EQ(due.lastHandled(), CDueMinutes::startingPoint(schedule, utc(c.start), previous)) << c.what;
        const DueDecision decision = due.decide(schedule, utc(c.at));
        expectDecision(decision, c.action, c.minute, c.passedOver, c.what);
    }
}

TEST(DueMinutesDecide, BeforeAMinuteLeavesThatMinuteAndLaterOnesAlone) {
    ZoneGuard zone("UTC");
    const CSchedule schedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 59U, false);
    CDueMinutes due;
    due.start(schedule, utc("2026-06-21 10:14:00"));
    // 10:15 started at 10:15:59 and may start until 10:16:29: the minute under way, 10:16,
    // does not hide it.
    const DueDecision earlier =
        due.decideBefore(schedule, utc("2026-06-21 10:16:10"), minute("2026-06-21 10:16:00"));
    EXPECT_EQ(earlier.action, DUE_ANNOUNCE);
    EXPECT_EQ(earlier.minute, minute("2026-06-21 10:15:00"));
    // The minute under way itself is not looked at.
    const CSchedule noDelay(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false);
    EXPECT_EQ(due.decideBefore(noDelay, utc("2026-06-21 10:15:10"), minute("2026-06-21 10:15:00")).action,
              DUE_NONE);
    EXPECT_EQ(due.decide(noDelay, utc("2026-06-21 10:15:10")).action, DUE_ANNOUNCE);
}

TEST(DueMinutesStart, MinutesWhoseTimeIsNotOverButThatCountAsHandledAreKnown) {
    const uint32_t FROM_THREE = 0x00FFFFF8U; // hours 3 to 23
    const struct {
        const char* what;
        uint32_t hours;
        unsigned int delay;
        const char* lastHandled; // UTC minute; empty: none
        const char* now;         // UTC
        std::vector<std::string> minutes;
    } cases[] = {
        {"a start on a record a quarter ahead",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 14:30:00",
         "2026-06-21 14:14:52",
         {"14:15", "14:30"}},
        {"a start inside the announced minute",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 09:15:00",
         "2026-06-21 09:15:02",
         {"09:15"}},
        {"set back within the announced minute's time",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 14:30:00",
         "2026-06-21 14:30:30",
         {"14:30"}},
        {"delay 59, its time not over in the next minute",
         EVERY_HOUR_MASK,
         59U,
         "2026-06-21 14:30:00",
         "2026-06-21 14:31:20",
         {"14:30"}},
        {"set back by almost an hour",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 15:00:00",
         "2026-06-21 14:00:00",
         {"14:00", "14:15", "14:30", "14:45", "15:00"}},
        {"only the due hours", FROM_THREE, 0U, "2026-06-21 03:00:00", "2026-06-21 02:10:00", {"03:00"}},
        {"the handled minute not due",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 14:22:00",
         "2026-06-21 14:05:00",
         {"14:15"}},
        {"the clock past the window", EVERY_HOUR_MASK, 0U, "2026-06-21 14:30:00", "2026-06-21 14:31:05", {}},
        {"back, but no due minute between",
         EVERY_HOUR_MASK,
         0U,
         "2026-06-21 14:40:00",
         "2026-06-21 14:35:00",
         {}},
        {"a record behind the clock", EVERY_HOUR_MASK, 0U, "2026-06-21 14:00:00", "2026-06-21 14:14:52", {}},
        {"nothing handled", EVERY_HOUR_MASK, 0U, "", "2026-06-21 14:14:52", {}},
    };
    for (const auto& c : cases) {
        ZoneGuard zone("UTC");
        const CSchedule schedule(INTERVAL_15_MINUTES, c.hours, c.delay, false);
        const int64_t lastHandled = *c.lastHandled == '\0' ? CDueMinutes::NO_MINUTE : minute(c.lastHandled);
        std::vector<std::string> minutes;
        for (const int64_t m : CDueMinutes::handledAhead(schedule, lastHandled, utc(c.now)))
            minutes.push_back(local(m * 60).substr(11U, 5U));
        EXPECT_EQ(minutes, c.minutes) << c.what;
    }

    // What start() leaves is what is named: a record a quarter ahead, 14:15 not announced.
    ZoneGuard zone("UTC");
    const CSchedule schedule;
    CDueMinutes due;
    due.start(schedule, utc("2026-06-21 14:14:52"), PreviousRun{true, minute("2026-06-21 14:30:00"), true});
    EXPECT_EQ(CDueMinutes::handledAhead(schedule, due.lastHandled(), utc("2026-06-21 14:14:52")).size(), 2U);
    EXPECT_EQ(due.decide(schedule, utc("2026-06-21 14:15:05")).action, DUE_NONE);
    // A minute far ahead is not searched for ever.
    EXPECT_LE(CDueMinutes::handledAhead(schedule, INT64_MAX / 60, utc("2026-06-21 14:14:52")).size(),
              static_cast<size_t>(CDueMinutes::SEARCH_MINUTES / 15 + 1));
}

TEST(DueMinutesStart, FarBackwardStepStartsAfresh) {
    ZoneGuard zone("UTC");
    CDueMinutes due;
    due.start(CSchedule(), utc("2026-06-21 09:14:58"));
    due.markHandled(minute("2026-06-21 09:15:00"));
    // Within the hour: the announced minutes are not announced again.
    EXPECT_FALSE(due.followBackwardStep(CSchedule(), utc("2026-06-21 08:20:00")));
    EXPECT_EQ(due.lastHandled(), minute("2026-06-21 09:15:00"));
    // A day back: the clock was far wrong, the schedule follows the new time.
    EXPECT_TRUE(due.followBackwardStep(CSchedule(), utc("2026-06-20 09:29:50")));
    EXPECT_EQ(due.lastHandled(), minute("2026-06-20 09:28:00"));
    EXPECT_EQ(due.decide(CSchedule(), utc("2026-06-20 09:30:00")).action, DUE_ANNOUNCE);
}
