// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/DueMinutes.h"

#include <ctime>

namespace {
const int64_t SECONDS_PER_MINUTE = 60;
} // namespace

const int64_t CDueMinutes::NO_MINUTE;
const int64_t CDueMinutes::LATE_LIMIT_S;
const int64_t CDueMinutes::BACKWARD_RESTART_S;
const int64_t CDueMinutes::SEARCH_MINUTES;

CDueMinutes::CDueMinutes() : m_lastHandled(NO_MINUTE), m_started(false) {}

int64_t CDueMinutes::minuteOf(int64_t seconds) {
    // Floor division, so that instants before the epoch still fall in their own minute.
    const int64_t minute = seconds / SECONDS_PER_MINUTE;
    return (seconds % SECONDS_PER_MINUTE < 0) ? minute - 1 : minute;
}

LocalMinute CDueMinutes::localMinute(int64_t minute) {
    const time_t when = static_cast<time_t>(minute * SECONDS_PER_MINUTE);
    struct tm tm;
    if (::localtime_r(&when, &tm) == nullptr)
        return LocalMinute{0U, 0U};
    return LocalMinute{static_cast<unsigned int>(tm.tm_hour), static_cast<unsigned int>(tm.tm_min)};
}

bool CDueMinutes::isDue(const CSchedule& schedule, int64_t minute) {
    const LocalMinute local = localMinute(minute);
    return schedule.isDue(local.hour, local.minute);
}

int64_t CDueMinutes::startOf(const CSchedule& schedule, int64_t minute) {
    return minute * SECONDS_PER_MINUTE + static_cast<int64_t>(schedule.getDelay());
}

int64_t CDueMinutes::deadlineOf(const CSchedule& schedule, int64_t minute) {
    const int64_t endOfMinute = (minute + 1) * SECONDS_PER_MINUTE;
    const int64_t afterStart = startOf(schedule, minute) + LATE_LIMIT_S;
    return endOfMinute > afterStart ? endOfMinute : afterStart;
}

int64_t CDueMinutes::nextDue(const CSchedule& schedule, int64_t after) {
    // A schedule with no due minute in any hour need not be searched.
    if (schedule.minutesToNext(0U, 0U, true) < 0)
        return NO_MINUTE;
    for (int64_t minute = after + 1; minute <= after + SEARCH_MINUTES; minute++) {
        if (isDue(schedule, minute))
            return minute;
    }
    return NO_MINUTE;
}

int64_t CDueMinutes::lastSettled(const CSchedule& schedule, int64_t now) {
    // Deadlines grow with the minute, so the minutes whose deadline is over come first; the
    // latest of them is at most two minutes back (a delay of 59 s and 30 s of lateness).
    int64_t minute = minuteOf(now);
    while (deadlineOf(schedule, minute) > now)
        minute--;
    return minute;
}

bool CDueMinutes::isPlausible(const PreviousRun& previous, int64_t now) {
    return previous.known && previous.lastHandled * SECONDS_PER_MINUTE <= now + BACKWARD_RESTART_S;
}

int64_t CDueMinutes::startingPoint(const CSchedule& schedule, int64_t now, const PreviousRun& previous) {
    const int64_t settled = lastSettled(schedule, now);
    if (!isPlausible(previous, now))
        return settled;
    // A record at or past the minutes settled: what it handled is not announced again.
    if (previous.lastHandled >= settled || previous.stopped)
        return previous.lastHandled > settled ? previous.lastHandled : settled;
    // The daemon before ended without being asked: what it left unannounced was missed.
    return previous.lastHandled;
}

void CDueMinutes::start(const CSchedule& schedule, int64_t now, const PreviousRun& previous) {
    m_lastHandled = startingPoint(schedule, now, previous);
    m_started = true;
}

void CDueMinutes::markHandled(int64_t minute) {
    if (minute > m_lastHandled)
        m_lastHandled = minute;
}

bool CDueMinutes::followBackwardStep(const CSchedule& schedule, int64_t now) {
    if (!m_started || now >= m_lastHandled * SECONDS_PER_MINUTE - BACKWARD_RESTART_S)
        return false;
    start(schedule, now);
    return true;
}

std::vector<int64_t> CDueMinutes::handledAhead(const CSchedule& schedule, int64_t lastHandled, int64_t now) {
    std::vector<int64_t> minutes;
    const int64_t settled = lastSettled(schedule, now);
    if (lastHandled <= settled)
        return minutes;
    // A record or a step further ahead is not followed (see isPlausible and
    // followBackwardStep); the bound only keeps the search short whatever it is given.
    const int64_t last = lastHandled - settled > SEARCH_MINUTES ? settled + SEARCH_MINUTES : lastHandled;
    for (int64_t minute = settled + 1; minute <= last; minute++) {
        if (isDue(schedule, minute))
            minutes.push_back(minute);
    }
    return minutes;
}

DueDecision CDueMinutes::decide(const CSchedule& schedule, int64_t now) const {
    return decideBefore(schedule, now, minuteOf(now) + 1);
}

DueDecision CDueMinutes::decideBefore(const CSchedule& schedule, int64_t now, int64_t before) const {
    DueDecision decision = {DUE_NONE, NO_MINUTE, 0, NO_MINUTE};
    const int64_t nowMinute = minuteOf(now);
    // After a long stall or a step far forward only the last stretch is looked at.
    const int64_t floor = nowMinute - SEARCH_MINUTES;
    const int64_t after = m_lastHandled > floor ? m_lastHandled : floor;
    const int64_t latest = before <= nowMinute ? before - 1 : nowMinute;

    // The latest due minute whose start has come; the current minute's start is still to
    // come while its delay runs.
    for (int64_t minute = latest; minute > after; minute--) {
        if (!isDue(schedule, minute) || startOf(schedule, minute) > now)
            continue;
        if (decision.minute == NO_MINUTE) {
            decision.minute = minute;
            decision.action = now < deadlineOf(schedule, minute) ? DUE_ANNOUNCE : DUE_MISSED;
        } else {
            decision.passedOver++;
            decision.firstPassedOver = minute;
        }
    }
    return decision;
}

int64_t CDueMinutes::nextStart(const CSchedule& schedule, int64_t lastHandled, int64_t now) {
    const int64_t nowMinute = minuteOf(now);
    const int64_t floor = nowMinute - SEARCH_MINUTES;
    int64_t minute = lastHandled > floor ? lastHandled : floor;
    for (;;) {
        minute = nextDue(schedule, minute);
        if (minute == NO_MINUTE)
            return NO_MINUTE;
        // One that is already too late is reported as missed, not announced.
        if (now < deadlineOf(schedule, minute)) {
            const int64_t start = startOf(schedule, minute);
            return start > now ? start : now;
        }
    }
}
