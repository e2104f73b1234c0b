// SPDX-License-Identifier: GPL-2.0-or-later
// What anyone who reaches the daemon's DMR master port can send without a password: a flood
// of empty datagrams across a due minute. It costs the log a line, the logged-in gateway keeps
// its session, gets the call and has its pings answered after the flood, and the D-STAR
// header leaves on time. Addresses: 127.0.35.40 to 127.0.35.42.
#include "announcer/VoicePack.h"
#include "support/DMRCounterpart.h"
#include "support/DMRVoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"
#include "support/TextSearch.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
const char* const DATE = "2026-06-21";
const uint16_t MASTER_PORT = 62031U;
const char* const PASSWORD = "passphrase";
const auto DUE_LATENESS = 1000ms;

DMRCounterpart::Settings gatewayAt(const std::string& address, uint32_t id) {
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Gateway;
    settings.own = {address, 62032U};
    settings.daemon = {"127.0.35.40", MASTER_PORT};
    settings.id = id;
    settings.password = PASSWORD;
    return settings;
}
} // namespace

TEST(EmptyDatagramFlood, TheMasterPortLogsALineKeepsItsGatewayAndTheHeaderIsOnTime) {
    Station station;
    station.writeConfigText(
        "callsign=q0test\nsendA=1\naddress=127.0.35.40\nlanguage=1\nformat=0\ninterval=0\n"
        "dmr=1\ndmrAddress=127.0.35.40\ndmrPort=" +
        std::to_string(MASTER_PORT) + "\ndmrPassword=" + PASSWORD +
        "\ndmrId=12340040\ndmrSource=12340042\ndmrTalkgroup=9\ndmrSlot=2\n");
    const VoicePack dstar({{"It_is", 5U}, {"half_past", 7U}, {"two", 4U}});
    station.dir().write("home/TIME_en_GB.ambe", dstar.data());
    station.dir().write("home/TIME_en_GB.indx", dstar.index());
    const DMRVoicePack dmr({{"It_is", 8U}, {"half_past", 6U}, {"two", 4U}});
    station.dir().write("home/DMR_en_GB.ambe", dmr.data());
    station.dir().write("home/DMR_en_GB.indx", dmr.index());
    G2Receiver receiver("127.0.35.40");
    DMRCounterpart gateway(gatewayAt("127.0.35.41", 12340040U));

    const TestClock::time_point due = TestClock::now() + 6s;
    DaemonProcess daemon(station.options(std::string(DATE) + " 14:29:54"));
    ASSERT_TRUE(gateway.waitForLogin(3s)) << readFile(station.logFile(DATE));

    // From the login to a second after the due minute, as fast as loopback takes them.
    unsigned long sent = 0UL;
    std::thread flood([&sent, due] {
        const LoopbackSocket flooder("127.0.35.42", 0U);
        const UdpEndpoint master = {"127.0.35.40", MASTER_PORT};
        while (TestClock::now() < due + 1s) {
            for (int n = 0; n < 100; n++)
                flooder.send(std::vector<uint8_t>(), master);
            sent += 100UL;
            std::this_thread::sleep_for(1ms);
        }
    });
    flood.join();
    ASSERT_GT(sent, 10000UL);

    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(receiver.waitForEnds(1U, 10s)) << readFile(log);
    ASSERT_TRUE(gateway.waitForData(1U, 10s)) << readFile(log);
    EXPECT_TRUE(gateway.waitForDataQuiet(500ms, 15s));

    // The gateway's pings after the flood are answered as ever.
    const size_t pongs = gateway.count("MSTPONG");
    const TestClock::time_point deadline = TestClock::now() + 10s;
    while (gateway.count("MSTPONG") == pongs && TestClock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(gateway.count("MSTPONG"), pongs);
    EXPECT_TRUE(gateway.isLoggedIn());

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_GE(streams[0].firstHeader, due - 100ms);
    EXPECT_LE(streams[0].firstHeader, due + DUE_LATENESS)
        << millisecondsOf(streams[0].firstHeader - due) << " ms after the due minute";
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    const std::string text = readFile(log);
    // One line for the whole flood (two should it straddle the limit's minute).
    const size_t lines = occurrences(text, "DMR datagram from 127.0.35.42:");
    EXPECT_GE(lines, 1U) << text;
    EXPECT_LE(lines, 2U) << text;
    EXPECT_EQ(occurrences(text, "Error returned from"), 0U) << text;
    EXPECT_EQ(occurrences(text, "Sending DMR voice \"It is half past two\" to talkgroup 9 on slot 2"), 1U)
        << text;
    EXPECT_EQ(gateway.faults(), std::vector<std::string>());
}
