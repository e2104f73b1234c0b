// SPDX-License-Identifier: GPL-2.0-or-later
// Sleeps until an instant of the real-time clock, and wakes early when the clock is set
// (the kernel cancels the timer), when a signal handler calls wake(), or after a bounded
// time. The announcer's loop sleeps here between the instants that matter instead of
// polling, so an idle daemon wakes a few times an hour and a clock step is seen at once.
#ifndef VESPERON_UTIL_CLOCKWAIT_H
#define VESPERON_UTIL_CLOCKWAIT_H

#include <cstdint>
#include <ctime>

enum WAKE_CAUSE {
    // The instant waited for has come.
    WAKE_INSTANT,
    // The real-time clock was set: instants computed before may be wrong.
    WAKE_CLOCK_SET,
    // wake() was called (a stop or reload request).
    WAKE_REQUEST,
    // The bounded time ran out first.
    WAKE_TIMEOUT,
    // The watched descriptor has something to read.
    WAKE_INPUT
};

class CClockWait {
public:
    CClockWait();
    ~CClockWait();

    CClockWait(const CClockWait&) = delete;
    CClockWait& operator=(const CClockWait&) = delete;

    // Waits until the real-time clock reads `instantNs` (nanoseconds since the epoch) or
    // for at most `maxWaitMs`, whichever comes first. Without a timer (the kernel refused
    // one) it still waits, for the shorter of the two on the monotonic clock.
    WAKE_CAUSE waitUntil(int64_t instantNs, int maxWaitMs);
    // Waits for a request or the bounded time, with no instant.
    WAKE_CAUSE waitForRequest(int maxWaitMs);

    // Makes the current or next wait return WAKE_REQUEST. Async-signal-safe: one write(2).
    void wake();

    // A descriptor whose input also ends a wait (WAKE_INPUT), such as a network socket that
    // must be answered between the instants; -1 for none. The caller reads it.
    void watch(int fd) { m_watched = fd; }

    // The real-time clock in nanoseconds since the epoch.
    static int64_t realtimeNs();
    // The monotonic clock in nanoseconds; it stands still while the machine is suspended.
    static int64_t monotonicNs();
    // The monotonic clock that goes on counting while the machine is suspended.
    static int64_t boottimeNs();
    // Nanoseconds as a timespec, negative values included (pure).
    static timespec toTimespec(int64_t ns);

private:
    int m_timer;
    int m_wakeRead;
    int m_wakeWrite;
    int m_watched;

    WAKE_CAUSE poll(int timeoutMs, bool timerArmed);
    void drainRequests();
};

#endif
