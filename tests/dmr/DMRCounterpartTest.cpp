// SPDX-License-Identifier: GPL-2.0-or-later
// The test counterparts of the daemon's DMR link against this system's own sessions over
// loopback: the scripted gateway logging in to a master session, the scripted master taking
// in a peer session, each refusing or keeping silent when told; and the call reader against
// the calls this system builds, whole and with one fault at a time.
#include "support/DMRCounterpart.h"
#include "dmr/DMRCall.h"
#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "dmr/HomebrewWire.h"
#include "support/DMRCallDecoder.h"
#include "support/DMRVoicePack.h"

#include <arpa/inet.h>
#include <atomic>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {
const uint32_t GATEWAY_ID = 12340011U;
const uint32_t PEER_ID = 12340012U;
const uint32_t SOURCE = 12340013U;
const std::string PASSWORD = "passphrase";
const uint16_t MASTER_PORT = 62031U;
const uint16_t OTHER_PORT = 62032U;

int64_t now() {
    return static_cast<int64_t>(::time(nullptr));
}

SessionAddress sessionAddress(const UdpEndpoint& peer) {
    return SessionAddress{ntohl(::inet_addr(peer.address.c_str())), peer.port};
}

UdpEndpoint udpEndpoint(const SessionAddress& address) {
    in_addr addr;
    addr.s_addr = htonl(address.ip);
    return UdpEndpoint{::inet_ntoa(addr), static_cast<uint16_t>(address.port)};
}

// Runs one of the pure sessions on a loopback socket, as the daemon's glue does: each datagram
// goes in with its sender and the time, each datagram the session hands back goes out, and
// the timer runs every 100 ms. The session is only touched under the pump's lock.
class SessionPump {
public:
    typedef std::function<SessionOutput(const ReceivedDatagram&, int64_t)> Receive;
    typedef std::function<SessionOutput(int64_t)> Tick;

    SessionPump(const UdpEndpoint& own, Receive receive, Tick tick)
        : m_socket(own.address, own.port), m_receive(receive), m_tick(tick), m_stop(false), m_mutex(),
          m_thread(&SessionPump::run, this) {}
    // Either of the sessions: each takes a datagram with its sender and the time, and ticks.
    template <typename Session>
    SessionPump(const UdpEndpoint& own, Session& session)
        : SessionPump(
              own,
              [&session](const ReceivedDatagram& d, int64_t t) {
                  return session.receive(d.bytes.data(), d.bytes.size(), sessionAddress(d.from), t);
              },
              [&session](int64_t t) { return session.tick(t); }) {}
    ~SessionPump() {
        m_stop.store(true);
        m_thread.join();
    }

    void send(const SessionOutput& out) {
        for (const SessionDatagram& datagram : out.datagrams)
            m_socket.send(datagram.bytes, udpEndpoint(datagram.to));
    }
    void sendRaw(const std::vector<uint8_t>& bytes, const UdpEndpoint& to) { m_socket.send(bytes, to); }
    std::mutex& mutex() { return m_mutex; }

private:
    LoopbackSocket m_socket;
    Receive m_receive;
    Tick m_tick;
    std::atomic<bool> m_stop;
    std::mutex m_mutex;
    std::thread m_thread;

    void run() {
        auto lastTick = TestClock::now();
        while (!m_stop.load()) {
            ReceivedDatagram datagram;
            const bool got = m_socket.receive(datagram, 10ms);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (got)
                send(m_receive(datagram, now()));
            if (TestClock::now() - lastTick >= 100ms) {
                lastTick = TestClock::now();
                send(m_tick(now()));
            }
        }
    }
};

// A scripted gateway with the password that logs in to `master` from `own` and pings every
// 200 ms.
DMRCounterpart::Settings gatewaySettings(const UdpEndpoint& own, const UdpEndpoint& master) {
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Gateway;
    settings.own = own;
    settings.daemon = master;
    settings.id = GATEWAY_ID;
    settings.password = PASSWORD;
    settings.pingInterval = 200ms;
    return settings;
}

