// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/Schedule.h"

namespace {
const unsigned int HOURS = 24U;
const unsigned int MINUTES = 60U;
} // namespace

CSchedule::CSchedule() : CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false) {}

CSchedule::CSchedule(INTERVAL interval, uint32_t hours, unsigned int delay, bool clockSync)
    : m_interval(interval), m_hours(hours & EVERY_HOUR_MASK), m_delay(delay), m_clockSync(clockSync) {}

bool CSchedule::isDueMinute(INTERVAL interval, unsigned int minute) {
    switch (interval) {
    case INTERVAL_15_MINUTES:
        return minute == 0U || minute == 15U || minute == 30U || minute == 45U;
    case INTERVAL_30_MINUTES:
        return minute == 0U || minute == 30U;
    case INTERVAL_60_MINUTES:
        return minute == 0U;
    default:
        return false;
    }
}

bool CSchedule::isDue(unsigned int hour, unsigned int minute) const {
    return hour < HOURS && (m_hours & (1U << hour)) != 0U && isDueMinute(m_interval, minute);
}

SCHEDULE_ACTION CSchedule::decide(unsigned int hour, unsigned int minute, unsigned int second,
                                  CLOCK_STATE clock) const {
    if (!isDue(hour, minute))
        return SCHEDULE_PASS;
    if (second < m_delay)
        return SCHEDULE_WAIT;
    if (m_clockSync && clock == CLOCK_UNSYNCHRONISED)
        return SCHEDULE_UNSYNCHRONISED;
    return SCHEDULE_ANNOUNCE;
}

int CSchedule::minutesToNext(unsigned int hour, unsigned int minute, bool includeThis) const {
    // A day and one more minute reaches every minute of the day from any start.
    for (unsigned int ahead = includeThis ? 0U : 1U; ahead <= HOURS * MINUTES; ahead++) {
        const unsigned int total = (hour % HOURS) * MINUTES + minute % MINUTES + ahead;
        if (isDue((total / MINUTES) % HOURS, total % MINUTES))
            return static_cast<int>(ahead);
    }
    return -1;
}
