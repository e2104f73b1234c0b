// SPDX-License-Identifier: GPL-2.0-or-later
// How ntp_adjtime's answer is read as the clock's synchronisation state.
#include "util/ClockState.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/timex.h>

TEST(ClockStateClassify, ResultAndStatusWord) {
    const struct {
        int result;
        int status;
        CLOCK_STATE state;
    } cases[] = {
        {TIME_OK, 0, CLOCK_SYNCHRONISED},
        {TIME_OK, STA_PLL, CLOCK_SYNCHRONISED},
        {TIME_INS, STA_PLL, CLOCK_SYNCHRONISED},
        {TIME_WAIT, 0, CLOCK_SYNCHRONISED},
        {TIME_OK, STA_UNSYNC, CLOCK_UNSYNCHRONISED},
        {TIME_OK, STA_PLL | STA_UNSYNC, CLOCK_UNSYNCHRONISED},
        {TIME_ERROR, 0, CLOCK_UNSYNCHRONISED},
        {TIME_ERROR, STA_UNSYNC, CLOCK_UNSYNCHRONISED},
        {-1, 0, CLOCK_UNKNOWN},
        {-1, STA_UNSYNC, CLOCK_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CClockState::classify(c.result, c.status), c.state) << c.result << " " << c.status;
}

TEST(ClockStateDescribe, NamesTheStateAndWhyItIsUnknown) {
    EXPECT_EQ(CClockState::describe(CLOCK_SYNCHRONISED, 0), "synchronised");
    EXPECT_EQ(CClockState::describe(CLOCK_UNSYNCHRONISED, 0), "not synchronised");
    EXPECT_EQ(CClockState::describe(CLOCK_UNKNOWN, EPERM), "unknown (ntp_adjtime: Operation not permitted)");
}