// The packets of one call of the pack's words as this system builds them, as they would
// arrive 60 ms apart.
std::vector<ReceivedDatagram> builtCall(const DMRCallExpectation& expected,
                                        const std::vector<DMRVoiceWord>& words) {
    DMRCallSettings settings = {expected.source,
                                expected.talkgroup,
                                expected.slot,
                                expected.colourCode,
                                expected.peer,
                                0x12345678U,
                                0U};
    CDMRCall call(settings);
    const std::vector<DMRFrame> pause(DMRVoicePack::PAUSE_FRAMES, DMRVoicePack::SILENCE);
    for (unsigned int i = 0U; i < DMRVoicePack::PAUSES_PER_SIDE; i++)
        call.addWord(pause[0].data(), pause.size());
    for (unsigned int w = 0U; w < words.size(); w++) {
        std::vector<uint8_t> frames;
        for (unsigned int f = 0U; f < words[w].frames; f++) {
            const DMRFrame frame = DMRVoicePack::frameBytes(w, f);
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        call.addWord(frames.data(), words[w].frames);
    }
    for (unsigned int i = 0U; i < DMRVoicePack::PAUSES_PER_SIDE; i++)
        call.addWord(pause[0].data(), pause.size());

    std::vector<ReceivedDatagram> packets;
    const TestClock::time_point start = TestClock::now();
    for (size_t k = 0U; k < call.packetCount(); k++)
        packets.push_back(ReceivedDatagram{call.packet(k), UdpEndpoint{"127.0.0.1", 1U}, start + 60ms * k});
    return packets;
}

const std::vector<DMRVoiceWord> WORDS = {{"one", 2U}, {"two", 3U}, {"three", 7U}};
const DMRCallExpectation EXPECTED = {SOURCE, 91U, PEER_ID, 2U, 3U};

TEST(DMRCounterpartGateway, LogsInToTheMasterSessionPingsAndRecordsVoice) {
    const UdpEndpoint master = {"127.0.29.180", MASTER_PORT};
    const UdpEndpoint own = {"127.0.29.180", OTHER_PORT};
    CDMRMasterSession session(PASSWORD, GATEWAY_ID, [] { return 0x5A17C0DEU; });
    SessionPump pump(master, session);

    DMRCounterpart::Settings settings = gatewaySettings(own, master);
    DMRCounterpart gateway(settings);

    ASSERT_TRUE(gateway.waitForLogin(3s));
    std::this_thread::sleep_for(500ms);
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        EXPECT_EQ(session.state(), DMR_MASTER_LOGGED_IN);
        EXPECT_EQ(session.gatewayId(), GATEWAY_ID);
        SessionAddress to = {};
        ASSERT_TRUE(session.gatewayFor(now(), to));
        EXPECT_EQ(udpEndpoint(to), own);
    }
    EXPECT_EQ(gateway.count("RPTACK"), 3U);
    EXPECT_GE(gateway.count("MSTPONG"), 2U);
    EXPECT_EQ(gateway.count("MSTNAK"), 0U);

    // Voice from the master is recorded as it came, and read back whole.
    const DMRVoicePack pack(WORDS);
    const std::vector<ReceivedDatagram> call = builtCall(EXPECTED, WORDS);
    for (const ReceivedDatagram& packet : call)
        pump.sendRaw(packet.bytes, own);
    ASSERT_TRUE(gateway.waitForData(call.size(), 2s));
    const std::vector<ReceivedDatagram> data = gateway.data();
    ASSERT_EQ(data.size(), call.size());
    for (size_t k = 0U; k < data.size(); k++) {
        EXPECT_EQ(data[k].bytes, call[k].bytes) << "packet " << k;
        EXPECT_EQ(data[k].from, master);
    }
    EXPECT_EQ(DMRCallDecoder::decode(data, EXPECTED).problems, std::vector<std::string>());
    EXPECT_EQ(gateway.faults(), std::vector<std::string>());
}

TEST(DMRCounterpartGateway, WrongPasswordIsRefusedAndTriedAgain) {
    const UdpEndpoint master = {"127.0.29.181", MASTER_PORT};
    CDMRMasterSession session(PASSWORD, 0U, [] { return 0x01020304U; });
    SessionPump pump(master, session);

    DMRCounterpart::Settings settings;
    settings.own = {"127.0.29.181", OTHER_PORT};
    settings.daemon = master;
    settings.id = GATEWAY_ID;
    settings.password = "not the passphrase";
    settings.loginRetry = 200ms;
    DMRCounterpart gateway(settings);

    EXPECT_FALSE(gateway.waitForLogin(1500ms));
    EXPECT_GE(gateway.count("MSTNAK"), 2U);
    EXPECT_GE(gateway.count("RPTACK"), 2U); // the salts of the logins tried again
    std::lock_guard<std::mutex> lock(pump.mutex());
    EXPECT_NE(session.state(), DMR_MASTER_LOGGED_IN);
}

