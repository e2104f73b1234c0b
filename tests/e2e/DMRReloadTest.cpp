// SPDX-License-Identifier: GPL-2.0-or-later
// SIGHUP and the DMR side of the real daemon: a reload that leaves the link's settings as they
// are keeps the gateway logged in, one that moves the master's port starts a new master there
// and frees the old port, and one that turns DMR off closes it; either way the gateway logged in
// is told with MSTCL. A port taken at the start is listened on once it is free, at a reload or
// on the master's own timer. A gateway is scripted byte by byte on loopback. This file's own
// addresses are 127.0.0.155, 127.0.0.156 and 127.0.34.40 to 127.0.34.43.
#include "dmr/HomebrewPacket.h"
#include "dmr/HomebrewWire.h"
#include "support/LoopbackPeer.h"
#include "support/MovableClock.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const char MASTER_IP[] = "127.0.0.155";
const char GATEWAY_IP[] = "127.0.0.156";
const uint32_t GATEWAY_ID = 10000001U;
const std::string PASSWORD = "passphrase";

std::string config(unsigned int port, unsigned int talkgroup, bool dmr = true,
                   const char* masterIp = MASTER_IP) {
    return "callsign=q0test\nsendA=0\nformat=2\ninterval=0\ndmr=" + std::string(dmr ? "1" : "0") +
           "\ndmrAddress=" + masterIp + "\ndmrPort=" + std::to_string(port) +
           "\ndmrId=10000100\ndmrPassword=" + PASSWORD + "\ndmrTalkgroup=" + std::to_string(talkgroup) + "\n";
}

uint32_t saltOf(const Bytes& ack) {
    return (static_cast<uint32_t>(ack[6]) << 24) | (static_cast<uint32_t>(ack[7]) << 16) |
           (static_cast<uint32_t>(ack[8]) << 8) | ack[9];
}

// Another program's socket on the port, which the daemon started after it does not inherit;
// -1 when it cannot be had.
int holdPort(const char* ip, unsigned int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackPeer::address(ip, port);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The gateway's side of the login; the master's answers as they come.
::testing::AssertionResult logIn(const LoopbackPeer& gateway, unsigned int port,
                                 const char* masterIp = MASTER_IP) {
    const sockaddr_in master = LoopbackPeer::address(masterIp, port);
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
Bytes ping(const LoopbackPeer& gateway, unsigned int port, std::chrono::milliseconds wait = 5s,
           const char* masterIp = MASTER_IP) {
    gateway.sendTo(wire("RPTPING", GATEWAY_ID), LoopbackPeer::address(masterIp, port));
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

    // Another port is another master: the old one closes the gateway's link and its port, the
    // new one knows no gateway yet.
    reload(station, daemon, config(62032U, 91U), 3U);
    sockaddr_in from;
    EXPECT_EQ(gateway.receiveWhile([]() {}, &from, 2s), wire("MSTCL", GATEWAY_ID)) << readFile(log);
    EXPECT_EQ(ntohs(from.sin_port), 62031U);
    EXPECT_TRUE(ping(gateway, 62031U, 1s).empty()) << readFile(log);
    EXPECT_EQ(ping(gateway, 62032U), wire("MSTNAK", GATEWAY_ID)) << readFile(log);
    ASSERT_TRUE(logIn(gateway, 62032U)) << readFile(log);
    EXPECT_EQ(ping(gateway, 62032U), wire("MSTPONG", GATEWAY_ID));

    // DMR off: nothing listens any more.
    reload(station, daemon, config(62032U, 91U, false), 4U);
    EXPECT_TRUE(waitForText(log, "DMR: off", 1s)) << readFile(log);
    EXPECT_EQ(gateway.receiveWhile([]() {}, &from, 2s), wire("MSTCL", GATEWAY_ID)) << readFile(log);
    EXPECT_EQ(ntohs(from.sin_port), 62032U);
    EXPECT_TRUE(ping(gateway, 62032U, 1s).empty()) << readFile(log);
    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}

// The master's port is held by another program when the daemon starts: the summary says the
// master is not listening, and once the port is free a reload, or else the master's own timer,
// makes it listen.
TEST(DMRReload, AMasterPortTakenAtTheStartIsListenedOnOnceItIsFree) {
    for (const bool byReload : {true, false}) {
        SCOPED_TRACE(byReload ? "freed, then SIGHUP" : "freed, no SIGHUP");
        const char* const masterIp = byReload ? "127.0.34.40" : "127.0.34.41";
        const char* const gatewayIp = byReload ? "127.0.34.42" : "127.0.34.43";
        Station station;
        station.writeConfigText(config(62031U, 9U, true, masterIp));
        int holder = holdPort(masterIp, 62031U);
        ASSERT_GE(holder, 0);
        MovableClock clock(station.dir(), "2026-06-21 14:20:00");
        DaemonProcess::Options options = station.options("");
        clock.apply(options);
        DaemonProcess daemon(options);
        const std::string log = station.logFile("2026-06-21");
        ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s)) << readFile(station.stderrPath());
        const std::string where = std::string(masterIp) + ":62031";
        EXPECT_TRUE(waitForText(log, "W: 2026-06-21 14:20:0", 1s)) << readFile(log);
        EXPECT_NE(readFile(log).find(": DMR: the master is not listening on " + where +
                                     " (Address already in use): no gateway can log in"),
                  std::string::npos)
            << readFile(log);

        ::close(holder);
        if (byReload)
            reload(station, daemon, config(62031U, 9U, true, masterIp), 2U);
        const std::string listening = "The DMR master listens on " + where + " now";
        ASSERT_TRUE(waitForText(log, listening, byReload ? 2s : 15s)) << readFile(log);
        LoopbackPeer gateway(gatewayIp);
        ASSERT_TRUE(gateway.bound());
        ASSERT_TRUE(logIn(gateway, 62031U, masterIp)) << readFile(log);
        EXPECT_EQ(ping(gateway, 62031U, 5s, masterIp), wire("MSTPONG", GATEWAY_ID));
        const std::string text = readFile(log);
        // Said once each way, however many tries it took.
        EXPECT_EQ(text.find("Cannot listen as the DMR master on " + where),
                  text.rfind("Cannot listen as the DMR master on " + where))
            << text;
        EXPECT_EQ(text.find(listening), text.rfind(listening)) << text;
        EXPECT_EQ(text.find("Cannot bind"), std::string::npos) << text;
        if (byReload) {
            // The reload's summary no longer says it is not listening.
            EXPECT_EQ(text.find(": DMR: the master is not listening"),
                      text.rfind(": DMR: the master is not listening"))
                << text;
        }
        EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
    }
}
