// SPDX-License-Identifier: GPL-2.0-or-later
// The DMR side of the announcer: why a due minute goes out on DMR or not, the call it sends to
// a gateway logged in over loopback, and the D-STAR transmission paced beside another mode's
// call from the same instant, and the session's turns during both. This file's own addresses
// are 127.0.0.150 to 127.0.0.154 and 127.0.36.1 to 127.0.36.2.
#include "announcer/DMRAnnouncer.h"

#include "announcer/SendChecks.h"
#include "announcer/VesperonThread.h"
#include "dmr/Burst.h"
#include "dmr/HomebrewWire.h"
#include "support/DMRVoicePack.h"
#include "support/G2Receiver.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeer.h"
#include "support/TempDir.h"
#include "util/ClockWait.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
const char MASTER_IP[] = "127.0.0.150";
const unsigned int MASTER_PORT = 62031U;
const char GATEWAY_IP[] = "127.0.0.151";
const char DSTAR_IP[] = "127.0.0.152";
const uint32_t DMR_ID = 10000100U;
const uint32_t GATEWAY_ID = 10000001U;
const std::string PASSWORD = "passphrase";

const std::vector<DMRVoiceWord> WORDS = {{"alpha", 4U}, {"bravo", 2U}};

CDMRSettings masterSettings(const char* ip = MASTER_IP) {
    CDMRSettings settings;
    settings.setMode(DMR_MASTER);
    settings.setAddress(ip);
    settings.setPort(MASTER_PORT);
    settings.setPassword(wxString::FromUTF8(PASSWORD.c_str()));
    settings.setId(DMR_ID);
    settings.setStationCallsign(wxT("Q0ABC"));
    return settings;
}

// A directory with the DMR pack of en_GB (or, with `magic` "AMBE", a D-STAR pack under the DMR
// name, which the loader must refuse).
void writePack(const TempDir& dir, const std::string& magic = "AMB2") {
    const DMRVoicePack pack(WORDS);
    dir.write("DMR_en_GB.ambe", magic + pack.data().substr(4U));
    dir.write("DMR_en_GB.indx", pack.index());
}

void useDirectory(CDMRAnnouncer& dmr, const TempDir& dir) {
    wxArrayString places;
    places.Add(wxString::FromUTF8(dir.path().c_str()));
    dmr.setVoiceDirectories(places, wxString::FromUTF8(dir.path().c_str()));
}

int64_t now() {
    return static_cast<int64_t>(::time(nullptr));
}

std::vector<unsigned char> frameOfWord(unsigned int word, unsigned int frame) {
    const DMRFrame bytes = DMRVoicePack::frameBytes(word, frame);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<unsigned char> silenceFrame() {
    return std::vector<unsigned char>(DMRVoicePack::SILENCE.begin(), DMRVoicePack::SILENCE.end());
}

// The three AMBE frames of a DMRD voice packet.
std::vector<std::vector<unsigned char>> framesOf(const std::vector<unsigned char>& packet) {
    unsigned char frames[DMR_VOICE_BYTES];
    CDMRBurst::extractFrames(packet.data() + 20U, frames);
    std::vector<std::vector<unsigned char>> out;
    for (unsigned int i = 0U; i < DMR_AMBE_FRAMES_PER_BURST; i++)
        out.emplace_back(frames + i * DMR_AMBE_FRAME_BYTES, frames + (i + 1U) * DMR_AMBE_FRAME_BYTES);
    return out;
}

uint32_t field24(const std::vector<unsigned char>& bytes, size_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 16) | (static_cast<uint32_t>(bytes[offset + 1U]) << 8) |
           bytes[offset + 2U];
}

uint32_t field32(const std::vector<unsigned char>& bytes, size_t offset) {
    return (field24(bytes, offset) << 8) | bytes[offset + 3U];
}
} // namespace

