// SPDX-License-Identifier: GPL-2.0-or-later
// The real vesperon-monitor program on DMR, over loopback, against a counterpart scripted
// here byte for byte: as a gateway it logs in to the test's master, pings it and reports the
// call the master sends; as a master it lets the test's peer in and reports the call the peer
// sends. Calls are built by the announcer's call builder and paced 60 ms apart.
#include "announcer/VesperonThread.h"
#include "config/DMRSettings.h"
#include "dmr/DMRCall.h"
#include "dmr/HomebrewPacket.h"
#include "support/DaemonProcess.h"
#include "support/JsonReader.h"
#include "support/LoopbackPeer.h"
#include "support/LoopbackSocket.h"
#include "support/TempDir.h"
#include "support/TextSearch.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const std::string MONITOR = std::string(VESPERON_BINARY_DIR) + "/vesperon-monitor";
const std::string PASSWORD = "passw0rd";
const uint32_t GATEWAY_ID = 10000003U;
const uint32_t PEER_ID = 10000004U;
const uint32_t SOURCE_ID = 10000001U;
const uint32_t SALT = 0x5A17C0DEU;
// An -address without a port means the daemon's default master port.
const std::string DEFAULT_MASTER = "127.0.0.165:" + std::to_string(DMR_DEFAULT_PORT);

// The test counterpart's socket, addressed as the sockets API writes addresses.
class Udp {
public:
    Udp(const char* address, unsigned int port) : m_socket(address, static_cast<uint16_t>(port)) {}

    static sockaddr_in toAddress(const char* address, unsigned int port) {
        return LoopbackPeer::address(address, port);
    }

    void send(const std::vector<unsigned char>& bytes, const sockaddr_in& to) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &to.sin_addr, text, sizeof(text));
        m_socket.send(bytes, UdpEndpoint{text, ntohs(to.sin_port)});
    }

    // The next datagram within the time, with its sender; empty on a timeout.
    std::vector<unsigned char> receive(std::chrono::milliseconds timeout, sockaddr_in& from) {
        ReceivedDatagram datagram;
        if (!m_socket.receive(datagram, timeout))
            return {};
        from = toAddress(datagram.from.address.c_str(), datagram.from.port);
        return datagram.bytes;
    }

    // The next datagram of this type, skipping others; false on a timeout.
    bool expect(HOMEBREW_TYPE type, CHomebrewPacket& packet, sockaddr_in& from,
                std::chrono::milliseconds timeout = 5s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<unsigned char> bytes = receive(10ms, from);
            if (!bytes.empty() && CHomebrewPacket::read(bytes.data(), bytes.size(), packet) == type)
                return true;
        }
        return false;
    }

private:
    LoopbackSocket m_socket;
};

class MonitorProcess {
public:
    explicit MonitorProcess(const std::vector<std::string>& args) : m_dir(), m_process() {
        DaemonProcess::Options options;
        options.program = "/bin/sh";
        options.args = {"-c", "exec \"$0\" \"$@\" 2>\"$MONITOR_STDERR\"", MONITOR};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env["MONITOR_STDERR"] = m_dir.file("stderr.txt");
        options.home = m_dir.file("home");
        options.stderrPath = m_dir.file("stdout.txt");
        m_process.reset(new DaemonProcess(options));
    }

    std::string out() const { return readFile(m_dir.file("stdout.txt")); }
    std::string err() const { return readFile(m_dir.file("stderr.txt")); }
    bool waitForErr(const std::string& text) const {
        return waitForText(m_dir.file("stderr.txt"), text, 10s);
    }
    int wait(std::chrono::milliseconds timeout) { return m_process->wait(timeout); }
    int stop() { return m_process->stop(SIGTERM, 10s); }

private:
    TempDir m_dir;
    std::unique_ptr<DaemonProcess> m_process;
};

// Frames of word `word` that no other word and no silence frame has.
std::vector<unsigned char> wordFrames(unsigned int word, unsigned int count) {
    std::vector<unsigned char> frames;
    for (unsigned int f = 0U; f < count; f++) {
        const unsigned char frame[DMR_AMBE_FRAME_BYTES] = {
            0x6B, static_cast<unsigned char>(word), static_cast<unsigned char>(f), 1, 2, 3, 4, 5, 6};
        frames.insert(frames.end(), frame, frame + DMR_AMBE_FRAME_BYTES);
    }
    return frames;
}

const struct {
    const char* name;
    unsigned int frames;
} PACK_WORDS[] = {{"it_is", 5U}, {"half", 6U}, {"past", 4U}, {"two", 3U}};

