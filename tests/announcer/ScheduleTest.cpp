// SPDX-License-Identifier: GPL-2.0-or-later
// The due decision over minute, hour, second and clock state, and the search for the next
// due minute.
#include "announcer/Schedule.h"

#include <gtest/gtest.h>

namespace {
// Bit h of a mask stands for hour h. Bits 7 to 22 are set here, so 22:45 is still inside and 23:00
// is not.
const uint32_t SEVEN_TO_TWENTY_TWO = 0x007FFF80U; // hours 7 to 22
// Hours that run across midnight are two separate groups of bits, so a mask needs no start and end
// to compare.
const uint32_t TWENTY_TWO_TO_SIX = 0x00C0007FU;   // hours 22, 23 and 0 to 6
} // namespace

// The rows fix the order in which decide() weighs its inputs. Minute and hour come first: a row
// that is not due gives SCHEDULE_PASS even with a delay set or a gated, unsynchronised clock. The
// delay is next: at second 3 of a 20 second delay the answer is SCHEDULE_WAIT although the clock
// would block the announcement. The clock matters only once the delay has run out.
TEST(ScheduleDecide, MinuteHourSecondAndClock) {
    const struct {
        const char* what;
        // toInterval() takes a code, not a number of minutes: toInterval(15) passes even at minute
        // 0, where the hourly row announces.
        INTERVAL interval;
        uint32_t hours;
        // Seconds to wait within the due minute. With 20, second 19 still waits and second 20
        // announces; 59 leaves just the last second of the minute.
        unsigned int delay;
        // Turns on the clock gate, which holds back CLOCK_UNSYNCHRONISED but lets CLOCK_UNKNOWN
        // through.
        bool clockSync;
        // The row with hour 24 must pass even under EVERY_HOUR_MASK.
        unsigned int hour, minute, second;
        CLOCK_STATE clock;
        SCHEDULE_ACTION action;
    } cases[] = {
        {"due quarter", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false, 14U, 45U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_ANNOUNCE},
        {"not a due minute", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false, 14U, 44U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_PASS},
        {"quarter under 30", INTERVAL_30_MINUTES, EVERY_HOUR_MASK, 0U, false, 14U, 15U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_PASS},
        {"hourly at 0", INTERVAL_60_MINUTES, EVERY_HOUR_MASK, 0U, false, 14U, 0U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_ANNOUNCE},
        {"unknown interval", toInterval(15), EVERY_HOUR_MASK, 0U, false, 14U, 0U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_PASS},
        {"first hour in", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 0U, false, 7U, 0U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_ANNOUNCE},
        {"last hour in", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 0U, false, 22U, 45U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"quiet hour", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 0U, false, 23U, 0U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_PASS},
        {"quiet before", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 0U, false, 6U, 45U, 0U, CLOCK_SYNCHRONISED,
         SCHEDULE_PASS},
        {"wrapped, after midnight", INTERVAL_15_MINUTES, TWENTY_TWO_TO_SIX, 0U, false, 0U, 30U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"wrapped, late evening", INTERVAL_15_MINUTES, TWENTY_TWO_TO_SIX, 0U, false, 23U, 15U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"wrapped, daytime", INTERVAL_15_MINUTES, TWENTY_TWO_TO_SIX, 0U, false, 12U, 0U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_PASS},
        {"delay running", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false, 14U, 30U, 19U, CLOCK_SYNCHRONISED,
         SCHEDULE_WAIT},
        {"delay ran out", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false, 14U, 30U, 20U, CLOCK_SYNCHRONISED,
         SCHEDULE_ANNOUNCE},
        {"delay, late in the minute", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 59U, false, 14U, 30U, 59U,
         CLOCK_SYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"delay, not due", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false, 14U, 31U, 5U, CLOCK_SYNCHRONISED,
         SCHEDULE_PASS},
        {"delay, quiet hour", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 20U, false, 3U, 0U, 5U,
         CLOCK_UNSYNCHRONISED, SCHEDULE_PASS},
        {"unsynchronised, gated", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, true, 14U, 30U, 0U,
         CLOCK_UNSYNCHRONISED, SCHEDULE_UNSYNCHRONISED},
        {"unsynchronised, not gated", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false, 14U, 30U, 0U,
         CLOCK_UNSYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"synchronised, gated", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, true, 14U, 30U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_ANNOUNCE},
        {"unknown clock counts as synchronised", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, true, 14U, 30U, 0U,
         CLOCK_UNKNOWN, SCHEDULE_ANNOUNCE},
        {"unsynchronised, delay still running", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, true, 14U, 30U, 3U,
         CLOCK_UNSYNCHRONISED, SCHEDULE_WAIT},
        {"unsynchronised, not a due minute", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, true, 14U, 31U, 0U,
         CLOCK_UNSYNCHRONISED, SCHEDULE_PASS},
        {"hour out of range", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false, 24U, 0U, 0U,
         CLOCK_SYNCHRONISED, SCHEDULE_PASS},
    };
    for (const auto& c : cases) {
        const CSchedule schedule(c.interval, c.hours, c.delay, c.clockSync);
        EXPECT_EQ(schedule.decide(c.hour, c.minute, c.second, c.clock), c.action) << c.what;
    }
}

// The search has to skip closed hours and run past midnight: from 22:46 with hours 7 to 22 it is
// 14 minutes to 23:00 and 8 hours more to 7:00, 494 in all. It must also reach a full day ahead:
// with only hour 5 open and 5:00 just past, the next due minute is 1440 minutes away, and a search
// ending at 1439 would miss it.
TEST(ScheduleNext, MinutesToTheNextDueMinute) {
    const struct {
        const char* what;
        INTERVAL interval;
        uint32_t hours;
        unsigned int hour, minute;
        // Whether the given minute may itself be the answer. At 14:30 on a quarter-hour interval,
        // true gives 0 and false gives 15.
        bool includeThis;
        // Minutes from the given time, or -1 when no minute can ever be due, as with an unknown
        // interval or an empty hour mask.
        int ahead;
    } cases[] = {
        {"this minute counts", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 14U, 30U, true, 0},
        {"this minute is past", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 14U, 30U, false, 15},
        {"next quarter", INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 14U, 31U, false, 14},
        {"next half hour", INTERVAL_30_MINUTES, EVERY_HOUR_MASK, 14U, 1U, true, 29},
        {"over midnight", INTERVAL_60_MINUTES, EVERY_HOUR_MASK, 23U, 1U, true, 59},
        {"quiet night", INTERVAL_15_MINUTES, SEVEN_TO_TWENTY_TWO, 22U, 46U, true, 8 * 60 + 14},
        {"wrapped hours", INTERVAL_60_MINUTES, TWENTY_TWO_TO_SIX, 6U, 0U, false, 16 * 60},
        {"one hour a day, just past", INTERVAL_60_MINUTES, 1U << 5, 5U, 0U, false, 24 * 60},
        {"never", toInterval(3), EVERY_HOUR_MASK, 14U, 0U, true, -1},
        {"no hour", INTERVAL_15_MINUTES, 0U, 14U, 0U, true, -1},
    };
    for (const auto& c : cases) {
        const CSchedule schedule(c.interval, c.hours, 0U, false);
        EXPECT_EQ(schedule.minutesToNext(c.hour, c.minute, c.includeThis), c.ahead) << c.what;
    }
}