TEST(DMRAnnouncer, CallWordsPutFourPausesOnEachSideAndSameLinkIgnoresTheCallsSettings) {
    wxArrayString words;
    words.Add(wxT("alpha"));
    words.Add(wxT("bravo"));
    const wxArrayString call = CDMRAnnouncer::callWords(words);
    ASSERT_EQ(call.GetCount(), 10U);
    for (size_t i = 0U; i < 4U; i++) {
        EXPECT_EQ(call[i], wxT(" "));
        EXPECT_EQ(call[9U - i], wxT(" "));
    }
    EXPECT_EQ(call[4], wxT("alpha"));
    EXPECT_EQ(call[5], wxT("bravo"));

    const CDMRSettings base = masterSettings();
    const struct {
        const char* what;
        void (*change)(CDMRSettings&);
        bool same;
    } cases[] = {
        {"nothing", [](CDMRSettings&) {}, true},
        {"talkgroup", [](CDMRSettings& s) { s.setTalkgroup(91U); }, true},
        {"source", [](CDMRSettings& s) { s.setSource(10000200U); }, true},
        {"port", [](CDMRSettings& s) { s.setPort(62032U); }, false},
        {"address", [](CDMRSettings& s) { s.setAddress(wxT("127.0.0.2")); }, false},
        {"password", [](CDMRSettings& s) { s.setPassword(wxT("other")); }, false},
        {"id", [](CDMRSettings& s) { s.setId(10000101U); }, false},
        {"mode", [](CDMRSettings& s) { s.setMode(DMR_PEER); }, false},
        {"slot", [](CDMRSettings& s) { s.setSlot(1U); }, false},
        {"callsign", [](CDMRSettings& s) { s.setCallsign(wxT("N0CALL")); }, false},
    };
    for (const auto& c : cases) {
        CDMRSettings changed = base;
        c.change(changed);
        EXPECT_EQ(CDMRAnnouncer::sameLink(base, changed), c.same) << c.what;
    }
}

