// SPDX-License-Identifier: GPL-2.0-or-later
// Frame pacing of a transmission: decides, from the time elapsed since the headers went
// out, how many frames are due and how long to sleep before looking again. The decisions
// are pure so they can be checked against a table; wait() is the only part that sleeps.
#ifndef VESPERON_ANNOUNCER_FRAMEPACER_H
#define VESPERON_ANNOUNCER_FRAMEPACER_H

#include <cstdint>

enum PACING_POLICY {
    // Sleep until the next frame is due, 10 ms at most at a time.
    PACING_DUE_TIME,
    // Sleep a fixed 10 ms whenever no frame is due (the earlier behaviour, kept so that the
    // benchmark can compare the two in one run).
    PACING_FIXED_SLEEP
};

class CFramePacer {
public:
    static constexpr int64_t FRAME_PERIOD_US = 20000;
    static constexpr int64_t MAX_SLEEP_US = 10000;
    // The sending thread's timer slack under PACING_DUE_TIME. The kernel's default lets a
    // sleep end up to 50 us late so that it can share a wake-up with other timers; a frame
    // should leave on its due time instead.
    static constexpr unsigned long DUE_TIME_TIMER_SLACK_NS = 1UL;

    // Starts the clock: call right after the headers have been sent, on the thread that
    // sends the frames (it sets that thread's timer slack for the policy).
    explicit CFramePacer(PACING_POLICY policy);

    // Microseconds since the clock started (monotonic).
    int64_t elapsedUs() const;

    // Frame k is due once 20 * (k + 1) ms have passed, so this is how many frames may have
    // left by `elapsedUs`.
    static uint64_t framesDue(int64_t elapsedUs);
    // When frame `index` becomes due, in microseconds after the start.
    static int64_t dueUs(uint64_t index);
    // How long to sleep at `elapsedUs` while frame `index` is the next to send; 0 when it is
    // already due. Never beyond the frame's due time under PACING_DUE_TIME, never over 10 ms.
    static int64_t sleepUs(PACING_POLICY policy, int64_t elapsedUs, uint64_t index);

    // Sleeps as sleepUs() says, against an absolute deadline under PACING_DUE_TIME so that a
    // late wake-up of one sleep is not added to the next.
    void wait(uint64_t index) const;

    // The policy that send() uses. Process-wide and not part of the configuration: only the
    // benchmark switches it.
    static PACING_POLICY policy();
    static void setPolicy(PACING_POLICY policy);

private:
    PACING_POLICY m_policy;
    int64_t m_startNs;
};

#endif
