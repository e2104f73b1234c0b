// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/ClockWait.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
const int64_t NS_PER_S = 1000000000;
const int64_t NS_PER_MS = 1000000;

int64_t nowNs(clockid_t clock) {
    timespec now;
    ::clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

} // namespace

CClockWait::CClockWait() : m_timer(-1), m_wakeRead(-1), m_wakeWrite(-1), m_watched(-1) {
    m_timer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    }
}

CClockWait::~CClockWait() {
    if (m_timer >= 0)
        ::close(m_timer);
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

int64_t CClockWait::realtimeNs() {
    return nowNs(CLOCK_REALTIME);
}

timespec CClockWait::toTimespec(int64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / NS_PER_S);
    ts.tv_nsec = static_cast<long>(ns % NS_PER_S);
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += NS_PER_S;
    }
    return ts;
}

int64_t CClockWait::monotonicNs() {
    return nowNs(CLOCK_MONOTONIC);
}

int64_t CClockWait::boottimeNs() {
    return nowNs(CLOCK_BOOTTIME);
}

void CClockWait::wake() {
    if (m_wakeWrite < 0)
        return;
    const char byte = 0;
    // A full pipe already holds a request: nothing is lost when this write fails.
    const ssize_t written = ::write(m_wakeWrite, &byte, 1U);
    (void)written;
}

void CClockWait::drainRequests() {
    char buffer[64];
    while (m_wakeRead >= 0 && ::read(m_wakeRead, buffer, sizeof(buffer)) > 0) {
    }
}

WAKE_CAUSE CClockWait::waitUntil(int64_t instantNs, int maxWaitMs) {
    if (m_timer < 0) {
        // No timer: the bounded wait stands in, cut to the instant on the real-time clock.
        const int64_t untilMs = (instantNs - realtimeNs() + NS_PER_MS - 1) / NS_PER_MS;
        if (untilMs <= 0)
            return WAKE_INSTANT;
        const WAKE_CAUSE cause = poll(untilMs < maxWaitMs ? static_cast<int>(untilMs) : maxWaitMs, false);
        return cause == WAKE_TIMEOUT && untilMs <= maxWaitMs ? WAKE_INSTANT : cause;
    }

    itimerspec expiry = {};
    expiry.it_value = toTimespec(instantNs);
    // An instant already past would be taken as "disarm" when it is 0: never arm at zero.
    if (expiry.it_value.tv_sec <= 0 && expiry.it_value.tv_nsec == 0)
        expiry.it_value.tv_nsec = 1;
    if (::timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) != 0) {
        // The clock was set between reading it and arming: the caller looks again.
        if (errno == ECANCELED)
            return WAKE_CLOCK_SET;
        return poll(maxWaitMs, false);
    }
    return poll(maxWaitMs, true);
}

WAKE_CAUSE CClockWait::waitForRequest(int maxWaitMs) {
    return poll(maxWaitMs, false);
}

WAKE_CAUSE CClockWait::poll(int timeoutMs, bool timerArmed) {
    pollfd fds[3];
    nfds_t count = 0U;
    if (m_wakeRead >= 0) {
        fds[count].fd = m_wakeRead;
        fds[count].events = POLLIN;
        fds[count].revents = 0;
        count++;
    }
    const nfds_t timerSlot = count;
    if (timerArmed) {
        fds[count].fd = m_timer;
        fds[count].events = POLLIN;
        fds[count].revents = 0;
        count++;
    }
    const nfds_t watchedSlot = count;
    if (m_watched >= 0) {
        fds[count].fd = m_watched;
        fds[count].events = POLLIN;
        fds[count].revents = 0;
        count++;
    }

    const int ready = ::poll(fds, count, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0)
        // A signal interrupted the wait: its handler has asked for something, or nothing.
        return WAKE_REQUEST;
    if (ready == 0)
        return WAKE_TIMEOUT;
    if (m_wakeRead >= 0 && (fds[0].revents & POLLIN) != 0) {
        drainRequests();
        return WAKE_REQUEST;
    }
    if (timerArmed && (fds[timerSlot].revents & POLLIN) != 0) {
        uint64_t expirations = 0U;
        if (::read(m_timer, &expirations, sizeof(expirations)) < 0 && errno == ECANCELED)
            return WAKE_CLOCK_SET;
        return WAKE_INSTANT;
    }
    if (m_watched >= 0 && (fds[watchedSlot].revents & (POLLIN | POLLERR)) != 0)
        return WAKE_INPUT;
    return WAKE_TIMEOUT;
}