TEST(DMRAnnouncer, EachReasonForNotSendingIsNamedAtTheDueMinute) {
    TempDir withPack;
    writePack(withPack);
    TempDir dstarPack;
    writePack(dstarPack, "AMBE");
    TempDir empty;

    const struct {
        const char* what;
        const TempDir* dir;
        FORMAT format;
        std::string reason;
    } cases[] = {
        {"text format", &withPack, FORMAT_TEXT, "the format is text, and DMR carries no text"},
        {"no pack", &empty, FORMAT_VOICE_1, "there is no DMR voice pack for en_GB"},
        {"a D-STAR pack under the DMR name", &dstarPack, FORMAT_VOICE_1,
         "there is no DMR voice pack for en_GB"},
        {"nobody logged in", &withPack, FORMAT_VOICE_2,
         "no DMR gateway is logged in to the master on 127.0.0.154:62031"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        CDMRAnnouncer dmr(masterSettings("127.0.0.154"), "20190621");
        useDirectory(dmr, *c.dir);
        ASSERT_TRUE(dmr.open(now()));
        dmr.setVoice(LANGUAGE_EN_GB_1, c.format);
        SessionAddress to = {0U, 0U};
        EXPECT_EQ(std::string(dmr.whyNotSending(now(), to).utf8_str()), c.reason);

        wxArrayString words;
        words.Add(wxT("alpha"));
        EXPECT_FALSE(dmr.prepareCall(14U, 30U, words, now()));
        EXPECT_EQ(log.count("Not announcing 14:30 on DMR: " + c.reason), 1U) << log.dump();
        EXPECT_FALSE(dmr.startCall());
    }
}

TEST(DMRAnnouncer, AMasterWhosePortIsTakenSaysSoOnceAndListensWhenItIsFree) {
    TempDir dir;
    writePack(dir);
    LogCapture log;
    const int64_t start = now();
    std::unique_ptr<CDMRAnnouncer> first(new CDMRAnnouncer(masterSettings("127.0.0.153"), "20190621"));
    ASSERT_TRUE(first->open(start));
    CDMRAnnouncer second(masterSettings("127.0.0.153"), "20190621");
    useDirectory(second, dir);
    EXPECT_FALSE(second.open(start));
    second.setVoice(LANGUAGE_EN_GB_1, FORMAT_VOICE_1);
    const std::string refused =
        "Cannot listen as the DMR master on 127.0.0.153:62031 (Address already in use), not "
        "announcing on DMR until it can; trying again every 10 s and at every reload";
    EXPECT_EQ(log.count(refused), 1U) << log.dump();
    SessionAddress to = {0U, 0U};
    EXPECT_EQ(std::string(second.whyNotSending(start, to).utf8_str()),
              "the DMR master is not listening on 127.0.0.153:62031");
    EXPECT_EQ(
        std::string(second.listenProblem().utf8_str()),
        "the master is not listening on 127.0.0.153:62031 (Address already in use): no gateway can log in; "
        "trying again every 10 s and at every reload");
    EXPECT_EQ(second.descriptor(), -1);

    // Tried again on its timer and at a reload, without a line while the port stays taken.
    second.service(start + CDMRAnnouncer::LISTEN_RETRY_S);
    second.retryListen(start + CDMRAnnouncer::LISTEN_RETRY_S + 1);
    EXPECT_EQ(second.descriptor(), -1);
    EXPECT_EQ(log.count(refused), 1U) << log.dump();
    EXPECT_EQ(log.count("Cannot bind"), 0U) << log.dump();

    // The port is free: not before the retry is due, then at once.
    first->close(start);
    first.reset();
    second.service(start + CDMRAnnouncer::LISTEN_RETRY_S + 2);
    EXPECT_EQ(second.descriptor(), -1) << "tried before its time";
    second.service(start + 2 * CDMRAnnouncer::LISTEN_RETRY_S + 1);
    EXPECT_GE(second.descriptor(), 0);
    EXPECT_EQ(log.count("The DMR master listens on 127.0.0.153:62031 now"), 1U) << log.dump();
    EXPECT_TRUE(second.listenProblem().empty());
    EXPECT_EQ(std::string(second.whyNotSending(start, to).utf8_str()),
              "no DMR gateway is logged in to the master on 127.0.0.153:62031");
}

TEST(DMRAnnouncer, AReloadTriesATakenPortAtOnce) {
    LogCapture log;
    const int64_t start = now();
    std::unique_ptr<CDMRAnnouncer> first(new CDMRAnnouncer(masterSettings("127.0.34.1"), "20190621"));
    ASSERT_TRUE(first->open(start));
    CDMRAnnouncer second(masterSettings("127.0.34.1"), "20190621");
    EXPECT_FALSE(second.open(start));
    first->close(start);
    first.reset();
    second.retryListen(start + 1);
    EXPECT_GE(second.descriptor(), 0);
    EXPECT_EQ(log.count("The DMR master listens on 127.0.34.1:62031 now"), 1U) << log.dump();
}

TEST(DMRAnnouncer, ALoggedInGatewayGetsTheWholeCallWithTheWordsInOrder) {
    TempDir dir;
    writePack(dir);
    LogCapture log;
    CDMRAnnouncer dmr(masterSettings(), "20190621");
    useDirectory(dmr, dir);
    ASSERT_TRUE(dmr.open(now()));
    dmr.setVoice(LANGUAGE_EN_GB_1, FORMAT_VOICE_1);

    // The gateway's login, byte by byte; the salt is the master's own draw.
    LoopbackPeer gateway(GATEWAY_IP);
    ASSERT_TRUE(gateway.bound()) << gateway.error();
    const sockaddr_in master = LoopbackPeer::address(MASTER_IP, MASTER_PORT);
    const auto service = [&dmr]() { dmr.service(now()); };
    gateway.sendTo(wire("RPTL", GATEWAY_ID), master);
    const Bytes salt = gateway.receiveWhile(service);
    ASSERT_EQ(salt.size(), 10U);
    ASSERT_EQ(std::string(salt.begin(), salt.begin() + 6), "RPTACK");
    gateway.sendTo(wireKey(GATEWAY_ID, field32(salt, 6U), PASSWORD), master);
    EXPECT_EQ(gateway.receiveWhile(service), wire("RPTACK", GATEWAY_ID));
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = "Q0TEST";
    gateway.sendTo(CHomebrewPacket::config(GATEWAY_ID, fields), master);
    EXPECT_EQ(gateway.receiveWhile(service), wire("RPTACK", GATEWAY_ID));
    gateway.sendTo(wire("RPTPING", GATEWAY_ID), master);
    EXPECT_EQ(gateway.receiveWhile(service), wire("MSTPONG", GATEWAY_ID));

    wxArrayString words;
    words.Add(wxT("alpha"));
    words.Add(wxT("missing"));
    words.Add(wxT("bravo"));
    ASSERT_TRUE(dmr.prepareCall(14U, 30U, words, now())) << log.dump();
    EXPECT_EQ(
        log.count("Sending DMR voice \"alpha bravo\" to talkgroup 9 on slot 2, words left out: missing"), 1U)
        << log.dump();
    ASSERT_TRUE(dmr.startCall());
    while (dmr.sendDue()) {
        const timespec due = CClockWait::toTimespec(dmr.nextDueNs());
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }

    // Frames as in D-STAR: 4 pauses of 10, alpha's 4 and bravo's 2 right after, 4 pauses: 86
    // frames, 29 bursts with one frame of silence at the end, then one burst of silence to
    // fill the fifth superframe.
    const size_t VOICE_BURSTS = 30U;
    std::vector<Bytes> packets;
    for (size_t i = 0U; i < 3U + VOICE_BURSTS + 2U; i++) {
        packets.push_back(gateway.receiveWhile([]() {}));
        ASSERT_EQ(packets.back().size(), 55U) << "packet " << i;
    }
    EXPECT_TRUE(gateway.receiveWhile([]() {}, nullptr, std::chrono::seconds(1)).empty())
        << "a packet after the second terminator";

    const uint32_t stream = field32(packets[0], 16U);
    EXPECT_NE(stream, 0U);
    for (size_t i = 0U; i < packets.size(); i++) {
        SCOPED_TRACE(i);
        const Bytes& p = packets[i];
        EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "DMRD");
        EXPECT_EQ(p[4], i);
        EXPECT_EQ(field24(p, 5U), DMR_ID);
        EXPECT_EQ(field24(p, 8U), 9U);
        EXPECT_EQ(field32(p, 11U), DMR_ID);
        EXPECT_EQ(field32(p, 16U), stream);
        const unsigned char flags = p[15];
        if (i < 3U)
            EXPECT_EQ(flags, 0xA1U); // slot 2, group, data sync, voice LC header
        else if (i >= 3U + VOICE_BURSTS)
            EXPECT_EQ(flags, 0xA2U); // terminator with LC
        else if ((i - 3U) % 6U == 0U)
            EXPECT_EQ(flags, 0x90U); // burst A: voice sync
        else
            EXPECT_EQ(flags, 0x80U | ((i - 3U) % 6U));
    }

    // Frame 40, alpha's first, is the second of burst 13 (frames 39 to 41).
    const std::vector<std::vector<unsigned char>> silence =
        std::vector<std::vector<unsigned char>>(3U, silenceFrame());
    for (size_t burst = 0U; burst < 13U; burst++)
        EXPECT_EQ(framesOf(packets[3U + burst]), silence) << "burst " << burst;
    EXPECT_EQ(framesOf(packets[3U + 13U]), (std::vector<std::vector<unsigned char>>{
                                               silenceFrame(), frameOfWord(0U, 0U), frameOfWord(0U, 1U)}));
    EXPECT_EQ(framesOf(packets[3U + 14U]),
              (std::vector<std::vector<unsigned char>>{frameOfWord(0U, 2U), frameOfWord(0U, 3U),
                                                       frameOfWord(1U, 0U)}));
    EXPECT_EQ(framesOf(packets[3U + 15U]),
              (std::vector<std::vector<unsigned char>>{frameOfWord(1U, 1U), silenceFrame(), silenceFrame()}));
    for (size_t burst = 16U; burst < VOICE_BURSTS; burst++)
        EXPECT_EQ(framesOf(packets[3U + burst]), silence) << "burst " << burst;
}