// The DMR pack of en_GB with the words above, in `dir`.
void writePack(const TempDir& dir) {
    std::string ambe = "AMB2";
    std::string index;
    unsigned int next = 0U;
    for (unsigned int w = 0U; w < 4U; w++) {
        const std::vector<unsigned char> frames = wordFrames(w, PACK_WORDS[w].frames);
        ambe.append(frames.begin(), frames.end());
        index += std::string(PACK_WORDS[w].name) + " " + std::to_string(next) + " " +
                 std::to_string(PACK_WORDS[w].frames) + "\n";
        next += PACK_WORDS[w].frames;
    }
    const std::string stem = CVesperonThread::voiceFileStem(LANGUAGE_EN_GB_1, VOICE_MODE_DMR).ToStdString();
    dir.write(stem + ".ambe", ambe);
    dir.write(stem + ".indx", index);
}

// "it's half past two" between 4 pause words each side, as the daemon sends it.
CDMRCall announcement(uint32_t peer, uint32_t streamId) {
    CDMRCall call(DMRCallSettings{SOURCE_ID, 9U, 2U, 1U, peer, streamId, 0U});
    std::vector<unsigned char> silence;
    for (int i = 0; i < 3; i++)
        silence.insert(silence.end(), DMR_SILENCE_FRAME, DMR_SILENCE_FRAME + DMR_AMBE_FRAME_BYTES);
    for (int i = 0; i < 4; i++)
        call.addWord(silence.data(), 3U);
    for (unsigned int w = 0U; w < 4U; w++)
        call.addWord(wordFrames(w, PACK_WORDS[w].frames).data(), PACK_WORDS[w].frames);
    for (int i = 0; i < 4; i++)
        call.addWord(silence.data(), 3U);
    return call;
}

// Every packet of the call, one every 60 ms on the steady clock. The monitor measures from the
// first header's arrival, so the schedule starts once that has been sent: a slow first send (an
// emulator translating the path on its first use) then delays it alone and makes no later
// packet early. The packets are built beforehand, so that none is held up by its building.
void sendPaced(Udp& socket, const CDMRCall& call, const sockaddr_in& to) {
    std::vector<std::vector<unsigned char>> packets;
    for (size_t k = 0U; k < call.packetCount(); k++)
        packets.push_back(call.packet(k));
    socket.send(packets[0], to);
    const auto start = std::chrono::steady_clock::now();
    for (size_t k = 1U; k < packets.size(); k++) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(60 * k));
        socket.send(packets[k], to);
    }
}

JsonValue onlyJsonLine(const std::string& out) {
    JsonValue value;
    std::string error;
    std::istringstream lines(out);
    std::string line;
    EXPECT_TRUE(std::getline(lines, line)) << out;
    EXPECT_TRUE(parseJson(line, value, error)) << error << ": " << line;
    EXPECT_FALSE(std::getline(lines, line)) << out;
    return value;
}

void expectAnnouncement(const JsonValue& call, uint32_t peer, uint32_t streamId, size_t packets) {
    EXPECT_EQ(call["mode"].text, "dmr");
    EXPECT_EQ(call["stream_id"].number, static_cast<double>(streamId));
    EXPECT_EQ(call["peer_id"].number, static_cast<double>(peer));
    EXPECT_EQ(call["slot"].number, 2.0);
    EXPECT_EQ(call["call_type"].text, "group");
    EXPECT_EQ(call["header_lc"]["source"].number, static_cast<double>(SOURCE_ID));
    EXPECT_EQ(call["header_lc"]["destination"].number, 9.0);
    EXPECT_EQ(call["header_lc"]["check"].text, "clean");
    EXPECT_EQ(call["headers"].number, 3.0);
    EXPECT_EQ(call["terminators"].number, 2.0);
    EXPECT_TRUE(call["terminator_matches_header"].boolean);
    EXPECT_TRUE(call["dmrd_matches_lc"].boolean);
    EXPECT_EQ(call["colour_code"].number, 1.0);
    for (const char* key :
         {"header_checks_failed", "terminator_checks_failed", "colour_code_mismatches", "slot_type_errors",
          "sync_errors", "emb_errors", "burst_order_errors", "embedded_lc_damaged", "embedded_lc_mismatches",
          "sequence_gaps", "missing_packets", "out_of_order", "duplicates", "unknown_frames"})
        EXPECT_EQ(call[key].number, 0.0) << key;
    EXPECT_EQ(call["embedded_lcs"].number, call["superframes"].number);
    EXPECT_EQ(call["packets"].number, static_cast<double>(packets));
    EXPECT_TRUE(call["terminator_seen"].boolean);
    EXPECT_EQ(call["words"].strings(), (std::vector<std::string>{"it_is", "half", "past", "two"}));
    // Paced by the test on the steady clock: never early, seldom much late.
    EXPECT_EQ(call["lateness_ms"]["early"].number, 0.0);
    EXPECT_LT(call["lateness_ms"]["median"].number, 10.0);
}
} // namespace

