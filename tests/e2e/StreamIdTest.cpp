// SPDX-License-Identifier: GPL-2.0-or-later
// Every process draws its own stream ids: two announcements from two processes must not
// reach the gateway as the same stream.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(StreamIds, TwoProcessesDrawDifferentIds) {
    StationSettings settings;
    settings.address = "127.0.0.98";
    Station station(settings);
    G2Receiver receiver("127.0.0.98");

    DaemonProcess::Options options = station.options("");
    options.program = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";
    options.args = {"-nolog", "-confdir", station.conf(), "-time", "12:00"};
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());
    ASSERT_TRUE(receiver.waitForEnds(2U, 5s));

    const std::vector<ReceivedStream> streams = receiver.streams();
    // Each transmission is a stream of its own; equal ids would mean both processes drew alike.
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_NE(streams[0].id, streams[1].id);
    EXPECT_EQ(streams[0].frames.size(), 22U);
    EXPECT_EQ(streams[1].frames.size(), 22U);
}
