// SPDX-License-Identifier: GPL-2.0-or-later
// SIGHUP and the DMR side of the real daemon: a reload that leaves the link's settings as they
// are keeps the gateway logged in, one that moves the master's port starts a new master there
// and frees the old port, and one that turns DMR off closes it. A gateway is scripted byte by
// byte on loopback. This file's own addresses are 127.0.0.155 and 127.0.0.156.
#include "dmr/HomebrewPacket.h"
#include "dmr/HomebrewWire.h"
#include "support/LoopbackPeer.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;

namespace {
const char MASTER_IP[] = "127.0.0.155";
const char GATEWAY_IP[] = "127.0.0.156";
const uint32_t GATEWAY_ID = 10000001U;
const std::string PASSWORD = "passphrase";

std::string config(unsigned int port, unsigned int talkgroup, bool dmr = true) {
    return "callsign=q0test\nsendA=0\nformat=2\ninterval=0\ndmr=" + std::string(dmr ? "1" : "0") +
           "\ndmrAddress=" + MASTER_IP + "\ndmrPort=" + std::to_string(port) +
           "\ndmrId=10000100\ndmrPassword=" + PASSWORD + "\ndmrTalkgroup=" + std::to_string(talkgroup) + "\n";
}

uint32_t saltOf(const Bytes& ack) {
    return (static_cast<uint32_t>(ack[6]) << 24) | (static_cast<uint32_t>(ack[7]) << 16) |
           (static_cast<uint32_t>(ack[8]) << 8) | ack[9];
}

// The gateway's side of the login; the master's answers as they come.
::testing::AssertionResult logIn(const LoopbackPeer& gateway, unsigned int port) {
    const sockaddr_in master = LoopbackPeer::address(MASTER_IP, port);
    const auto nothing = []() {};
    gateway.sendTo(wire("RPTL", GATEWAY_ID), master);
    const Bytes salt = gateway.receiveWhile(nothing);
    if (salt.size() != 10U || std::string(salt.begin(), salt.begin() + 6) != "RPTACK")
        return ::testing::AssertionFailure() << "no salt from port " << port;
    gateway.sendTo(wireKey(GATEWAY_ID, saltOf(salt), PASSWORD), master);
    if (gateway.receiveWhile(nothing) != wire("RPTACK", GATEWAY_ID))
        return ::testing::AssertionFailure() << "the key was not taken";
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = "Q0TEST";
    gateway.sendTo(CHomebrewPacket::config(GATEWAY_ID, fields), master);
    if (gateway.receiveWhile(nothing) != wire("RPTACK", GATEWAY_ID))
        return ::testing::AssertionFailure() << "the configuration was not taken";
    return ::testing::AssertionSuccess();
}

// The master's answer to a ping; empty when none comes within `wait`.
Bytes ping(const LoopbackPeer& gateway, unsigned int port, std::chrono::milliseconds wait = 5s) {
    gateway.sendTo(wire("RPTPING", GATEWAY_ID), LoopbackPeer::address(MASTER_IP, port));
    return gateway.receiveWhile([]() {}, nullptr, wait);
}

void reload(const Station& station, DaemonProcess& daemon, const std::string& text, size_t count) {
    station.writeConfigText(text);
    ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
    const std::string log = station.logFile("2026-06-21");
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const std::string content = readFile(log);
        size_t found = 0U;
        // Each reading of the settings ends its DMR side before the summary's DMR line.
        for (size_t at = content.find(": DMR: "); at != std::string::npos;
             at = content.find(": DMR: ", at + 1U))
            found++;
        if (found >= count)
            return;
        ASSERT_LT(std::chrono::steady_clock::now(), end) << content;
        std::this_thread::sleep_for(50ms);
    }
}
} // namespace

TEST(DMRReload, TheSessionOutlivesAReloadThatKeepsItsLinkAndMovesWithItsPort) {
    Station station;
    station.writeConfigText(config(62031U, 9U));
    MovableClock clock(station.dir(), "2026-06-21 14:20:00");
    DaemonProcess::Options options = station.options("");
    clock.apply(options);
    DaemonProcess daemon(options);
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s)) << readFile(station.stderrPath());
    // A DMR-only station still has an announcement to come.
    EXPECT_TRUE(waitForText(log, "Next announcement at 2026-06-21 14:30:00", 1s)) << readFile(log);

    LoopbackPeer gateway(GATEWAY_IP);
    ASSERT_TRUE(gateway.bound()) << gateway.error();
    ASSERT_TRUE(logIn(gateway, 62031U)) << readFile(log);
    EXPECT_EQ(ping(gateway, 62031U), wire("MSTPONG", GATEWAY_ID));

    // Another talkgroup is a setting of the next call: the gateway stays logged in.
    reload(station, daemon, config(62031U, 91U), 2U);
    EXPECT_TRUE(waitForText(log, "talkgroup 91 slot 2", 1s)) << readFile(log);
    EXPECT_EQ(ping(gateway, 62031U), wire("MSTPONG", GATEWAY_ID)) << readFile(log);

    // Another port is another master: the old port is closed, the new one knows no gateway yet.
    reload(station, daemon, config(62032U, 91U), 3U);
    EXPECT_TRUE(ping(gateway, 62031U, 1s).empty()) << readFile(log);
    EXPECT_EQ(ping(gateway, 62032U), wire("MSTNAK", GATEWAY_ID)) << readFile(log);
    ASSERT_TRUE(logIn(gateway, 62032U)) << readFile(log);
    EXPECT_EQ(ping(gateway, 62032U), wire("MSTPONG", GATEWAY_ID));

    // DMR off: nothing listens any more.
    reload(station, daemon, config(62032U, 91U, false), 4U);
    EXPECT_TRUE(waitForText(log, "DMR: off", 1s)) << readFile(log);
    EXPECT_TRUE(ping(gateway, 62032U, 1s).empty()) << readFile(log);
    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}