TEST(MonitorDMRTool, AsGatewayItLogsInPingsAndReportsTheMastersCall) {
    TempDir voices;
    writePack(voices);
    Udp master("127.0.0.165", DMR_DEFAULT_PORT);
    MonitorProcess monitor({"-dmr", "gateway", "-address", "127.0.0.165", "-dmrId",
                            std::to_string(GATEWAY_ID), "-dmrPassword", PASSWORD, "-json", "-count", "1",
                            "-seconds", "30", "-voices", voices.path()});

    CHomebrewPacket packet;
    sockaddr_in gateway;
    ASSERT_TRUE(master.expect(HOMEBREW_LOGIN, packet, gateway)) << monitor.err();
    EXPECT_EQ(packet.id, GATEWAY_ID);
    master.send(CHomebrewPacket::ack(SALT), gateway);
    ASSERT_TRUE(master.expect(HOMEBREW_KEY, packet, gateway));
    unsigned char digest[SHA256_DIGEST_BYTES];
    CHomebrewPacket::keyDigest(SALT, PASSWORD, digest);
    EXPECT_EQ(std::memcmp(packet.digest, digest, SHA256_DIGEST_BYTES), 0);
    master.send(CHomebrewPacket::ack(GATEWAY_ID), gateway);
    ASSERT_TRUE(master.expect(HOMEBREW_CONFIG, packet, gateway));
    EXPECT_EQ(packet.id, GATEWAY_ID);
    master.send(CHomebrewPacket::ack(GATEWAY_ID), gateway);
    const auto loggedIn = std::chrono::steady_clock::now();
    ASSERT_TRUE(monitor.waitForErr("Logged in to the DMR master " + DEFAULT_MASTER)) << monitor.err();

    // The first ping within 5 to 10 s; answered, so that the monitor keeps the link.
    ASSERT_TRUE(master.expect(HOMEBREW_PING, packet, gateway, 11s));
    const double pingAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - loggedIn).count();
    EXPECT_GE(pingAfter, 4.0);
    EXPECT_LE(pingAfter, 10.5);
    EXPECT_EQ(packet.id, GATEWAY_ID);
    master.send(CHomebrewPacket::pong(GATEWAY_ID), gateway);

    // A burst from somebody else is foreign, and the master's call is reported.
    Udp stranger("127.0.0.166", 0U);
    const CDMRCall call = announcement(10000009U, 0x0BADCAFEU);
    stranger.send(call.packet(0U), gateway);
    sendPaced(master, call, gateway);

    EXPECT_EQ(monitor.wait(10s), 0) << monitor.err();
    const std::string err = monitor.err();
    EXPECT_TRUE(contains(err, "Recognising the 4 words of DMR_en_GB in")) << err;
    EXPECT_TRUE(contains(err, "malformed datagram of 55 bytes from 127.0.0.166:")) << err;
    EXPECT_TRUE(contains(err, ": a DMRD packet not from the master " + DEFAULT_MASTER)) << err;
    const JsonValue reported = onlyJsonLine(monitor.out());
    expectAnnouncement(reported, 10000009U, 0x0BADCAFEU, call.packetCount());
    EXPECT_EQ(reported["source"].text, DEFAULT_MASTER);
    EXPECT_EQ(reported["malformed"].number, 1.0);
    // It logs out when it is done.
    EXPECT_TRUE(master.expect(HOMEBREW_PEER_CLOSE, packet, gateway, 2s));
}

