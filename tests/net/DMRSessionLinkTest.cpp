// SPDX-License-Identifier: GPL-2.0-or-later
// The Homebrew sessions on a real UDP socket against a scripted counterpart on loopback. This
// file's own addresses are 127.0.0.140 to 127.0.0.143, 127.0.35.4, 127.0.35.5 and 127.0.36.3.
#include "net/DMRSessionLink.h"

#include "dmr/HomebrewPacket.h"
#include "dmr/HomebrewWire.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeer.h"
#include "util/ClockWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const int64_t T0 = 1797300000;
const uint32_t ID = 12345678U;
const char MASTER_IP[] = "127.0.0.140";
const unsigned int MASTER_PORT = 62030U;
const char GATEWAY_IP[] = "127.0.0.141";
const char NETWORK_MASTER_IP[] = "127.0.0.142";
const char STRANGER_IP[] = "127.0.0.143";
const std::string PASSWORD = "passphrase";
const uint32_t SALT = 0x01020304U;

std::string text(const sockaddr_in& address) {
    return std::string(::inet_ntoa(address.sin_addr)) + ":" + std::to_string(ntohs(address.sin_port));
}

Bytes configOf(uint32_t id, const std::string& callsign) {
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = callsign;
    return CHomebrewPacket::config(id, fields);
}
} // namespace

TEST(DmrSessionLink, AMasterAnswersAGatewayFromItsOwnAddressAndSendsVoiceThere) {
    LogCapture log;
    CDMRMasterSession session(PASSWORD, 0U, []() { return SALT; });
    CDMRSessionLink link(session, MASTER_IP, MASTER_PORT);
    ASSERT_TRUE(link.open());
    LoopbackPeer gateway(GATEWAY_IP);
    ASSERT_TRUE(gateway.bound()) << gateway.error();
    const sockaddr_in master = LoopbackPeer::address(MASTER_IP, MASTER_PORT);

    const struct {
        Bytes in;
        Bytes out;
    } steps[] = {
        {wire("RPTL", ID), wire("RPTACK", SALT)},
        {wireKey(ID, SALT, PASSWORD), wire("RPTACK", ID)},
        {configOf(ID, "Q0ABC"), wire("RPTACK", ID)},
        {wire("RPTPING", ID), wire("MSTPONG", ID)},
    };
    for (const auto& step : steps) {
        gateway.sendTo(step.in, master);
        sockaddr_in from;
        EXPECT_EQ(gateway.receive(&link, T0, &from), step.out);
        EXPECT_EQ(text(from), std::string(MASTER_IP) + ":" + std::to_string(MASTER_PORT));
    }
    const std::string gatewayText = std::string(GATEWAY_IP) + ":" + std::to_string(gateway.port());
    EXPECT_EQ(log.count("DMR gateway 12345678 (Q0ABC) at " + gatewayText + " logged in"), 1U) << log.dump();

    SessionAddress target = {0U, 0U};
    ASSERT_TRUE(session.gatewayFor(T0, target));
    EXPECT_EQ(target.text(), gatewayText);
    HomebrewData data = HomebrewData();
    data.peer = ID;
    data.destination = 9U;
    const Bytes voice = CHomebrewPacket::dmrd(data);
    EXPECT_TRUE(link.send(voice.data(), static_cast<unsigned int>(voice.size()), target));
    EXPECT_EQ(gateway.receive(&link, T0), voice);

    // Junk gets no answer and a line in the log.
    gateway.sendTo(Bytes{'R', 'P', 'T', 'X'}, master);
    gateway.sendTo(wire("RPTPING", ID), master);
    EXPECT_EQ(gateway.receive(&link, T0 + 1), wire("MSTPONG", ID))
        << "an answer to junk, or none to the ping";
    EXPECT_EQ(log.count("is no Homebrew packet of the right length (4 bytes starting \"RPTX\")"), 1U)
        << log.dump();

    // The daemon stops: the gateway is told at once, from the master's own address.
    link.close(T0 + 2);
    sockaddr_in from;
    EXPECT_EQ(gateway.receive(nullptr, T0 + 2, &from), wire("MSTCL", ID));
    EXPECT_EQ(text(from), std::string(MASTER_IP) + ":" + std::to_string(MASTER_PORT));
    EXPECT_EQ(log.count("Closed the link of the DMR gateway 12345678 (Q0ABC) at " + gatewayText + " (MSTCL)"),
              1U)
        << log.dump();
    EXPECT_EQ(link.descriptor(), -1);
}

