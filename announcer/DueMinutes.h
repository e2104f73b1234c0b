// SPDX-License-Identifier: GPL-2.0-or-later
// Which due minute the announcer acts on, decided by the minute as an instant (minutes since
// the epoch, UTC) rather than by its number on the local clock. So a clock stepped back into
// a minute already announced does not announce it again, a step forward that lands on the
// same minute number still announces, the repeated local hour of a fall-back to winter time
// is announced again (its minutes are other instants), and a due minute whose start was held
// up is still announced while it is not too late, or reported as missed, never forgotten.
// The decisions are pure but for the conversion to local time, so they can be checked
// against tables in any time zone.
#ifndef VESPERON_ANNOUNCER_DUEMINUTES_H
#define VESPERON_ANNOUNCER_DUEMINUTES_H

#include "announcer/Schedule.h"

#include <cstdint>
#include <vector>

enum DUE_ACTION {
    // No due minute has come that is not handled yet.
    DUE_NONE,
    // Announce `minute` now.
    DUE_ANNOUNCE,
    // `minute` came but it is too late to announce it: report it as missed.
    DUE_MISSED
};

struct DueDecision {
    DUE_ACTION action;
    // The due minute acted on (minutes since the epoch).
    int64_t minute;
    // Due minutes before `minute` that were passed over without being handled (a clock step
    // or a stall across them), and the earliest of them. They are reported, never sent.
    int64_t passedOver;
    int64_t firstPassedOver;
};

// What the daemon that ran before on the same configuration left in its record.
struct PreviousRun {
    // A record was found and trusted.
    bool known;
    // The last due minute it handled (minutes since the epoch).
    int64_t lastHandled;
    // It ended on request (stopped, restarted, upgraded) rather than by a crash or a kill:
    // the minutes that came while no daemon ran were not missed by accident.
    bool stopped;
};

// The local hour and minute of a minute since the epoch.
struct LocalMinute {
    unsigned int hour;
    unsigned int minute;
};

class CDueMinutes {
public:
    static const int64_t NO_MINUTE = INT64_MIN;
    // How late an announcement may still start: until the end of its minute, or this long
    // after its start (the minute plus the delay) when that is later.
    static const int64_t LATE_LIMIT_S = 30;
    // A clock set back by more than this was far wrong before: the schedule starts afresh
    // from the new time, as at start-up, instead of waiting for the minutes it announced.
    static const int64_t BACKWARD_RESTART_S = 3600;
    // How far a search for due minutes looks, forward or back: two days and a bit reach the
    // next due minute of any schedule that has one, across any change of the UTC offset.
    static const int64_t SEARCH_MINUTES = 2 * 24 * 60 + 120;

    CDueMinutes();

    // Starts the schedule at `now` (seconds since the epoch). A due minute whose time to start
    // is not over yet is announced, unless the previous run's record says it was handled; due
    // minutes whose time is over count as handled, but for those a previous run that did not
    // end on request left unannounced: they are reported as missed.
    void start(const CSchedule& schedule, int64_t now, const PreviousRun& previous = noPreviousRun());
    bool isStarted() const { return m_started; }
    int64_t lastHandled() const { return m_lastHandled; }
    // What start() would set (pure).
    static int64_t startingPoint(const CSchedule& schedule, int64_t now,
                                 const PreviousRun& previous = noPreviousRun());
    static PreviousRun noPreviousRun() { return PreviousRun{false, NO_MINUTE, false}; }
    // The latest minute whose time to start is over at `now` (pure): every due minute after
    // it is still to come or may still be announced.
    static int64_t lastSettled(const CSchedule& schedule, int64_t now);
    // Whether a record's minute can be believed at `now` (pure): one further ahead of the
    // clock than a backward step the schedule follows was written under another clock.
    static bool isPlausible(const PreviousRun& previous, int64_t now);

    // What to do at `now` (pure). The caller marks the minute handled once it has acted.
    DueDecision decide(const CSchedule& schedule, int64_t now) const;
    // The same, for the minutes before `minute` alone: a reload lets the settings that were
    // in force judge the minutes that came under them.
    DueDecision decideBefore(const CSchedule& schedule, int64_t now, int64_t minute) const;
    void markHandled(int64_t minute);

    // True, and the schedule started afresh at `now`, when the clock now reads more than
    // BACKWARD_RESTART_S before the last handled minute.
    bool followBackwardStep(const CSchedule& schedule, int64_t now);
    // The due minutes that count as handled already (they are not after `lastHandled`) though
    // their time to start is not over at `now`, earliest first (pure). A clock set back by up
    // to BACKWARD_RESTART_S, or a start on a record up to that far ahead of the clock, leaves
    // some: they are not announced again, so that a small step back never sends a minute
    // twice, and the owner names them.
    static std::vector<int64_t> handledAhead(const CSchedule& schedule, int64_t lastHandled, int64_t now);

    // When the next announcement will start (seconds since the epoch): `now` for a due minute
    // already under way and not too late; NO_MINUTE when no minute is ever due.
    static int64_t nextStart(const CSchedule& schedule, int64_t lastHandled, int64_t now);

    // --- Pure helpers ---
    static int64_t minuteOf(int64_t seconds);
    static LocalMinute localMinute(int64_t minute);
    static bool isDue(const CSchedule& schedule, int64_t minute);
    // The moment the announcement of `minute` starts: the minute plus the delay.
    static int64_t startOf(const CSchedule& schedule, int64_t minute);
    // The last moment at which it may still start.
    static int64_t deadlineOf(const CSchedule& schedule, int64_t minute);
    // The first due minute after `after`, looking SEARCH_MINUTES ahead; NO_MINUTE if none.
    static int64_t nextDue(const CSchedule& schedule, int64_t after);

private:
    int64_t m_lastHandled;
    bool m_started;
};

#endif