TEST(DMRCounterpartGateway, PingsLateSendsItsExtrasAndLogsInAgainOnAClose) {
    const UdpEndpoint master = {"127.0.34.50", MASTER_PORT};
    const UdpEndpoint own = {"127.0.34.50", OTHER_PORT};
    CDMRMasterSession session(PASSWORD, 0U, [] { return 0x5A17C0DEU; });
    SessionPump pump(master, session);

    DMRCounterpart::Settings settings = gatewaySettings(own, master);
    settings.firstPing = 1500ms;
    const std::vector<uint8_t> interrupt = {'R', 'P', 'T', 'I', 'N', 'T', 'R', 0x00, 0xBC, 0x4B, 0x6B};
    settings.extras = {interrupt};
    DMRCounterpart gateway(settings);

    ASSERT_TRUE(gateway.waitForConfigTaken(3s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(gateway.pingsSent(), 0U) << "a ping before its time";
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        EXPECT_EQ(session.unusedCount(HOMEBREW_INTERRUPT), 1U);
    }
    ASSERT_TRUE(gateway.waitForLogin(3s));
    EXPECT_GE(gateway.firstPingAt() - gateway.configTakenAt(), 1500ms);

    // The master goes away: its MSTCL makes the gateway start a login at once.
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        pump.send(session.stop(now()));
    }
    ASSERT_TRUE(gateway.waitForCount("MSTCL", 1U, 2s));
    ASSERT_TRUE(gateway.waitForCount("RPTACK", 4U, 2s)) << "no new login after the close";
    EXPECT_EQ(gateway.faults(), std::vector<std::string>());
}

DMRPeerSettings peerSettings(const std::string& password) {
    DMRPeerSettings s;
    s.id = PEER_ID;
    s.password = password;
    s.callsign = "Q0TEST";
    s.colourCode = 1U;
    s.slots = 2U;
    s.packageId = "test";
    return s;
}

TEST(DMRCounterpartMaster, TakesInThePeerSessionAndChecksWhereVoiceComesFrom) {
    const UdpEndpoint master = {"127.0.29.182", MASTER_PORT};
    const UdpEndpoint peer = {"127.0.29.182", OTHER_PORT};
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Master;
    settings.own = master;
    settings.id = PEER_ID;
    settings.password = PASSWORD;
    DMRCounterpart counterpart(settings);

    CDMRPeerSession session(peerSettings(PASSWORD), sessionAddress(master), master.text());
    SessionPump pump(peer, session);
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        pump.send(session.start(now()));
    }

    ASSERT_TRUE(counterpart.waitForLogin(3s));
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        EXPECT_TRUE(session.isReady(now())) << session.whyNotReady(now());
    }
    EXPECT_EQ(counterpart.peerId(), PEER_ID);
    EXPECT_EQ(counterpart.peerAddress(), peer);
    EXPECT_EQ(counterpart.faults(), std::vector<std::string>());

    // The peer's own voice is taken; the same from another address is a fault.
    const DMRVoicePack pack(WORDS);
    const std::vector<ReceivedDatagram> call = builtCall(EXPECTED, WORDS);
    for (const ReceivedDatagram& packet : call)
        pump.sendRaw(packet.bytes, master);
    ASSERT_TRUE(counterpart.waitForData(call.size(), 2s));
    EXPECT_EQ(counterpart.faults(), std::vector<std::string>());
    const DecodedDMRCall decoded = DMRCallDecoder::decode(counterpart.data(), EXPECTED);
    EXPECT_EQ(decoded.problems, std::vector<std::string>());
    EXPECT_TRUE(decoded.frames == pack.callFrames({"one", "two", "three"}));

    LoopbackSocket stranger("127.0.29.183", OTHER_PORT);
    stranger.send(call[0].bytes, master);
    ASSERT_TRUE(counterpart.waitForData(call.size() + 1U, 2s));
    EXPECT_EQ(
        counterpart.faults(),
        std::vector<std::string>{"DMRD from 127.0.29.183:62032, not from the peer's 127.0.29.182:62032"});
}

