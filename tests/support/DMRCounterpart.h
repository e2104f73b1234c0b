// SPDX-License-Identifier: GPL-2.0-or-later
// The other end of the daemon's DMR link, scripted for tests on its own loopback address and
// port. As a gateway it logs in to the daemon's master (RPTL, RPTK with the password's proof,
// RPTC) and pings, answering nothing else, and keeps each ping's round trip (it may be told
// to ping only late after its login, as real gateways do, and to send packets of the
// protocol's extensions beside); a close of the master (MSTCL) makes it log in again at once.
// As a network master it answers the daemon's login and pings, checks the proof and where
// each packet comes from, times out a peer that has missed three pings as real masters do,
// or stays silent or refuses when told to. Either way it records every DMRD packet with its
// arrival time, when each kind of datagram arrived, and every breach of the protocol by the
// daemon (a time-out among them) as a fault line.
#ifndef VESPERON_TESTS_SUPPORT_DMRCOUNTERPART_H
#define VESPERON_TESTS_SUPPORT_DMRCOUNTERPART_H

#include "support/LoopbackSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DMRCounterpart {
public:
    enum class Role { Gateway, Master };
    // How a master answers: by the protocol, not at all (a master that is down), or with
    // MSTNAK to every login.
    enum class Answer { Normal, Silent, Refuse };

    struct Settings {
        Role role = Role::Gateway;
        UdpEndpoint own;
        // The daemon's master, which a gateway logs in to; a master answers whoever writes.
        UdpEndpoint daemon;
        // A gateway's login id; for a master the only peer id it lets in, 0 for any.
        uint32_t id = 0U;
        std::string password;
        Answer answer = Answer::Normal;
        std::chrono::milliseconds pingInterval = std::chrono::milliseconds(2000);
        // A gateway sends RPTL again when a login step has had no answer for this long (the
        // daemon's socket may not be open yet), and after a refusal.
        std::chrono::milliseconds loginRetry = std::chrono::milliseconds(500);
        // A gateway's first ping this long after its configuration was taken; 0: at once.
        std::chrono::milliseconds firstPing = std::chrono::milliseconds(0);
        // What a gateway sends right after its configuration was taken (position reports,
        // talker aliases and the like), each once.
        std::vector<std::vector<uint8_t>> extras;
        // A master forgets a peer that has not pinged (or logged in) for `missedPings` of its
        // ping intervals: later pings get MSTNAK, and its voice would be dropped.
        std::chrono::milliseconds peerPingInterval = std::chrono::milliseconds(5000);
        unsigned int missedPings = 3U;
    };

    // A gateway's ping and when the master's pong came; `answered` false while none has.
    struct PingRound {
        TestClock::time_point sent;
        bool answered;
        TestClock::time_point answeredAt;
    };

    explicit DMRCounterpart(const Settings& settings);
    ~DMRCounterpart();
    DMRCounterpart(const DMRCounterpart&) = delete;
    DMRCounterpart& operator=(const DMRCounterpart&) = delete;

    // A gateway: its login was accepted and its first ping answered. A master: a peer's
    // configuration was accepted.
    bool waitForLogin(std::chrono::milliseconds timeout) const;
    bool isLoggedIn() const;
    TestClock::time_point loggedInAt() const;
    // A gateway: its configuration was taken (before its first ping).
    bool waitForConfigTaken(std::chrono::milliseconds timeout) const;
    TestClock::time_point configTakenAt() const;
    // A gateway: the pings it has sent, and when the first went out.
    size_t pingsSent() const;
    TestClock::time_point firstPingAt() const;
    // Waits until at least `count` datagrams with this tag have arrived; false on timeout.
    bool waitForCount(const std::string& tag, size_t count, std::chrono::milliseconds timeout) const;

    // Waits until at least `count` DMRD packets have arrived; false on timeout.
    bool waitForData(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until no DMRD packet has arrived for `quiet`; false when `timeout` passes first.
    bool waitForDataQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;
    // Every DMRD datagram in the order it arrived.
    std::vector<ReceivedDatagram> data() const;
    // How many datagrams beginning with this tag arrived ("RPTPING", "RPTL", ...).
    size_t count(const std::string& tag) const;
    // When each datagram beginning with this tag arrived, in order.
    std::vector<TestClock::time_point> arrivals(const std::string& tag) const;
    // A gateway's pings in the order sent, each with its answer.
    std::vector<PingRound> pingRounds() const;
    // How often a master forgot its peer for want of pings.
    size_t timeouts() const;
    // What the daemon did against the protocol, one line each.
    std::vector<std::string> faults() const;
    // The peer id the master's peer logged in with; 0 before.
    uint32_t peerId() const;
    // The address the master's peer logged in from.
    UdpEndpoint peerAddress() const;

private:
    enum class Step { WaitSalt, WaitKeyAck, WaitConfigAck, LoggedIn, Idle };

    Settings m_settings;
    LoopbackSocket m_socket;
    std::atomic<bool> m_stop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ReceivedDatagram> m_data;
    std::map<std::string, size_t> m_counts;
    std::map<std::string, std::vector<TestClock::time_point>> m_arrivals;
    std::vector<PingRound> m_pingRounds;
    TestClock::time_point m_lastPeerPing;
    size_t m_timeouts;
    std::vector<std::string> m_faults;
    Step m_step;
    bool m_loggedIn;
    TestClock::time_point m_loggedInAt;
    bool m_configTaken;
    TestClock::time_point m_configTakenAt;
    size_t m_pingsSent;
    TestClock::time_point m_firstPingAt;
    TestClock::time_point m_stepSentAt;
    TestClock::time_point m_lastPing;
    TestClock::time_point m_lastData;
    uint32_t m_salt;
    uint32_t m_peerId;
    UdpEndpoint m_peer;
    std::thread m_thread;

    void run();
    void handle(const ReceivedDatagram& datagram);
    void handleAsGateway(const std::string& tag, const ReceivedDatagram& datagram);
    void handleAsMaster(const std::string& tag, const ReceivedDatagram& datagram);
    void onMasterLogin(const ReceivedDatagram& datagram);
    void onMasterKey(const ReceivedDatagram& datagram);
    void onMasterData(const ReceivedDatagram& datagram);
    void tickAsGateway(TestClock::time_point now);
    void tickAsMaster(TestClock::time_point now);
    void sendPing(TestClock::time_point now);
    void sendLogin(TestClock::time_point now);
    void loggedIn(TestClock::time_point now);
    void fault(const std::string& text);
};

// The tag a Homebrew datagram starts with: the longest known one that fits, else "?".
std::string homebrewTag(const std::vector<uint8_t>& bytes);
// The big-endian 32-bit value at `offset`.
uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t offset);

#endif
