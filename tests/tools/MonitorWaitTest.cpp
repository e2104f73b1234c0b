// SPDX-License-Identifier: GPL-2.0-or-later
// How long the idle monitor waits: until the first open stream falls silent for good or the
// time limit is up, whichever comes first.
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/MonitorLoop.h"

#include "dstar/HeaderData.h"

#include <arpa/inet.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
const double NONE = std::numeric_limits<double>::infinity();

std::vector<unsigned char> headerDatagram(unsigned int id) {
    CHeaderData header;
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    header.setYourCall(wxT("CQCQCQ"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setRptCall2(wxT("Q0TEST A"));
    header.setId(id);
    std::vector<unsigned char> datagram(G2_HEADER_LENGTH_BYTES);
    header.getG2Data(datagram.data(), G2_HEADER_LENGTH_BYTES, true);
    return datagram;
}
} // namespace

TEST(MonitorWait, TimeoutIsTheFirstOfExpiryAndLimit) {
    const struct {
        double expiry;
        double limit;
        double now;
        int timeout;
    } cases[] = {
        {NONE, -1.0, 0.0, -1},          // nothing open, no limit: wait for a datagram
        {NONE, 5000.0, 1000.0, 4000},   // the limit
        {2500.0, 5000.0, 1000.0, 1500}, // the stream first
        {6000.0, 5000.0, 1000.0, 4000}, // the limit first
        {2500.0, -1.0, 1000.0, 1500},   //
        {1000.2, -1.0, 1000.0, 1},      // rounded up, never early
        {999.0, -1.0, 1000.0, 0},       // already due
        {NONE, 1000.0, 1000.0, 0},      //
        {1e12, -1.0, 0.0, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.timeout, CMonitorLoop::waitTimeoutMs(c.expiry, c.limit, c.now))
            << c.expiry << " " << c.limit << " " << c.now;
}

TEST(MonitorWait, NextExpiryFollowsTheOldestSilence) {
    CG2Monitor monitor(nullptr, 2000.0);
    EXPECT_TRUE(std::isinf(monitor.nextExpiry()));

    in_addr from;
    from.s_addr = ::inet_addr("127.0.24.50");
    wxString reason;
    const std::vector<unsigned char> first = headerDatagram(1U);
    const std::vector<unsigned char> second = headerDatagram(2U);
    monitor.receive(first.data(), static_cast<unsigned int>(first.size()), from, 40000U, 100.0, reason);
    monitor.receive(second.data(), static_cast<unsigned int>(second.size()), from, 40000U, 700.0, reason);
    EXPECT_DOUBLE_EQ(2100.0, monitor.nextExpiry());

    // The first stream heard again: the second is now the first to fall silent.
    monitor.receive(first.data(), static_cast<unsigned int>(first.size()), from, 40000U, 900.0, reason);
    EXPECT_DOUBLE_EQ(2700.0, monitor.nextExpiry());

    monitor.expire(2700.0);
    EXPECT_DOUBLE_EQ(2900.0, monitor.nextExpiry());
    monitor.finishAll();
    EXPECT_TRUE(std::isinf(monitor.nextExpiry()));
}
