// SPDX-License-Identifier: GPL-2.0-or-later
// Frame pacing of a transmission: decides, from the time elapsed since the headers went
// out, how many frames are due, when to wake for the next one, and when a stall has put the
// transmission so far behind that its schedule must start again. The decisions are pure so
// they can be checked against a table; wait() is the only part that sleeps.
#ifndef VESPERON_ANNOUNCER_FRAMEPACER_H
#define VESPERON_ANNOUNCER_FRAMEPACER_H

#include <cstdint>

enum PACING_POLICY {
    // One absolute sleep on the monotonic clock until the next frame is due.
    PACING_DUE_TIME,
    // Sleep a fixed 10 ms whenever no frame is due (the earlier behaviour, kept so that the
    // benchmark can compare the two in one run).
    PACING_FIXED_SLEEP
};

class CFramePacer {
public:
    static constexpr int64_t FRAME_PERIOD_US = 20000;
    static constexpr int64_t MAX_SLEEP_US = 10000;
    // A receiver buffers about three frames (60 ms) of voice. Frames that are overdue by no
    // more than that go out at once so that a short delay leaves no drift; a longer stall
    // would turn into a burst the receiver cannot absorb, so the schedule starts again there.
    static constexpr uint64_t MAX_BURST_FRAMES = 3U;
    // The sending thread's timer slack under PACING_DUE_TIME. The kernel's default lets a
    // sleep end up to 50 us late so that it can share a wake-up with other timers; a frame
    // should leave on its due time instead.
    static constexpr unsigned long DUE_TIME_TIMER_SLACK_NS = 1UL;

    // A monotonic clock in nanoseconds.
    using MonotonicClock = int64_t (*)();

    // Starts the clock: call right after the headers have been sent, on the thread that
    // sends the frames (it sets that thread's timer slack for the policy). `clock` replaces
    // the monotonic clock of the system (null) where a test drives the time itself; wait()
    // always sleeps on the system's.
    explicit CFramePacer(PACING_POLICY policy, MonotonicClock clock = nullptr);

    // Microseconds since the clock started (monotonic), on the current schedule.
    int64_t elapsedUs() const;
    // The instant on the pacer's clock, in nanoseconds, at which frame `index` is due on the
    // current schedule.
    int64_t dueNs(uint64_t index) const;

    // Frame k is due once 20 * (k + 1) ms have passed, so this is how many frames may have
    // left by `elapsedUs`.
    static uint64_t framesDue(int64_t elapsedUs);
    // When frame `index` becomes due, in microseconds after the start.
    static int64_t dueUs(uint64_t index);
    // The bounded step of a polling pacer at `elapsedUs` while frame `index` is the next to
    // send: 0 when it is already due, else at most 10 ms, and under PACING_DUE_TIME never
    // beyond the frame's due time. The fixed-sleep policy sleeps this long; the due-time
    // policy sleeps to the due time itself in one go.
    static int64_t sleepUs(PACING_POLICY policy, int64_t elapsedUs, uint64_t index);
    // How far the schedule must move forward at `elapsedUs` when frame `index` is the next to
    // send: 0 while at most MAX_BURST_FRAMES frames are overdue, else exactly so far that
    // frame `index` is due now and the rest follow at the frame rate.
    static int64_t rebaseUs(int64_t elapsedUs, uint64_t index);

    // The number of frames that may have left now, frame `index` being the next to send.
    // After a stall it first moves the schedule forward as rebaseUs() says.
    uint64_t due(uint64_t index);
    // Sleeps until frame `index` is due: under PACING_DUE_TIME once, to its absolute due time,
    // so that a late wake-up is never added to the next frame; under PACING_FIXED_SLEEP for
    // sleepUs().
    void wait(uint64_t index) const;

    // The policy that send() uses. Process-wide and not part of the configuration: only the
    // benchmark switches it.
    static PACING_POLICY policy();
    static void setPolicy(PACING_POLICY policy);

private:
    PACING_POLICY m_policy;
    MonotonicClock m_clock;
    int64_t m_startNs;
};

#endif
