// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing after a stall: frames overdue by no more than a receiver buffers go out at once and
// keep the schedule; beyond that the schedule starts again at the next frame, so that the rest
// of the transmission never arrives as a burst. Whole transmissions run on an injected clock,
// so that the rule is checked exactly and no load on the machine can bend it. And the
// due-time pacer sleeps once per frame.
#include "announcer/FramePacer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The pacer's clock in the simulated transmissions below, in nanoseconds.
int64_t g_fakeNowNs = 0;
int64_t fakeNow() {
    return g_fakeNowNs;
}

const int64_t START_NS = 1000000000000;
const int64_t PERIOD_NS = CFramePacer::FRAME_PERIOD_US * 1000;

// The sending thread held up for `lengthUs` just before it looks at frame `beforeFrame`.
struct Hiccup {
    uint64_t beforeFrame;
    int64_t lengthUs;
};

// Sends `frames` frames on the fake clock with the loop of a transmission (due(), and a wait
// to the next frame's due instant when none is due), held up as `hiccups` say. Each frame's
// send time, in nanoseconds after the start; empty when the loop does not end.
std::vector<int64_t> transmit(uint64_t frames, const std::vector<Hiccup>& hiccups) {
    g_fakeNowNs = START_NS;
    CFramePacer pacer(PACING_DUE_TIME, fakeNow);
    std::vector<int64_t> sent;
    size_t nextHiccup = 0U;
    uint64_t index = 0U;
    for (uint64_t steps = 0U; index < frames; steps++) {
        if (steps > 10U * frames)
            return {};
        for (; nextHiccup < hiccups.size() && hiccups[nextHiccup].beforeFrame <= index; nextHiccup++)
            g_fakeNowNs += hiccups[nextHiccup].lengthUs * 1000;
        const uint64_t due = pacer.due(index);
        if (index >= due) {
            g_fakeNowNs = std::max(g_fakeNowNs, pacer.dueNs(index));
            continue;
        }
        for (; index < due && index < frames; index++)
            sent.push_back(g_fakeNowNs - START_NS);
    }
    return sent;
}

struct HiccupCase {
    uint64_t beforeFrame;
    int64_t lengthUs;
    // Overdue frames sent at once on resuming, the schedule kept; or none, and the schedule
    // restarted at the next frame.
    uint64_t caughtUp;
    bool restarted;
};

// Frame k is due 20 * (k + 1) ms after the start; frame i - 1 has just gone out at 20 * i ms.
const HiccupCase HICCUP_CASES[] = {
    {10U, 10000, 0U, false},   // resumed before the next frame is due
    {10U, 20000, 1U, false},   // resumed just as it is due
    {10U, 45000, 2U, false},   //
    {10U, 79999, 3U, false},   // three overdue: caught up at once
    {10U, 80000, 0U, true},    // four: the schedule starts again
    {10U, 200000, 0U, true},   //
    {45U, 1500000, 0U, true},  // the end-to-end test's stall, 0.9 s in
    {0U, 200000, 0U, true},    // before the first frame
    {0U, 70000, 3U, false},    //
    {119U, 1000000, 0U, true}, // before the last frame
};
const uint64_t FRAMES = 120U;
// What a receiver absorbs after a delay: three frames that were due, and the next.
const uint64_t OVERDUE_AT_ONCE = 3U;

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

// A transmission held up once, frame by frame on an injected clock: every frame goes out
// once; up to three overdue frames at once and then the old schedule; more, and from the next
// frame on one frame per period from where the transmission stands.
TEST(FramePacerStallTest, AHeldUpTransmissionCatchesUpOrStartsAgain) {
    for (const HiccupCase& c : HICCUP_CASES) {
        SCOPED_TRACE(testing::Message() << "held up " << c.lengthUs << " us before frame " << c.beforeFrame);
        const std::vector<int64_t> sent = transmit(FRAMES, {{c.beforeFrame, c.lengthUs}});
        ASSERT_EQ(FRAMES, sent.size());
        const int64_t resumed = static_cast<int64_t>(c.beforeFrame) * PERIOD_NS + c.lengthUs * 1000;
        for (uint64_t k = 0U; k < FRAMES; k++) {
            const int64_t onSchedule = static_cast<int64_t>(k + 1U) * PERIOD_NS;
            int64_t expected = onSchedule;
            if (k >= c.beforeFrame && c.restarted)
                expected = resumed + static_cast<int64_t>(k - c.beforeFrame) * PERIOD_NS;
            else if (k >= c.beforeFrame && k < c.beforeFrame + c.caughtUp)
                expected = resumed;
            EXPECT_EQ(expected, sent[k]) << "frame " << k;
        }
    }
}

// Held up for any length at a few places, once or twice: no frame leaves before its time on
// the first schedule, no more than three overdue frames (and the one due next) leave within
// a period, and the transmission ends at the frame rate.
TEST(FramePacerStallTest, NoBurstBeyondThreeOverdueFramesAfterAnyHoldUp) {
    const uint64_t PLACES[] = {0U, 1U, 17U, 50U};
    for (const uint64_t place : PLACES) {
        for (int64_t lengthUs = 0; lengthUs <= 1600000; lengthUs += 1373) {
            for (const bool twice : {false, true}) {
                std::vector<Hiccup> hiccups = {{place, lengthUs}};
                if (twice)
                    hiccups.push_back({place + 2U, 3 * CFramePacer::FRAME_PERIOD_US - lengthUs % 7919});
                const std::vector<int64_t> sent = transmit(FRAMES, hiccups);
                ASSERT_EQ(FRAMES, sent.size()) << lengthUs << " us before frame " << place;
                size_t windowEnd = 0U;
                for (uint64_t k = 0U; k < FRAMES; k++) {
                    ASSERT_GE(sent[k], static_cast<int64_t>(k + 1U) * PERIOD_NS) << "frame " << k;
                    if (k > 0U) {
                        ASSERT_GE(sent[k], sent[k - 1U]);
                    }
                    while (windowEnd < FRAMES && sent[windowEnd] < sent[k] + PERIOD_NS)
                        windowEnd++;
                    ASSERT_LE(windowEnd - k, OVERDUE_AT_ONCE + 1U)
                        << "frames from " << k << " within one period, held up " << lengthUs
                        << " us before frame " << place << (twice ? " and again" : "");
                }
                for (uint64_t k = FRAMES - 20U; k < FRAMES; k++)
                    ASSERT_EQ(PERIOD_NS, sent[k] - sent[k - 1U]) << "frame " << k;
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
