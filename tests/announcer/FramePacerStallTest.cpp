// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing after a stall: frames overdue by no more than a receiver buffers go out at once and
// keep the schedule; beyond that the schedule starts again at the next frame, so that the rest
// of the transmission never arrives as a burst. And the due-time pacer sleeps once per frame.
#include "announcer/FramePacer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace {

struct RebaseCase {
    int64_t elapsedUs;
    uint64_t index;
    int64_t rebaseUs;
};

// Frame k is due at 20 * (k + 1) ms; the next frame to send is `index`.
const RebaseCase REBASE_CASES[] = {
    {0, 0U, 0},                  // nothing due yet
    {19999, 0U, 0},              //
    {20000, 0U, 0},              // on time
    {65000, 1U, 0},              // two frames overdue: sent at once, schedule kept
    {79999, 0U, 0},              // three overdue: still absorbed
    {80000, 0U, 60000},          // four overdue: frame 0 becomes due now
    {80000, 1U, 0},              // three overdue from frame 1
    {100000, 1U, 60000},         //
    {2420000, 45U, 1500000},     // a 1.5 s stall 0.9 s into a transmission
    {3420000, 45U, 2500000},     //
    {60000000, 2999U, 0},        // the last frame on time
    {90000000, 2999U, 30000000}, // the last frame half a minute late
    {60010000, 3005U, 0},        // nothing overdue
    {-5, 0U, 0},                 // a clock read before the start
};

TEST(FramePacerStallTest, ScheduleMovesOnlyAfterMoreThanThreeOverdueFrames) {
    for (const RebaseCase& c : REBASE_CASES) {
        SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsedUs << " us, next frame " << c.index);
        const int64_t shift = CFramePacer::rebaseUs(c.elapsedUs, c.index);
        EXPECT_EQ(c.rebaseUs, shift);
        if (shift > 0) {
            // After the move the next frame is due now and the one after it a period later.
            EXPECT_EQ(c.index + 1U, CFramePacer::framesDue(c.elapsedUs - shift));
            EXPECT_EQ(CFramePacer::dueUs(c.index), c.elapsedUs - shift);
        }
    }
}

// Whatever the delay, no more than three frames are ever due at once, and a frame is never
// due before its time on the schedule it is sent on.
TEST(FramePacerStallTest, NeverMoreThanThreeFramesAtOnce) {
    for (uint64_t index = 0U; index < 200U; index += 7U) {
        for (int64_t elapsed = 0; elapsed <= 5000000; elapsed += 373) {
            const int64_t shift = CFramePacer::rebaseUs(elapsed, index);
            ASSERT_GE(shift, 0);
            const uint64_t due = CFramePacer::framesDue(elapsed - shift);
            if (due > index) {
                ASSERT_LE(due - index, CFramePacer::MAX_BURST_FRAMES) << elapsed << " " << index;
                ASSERT_GE(elapsed - shift, CFramePacer::dueUs(due - 1U));
            }
            if (shift == 0) {
                ASSERT_EQ(CFramePacer::framesDue(elapsed), due);
            }
        }
    }
}

// On the real clock: a pacer held up for 200 ms (ten frames) sends only the next frame at once
// and the one after it a whole period later.
TEST(FramePacerStallTest, AfterAStallTheNextFrameWaitsAWholePeriod) {
    CFramePacer pacer(PACING_DUE_TIME);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1U, pacer.due(0U));
    const int64_t resumed = pacer.elapsedUs();
    EXPECT_GE(resumed, CFramePacer::dueUs(0U));
    EXPECT_LT(resumed, CFramePacer::dueUs(1U));

    pacer.wait(1U);
    EXPECT_GE(pacer.elapsedUs(), CFramePacer::dueUs(1U));
    EXPECT_EQ(2U, pacer.due(1U));
}

// One sleep per frame: the thread's voluntary context switches over 25 frames are those of
// 25 sleeps, not of a 10 ms polling step (which would give about 50).
TEST(FramePacerStallTest, DueTimePolicySleepsOncePerFrame) {
    const uint64_t FRAMES = 25U;
    rusage before;
    ::getrusage(RUSAGE_THREAD, &before);
    CFramePacer pacer(PACING_DUE_TIME);
    for (uint64_t index = 0U; index < FRAMES;) {
        const uint64_t due = pacer.due(index);
        if (index >= due)
            pacer.wait(index);
        else
            index++;
    }
    rusage after;
    ::getrusage(RUSAGE_THREAD, &after);
    const long switches = after.ru_nvcsw - before.ru_nvcsw;
    EXPECT_GE(switches, static_cast<long>(FRAMES) - 1L);
    EXPECT_LE(switches, static_cast<long>(FRAMES) + 3L);
}

} // namespace