// A master forgets a peer that misses three of its pings, as real masters do: while the peer
// pings in time it stays; once it falls silent the time-out is a fault line, its next ping is
// refused, and the peer's session logs in again.
TEST(DMRCounterpartMaster, TimesOutAPeerThatMissesThreePings) {
    const UdpEndpoint master = {"127.0.36.4", MASTER_PORT};
    const UdpEndpoint peer = {"127.0.36.4", OTHER_PORT};
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Master;
    settings.own = master;
    settings.password = PASSWORD;
    settings.peerPingInterval = 100ms;
    DMRCounterpart counterpart(settings);

    CDMRPeerSession session(peerSettings(PASSWORD), sessionAddress(master), master.text());
    SessionPump pump(peer, session);
    {
        std::lock_guard<std::mutex> lock(pump.mutex());
        pump.send(session.start(now()));
    }
    ASSERT_TRUE(counterpart.waitForLogin(3s));

    // Pings every 50 ms for twice the 300 ms allowed: no time-out. (The session's own come
    // every 5 s, far too seldom for this master.)
    for (int i = 0; i < 12; i++) {
        pump.sendRaw(wire("RPTPING", PEER_ID), master);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(counterpart.timeouts(), 0U);
    EXPECT_TRUE(counterpart.isLoggedIn());
    EXPECT_EQ(counterpart.faults(), std::vector<std::string>());

    const auto deadline = TestClock::now() + 3s;
    while (counterpart.timeouts() == 0U && TestClock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(counterpart.timeouts(), 1U);
    EXPECT_FALSE(counterpart.isLoggedIn());
    const std::vector<std::string> faults = counterpart.faults();
    ASSERT_EQ(faults.size(), 1U);
    EXPECT_EQ(faults[0].rfind("peer " + std::to_string(PEER_ID) + " timed out: no ping for ", 0U), 0U)
        << faults[0];

    const size_t refusals = counterpart.count("RPTPING");
    pump.sendRaw(wire("RPTPING", PEER_ID), master);
    ASSERT_TRUE(counterpart.waitForLogin(3s)) << "the peer did not log in again after the refusal";
    EXPECT_EQ(counterpart.count("RPTPING"), refusals + 1U);
    EXPECT_EQ(counterpart.count("RPTL"), 2U);
}

struct RefusalCase {
    const char* name;
    DMRCounterpart::Answer answer;
    const char* password;
    const char* whyNotReady; // the start of the peer's reason
    const char* fault;       // the counterpart's fault line, or null
};

TEST(DMRCounterpartMaster, RefusesOrKeepsSilentAsTold) {
    const RefusalCase cases[] = {
        {"refusing", DMRCounterpart::Answer::Refuse, "passphrase",
         "the master 127.0.29.184:62031 refused the login (MSTNAK to RPTL)", nullptr},
        {"wrong password", DMRCounterpart::Answer::Normal, "not the passphrase",
         "the master 127.0.29.184:62031 refused the password (MSTNAK to RPTK)",
         "RPTK with a wrong proof of the password"},
        {"silent", DMRCounterpart::Answer::Silent, "passphrase",
         "the login to the master 127.0.29.184:62031 is not complete (no answer yet)", nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UdpEndpoint master = {"127.0.29.184", MASTER_PORT};
        DMRCounterpart::Settings settings;
        settings.role = DMRCounterpart::Role::Master;
        settings.own = master;
        settings.password = PASSWORD;
        settings.answer = c.answer;
        DMRCounterpart counterpart(settings);

        CDMRPeerSession session(peerSettings(c.password), sessionAddress(master), master.text());
        SessionPump pump(UdpEndpoint{"127.0.29.184", OTHER_PORT}, session);
        {
            std::lock_guard<std::mutex> lock(pump.mutex());
            pump.send(session.start(now()));
        }

        EXPECT_FALSE(counterpart.waitForLogin(700ms));
        EXPECT_GE(counterpart.count("RPTL"), 1U);
        std::lock_guard<std::mutex> lock(pump.mutex());
        EXPECT_FALSE(session.isReady(now()));
        EXPECT_EQ(session.whyNotReady(now()).rfind(c.whyNotReady, 0U), 0U) << session.whyNotReady(now());
        EXPECT_EQ(counterpart.faults(),
                  c.fault == nullptr ? std::vector<std::string>() : std::vector<std::string>{c.fault});
    }
}

// --- The call reader ---

void flipBurstBit(ReceivedDatagram& packet, unsigned int bit) {
    packet.bytes[20U + bit / 8U] ^= static_cast<uint8_t>(0x80U >> (bit % 8U));
}

TEST(DMRCallDecoder, ReadsABuiltCallWhole) {
    const DMRVoicePack pack(WORDS);
    const DecodedDMRCall call = DMRCallDecoder::decode(builtCall(EXPECTED, WORDS), EXPECTED);
    EXPECT_EQ(call.problems, std::vector<std::string>());
    EXPECT_EQ(call.headers, 3U);
    EXPECT_EQ(call.terminators, 2U);
    EXPECT_EQ(call.streamId, 0x12345678U);
    EXPECT_EQ(call.headerLC, "FLCO 0 feature 0 options 0 from 12340013 to 91");
    // 40 frames of pauses on each side and the words' 2, 3 and 7 right after each other: 92
    // frames, filled up with 16 of silence to 6 superframes of 18.
    EXPECT_EQ(call.voiceBursts, 36U);
    EXPECT_EQ(pack.describe(call.frames),
              (std::vector<std::string>{"silence x40", "one", "two", "three", "silence x56"}));
    EXPECT_TRUE(call.frames == pack.callFrames({"one", "two", "three"}));
}

struct CallFault {
    const char* name;
    std::function<void(std::vector<ReceivedDatagram>&)> damage;
    std::string problem; // a line that must be among the problems
};

TEST(DMRCallDecoder, FindsEachFault) {
    const std::vector<CallFault> faults = {
        {"sequence", [](std::vector<ReceivedDatagram>& p) { p[5].bytes[4] = 9U; },
         "packet 5: sequence number 9"},
        {"stream id", [](std::vector<ReceivedDatagram>& p) { p[10].bytes[19] ^= 1U; },
         "packet 10: stream id 0x12345679 after 0x12345678"},
        {"destination", [](std::vector<ReceivedDatagram>& p) { p[0].bytes[10] = 92U; },
         "packet 0: destination 92"},
        {"peer id", [](std::vector<ReceivedDatagram>& p) { p[2].bytes[14] ^= 1U; },
         "packet 2: peer id " + std::to_string(PEER_ID ^ 1U)},
        {"slot", [](std::vector<ReceivedDatagram>& p) { p[3].bytes[15] &= 0x7FU; },
         "packet 3: flags 0x10 on the wrong slot"},
        {"private call", [](std::vector<ReceivedDatagram>& p) { p[4].bytes[15] |= 0x40U; },
         "packet 4: flags 0xc1 of a private call"},
        {"frame type", [](std::vector<ReceivedDatagram>& p) { p[6].bytes[15] = 0x84U; },
         "packet 6: flags 0x84, frame type expected 0x3"},
        {"a header's LC corrected", [](std::vector<ReceivedDatagram>& p) { flipBurstBit(p[1], 50U); },
         "packet 1: header's LC fails its checks"},
        {"burst A's sync", [](std::vector<ReceivedDatagram>& p) { p[9].bytes[20 + 14] ^= 0xFFU; },
         "packet 9: burst A without the base-station voice sync"},
        {"embedded LC corrected", [](std::vector<ReceivedDatagram>& p) { flipBurstBit(p[5], 120U); },
         "packet 7: the embedded LC of the superframe fails its checks"},
        {"burst F not null", [](std::vector<ReceivedDatagram>& p) { flipBurstBit(p[8], 120U); },
         "packet 8: burst F's embedded signalling is not null"},
        {"a header for a terminator",
         [](std::vector<ReceivedDatagram>& p) {
             std::copy(p[0].bytes.begin() + 20, p[0].bytes.begin() + 53, p.back().bytes.begin() + 20);
         },
         "packet 40: terminator's slot type has colour code 3 data type 1"},
        {"a burst lost", [](std::vector<ReceivedDatagram>& p) { p.erase(p.begin() + 7); },
         "35 voice bursts, not whole superframes"},
    };
    const DMRVoicePack pack(WORDS);
    for (const CallFault& fault : faults) {
        std::vector<ReceivedDatagram> packets = builtCall(EXPECTED, WORDS);
        ASSERT_EQ(packets.size(), 41U);
        fault.damage(packets);
        const std::vector<std::string> problems = DMRCallDecoder::decode(packets, EXPECTED).problems;
        EXPECT_NE(std::find(problems.begin(), problems.end(), fault.problem), problems.end())
            << fault.name << ": " << ::testing::PrintToString(problems);
    }
}

TEST(DMRCallDecoder, FindsAnotherColourCodeInEverySlotTypeAndEMB) {
    const DMRVoicePack pack(WORDS);
    DMRCallExpectation other = EXPECTED;
    other.colourCode = 4U;
    const std::vector<std::string> problems =
        DMRCallDecoder::decode(builtCall(EXPECTED, WORDS), other).problems;
    // 5 data bursts, and 5 of the 6 bursts of each of 6 superframes.
    EXPECT_EQ(problems.size(), 5U + 6U * 5U) << ::testing::PrintToString(problems);
}

} // namespace