TEST(MonitorDMRTool, AsMasterItChecksThePasswordAndReportsThePeersCall) {
    TempDir voices;
    writePack(voices);
    MonitorProcess monitor({"-dmr", "master", "-address", "127.0.0.167:62031", "-dmrPassword", PASSWORD,
                            "-count", "1", "-seconds", "30", "-voices", voices.path()});
    ASSERT_TRUE(monitor.waitForErr("Receiving DMR as a master on 127.0.0.167:62031")) << monitor.err();
    const sockaddr_in master = Udp::toAddress("127.0.0.167", 62031U);
    Udp peer("127.0.0.168", 0U);
    const CDMRCall call = announcement(PEER_ID, 0x00C0FFEEU);

    // Voice before any login is foreign.
    peer.send(call.packet(0U), master);

    // A wrong password is refused, the right one let in.
    CHomebrewPacket packet;
    sockaddr_in from;
    for (const std::string& password : {std::string("secret"), PASSWORD}) {
        SCOPED_TRACE(password);
        peer.send(CHomebrewPacket::login(PEER_ID), master);
        ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from)) << monitor.err();
        unsigned char digest[SHA256_DIGEST_BYTES];
        CHomebrewPacket::keyDigest(packet.id, password, digest);
        peer.send(CHomebrewPacket::key(PEER_ID, digest), master);
        const std::vector<unsigned char> answer = peer.receive(5s, from);
        EXPECT_EQ(CHomebrewPacket::read(answer.data(), answer.size(), packet),
                  password == PASSWORD ? HOMEBREW_ACK : HOMEBREW_NAK);
        EXPECT_EQ(packet.id, PEER_ID);
    }
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = "Q0TEST";
    fields[HOMEBREW_COLOUR_CODE] = "1";
    fields[HOMEBREW_SLOTS] = "2";
    peer.send(CHomebrewPacket::config(PEER_ID, fields), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from));
    peer.send(CHomebrewPacket::ping(PEER_ID), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_PONG, packet, from));
    EXPECT_EQ(packet.id, PEER_ID);

    sendPaced(peer, call, master);
    EXPECT_EQ(monitor.wait(10s), 0) << monitor.err();

    const std::string out = monitor.out();
    EXPECT_TRUE(contains(out, "a DMRD packet no peer is logged in\n")) << out;
    EXPECT_TRUE(contains(out, "DMR call 1: stream id 12648430 (0x00C0FFEE) from 127.0.0.168:")) << out;
    EXPECT_TRUE(contains(out, "  DMRD:           peer 10000004, slot 2, group call 10000001 -> 9")) << out;
    EXPECT_TRUE(contains(out,
                         "  header LC:      group voice (FLCO 0) 10000001 -> 9, check clean; 3 headers, 0 "
                         "failed\n"))
        << out;
    EXPECT_TRUE(contains(out, "  words:          it_is half past two\n")) << out;
    EXPECT_TRUE(contains(out, "  malformed:      1\n")) << out;
    EXPECT_TRUE(contains(monitor.err(), "logged in")) << monitor.err();
}

TEST(MonitorDMRTool, AsMasterItTakesVoiceOnlyFromThePeersOwnSocket) {
    TempDir voices;
    writePack(voices);
    MonitorProcess monitor({"-dmr", "master", "-address", "127.0.37.21:62031", "-dmrPassword", PASSWORD,
                            "-json", "-count", "1", "-seconds", "30", "-voices", voices.path()});
    ASSERT_TRUE(monitor.waitForErr("Receiving DMR as a master on 127.0.37.21:62031")) << monitor.err();
    const sockaddr_in master = Udp::toAddress("127.0.37.21", 62031U);
    Udp peer("127.0.37.22", 40371U);
    CHomebrewPacket packet;
    sockaddr_in from;
    peer.send(CHomebrewPacket::login(PEER_ID), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from)) << monitor.err();
    unsigned char digest[SHA256_DIGEST_BYTES];
    CHomebrewPacket::keyDigest(packet.id, PASSWORD, digest);
    peer.send(CHomebrewPacket::key(PEER_ID, digest), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from));
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = "Q0TEST";
    fields[HOMEBREW_COLOUR_CODE] = "1";
    fields[HOMEBREW_SLOTS] = "2";
    peer.send(CHomebrewPacket::config(PEER_ID, fields), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from));
    ASSERT_TRUE(monitor.waitForErr("logged in")) << monitor.err();

    // A whole call with the peer's id from another socket of the peer's host: refused, in
    // one line for the whole call, and counted.
    Udp other("127.0.37.22", 40372U);
    const CDMRCall elsewhere = announcement(PEER_ID, 0x0E15E000U);
    sendPaced(other, elsewhere, master);
    const CDMRCall call = announcement(PEER_ID, 0x00C0FFEEU);
    sendPaced(peer, call, master);
    EXPECT_EQ(monitor.wait(10s), 0) << monitor.err();

    const JsonValue reported = onlyJsonLine(monitor.out());
    expectAnnouncement(reported, PEER_ID, 0x00C0FFEEU, call.packetCount());
    EXPECT_EQ(reported["source"].text, "127.0.37.22:40371");
    EXPECT_EQ(reported["malformed"].number, static_cast<double>(elsewhere.packetCount()));
    const std::string err = monitor.err();
    const std::string refused = "malformed datagram of 55 bytes from 127.0.37.22:40372: a DMRD packet with "
                                "peer id 10000004 not from the logged-in peer 10000004 at 127.0.37.22:40371";
    const size_t first = err.find(refused);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(refused, first + 1U), std::string::npos) << err;
}

