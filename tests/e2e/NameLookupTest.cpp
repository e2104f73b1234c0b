// SPDX-License-Identifier: GPL-2.0-or-later
// Host names that the real daemon looks up under the faked clock, through the resolver seam: a
// name server that never answers, a gateway name whose lookups hang after it resolved, and a
// master name that comes up while the daemon runs. No lookup may hold up the D-STAR header of
// a due minute, and the log says what it says without lookups in the background.
// Addresses: 127.0.35.30 to 127.0.35.39.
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
const uint32_t DMR_ID = 12340035U;
const char* const PASSWORD = "passphrase";
// The header leaves well within this of the due instant on an idle machine; a lookup on the
// loop's thread that waits for a name server takes seconds.
const auto DUE_LATENESS = 1000ms;

// British English, the second phrasing: 14:30 is "It is half past two" in both packs.
void writePacks(const Station& station) {
    const VoicePack dstar({{"It_is", 5U}, {"half_past", 7U}, {"two", 4U}});
    station.dir().write("home/TIME_en_GB.ambe", dstar.data());
    station.dir().write("home/TIME_en_GB.indx", dstar.index());
    const DMRVoicePack dmr({{"It_is", 8U}, {"half_past", 6U}, {"two", 4U}});
    station.dir().write("home/DMR_en_GB.ambe", dmr.data());
    station.dir().write("home/DMR_en_GB.indx", dmr.index());
}

std::string configText(const std::string& gateway, const std::string& master) {
    return "callsign=q0test\nsendA=1\naddress=" + gateway +
           "\nlanguage=1\nformat=0\ninterval=0\ndmr=2\ndmrAddress=" + master +
           "\ndmrPort=" + std::to_string(MASTER_PORT) + "\ndmrPassword=" + PASSWORD +
           "\ndmrId=" + std::to_string(DMR_ID) + "\ndmrTalkgroup=9\ndmrSlot=2\n";
}

DaemonProcess::Options withResolverSeam(const Station& station, const std::string& start) {
    DaemonProcess::Options options = station.options(start);
    options.preload.push_back(preloadLibrary("vesperon_resolver_seam"));
    return options;
}
} // namespace

// The gateway's name resolved at the start; by the due minute its lookups hang, and the
// DMR master's name server never answers at all. The header leaves on time to the last good
// address, the DMR side says why it does not announce as it did, and the daemon stops at once
// with lookups still hanging.
TEST(NameLookup, HangingNameServersHoldUpNeitherTheHeaderNorTheStop) {
    Station station;
    station.writeConfigText(configText("q0gateway.test", "q0master.test"));
    writePacks(station);
    G2Receiver receiver("127.0.35.30");
    const std::string hold = station.dir().file("hold");

    DaemonProcess::Options options = withResolverSeam(station, std::string(DATE) + " 14:29:54");
    options.env["VESPERON_SEAM_HOST"] = "q0gateway.test";
    options.env["VESPERON_SEAM_HOST_ADDRESS"] = "127.0.35.30";
    options.env["VESPERON_SEAM_HOST_FILE"] = station.dir().write("resolves", "");
    options.env["VESPERON_SEAM_HOST_HOLD"] = hold;
    options.env["VESPERON_SEAM_SILENT_HOST"] = "q0master.test";
    const TestClock::time_point due = TestClock::now() + 6s;
    DaemonProcess daemon(options);

    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 5s)) << readFile(log);
    // From now on every lookup of the gateway's name waits.
    station.dir().write("hold", "");

    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(log);
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_GE(streams[0].firstHeader, due - 100ms);
    EXPECT_LE(streams[0].firstHeader, due + DUE_LATENESS)
        << millisecondsOf(streams[0].firstHeader - due) << " ms after the due minute";
    // The master's lookup has had its ten seconds by then.
    ASSERT_TRUE(
        waitForText(log, "The DMR master address \"q0master.test\" does not resolve, trying again", 15s))
        << readFile(log);

    const TestClock::time_point stopping = TestClock::now();
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0) << readFile(station.stderrPath());
    EXPECT_LT(TestClock::now() - stopping, 3s) << "the stop waited for a lookup";
    ::unlink(hold.c_str());

    const std::string text = readFile(log);
    EXPECT_TRUE(contains(text, "gateway q0gateway.test (resolves to 127.0.35.30)")) << text;
    EXPECT_EQ(occurrences(text, "Sending voice \"It is half past two\", sending text"), 1U) << text;
    EXPECT_EQ(occurrences(text,
                          ": Not announcing 14:30 on DMR: the DMR master address \"q0master.test\" does not "
                          "resolve\n"),
              1U)
        << text;
    EXPECT_EQ(occurrences(
                  text, "The DMR master address \"q0master.test\" does not resolve, trying again every 10 s"),
              1U)
        << text;
    EXPECT_FALSE(contains(text, "does not resolve, not announcing")) << text;
    EXPECT_FALSE(contains(text, "Cannot find address")) << text;
    EXPECT_FALSE(contains(text, "Cannot send")) << text;
}

