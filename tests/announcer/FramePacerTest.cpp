// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/FramePacer.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <thread>

namespace {

struct PacingCase {
    int64_t elapsedUs;
    uint64_t index;
    uint64_t due;
    int64_t dueTimeSleepUs;
    int64_t fixedSleepUs;
};

// Frame k is due at 20 * (k + 1) ms; the next frame to send is `index`.
const PacingCase CASES[] = {
    {0, 0U, 0U, 10000, 10000},     // just after the headers: the first sleep is capped
    {10000, 0U, 0U, 10000, 10000}, // 10 ms in: exactly 10 ms to frame 0
    {12345, 0U, 0U, 7655, 10000},  // the due-time sleep ends on the due time
    {19999, 0U, 0U, 1, 10000},     // one microsecond short is still not due
    {20000, 0U, 1U, 0, 0},         // frame 0 due exactly at 20 ms
    {20000, 1U, 1U, 10000, 10000}, // frame 0 sent, frame 1 due at 40 ms
    {39999, 1U, 1U, 1, 10000},
    {40000, 1U, 2U, 0, 0},
    {65000, 1U, 3U, 0, 0},         // behind: frames 1 and 2 are both overdue
    {65000, 3U, 3U, 10000, 10000}, // caught up: frame 3 due at 80 ms
    {75000, 3U, 3U, 5000, 10000},
    {59999000, 2999U, 2999U, 1000, 10000}, // the last frame of the longest transmission
    {60000000, 2999U, 3000U, 0, 0},
    {-5, 0U, 0U, 10000, 10000}, // a clock read before the start counts as the start
};

TEST(FramePacerTest, DueFramesAndSleepsFollowTheTwentyMillisecondGrid) {
    for (const PacingCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsedUs << " us, next frame " << c.index);
        EXPECT_EQ(c.due, CFramePacer::framesDue(c.elapsedUs));
        EXPECT_EQ(c.dueTimeSleepUs, CFramePacer::sleepUs(PACING_DUE_TIME, c.elapsedUs, c.index));
        EXPECT_EQ(c.fixedSleepUs, CFramePacer::sleepUs(PACING_FIXED_SLEEP, c.elapsedUs, c.index));
    }
}

// Over a whole minute at every 37 us: a frame is never due before 20 * (k + 1) ms, the due-time
// policy never sleeps past the next due time, and no sleep is over 10 ms.
TEST(FramePacerTest, NeverEarlyNeverPastTheDueTimeNeverOverTenMilliseconds) {
    for (int64_t elapsed = 0; elapsed <= 60000000; elapsed += 37) {
        const uint64_t due = CFramePacer::framesDue(elapsed);
        if (due > 0U) {
            ASSERT_GE(elapsed, CFramePacer::dueUs(due - 1U)) << elapsed;
        }
        ASSERT_LT(elapsed, CFramePacer::dueUs(due)) << elapsed;

        const int64_t sleep = CFramePacer::sleepUs(PACING_DUE_TIME, elapsed, due);
        ASSERT_GT(sleep, 0) << elapsed;
        ASSERT_LE(sleep, CFramePacer::MAX_SLEEP_US) << elapsed;
        ASSERT_LE(elapsed + sleep, CFramePacer::dueUs(due)) << elapsed;
        ASSERT_LE(CFramePacer::sleepUs(PACING_FIXED_SLEEP, elapsed, due), CFramePacer::MAX_SLEEP_US);
    }
}

// wait() against the real clock: after it returns for frame k either the frame is due or at
// most 10 ms (plus scheduling) have passed; it never returns before the due time it aimed at.
TEST(FramePacerTest, WaitReturnsNoEarlierThanItsDeadline) {
    CFramePacer pacer(PACING_DUE_TIME);
    for (uint64_t index = 0U; index < 5U; index++) {
        while (CFramePacer::framesDue(pacer.elapsedUs()) <= index) {
            const int64_t before = pacer.elapsedUs();
            const int64_t target = before + CFramePacer::sleepUs(PACING_DUE_TIME, before, index);
            pacer.wait(index);
            EXPECT_GE(pacer.elapsedUs(), target);
        }
        EXPECT_GE(pacer.elapsedUs(), CFramePacer::dueUs(index));
    }
}

// The due-time pacer lowers the sending thread's timer slack; the fixed sleep restores the
// thread's default. A thread's default is its creator's slack at creation, so the sender runs
// on a thread created by one whose slack is known.
TEST(FramePacerTest, DueTimeLowersTheThreadsTimerSlackAndFixedSleepRestoresIt) {
    const unsigned long standard = 50000UL;
    std::thread([standard] {
        ::prctl(PR_SET_TIMERSLACK, standard, 0UL, 0UL, 0UL);
        std::thread([standard] {
            {
                const CFramePacer pacer(PACING_DUE_TIME);
                EXPECT_EQ(static_cast<int>(CFramePacer::DUE_TIME_TIMER_SLACK_NS),
                          ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
            }
            {
                const CFramePacer pacer(PACING_FIXED_SLEEP);
                EXPECT_EQ(static_cast<int>(standard), ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
            }
        }).join();
    }).join();
}

TEST(FramePacerTest, PolicyDefaultsToDueTimeAndCanBeSwitched) {
    EXPECT_EQ(PACING_DUE_TIME, CFramePacer::policy());
    CFramePacer::setPolicy(PACING_FIXED_SLEEP);
    EXPECT_EQ(PACING_FIXED_SLEEP, CFramePacer::policy());
    CFramePacer::setPolicy(PACING_DUE_TIME);
    EXPECT_EQ(PACING_DUE_TIME, CFramePacer::policy());
}

} // namespace