// A flood of empty datagrams to a master's port shows a few lines, not one each, and the
// login that follows is answered.
TEST(MonitorDMRTool, AFloodOfEmptyDatagramsShowsAFewLinesAndTheLoginAfterIsAnswered) {
    MonitorProcess monitor(
        {"-dmr", "master", "-address", "127.0.35.61:62031", "-dmrPassword", PASSWORD, "-seconds", "30"});
    ASSERT_TRUE(monitor.waitForErr("Receiving DMR as a master on 127.0.35.61:62031")) << monitor.err();
    const sockaddr_in master = Udp::toAddress("127.0.35.61", 62031U);
    Udp flooder("127.0.35.62", 0U);
    for (int n = 0; n < 5000; n++) {
        flooder.send(std::vector<unsigned char>(), master);
        if (n % 100 == 99)
            std::this_thread::sleep_for(2ms);
    }
    Udp peer("127.0.35.63", 0U);
    CHomebrewPacket packet;
    sockaddr_in from;
    peer.send(CHomebrewPacket::login(PEER_ID), master);
    ASSERT_TRUE(peer.expect(HOMEBREW_ACK, packet, from)) << monitor.err();
    EXPECT_EQ(monitor.stop(), 0) << monitor.err();

    const std::string out = monitor.out();
    const size_t lines = occurrences(out, "malformed datagram of 0 bytes");
    EXPECT_GE(lines, 1U) << out;
    EXPECT_LE(lines, 15U) << out;
}

TEST(MonitorDMRTool, CommandLineMistakesFailWithTheUsage) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-dmr", "repeater", "-dmrPassword", "x"},
         "vesperon-monitor: invalid -dmr \"repeater\": expected gateway or master\n"},
        {{"-dmr", "gateway"}, "vesperon-monitor: -dmr needs -dmrPassword\n"},
        {{"-dmr", "master", "-dmrPassword", ""}, "vesperon-monitor: -dmr needs -dmrPassword\n"},
        {{"-dmrId", "10000001"}, "vesperon-monitor: -dmrId and -dmrPassword need -dmr\n"},
        {{"-dmrPassword", "x"}, "vesperon-monitor: -dmrId and -dmrPassword need -dmr\n"},
        {{"-dmr", "gateway", "-dmrPassword", "x", "-dmrId", "0"}, "vesperon-monitor: invalid -dmrId 0"},
        {{"-dmr", "master", "-dmrPassword", "x", "-dmrId", "-1"}, "vesperon-monitor: invalid -dmrId -1"},
        // Read as text, so that a 32-bit board takes every id of 32 bits and no more.
        {{"-dmr", "master", "-dmrPassword", "x", "-dmrId", "4294967296"},
         "vesperon-monitor: invalid -dmrId 4294967296: expected an id from 0 to 4294967295"},
        {{"-dmr", "master", "-dmrPassword", "x", "-dmrId", "12x"}, "vesperon-monitor: invalid -dmrId 12x"},
        {{"-dmr", "master", "-dmrPassword", "x", "-address", "127.0.0.169:0"}, "invalid -address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        MonitorProcess monitor(c.args);
        EXPECT_EQ(monitor.wait(10s), 1);
        EXPECT_TRUE(contains(monitor.err(), c.message)) << monitor.err();
        EXPECT_TRUE(contains(monitor.err(), "Usage: vesperon-monitor")) << monitor.err();
        EXPECT_EQ(monitor.out(), "");
    }

    // A master address in use fails with the reason.
    Udp holder("127.0.0.169", DMR_DEFAULT_PORT);
    MonitorProcess monitor({"-dmr", "master", "-address", "127.0.0.169", "-dmrPassword", "x"});
    EXPECT_EQ(monitor.wait(10s), 1);
    EXPECT_TRUE(contains(monitor.err(),
                         "Cannot open the DMR socket on 127.0.0.169:" + std::to_string(DMR_DEFAULT_PORT) +
                             ": the address is already in use"))
        << monitor.err();
}