namespace {
// Another mode's call as a schedule of packets 60 ms apart from its start, recording when each
// one went out; it sends nothing anywhere.
class RecordingOutput : public CModeOutput {
public:
    static const int64_t PERIOD_NS = 60000000;

    // A turn the loop gave the output: when, until when, and where the call stood.
    struct Turn {
        int64_t atNs;
        int64_t untilNs;
        size_t sent;
        int64_t nextDueNs;
    };

    // `busy`: each turn takes all the time it is given, as a flood of datagrams would.
    explicit RecordingOutput(size_t packets, bool busy = false) : m_packets(packets), m_busy(busy) {}

    int descriptor() const override { return -1; }
    void service(int64_t) override {}
    bool prepareCall(unsigned int, unsigned int, const wxArrayString&, int64_t) override { return true; }
    bool startCall() override {
        // No packets: no call was prepared.
        if (m_packets == 0U)
            return false;
        m_start = CClockWait::monotonicNs();
        m_started = true;
        sendDue();
        return true;
    }
    bool sendDue() override {
        const int64_t nowNs = CClockWait::monotonicNs();
        while (m_sent.size() < m_packets &&
               m_start + static_cast<int64_t>(m_sent.size()) * PERIOD_NS <= nowNs)
            m_sent.push_back(nowNs);
        return m_sent.size() < m_packets;
    }
    int64_t nextDueNs() const override { return m_start + static_cast<int64_t>(m_sent.size()) * PERIOD_NS; }
    void serviceUntil(int64_t, int64_t untilNs) override {
        const int64_t nowNs = CClockWait::monotonicNs();
        m_turns.push_back(Turn{nowNs, untilNs, m_sent.size(), nextDueNs()});
        // A flood that takes all the time it is given.
        if (m_busy) {
            while (CClockWait::monotonicNs() < untilNs) {
            }
        }
    }
    void close(int64_t) override {}

