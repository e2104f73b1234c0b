// SPDX-License-Identifier: GPL-2.0-or-later
// The judge of the end-to-end tests' pacing, on synthetic arrival times: a pacer on time
// passes however late its first datagram and however its wake-ups spread on a loaded machine;
// a datagram sent early, a pacer that drifts and one whose schedule moves each fail, named
// with their times in milliseconds.
#include "support/PacingGrid.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
const auto BURST = 60ms;
const size_t BURSTS = 47U; // a call of the end-to-end tests
const PacingGrid::Tolerance TOLERANCE = {2ms, 150ms, 4ms};
const TestClock::time_point START = TestClock::time_point() + 1000s;

// A wake-up latency of 20 to 300 us, the same for every run.
TestClock::duration jitter(size_t k) {
    return std::chrono::microseconds(20 + static_cast<long>((k * 7919U) % 281U));
}

// Datagram k sent `period` k after START plus `delay(k)`.
std::vector<TestClock::time_point> arrivals(const std::function<TestClock::duration(size_t)>& delay,
                                            TestClock::duration period = BURST, size_t count = BURSTS) {
    std::vector<TestClock::time_point> times;
    for (size_t k = 0U; k < count; k++)
        times.push_back(START + period * static_cast<TestClock::rep>(k) + delay(k));
    return times;
}

struct GridCase {
    const char* name;
    std::function<TestClock::duration(size_t)> delay;
    TestClock::duration period;
    // A fault line must start with each; none for a pacer on time.
    std::vector<std::string> faults;
    // How many fault lines there are; any number for 0.
    size_t lines;
};

bool hasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
        if (line.rfind(start, 0U) == 0U)
            return true;
    }
    return false;
}
} // namespace

TEST(PacingGrid, OnTimeWhateverTheFirstDatagramAndTheLoadAndNotOtherwise) {
    const std::vector<GridCase> cases = {
        {"on time", jitter, BURST, {}, 0U},
        // The send path translated by an emulator on its first use; against the first arrival
        // every later burst would be 2 ms early.
        {"first datagram 2 ms late",
         [](size_t k) { return k == 0U ? 2ms + jitter(k) : jitter(k); },
         BURST,
         {},
         0U},
        {"first datagram 40 ms late", [](size_t k) { return k == 0U ? 40ms : jitter(k); }, BURST, {}, 0U},
        // All processors busy: most wake-ups one to three scheduler ticks late, a fifth on time.
        {"loaded machine",
         [](size_t k) {
             return k % 5U == 0U ? jitter(k) : std::chrono::milliseconds(4 * (1 + k % 3U)) + jitter(k);
         },
         BURST,
         {},
         0U},
        // Held up 100 ms and caught up at once.
        {"hold-up caught up",
         [](size_t k) { return k == 20U   ? 100ms
                               : k == 21U ? 40ms
                                          : jitter(k); },
         BURST,
         {},
         0U},
        {"one burst 5 ms early",
         [](size_t k) { return k == 30U ? -5ms : jitter(k); },
         BURST,
         {"datagram 30 arrived 5.0"},
         1U},
        // Sent with the one before it, a whole period early.
        {"one burst at once after the one before",
         [](size_t k) { return k == 12U ? -BURST + jitter(k) : jitter(k); },
         BURST,
         {"datagram 12 arrived 59."},
         1U},
        {"headers at once",
         [](size_t k) { return k == 1U   ? -BURST
                               : k == 2U ? -2 * BURST
                                         : jitter(k); },
         BURST,
         {"datagram 1 arrived 60.0", "datagram 2 arrived 120.0"},
         2U},
        {"a pacer 1 % fast", jitter, 59400us, {"the last third of the datagrams puts the grid -1"}, 0U},
        {"a pacer 1 % slow", jitter, 60600us, {"the last third of the datagrams puts the grid 1"}, 0U},
        // The schedule moved 200 ms from burst 30 on, and never caught up: every burst from
        // there is late, and the grid moved.
        {"stalled",
         [](size_t k) { return k >= 30U ? 200ms + jitter(k) : jitter(k); },
         BURST,
         {"datagram 30 arrived 2", "datagram 46 arrived 2",
          "the last third of the datagrams puts the grid 2"},
         BURSTS - 30U + 1U},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PacingGrid grid(arrivals(c.delay, c.period), BURST);
        const std::vector<std::string> faults = grid.faults(TOLERANCE);
        if (c.faults.empty()) {
            EXPECT_EQ(faults, std::vector<std::string>()) << grid.text();
        }
        for (const std::string& fault : c.faults) {
            EXPECT_TRUE(hasLineStartingWith(faults, fault)) << fault << "\n"
                                                            << ::testing::PrintToString(faults) << "\n"
                                                            << grid.text();
        }
        if (c.lines > 0U) {
            EXPECT_EQ(faults.size(), c.lines) << ::testing::PrintToString(faults);
        }
    }
}

TEST(PacingGrid, StartsWhereTheLeastDelayedDatagramsPutIt) {
    // D-STAR frames: frame k due 20 (k + 1) ms after the headers, the first one 3 ms late.
    std::vector<TestClock::time_point> frameTimes =
        arrivals([](size_t k) { return k == 0U ? 3ms : jitter(k); }, 20ms, 60U);
    for (TestClock::time_point& when : frameTimes)
        when += 20ms;
    const PacingGrid frames(frameTimes, 20ms, 20ms);
    EXPECT_GE(frames.start(), START);
    EXPECT_LE(frames.start(), START + 300us);
    EXPECT_EQ(frames.due(2U), frames.start() + 60ms);

    // One datagram early by a period: the grid stays where the rest put it.
    const PacingGrid early(arrivals([](size_t k) { return k == 5U ? -BURST : jitter(k); }), BURST);
    EXPECT_GE(early.start(), START);
    EXPECT_LE(early.start(), START + 300us);
    EXPECT_LT(early.lateness(5U), -59ms);
    EXPECT_LT(early.drift(TOLERANCE.early), 300us);
    EXPECT_GT(early.drift(TOLERANCE.early), -300us);
}

TEST(PacingGrid, FaultsNameTheDatagramAndItsTimesInMilliseconds) {
    const PacingGrid grid(
        arrivals([](size_t k) { return k == 3U   ? -10ms
                                       : k == 4U ? 170ms
                                                 : 0ms; }, BURST, 9U), BURST);
    EXPECT_EQ(grid.faults(TOLERANCE),
              (std::vector<std::string>{
                  "datagram 3 arrived 10.00 ms before its place on the 60.00 ms grid (at most 2.00 ms)",
                  "datagram 4 arrived 170.00 ms after its place on the 60.00 ms grid (at most 150.00 ms)"}));
    EXPECT_EQ(grid.text(),
              "lateness in ms of each datagram against the grid: +0.00 +0.00 +0.00 -10.00 +170.00 "
              "+0.00 +0.00 +0.00 +0.00");

    EXPECT_EQ(PacingGrid({}, BURST).faults(TOLERANCE), std::vector<std::string>{"no datagram arrived"});
}