// A master's name that does not resolve at the start is tried again in the background and
// used once it resolves: the peer logs in and the due minute's call goes out, no restart.
TEST(NameLookup, AMasterNameThatComesUpLaterIsUsedWithoutARestart) {
    Station station;
    station.writeConfigText(configText("127.0.35.31", "q0master.test"));
    writePacks(station);
    G2Receiver receiver("127.0.35.31");
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Master;
    settings.own = {"127.0.35.32", MASTER_PORT};
    settings.id = DMR_ID;
    settings.password = PASSWORD;
    DMRCounterpart master(settings);
    const std::string resolves = station.dir().file("resolves");

    DaemonProcess::Options options = withResolverSeam(station, std::string(DATE) + " 14:29:35");
    options.env["VESPERON_SEAM_HOST"] = "q0master.test";
    options.env["VESPERON_SEAM_HOST_ADDRESS"] = "127.0.35.32";
    options.env["VESPERON_SEAM_HOST_FILE"] = resolves;
    DaemonProcess daemon(options);

    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(
        log, "The DMR master address \"q0master.test\" does not resolve, trying again every 10 s", 5s))
        << readFile(log);
    station.dir().write("resolves", "");
    ASSERT_TRUE(master.waitForLogin(15s)) << readFile(log);
    EXPECT_TRUE(contains(readFile(log), "The DMR master address \"q0master.test\" resolves again"))
        << readFile(log);

    ASSERT_TRUE(master.waitForData(1U, 30s)) << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s)) << readFile(log);
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);
    const std::string text = readFile(log);
    EXPECT_FALSE(contains(text, "Not announcing 14:30 on DMR")) << text;
    EXPECT_EQ(occurrences(text, "Sending DMR voice \"It is half past two\" to talkgroup 9 on slot 2"), 1U)
        << text;
    EXPECT_EQ(master.faults(), std::vector<std::string>());
}

// A gateway name that resolved and then stops resolving keeps its last address: one warning,
// the due minute goes out there, and a line when it resolves again. Each reload looks the
// name up at once.
TEST(NameLookup, AGatewayNameThatStopsResolvingKeepsItsLastAddress) {
    Station station;
    station.writeConfigText("callsign=q0test\nsendA=1\naddress=q0gateway.test\nformat=2\n");
    G2Receiver receiver("127.0.35.33");
    const std::string resolves = station.dir().write("resolves", "");

    DaemonProcess::Options options = withResolverSeam(station, std::string(DATE) + " 14:29:50");
    options.env["VESPERON_SEAM_HOST"] = "q0gateway.test";
    options.env["VESPERON_SEAM_HOST_ADDRESS"] = "127.0.35.33";
    options.env["VESPERON_SEAM_HOST_FILE"] = resolves;
    DaemonProcess daemon(options);

    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 5s)) << readFile(log);
    ASSERT_EQ(::unlink(resolves.c_str()), 0);
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    ASSERT_TRUE(
        waitForText(log,
                    "The gateway address \"q0gateway.test\" does not resolve any more, sending to its last "
                    "address 127.0.35.33",
                    5s))
        << readFile(log);

    ASSERT_TRUE(receiver.waitForEnds(1U, 20s)) << readFile(log);
    station.dir().write("resolves", "");
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    ASSERT_TRUE(waitForText(log, "The gateway address \"q0gateway.test\" resolves again, to 127.0.35.33", 5s))
        << readFile(log) << readFile(station.stderrPath());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    const std::string text = readFile(log);
    EXPECT_EQ(occurrences(text, "does not resolve any more"), 1U) << text;
    EXPECT_EQ(occurrences(text, "Sending text \"It is 02:30 PM\""), 1U) << text;
    EXPECT_FALSE(contains(text, "not announcing")) << text;
    // The summaries after the reloads say what the name resolved to last.
    EXPECT_EQ(occurrences(text, "gateway q0gateway.test (resolves to 127.0.35.33)"), 3U) << text;
}
