// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/FramePacer.h"

#include "util/ClockWait.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace {
const int64_t NS_PER_US = 1000;

std::atomic<int> g_policy(PACING_DUE_TIME);

} // namespace

CFramePacer::CFramePacer(PACING_POLICY policy, MonotonicClock clock)
    : m_policy(policy), m_clock(clock != nullptr ? clock : CClockWait::monotonicNs), m_startNs(m_clock()) {
    // A slack of 0 restores the thread's default, so the fixed sleep keeps its old timing.
    const unsigned long slack = policy == PACING_DUE_TIME ? DUE_TIME_TIMER_SLACK_NS : 0UL;
    ::prctl(PR_SET_TIMERSLACK, slack, 0UL, 0UL, 0UL);
}

int64_t CFramePacer::elapsedUs() const {
    return (m_clock() - m_startNs) / NS_PER_US;
}

int64_t CFramePacer::dueNs(uint64_t index) const {
    return m_startNs + dueUs(index) * NS_PER_US;
}

uint64_t CFramePacer::framesDue(int64_t elapsedUs) {
    return elapsedUs <= 0 ? 0U : static_cast<uint64_t>(elapsedUs / FRAME_PERIOD_US);
}

int64_t CFramePacer::dueUs(uint64_t index) {
    return static_cast<int64_t>(index + 1U) * FRAME_PERIOD_US;
}

int64_t CFramePacer::sleepUs(PACING_POLICY policy, int64_t elapsedUs, uint64_t index) {
    const int64_t remaining = dueUs(index) - elapsedUs;
    if (remaining <= 0)
        return 0;
    if (policy == PACING_FIXED_SLEEP)
        return MAX_SLEEP_US;
    return remaining < MAX_SLEEP_US ? remaining : MAX_SLEEP_US;
}

int64_t CFramePacer::rebaseUs(int64_t elapsedUs, uint64_t index) {
    const uint64_t due = framesDue(elapsedUs);
    if (due <= index || due - index <= MAX_BURST_FRAMES)
        return 0;
    return elapsedUs - dueUs(index);
}

uint64_t CFramePacer::due(uint64_t index) {
    int64_t elapsed = elapsedUs();
    const int64_t shift = rebaseUs(elapsed, index);
    if (shift > 0) {
        m_startNs += shift * NS_PER_US;
        elapsed -= shift;
    }
    return framesDue(elapsed);
}

void CFramePacer::wait(uint64_t index) const {
    if (m_policy == PACING_FIXED_SLEEP) {
        const int64_t sleep = sleepUs(m_policy, elapsedUs(), index);
        if (sleep <= 0)
            return;
        const timespec period = CClockWait::toTimespec(sleep * NS_PER_US);
        ::nanosleep(&period, nullptr);
        return;
    }

    // The deadline is the frame's due time itself, taken in nanoseconds from the start, so
    // rounding elapsed time down to microseconds can never wake us early. A deadline already
    // past returns at once.
    const timespec deadline = CClockWait::toTimespec(dueNs(index));
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

PACING_POLICY CFramePacer::policy() {
    return static_cast<PACING_POLICY>(g_policy.load());
}

void CFramePacer::setPolicy(PACING_POLICY policy) {
    g_policy.store(policy);
}