TEST(DmrSessionLink, AMasterWhosePortIsTakenSaysWhyAndLogsNothingOfItsOwn) {
    // This test's own address: 127.0.34.20.
    const wxString address = wxT("127.0.34.20");
    EXPECT_EQ(CDMRSessionLink::listenError(address, MASTER_PORT), 0);
    EXPECT_EQ(CDMRSessionLink::listenError(wxT("no.such.address"), MASTER_PORT), EINVAL);
    LogCapture log;
    CDMRMasterSession session(PASSWORD, 0U, []() { return SALT; });
    CDMRSessionLink holder(session, address, MASTER_PORT);
    ASSERT_TRUE(holder.open());
    EXPECT_EQ(holder.openError(), 0);
    EXPECT_EQ(CDMRSessionLink::listenError(address, MASTER_PORT), EADDRINUSE);
    CDMRSessionLink second(session, address, MASTER_PORT);
    EXPECT_FALSE(second.open());
    EXPECT_EQ(second.openError(), EADDRINUSE);
    EXPECT_EQ(second.descriptor(), -1);
    EXPECT_TRUE(log.records().empty()) << log.dump();
    holder.close(T0);
    EXPECT_TRUE(second.open());
    EXPECT_EQ(second.openError(), 0);
}

TEST(DmrSessionLink, APeerLogsInToAMasterAndClosesTheLink) {
    LogCapture log;
    LoopbackPeer network(NETWORK_MASTER_IP);
    ASSERT_TRUE(network.bound()) << network.error();
    SessionAddress masterAddress = {0U, 0U};
    ASSERT_TRUE(
        CDMRSessionLink::resolve(wxString::FromAscii(NETWORK_MASTER_IP), network.port(), masterAddress));
    const std::string masterName = std::string(NETWORK_MASTER_IP) + ":" + std::to_string(network.port());
    EXPECT_EQ(masterAddress.text(), masterName);

    DMRPeerSettings settings = DMRPeerSettings();
    settings.id = ID;
    settings.password = PASSWORD;
    settings.callsign = "Q0ABC";
    settings.colourCode = 1U;
    settings.slots = 2U;
    settings.packageId = "20190621";
    CDMRPeerSession session(settings, masterAddress, masterName);
    CDMRSessionLink link(session);
    ASSERT_TRUE(link.open());
    link.start(T0);

    sockaddr_in peer;
    EXPECT_EQ(network.receive(&link, T0, &peer), wire("RPTL", ID));
    network.sendTo(wire("RPTACK", SALT), peer);
    EXPECT_EQ(network.receive(&link, T0), wireKey(ID, SALT, PASSWORD));
    network.sendTo(wire("RPTACK", ID), peer);
    const Bytes config = network.receive(&link, T0);
    ASSERT_EQ(config.size(), 302U);
    EXPECT_EQ(Bytes(config.begin(), config.begin() + 16),
              wire("RPTC", ID, Bytes{'Q', '0', 'A', 'B', 'C', ' ', ' ', ' '}));
    network.sendTo(wire("RPTACK", ID), peer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!session.isReady(T0) && std::chrono::steady_clock::now() < deadline) {
        link.poll(T0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(session.isReady(T0));
    EXPECT_EQ(log.count("Logged in to the DMR master " + masterName + " as 12345678 (Q0ABC)"), 1U)
        << log.dump();

    // The pings come from the same socket.
    sockaddr_in from;
    EXPECT_EQ(network.receive(&link, T0 + CDMRPeerSession::PING_INTERVAL_S, &from), wire("RPTPING", ID));
    EXPECT_EQ(text(from), text(peer));

    // A refusal from another address is no refusal of the master's.
    LoopbackPeer stranger(STRANGER_IP);
    ASSERT_TRUE(stranger.bound()) << stranger.error();
    stranger.sendTo(wire("MSTNAK", ID), peer);
    const auto strangerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (log.count("which is not the master") == 0U &&
           std::chrono::steady_clock::now() < strangerDeadline) {
        link.poll(T0 + CDMRPeerSession::PING_INTERVAL_S);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(log.count("DMR datagram from " + std::string(STRANGER_IP)), 1U) << log.dump();
    EXPECT_EQ(session.state(), DMR_PEER_LOGGED_IN);

    link.close(T0 + 6);
    EXPECT_EQ(network.receive(nullptr, T0 + 6), wire("RPTCL", ID));
}

namespace {
// Whether a datagram waits on the socket, without taking it.
bool datagramWaits(int fd) {
    unsigned char byte = 0U;
    return ::recv(fd, &byte, sizeof(byte), MSG_PEEK | MSG_DONTWAIT) >= 0;
}
} // namespace

// During a call the link is polled with the instant of the next burst: once it has come no
// datagram is read, however many wait, and the session's timer still runs (a due ping goes
// out); with time left, what waits is read.
TEST(DmrSessionLink, APollWithADeadlineReadsNothingOnceItHasComeAndStillRunsTheTimer) {
    LogCapture log;
    const char* const ip = "127.0.36.3";
    LoopbackPeer network(ip);
    ASSERT_TRUE(network.bound());
    SessionAddress masterAddress = {0U, 0U};
    ASSERT_TRUE(CDMRSessionLink::resolve(wxString::FromAscii(ip), network.port(), masterAddress));
    DMRPeerSettings settings = DMRPeerSettings();
    settings.id = ID;
    settings.password = PASSWORD;
    settings.slots = 2U;
    CDMRPeerSession session(settings, masterAddress, masterAddress.text());
    // Logged in by feeding the session the master's answers itself: the socket plays no part.
    session.start(T0);
    for (const Bytes& answer : {wire("RPTACK", SALT), wire("RPTACK", ID), wire("RPTACK", ID)})
        session.receive(answer.data(), answer.size(), masterAddress, T0);
    ASSERT_TRUE(session.isReady(T0)) << session.whyNotReady(T0);

    CDMRSessionLink link(session);
    ASSERT_TRUE(link.open());
    // A call's first packet, which gives the master the peer's address.
    const Bytes voice = CHomebrewPacket::dmrd(HomebrewData());
    ASSERT_TRUE(link.send(voice.data(), static_cast<unsigned int>(voice.size()), masterAddress));
    sockaddr_in peer = {};
    ASSERT_EQ(network.receive(nullptr, T0, &peer), voice);
    // Delivered on loopback before sendto returns.
    for (int i = 0; i < 20; i++)
        network.sendTo(wire("MSTPONG", ID), peer);
    ASSERT_TRUE(datagramWaits(link.descriptor()));

    const int64_t pingDue = T0 + CDMRPeerSession::PING_INTERVAL_S;
    link.poll(pingDue, CClockWait::monotonicNs());
    EXPECT_TRUE(datagramWaits(link.descriptor())) << "a datagram read after the deadline";
    EXPECT_EQ(network.receive(nullptr, pingDue), wire("RPTPING", ID)) << "no ping from the timer";

    link.poll(pingDue, CClockWait::monotonicNs() + 1000000000);
    EXPECT_FALSE(datagramWaits(link.descriptor())) << "datagrams left with time to read them";
    EXPECT_EQ(session.state(), DMR_PEER_LOGGED_IN);
}

// Empty datagrams are junk like any other to the session: a flood of them costs one line,
// and the login that follows is answered as usual.
TEST(DmrSessionLink, AFloodOfEmptyDatagramsCostsOneLineAndTheLoginAfterIsAnswered) {
    LogCapture log;
    CDMRMasterSession session(PASSWORD, 0U, []() { return SALT; });
    CDMRSessionLink link(session, "127.0.35.4", MASTER_PORT);
    ASSERT_TRUE(link.open());
    LoopbackPeer gateway("127.0.35.5");
    ASSERT_TRUE(gateway.bound());
    const sockaddr_in master = LoopbackPeer::address("127.0.35.4", MASTER_PORT);

    // More than one poll takes, in rounds the socket's buffer holds.
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 150; i++)
            gateway.sendTo(Bytes(), master);
        link.poll(T0 + round / 10);
    }
    gateway.sendTo(wire("RPTL", ID), master);
    EXPECT_EQ(gateway.receive(&link, T0 + 2), wire("RPTACK", SALT));

    EXPECT_EQ(log.count("is no Homebrew packet of the right length (0 bytes)"), 1U) << log.dump();
    EXPECT_EQ(log.records().size(), 1U) << log.dump();
}