    bool started() const { return m_started; }
    int64_t start() const { return m_start; }
    const std::vector<int64_t>& sent() const { return m_sent; }
    const std::vector<Turn>& turns() const { return m_turns; }

private:
    size_t m_packets;
    bool m_busy;
    std::vector<Turn> m_turns;
    bool m_started = false;
    int64_t m_start = 0;
    std::vector<int64_t> m_sent;
};
} // namespace

TEST(DMRAnnouncer, TheDStarTransmissionIsPacedAsAloneBesideACallThatOutlastsIt) {
    LogCapture log;
    G2Receiver receiver(DSTAR_IP);
    CVesperonThread thread;
    ASSERT_TRUE(thread.setGateway(wxT("Q0TEST"), true, false, false, false, false, wxT("127.0.0.152")));
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_15_MINUTES);
    // 12 packets take 660 ms, longer than the text transmission's 440 ms: the loop goes on
    // for the call once the end frame is out.
    RecordingOutput output(12U);
    thread.setModeOutput(&output);

    const TestClock::time_point sendStart = TestClock::now();
    const int64_t sendStartNs = CClockWait::monotonicNs();
    ASSERT_TRUE(thread.send(wxArrayString(), 14U, 30U));
    const int64_t sendEndNs = CClockWait::monotonicNs();

    ASSERT_TRUE(receiver.waitForEnds(1U, std::chrono::seconds(5)));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_EQ(streams[0].headers.size(), 5U);
    ASSERT_EQ(streams[0].frames.size(), 22U);
    EXPECT_TRUE(streams[0].frames.back().isEnd());
    sendchecks::expectPaced(streams[0], sendStart);

    // The call started with the frames' schedule and ran whole, no packet before its time.
    ASSERT_TRUE(output.started());
    EXPECT_GE(output.start(), sendStartNs);
    ASSERT_EQ(output.sent().size(), 12U);
    for (size_t i = 0U; i < output.sent().size(); i++)
        EXPECT_GE(output.sent()[i], output.start() + static_cast<int64_t>(i) * RecordingOutput::PERIOD_NS)
            << i;
    EXPECT_GE(sendEndNs, output.start() + 11 * RecordingOutput::PERIOD_NS);
}

namespace {
const int64_t DSTAR_PERIOD_NS = 20000000;
// The D-STAR pacer starts a little before the call it starts: its instants may come this much
// before the call's grid says (0.6 ms seen under emulation). A turn that read on to the call's
// next packet, past a frame's instant, would still be tens of milliseconds over.
const int64_t PACER_START_TOLERANCE_NS = 2000000;

// Every turn ends its reading CModeOutput::SERVICE_MARGIN_NS before the call's next packet,
// and only after the packet before it went out; and one came after every packet but the last.
void expectTurnsBetweenPackets(const RecordingOutput& output) {
    ASSERT_FALSE(output.turns().empty());
    std::vector<bool> after(output.sent().size(), false);
    for (const RecordingOutput::Turn& turn : output.turns()) {
        SCOPED_TRACE(testing::Message() << "the turn at " << (turn.atNs - output.start()) / 1000 << " us");
        EXPECT_LT(turn.atNs, turn.untilNs);
        EXPECT_LE(turn.untilNs, turn.nextDueNs - CModeOutput::SERVICE_MARGIN_NS);
        if (turn.sent > 0U && turn.sent <= output.sent().size()) {
            EXPECT_GE(turn.atNs, output.sent()[turn.sent - 1U]);
            after[turn.sent - 1U] = true;
        }
    }
    for (size_t k = 0U; k + 1U < after.size(); k++)
        EXPECT_TRUE(after[k]) << "no turn between packets " << k << " and " << k + 1U;
}
} // namespace

