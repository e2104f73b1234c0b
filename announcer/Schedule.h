// SPDX-License-Identifier: GPL-2.0-or-later
// When the announcer speaks: the due minutes of the interval, within the configured hours,
// a delay of some seconds into the due minute, and, when asked for, only while the clock is
// synchronised. The decisions are pure so that they can be checked against tables; the loop
// feeds them the local time and the clock's state.
#ifndef VESPERON_ANNOUNCER_SCHEDULE_H
#define VESPERON_ANNOUNCER_SCHEDULE_H

#include "config/SettingParser.h"
#include "util/ClockState.h"
#include "util/Defines.h"

#include <cstdint>

enum SCHEDULE_ACTION {
    // Not a due minute here (interval or hours): nothing to do in this minute.
    SCHEDULE_PASS,
    // A due minute whose delay has not yet run out: look again at the next poll.
    SCHEDULE_WAIT,
    SCHEDULE_ANNOUNCE,
    // Due, but the clock is not synchronised and clocksync asks for it.
    SCHEDULE_UNSYNCHRONISED
};

class CSchedule {
public:
    CSchedule();
    CSchedule(INTERVAL interval, uint32_t hours, unsigned int delay, bool clockSync);

    INTERVAL getInterval() const { return m_interval; }
    uint32_t getHours() const { return m_hours; }
    unsigned int getDelay() const { return m_delay; }
    bool getClockSync() const { return m_clockSync; }

    // The interval's due minutes (0, 15, 30, 45 / 0, 30 / 0; none for any other value).
    static bool isDueMinute(INTERVAL interval, unsigned int minute);
    // Due minute of the interval within the hours.
    bool isDue(unsigned int hour, unsigned int minute) const;

    // What to do at this local time, with the clock in this state. An unknown state counts
    // as synchronised: a clock that cannot be asked must not silence the station.
    SCHEDULE_ACTION decide(unsigned int hour, unsigned int minute, unsigned int second,
                           CLOCK_STATE clock) const;

    // Minutes from this minute to the start of the next due minute: 0 for this one when
    // `includeThis` and it is due. -1 when no minute of the day is ever due.
    int minutesToNext(unsigned int hour, unsigned int minute, bool includeThis) const;

private:
    INTERVAL m_interval;
    uint32_t m_hours;
    unsigned int m_delay;
    bool m_clockSync;
};

#endif