// While the call and the transmission are sent, the session gets a turn in the slack after each
// send, and the turn ends before the next instant of either mode: a turn that takes all the time
// it is given (a flood) delays neither the frames nor the call's packets.
TEST(DMRAnnouncer, TheSessionIsServedBetweenTheInstantsOfBothModes) {
    LogCapture log;
    G2Receiver receiver("127.0.36.1");
    CVesperonThread thread;
    ASSERT_TRUE(thread.setGateway(wxT("Q0TEST"), true, false, false, false, false, wxT("127.0.36.1")));
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_15_MINUTES);
    // 22 frames in 440 ms, 12 packets in 660 ms.
    RecordingOutput output(12U, true);
    thread.setModeOutput(&output);

    const TestClock::time_point sendStart = TestClock::now();
    ASSERT_TRUE(thread.send(wxArrayString(), 14U, 30U));

    ASSERT_TRUE(receiver.waitForEnds(1U, std::chrono::seconds(5)));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    ASSERT_EQ(streams[0].frames.size(), 22U);
    sendchecks::expectPaced(streams[0], sendStart);
    ASSERT_EQ(output.sent().size(), 12U);
    for (size_t i = 0U; i < output.sent().size(); i++)
        EXPECT_GE(output.sent()[i], output.start() + static_cast<int64_t>(i) * RecordingOutput::PERIOD_NS)
            << i;
    expectTurnsBetweenPackets(output);

    // While frames go out, a turn ends before the next frame's instant too, not only before the
    // call's next packet; once the last frame is out, the call's turns go on to its end.
    const int64_t lastFrameNs = output.start() + 22 * DSTAR_PERIOD_NS;
    size_t afterTheFrames = 0U;
    for (const RecordingOutput::Turn& turn : output.turns()) {
        const int64_t sinceStart = turn.atNs - output.start();
        if (turn.atNs >= lastFrameNs - PACER_START_TOLERANCE_NS) {
            afterTheFrames++;
            continue;
        }
        // The frames' grid may start up to the tolerance before the call's, so a turn just
        // after a frame can lie just before that frame's place on the call's clock.
        const int64_t nextFrameNs =
            output.start() +
            ((sinceStart + PACER_START_TOLERANCE_NS) / DSTAR_PERIOD_NS + 1) * DSTAR_PERIOD_NS;
        EXPECT_LE(turn.untilNs, nextFrameNs - CModeOutput::SERVICE_MARGIN_NS + PACER_START_TOLERANCE_NS)
            << "the turn at " << sinceStart / 1000 << " us reads until "
            << (turn.untilNs - output.start()) / 1000 << " us";
    }
    EXPECT_GE(afterTheFrames, 2U);
}

// The path of a station with no D-STAR module serves the session between the call's packets;
// a transmission without a call (a peer still logging in) serves it between the frames.
TEST(DMRAnnouncer, TheSessionIsServedDuringACallAloneAndDuringATransmissionAlone) {
    {
        SCOPED_TRACE("a call alone");
        CVesperonThread thread;
        RecordingOutput output(8U, true);
        thread.setModeOutput(&output);
        thread.sendOutputOnly();
        ASSERT_EQ(output.sent().size(), 8U);
        for (size_t i = 0U; i < output.sent().size(); i++)
            EXPECT_GE(output.sent()[i], output.start() + static_cast<int64_t>(i) * RecordingOutput::PERIOD_NS)
                << i;
        expectTurnsBetweenPackets(output);
    }
    {
        SCOPED_TRACE("a transmission alone");
        LogCapture log;
        G2Receiver receiver("127.0.36.2");
        CVesperonThread thread;
        ASSERT_TRUE(thread.setGateway(wxT("Q0TEST"), true, false, false, false, false, wxT("127.0.36.2")));
        thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_15_MINUTES);
        RecordingOutput output(0U, true);
        thread.setModeOutput(&output);
        const TestClock::time_point sendStart = TestClock::now();
        ASSERT_TRUE(thread.send(wxArrayString(), 14U, 30U));
        ASSERT_TRUE(receiver.waitForEnds(1U, std::chrono::seconds(5)));
        const std::vector<ReceivedStream> streams = receiver.streams();
        ASSERT_EQ(streams.size(), 1U);
        ASSERT_EQ(streams[0].frames.size(), 22U);
        sendchecks::expectPaced(streams[0], sendStart);
        // A turn before each frame but the first (a stalled machine may skip one or two).
        EXPECT_GE(output.turns().size(), 19U);
        for (const RecordingOutput::Turn& turn : output.turns()) {
            EXPECT_LT(turn.atNs, turn.untilNs);
            EXPECT_LE(turn.untilNs - turn.atNs, DSTAR_PERIOD_NS - CModeOutput::SERVICE_MARGIN_NS);
        }
    }
}
