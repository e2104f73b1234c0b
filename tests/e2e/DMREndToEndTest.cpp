// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon announcing on DMR under the faked clock, with a scripted counterpart on the
// other end of its link: a gateway logged in to the daemon's master, or a network master the
// daemon is a peer of. Each call is read back burst by burst as a receiver would (headers,
// superframes, terminators, embedded LC, the pack's words) and timed against the 60 ms burst
// grid that fits its kernel receive stamps (PacingGrid); each minute DMR cannot announce must
// say why while D-STAR goes out as before.
#include "announcer/VoicePack.h"
#include "support/DMRCallDecoder.h"
#include "support/DMRCounterpart.h"
#include "support/DMRVoicePack.h"
#include "support/G2Receiver.h"
#include "support/PacingGrid.h"
#include "support/Station.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
const uint16_t MASTER_PORT = 62031U;
const uint16_t GATEWAY_PORT = 62032U;
const uint32_t DMR_ID = 12340001U;
const uint32_t DMR_SOURCE = 12340002U;
const char* const PASSWORD = "passphrase";
const char* const DATE = "2026-06-21";
// 14:30 in en_GB, the second of its phrasings.
const int LANGUAGE = 1;
const std::vector<std::string> SPOKEN = {"It_is", "half_past", "two"};

// The G2 stream id, which each process draws for itself.
const size_t G2_ID_OFFSET = 12U;
const size_t G2_ID_LENGTH = 2U;

const auto BURST_PERIOD = 60ms;
const auto FRAME_PERIOD = 20ms;
// Bursts against the grid of the call's own arrivals. Early: how far the least delayed of the
// daemon's wake-ups spread on a loaded or emulated machine (up to 1.6 ms, seen with qemu and
// three busy loops a processor); a burst sent a D-STAR frame or a burst before its time is far
// beyond it. Late: a burst held up is caught up at once, and a hold-up of three bursts starts
// the schedule again. Drift: the call's grid never moves (up to 4.7 ms seen there); a pacer a
// hundredth off its period moves it by 19 ms over a call.
const PacingGrid::Tolerance BURST_TOLERANCE = {4ms, 150ms, 10ms};
// The daemon looks at the clock twice a second.
const auto DUE_LATENESS = 1000ms;
// The call's grid starts with the D-STAR frames' grid, right after the D-STAR headers.
const auto DMR_AFTER_DSTAR = 10ms;

// Lengths that are no multiple of a burst's three frames, in an order unlike the phrase's, so
// that the words begin at every place in a burst and a word taken from the wrong place, or
// silence put between words, shows.
const std::vector<DMRVoiceWord> DMR_WORDS = {
    {"three", 3U}, {"two", 4U}, {"a_quarter_past", 5U}, {"It_is", 8U}, {"half_past", 6U}};
const std::vector<VoiceWord> DSTAR_WORDS = {{"It_is", 5U}, {"half_past", 7U}, {"two", 4U}, {"three", 6U}};

enum class Link {
    Gateway,        // a gateway logs in to the daemon's master
    Nobody,         // no counterpart: nobody logs in, or the master is not reached
    Master,         // the daemon is the peer of an answering master
    SilentMaster,   // the daemon's master does not answer
    RefusingMaster, // the daemon's master refuses every login
};

struct DMRRow {
    const char* name;
    const char* address;
    int dmr;
    Link link;
    const char* modules;
    bool dmrPack;
    int secondsToDue; // the daemon starts this long before 14:30:00
    uint32_t talkgroup;
    unsigned int slot;
    unsigned int colourCode;
    // The reason of the minute's "Not announcing" line (its start); null for a call.
    const char* reason;
    // Words of the phrase that the DMR pack lacks.
    std::vector<std::string> lacking = {};
    int format = 0;
    // dmrAddress when it is not the station's own address.
    const char* master = nullptr;
    // A warning the start must give once.
    const char* startWarning = nullptr;
};

// clang-format off
const DMRRow ROWS[] = {
    // name, address, dmr, link, modules, DMR pack, seconds to due, talkgroup, slot, colour code, reason
    {"MasterModeCall", "127.0.29.170", 1, Link::Gateway, "A", true, 5, 9U, 2U, 1U, nullptr},
    {"PeerModeCall", "127.0.29.171", 2, Link::Master, "A", true, 5, 23501U, 1U, 7U, nullptr},
    {"DMROnlyStation", "127.0.29.177", 2, Link::Master, "", true, 5, 9U, 2U, 1U, nullptr},
    {"WordLeftOut", "127.0.29.178", 2, Link::Master, "A", true, 5, 9U, 2U, 1U, nullptr,
     {"half_past"}},
    {"NoDMRPack", "127.0.29.174", 1, Link::Gateway, "A", false, 5, 9U, 2U, 1U,
     "there is no DMR voice pack for en_GB"},
    {"NoWordInTheDMRPack", "127.0.29.179", 2, Link::Master, "A", true, 5, 9U, 2U, 1U,
     "none of the words is in the DMR voice pack", {"It_is", "half_past", "two"}},
    {"TextFormat", "127.0.29.185", 2, Link::Master, "A", true, 5, 9U, 2U, 1U,
     "the format is text, and DMR carries no text", {}, 2},
    // Longer than the peer's 20 s of silence before the due minute.
    {"MasterDown", "127.0.29.175", 2, Link::SilentMaster, "A", true, 30, 9U, 2U, 1U,
     "the master 127.0.29.175:62031 has not answered since 14:29:3"},
    {"MasterRefuses", "127.0.29.186", 2, Link::RefusingMaster, "A", true, 5, 9U, 2U, 1U,
     "the master 127.0.29.186:62031 refused the login (MSTNAK to RPTL) at 14:29:5"},
    {"NoGatewayLoggedIn", "127.0.29.176", 1, Link::Nobody, "A", true, 5, 9U, 2U, 1U,
     "no DMR gateway is logged in to the master on 127.0.29.176:62031"},
    // Never resolves, and never reaches a name server.
    {"MasterDoesNotResolve", "127.0.29.187", 2, Link::Nobody, "A", true, 5, 9U, 2U, 1U,
     "the DMR master address \"256.256.256.256\" does not resolve", {}, 0, "256.256.256.256",
     "The DMR master address \"256.256.256.256\" does not resolve, trying again every 10 s"},
};
// clang-format on

std::string startTime(int secondsToDue) {
    const int second = 60 - secondsToDue;
    return std::string(DATE) + " 14:29:" + (second < 10 ? "0" : "") + std::to_string(second);
}

std::string configText(const std::string& address, const std::string& modules, int dmr, uint32_t talkgroup,
                       unsigned int slot, unsigned int colourCode, int format = 0,
                       const std::string& master = std::string()) {
    std::string text = "callsign=q0test\n";
    for (char module = 'A'; module <= 'E'; module++)
        text += std::string("send") + module + "=" + (modules.find(module) != std::string::npos ? "1" : "0") +
                "\n";
    text += "address=" + address + "\nlanguage=" + std::to_string(LANGUAGE) +
            "\nformat=" + std::to_string(format) + "\ninterval=0\n";
    if (dmr == 0)
        return text;
    return text + "dmr=" + std::to_string(dmr) + "\ndmrAddress=" + (master.empty() ? address : master) +
           "\ndmrPort=" + std::to_string(MASTER_PORT) + "\ndmrPassword=" + PASSWORD +
           "\ndmrId=" + std::to_string(DMR_ID) + "\ndmrSource=" + std::to_string(DMR_SOURCE) +
           "\ndmrTalkgroup=" + std::to_string(talkgroup) + "\ndmrSlot=" + std::to_string(slot) +
           "\ndmrColourCode=" + std::to_string(colourCode) + "\n";
}

// The DMR pack's words but those it lacks.
std::vector<DMRVoiceWord> dmrWords(const std::vector<std::string>& lacking) {
    std::vector<DMRVoiceWord> words;
    for (const DMRVoiceWord& word : DMR_WORDS) {
        if (std::find(lacking.begin(), lacking.end(), word.name) == lacking.end())
            words.push_back(word);
    }
    return words;
}

// The words of the phrase but those left out, and the spoken form the log shows.
std::vector<std::string> without(const std::vector<std::string>& lacking) {
    std::vector<std::string> words;
    for (const std::string& word : SPOKEN) {
        if (std::find(lacking.begin(), lacking.end(), word) == lacking.end())
            words.push_back(word);
    }
    return words;
}

std::string spokenText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// The packs of a station in its home: the D-STAR pack where a module sends, and the DMR pack
// when asked for.
void writePacks(const Station& station, bool dstarPack, bool dmrPack,
                const std::vector<std::string>& lacking = {}) {
    if (dstarPack) {
        const VoicePack dstar(DSTAR_WORDS);
        station.dir().write("home/TIME_en_GB.ambe", dstar.data());
        station.dir().write("home/TIME_en_GB.indx", dstar.index());
    }
    if (dmrPack) {
        const DMRVoicePack dmr(dmrWords(lacking));
        station.dir().write("home/DMR_en_GB.ambe", dmr.data());
        station.dir().write("home/DMR_en_GB.indx", dmr.index());
    }
}

std::unique_ptr<DMRCounterpart> counterpartFor(Link link, const std::string& address) {
    DMRCounterpart::Settings settings;
    settings.password = PASSWORD;
    switch (link) {
    case Link::Gateway:
        settings.role = DMRCounterpart::Role::Gateway;
        settings.own = {address, GATEWAY_PORT};
        settings.daemon = {address, MASTER_PORT};
        settings.id = DMR_ID;
        break;
    case Link::Master:
    case Link::SilentMaster:
    case Link::RefusingMaster:
        settings.role = DMRCounterpart::Role::Master;
        settings.own = {address, MASTER_PORT};
        settings.id = DMR_ID;
        settings.answer = link == Link::Master         ? DMRCounterpart::Answer::Normal
                          : link == Link::SilentMaster ? DMRCounterpart::Answer::Silent
                                                       : DMRCounterpart::Answer::Refuse;
        break;
    case Link::Nobody:
        return nullptr;
    }
    return std::unique_ptr<DMRCounterpart>(new DMRCounterpart(settings));
}

double millisecondsOf(TestClock::duration duration) {
    return PacingGrid::milliseconds(duration);
}

// The lines of the log that contain `part`.
std::vector<std::string> linesWith(const std::string& log, const std::string& part) {
    std::vector<std::string> lines;
    size_t start = 0U;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        const std::string line =
            log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1U;
    }
    return lines;
}

// One whole call of the pack's words from the expected ids, on the 60 ms grid.
void expectCall(const DMRCounterpart& counterpart, const DMRCallExpectation& expected,
                const std::vector<std::string>& lacking = {}) {
    const DecodedDMRCall call = DMRCallDecoder::decode(counterpart.data(), expected);
    EXPECT_EQ(call.problems, std::vector<std::string>());
    EXPECT_EQ(call.headers, DMRCallDecoder::HEADERS);
    EXPECT_EQ(call.terminators, DMRCallDecoder::TERMINATORS);

    const DMRVoicePack pack(dmrWords(lacking));
    const std::vector<DMRFrame> frames = pack.callFrames(without(lacking));
    EXPECT_EQ(pack.describe(call.frames), pack.describe(frames));
    EXPECT_TRUE(call.frames == frames);
    EXPECT_EQ(call.voiceBursts * 3U, frames.size());

    ASSERT_FALSE(call.arrivals.empty());
    const PacingGrid grid(call.arrivals, BURST_PERIOD);
    EXPECT_EQ(grid.faults(BURST_TOLERANCE), std::vector<std::string>()) << grid.text();
}

// Where the grids of the D-STAR frames (frame k due 20 (k + 1) ms after the headers) and of the
// DMR call start, as their arrivals put them.
TestClock::time_point dstarStart(const ReceivedStream& stream) {
    std::vector<TestClock::time_point> arrivals;
    for (const ReceivedFrame& frame : stream.frames)
        arrivals.push_back(frame.when);
    return PacingGrid(arrivals, FRAME_PERIOD, FRAME_PERIOD).start();
}

TestClock::time_point dmrStart(const DMRCounterpart& counterpart) {
    std::vector<TestClock::time_point> arrivals;
    for (const ReceivedDatagram& datagram : counterpart.data())
        arrivals.push_back(datagram.when);
    return PacingGrid(arrivals, BURST_PERIOD).start();
}

// The call's grid starts with the frames' grid, or up to DMR_AFTER_DSTAR after it.
void expectCallWithTheFrames(TestClock::time_point dstar, TestClock::time_point dmr) {
    const double after = millisecondsOf(dmr - dstar);
    EXPECT_GE(after, -millisecondsOf(BURST_TOLERANCE.early))
        << "ms, the call's grid after the D-STAR frames' grid";
    EXPECT_LE(after, millisecondsOf(DMR_AFTER_DSTAR)) << "ms, the call's grid after the D-STAR frames' grid";
}

class DMREndToEnd : public ::testing::TestWithParam<size_t> {};

TEST_P(DMREndToEnd, DueMinuteOnDMR) {
    const DMRRow& row = ROWS[GetParam()];
    Station station;
    station.writeConfigText(configText(row.address, row.modules, row.dmr, row.talkgroup, row.slot,
                                       row.colourCode, row.format,
                                       row.master == nullptr ? std::string() : row.master));
    const bool dstar = std::string(row.modules).size() > 0U;
    writePacks(station, dstar, row.dmrPack, row.lacking);
    G2Receiver receiver(row.address);
    const std::unique_ptr<DMRCounterpart> counterpart = counterpartFor(row.link, row.address);

    const TestClock::time_point started = TestClock::now();
    DaemonProcess daemon(station.options(startTime(row.secondsToDue)));
    const TestClock::time_point due = started + std::chrono::seconds(row.secondsToDue);
    if (row.link == Link::Gateway || row.link == Link::Master) {
        ASSERT_TRUE(counterpart->waitForLogin(3s)) << readFile(station.stderrPath());
        ASSERT_GT(millisecondsOf(due - counterpart->loggedInAt()), 1000.0)
            << "ms, the login before the due minute";
    }

    const std::string log = station.logFile(DATE);
    const auto wait = std::chrono::seconds(row.secondsToDue) + 10s;
    if (dstar) {
        ASSERT_TRUE(receiver.waitForEnds(1U, wait)) << readFile(log);
    }
    if (row.reason == nullptr) {
        ASSERT_TRUE(counterpart->waitForData(1U, wait)) << readFile(log);
    } else {
        ASSERT_TRUE(waitForText(log, "on DMR: ", wait)) << readFile(log);
    }
    if (counterpart) {
        EXPECT_TRUE(counterpart->waitForDataQuiet(500ms, 15s));
    }
    EXPECT_TRUE(receiver.waitForQuiet(300ms, 5s));
    const std::string text = readFile(log);

    if (dstar) {
        const std::vector<ReceivedStream> streams = receiver.streams();
        ASSERT_EQ(streams.size(), 1U) << text;
        // On time whatever becomes of DMR.
        const double late = millisecondsOf(streams[0].firstHeader - due);
        EXPECT_GE(late, -100.0) << "ms, the first D-STAR header after the due minute";
        EXPECT_LE(late, millisecondsOf(DUE_LATENESS)) << "ms, the first D-STAR header after the due minute";
        const std::string dstarLine = row.format == 0
                                          ? "Sending voice \"" + spokenText(SPOKEN) + "\", sending text"
                                          : "Sending text \"";
        EXPECT_EQ(linesWith(text, dstarLine).size(), 1U) << text;
        if (row.reason == nullptr && !counterpart->data().empty())
            expectCallWithTheFrames(dstarStart(streams[0]), dmrStart(*counterpart));
    } else {
        EXPECT_TRUE(receiver.datagrams().empty());
    }

    const std::vector<std::string> notAnnouncing = linesWith(text, "Not announcing");
    const std::vector<std::string> sending = linesWith(text, "Sending DMR voice");
    if (row.reason == nullptr) {
        EXPECT_TRUE(notAnnouncing.empty()) << text;
        ASSERT_EQ(sending.size(), 1U) << text;
        std::string line = "Sending DMR voice \"" + spokenText(without(row.lacking)) + "\" to talkgroup " +
                           std::to_string(row.talkgroup) + " on slot " + std::to_string(row.slot);
        for (size_t i = 0U; i < row.lacking.size(); i++)
            line += (i == 0U ? ", words left out: " : " ") + row.lacking[i];
        EXPECT_EQ(sending[0].rfind("M: 2026-06-21 14:30:0", 0U), 0U) << sending[0];
        EXPECT_EQ(sending[0].substr(sending[0].find(": ", 20U) + 2U), line) << text;
        expectCall(*counterpart,
                   DMRCallExpectation{DMR_SOURCE, row.talkgroup, DMR_ID, row.slot, row.colourCode},
                   row.lacking);
    } else {
        EXPECT_TRUE(sending.empty()) << text;
        ASSERT_EQ(notAnnouncing.size(), 1U) << text;
        EXPECT_EQ(notAnnouncing[0].rfind("W: 2026-06-21 14:30:0", 0U), 0U) << notAnnouncing[0];
        const std::string expected = ": Not announcing 14:30 on DMR: " + std::string(row.reason);
        EXPECT_NE(notAnnouncing[0].find(expected), std::string::npos) << expected << "\n" << text;
        if (counterpart) {
            EXPECT_TRUE(counterpart->data().empty());
        }
    }
    if (counterpart) {
        EXPECT_EQ(counterpart->faults(), std::vector<std::string>());
    }
    if (row.startWarning != nullptr) {
        const std::vector<std::string> warnings = linesWith(text, row.startWarning);
        ASSERT_EQ(warnings.size(), 1U) << text;
        EXPECT_EQ(warnings[0].rfind("W: 2026-06-21 14:29:", 0U), 0U) << warnings[0];
    }
    EXPECT_TRUE(daemon.isRunning());
}

std::string rowName(const ::testing::TestParamInfo<size_t>& info) {
    return ROWS[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Rows, DMREndToEnd, ::testing::Range<size_t>(0U, sizeof(ROWS) / sizeof(ROWS[0])),
                         rowName);

// D-STAR's datagrams are the same with DMR on as off, but for the stream ids each process
// draws; the DMR call starts with them. Both daemons run the same faked minute side by side.
TEST(DMREndToEndDStar, SameBytesWithDMROnAndTheCallStartsWithThem) {
    const std::string withAddress = "127.0.29.172";
    const std::string withoutAddress = "127.0.29.173";
    Station with;
    Station without;
    with.writeConfigText(configText(withAddress, "AB", 1, 9U, 2U, 1U));
    without.writeConfigText(configText(withoutAddress, "AB", 0, 9U, 2U, 1U));
    writePacks(with, true, true);
    writePacks(without, true, true);
    G2Receiver withReceiver(withAddress);
    G2Receiver withoutReceiver(withoutAddress);
    const std::unique_ptr<DMRCounterpart> gateway = counterpartFor(Link::Gateway, withAddress);

    const TestClock::time_point started = TestClock::now();
    DaemonProcess withDaemon(with.options(startTime(5)));
    DaemonProcess withoutDaemon(without.options(startTime(5)));
    ASSERT_TRUE(gateway->waitForLogin(3s)) << readFile(with.stderrPath());
    ASSERT_LT(millisecondsOf(gateway->loggedInAt() - started), 4000.0) << "ms, the login after the start";

    ASSERT_TRUE(withReceiver.waitForEnds(2U, 15s)) << readFile(with.logFile(DATE));
    ASSERT_TRUE(withoutReceiver.waitForEnds(2U, 15s)) << readFile(without.logFile(DATE));
    ASSERT_TRUE(gateway->waitForData(1U, 5s)) << readFile(with.logFile(DATE));
    EXPECT_TRUE(gateway->waitForDataQuiet(500ms, 15s));
    EXPECT_TRUE(withReceiver.waitForQuiet(300ms, 5s));
    EXPECT_TRUE(withoutReceiver.waitForQuiet(300ms, 5s));

    const std::vector<Datagram> withDatagrams = withReceiver.datagrams();
    const std::vector<Datagram> withoutDatagrams = withoutReceiver.datagrams();
    ASSERT_EQ(withDatagrams.size(), withoutDatagrams.size());
    for (size_t k = 0U; k < withDatagrams.size(); k++) {
        std::vector<uint8_t> a = withDatagrams[k].bytes;
        std::vector<uint8_t> b = withoutDatagrams[k].bytes;
        ASSERT_GE(a.size(), G2_ID_OFFSET + G2_ID_LENGTH) << "datagram " << k;
        ASSERT_GE(b.size(), G2_ID_OFFSET + G2_ID_LENGTH) << "datagram " << k;
        for (size_t i = G2_ID_OFFSET; i < G2_ID_OFFSET + G2_ID_LENGTH; i++)
            a[i] = b[i] = 0U;
        EXPECT_EQ(a, b) << "datagram " << k;
    }

    const std::vector<ReceivedStream> streams = withReceiver.streams();
    ASSERT_EQ(streams.size(), 2U);
    // Both modules' frames leave on one schedule, A's first.
    expectCallWithTheFrames(std::min(dstarStart(streams[0]), dstarStart(streams[1])), dmrStart(*gateway));
    expectCall(*gateway, DMRCallExpectation{DMR_SOURCE, 9U, DMR_ID, 2U, 1U});
    EXPECT_EQ(gateway->faults(), std::vector<std::string>());
}

// A long call (words of 3 to 4.5 s, a call of 14 s) as a real pack's longest announcement
// gives: the session is served between its bursts. As peer, the daemon pings its master
// during the call, which times out a peer after three missed pings of 5 s as real masters do,
// and the call arrives whole with the peer still logged in; as master, each ping of the
// gateway during the call, and another gateway's login, is answered at once, not after it.
struct LongCallRow {
    const char* name;
    const char* address;
    int dmr;
    Link link;
    const char* modules;
};

const LongCallRow LONG_CALL_ROWS[] = {
    {"PeerModeBesideDStar", "127.0.36.10", 2, Link::Master, "A"},
    {"MasterModeDMROnly", "127.0.36.11", 1, Link::Gateway, ""},
};

// 40 frames of pauses on each side and 600 of words: 680, filled up to 684 (38 superframes):
// 228 bursts and 5 data bursts, 13.98 s.
const std::vector<DMRVoiceWord> LONG_DMR_WORDS = {{"It_is", 150U}, {"half_past", 225U}, {"two", 225U}};
const std::vector<VoiceWord> LONG_DSTAR_WORDS = {{"It_is", 150U}, {"half_past", 225U}, {"two", 225U}};
const size_t LONG_CALL_PACKETS = 233U;
const uint16_t OTHER_GATEWAY_PORT = 62033U;
const uint32_t OTHER_GATEWAY_ID = 12340009U;
// The peer logs in about 8 s before the due minute and pings 5 s later, 2 to 3 s before the
// call: a call that no ping interrupts leaves its master 16 to 17 s without one, past the 15 s
// after which it times out the peer, while the call is still on.
const int LONG_CALL_SECONDS_TO_DUE = 8;
// A pong comes in the slack after the next frame or burst: within 60 ms on an idle machine,
// and far sooner than the end of the call, which it waited for before.
const auto PONG_LATENESS = 500ms;

// RPTL and the id, from the protocol's table.
std::vector<uint8_t> loginPacket(uint32_t id) {
    std::vector<uint8_t> bytes = {'R', 'P', 'T', 'L'};
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(id >> shift));
    return bytes;
}

class DMRLongCall : public ::testing::TestWithParam<size_t> {};

TEST_P(DMRLongCall, TheSessionIsServedDuringTheCall) {
    const LongCallRow& row = LONG_CALL_ROWS[GetParam()];
    Station station;
    station.writeConfigText(configText(row.address, row.modules, row.dmr, 9U, 2U, 1U));
    const bool dstar = std::string(row.modules).size() > 0U;
    if (dstar) {
        const VoicePack pack(LONG_DSTAR_WORDS);
        station.dir().write("home/TIME_en_GB.ambe", pack.data());
        station.dir().write("home/TIME_en_GB.indx", pack.index());
    }
    const DMRVoicePack pack(LONG_DMR_WORDS);
    station.dir().write("home/DMR_en_GB.ambe", pack.data());
    station.dir().write("home/DMR_en_GB.indx", pack.index());
    G2Receiver receiver(row.address);
    const std::unique_ptr<DMRCounterpart> counterpart = counterpartFor(row.link, row.address);

    const TestClock::time_point started = TestClock::now();
    DaemonProcess daemon(station.options(startTime(LONG_CALL_SECONDS_TO_DUE)));
    ASSERT_TRUE(counterpart->waitForLogin(3s)) << readFile(station.stderrPath());
    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(counterpart->waitForData(1U, 15s)) << readFile(log);
    // As master: another gateway asks to log in in the middle of the call, and is answered
    // (refused, one gateway being served) at once.
    ReceivedDatagram loginAnswer;
    bool loginAnswered = false;
    TestClock::time_point loginSent;
    if (row.link == Link::Gateway) {
        const LoopbackSocket other(row.address, OTHER_GATEWAY_PORT);
        std::this_thread::sleep_for(3s);
        loginSent = TestClock::now();
        other.send(loginPacket(OTHER_GATEWAY_ID), UdpEndpoint{row.address, MASTER_PORT});
        loginAnswered = other.receive(loginAnswer, PONG_LATENESS);
    }
    EXPECT_TRUE(counterpart->waitForDataQuiet(500ms, 25s));
    if (dstar) {
        EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
    }
    const std::string text = readFile(log);

    const std::vector<ReceivedDatagram> packets = counterpart->data();
    ASSERT_EQ(packets.size(), LONG_CALL_PACKETS) << text;
    const DecodedDMRCall call =
        DMRCallDecoder::decode(packets, DMRCallExpectation{DMR_SOURCE, 9U, DMR_ID, 2U, 1U});
    EXPECT_EQ(call.problems, std::vector<std::string>());
    EXPECT_EQ(call.terminators, DMRCallDecoder::TERMINATORS);
    EXPECT_EQ(pack.describe(call.frames), pack.describe(pack.callFrames(SPOKEN)));
    EXPECT_TRUE(call.frames == pack.callFrames(SPOKEN));

    // On its grid throughout, as every call is judged.
    std::vector<TestClock::time_point> arrivals;
    for (const ReceivedDatagram& packet : packets)
        arrivals.push_back(packet.when);
    const PacingGrid grid(arrivals, BURST_PERIOD);
    EXPECT_EQ(grid.faults(BURST_TOLERANCE), std::vector<std::string>()) << grid.text();

    const TestClock::time_point first = packets.front().when;
    const TestClock::time_point last = packets.back().when;
    if (row.link == Link::Master) {
        // Pings every 5 s: two or three of them inside a call of 14 s.
        size_t during = 0U;
        for (const TestClock::time_point& ping : counterpart->arrivals("RPTPING"))
            during += ping > first && ping < last ? 1U : 0U;
        EXPECT_GE(during, 2U) << "pings during the call";
        EXPECT_EQ(counterpart->timeouts(), 0U);
        EXPECT_EQ(counterpart->count("RPTL"), 1U) << text;
        EXPECT_TRUE(linesWith(text, "no longer knows").empty()) << text;
    } else {
        // The gateway pings every 2 s: six or seven inside the call.
        size_t during = 0U;
        for (const DMRCounterpart::PingRound& round : counterpart->pingRounds()) {
            if (round.sent <= first || round.sent >= last - PONG_LATENESS)
                continue;
            during++;
            ASSERT_TRUE(round.answered)
                << "a ping " << millisecondsOf(round.sent - first) << " ms into the call was never answered";
            EXPECT_LE(millisecondsOf(round.answeredAt - round.sent), millisecondsOf(PONG_LATENESS))
                << "ms to the pong of the ping " << millisecondsOf(round.sent - first) << " ms into the call";
        }
        EXPECT_GE(during, 5U) << "pings during the call";
        ASSERT_TRUE(loginAnswered) << "no answer to a login 3 s into the call";
        EXPECT_TRUE(homebrewTag(loginAnswer.bytes) == "MSTNAK" || homebrewTag(loginAnswer.bytes) == "RPTACK")
            << homebrewTag(loginAnswer.bytes);
        EXPECT_LT(loginAnswer.when, last) << "the login was answered after the call";
        EXPECT_LE(millisecondsOf(loginAnswer.when - loginSent), millisecondsOf(PONG_LATENESS));
    }
    EXPECT_TRUE(counterpart->isLoggedIn());
    EXPECT_EQ(counterpart->faults(), std::vector<std::string>());
    EXPECT_EQ(linesWith(text, "Sending DMR voice \"" + spokenText(SPOKEN) + "\"").size(), 1U) << text;
    if (dstar) {
        const std::vector<ReceivedStream> streams = receiver.streams();
        ASSERT_EQ(streams.size(), 1U);
        EXPECT_LE(streams[0].firstHeader,
                  started + std::chrono::seconds(LONG_CALL_SECONDS_TO_DUE) + DUE_LATENESS);
        EXPECT_EQ(streams[0].frames.size(), 2U * 40U + 600U + 1U);
        EXPECT_TRUE(streams[0].frames.back().isEnd());
    }
    EXPECT_TRUE(daemon.isRunning());
}

std::string longCallRowName(const ::testing::TestParamInfo<size_t>& info) {
    return LONG_CALL_ROWS[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Rows, DMRLongCall,
                         ::testing::Range<size_t>(0U, sizeof(LONG_CALL_ROWS) / sizeof(LONG_CALL_ROWS[0])),
                         longCallRowName);

// A master whose port is taken says so at the start, and D-STAR goes out as before.
TEST(DMREndToEndStart, TakenDMRPortIsReportedAndDStarGoesOn) {
    const std::string address = "127.0.29.188";
    Station station;
    station.writeConfigText(configText(address, "A", 1, 9U, 2U, 1U));
    writePacks(station, true, true);
    G2Receiver receiver(address);
    const LoopbackSocket taken(address, MASTER_PORT);

    const TestClock::time_point due = TestClock::now() + 5s;
    DaemonProcess daemon(station.options(startTime(5)));
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(station.stderrPath());
    EXPECT_TRUE(receiver.waitForQuiet(300ms, 5s));

    const std::string text = readFile(station.logFile(DATE));
    const std::vector<std::string> warnings = linesWith(
        text, ": Cannot listen as the DMR master on 127.0.29.188:62031 (Address already in use), not "
              "announcing on DMR until it can");
    ASSERT_EQ(warnings.size(), 1U) << text;
    EXPECT_EQ(warnings[0].rfind("W: 2026-06-21 14:29:", 0U), 0U) << warnings[0];
    // The summary does not say it is on.
    const std::vector<std::string> summary =
        linesWith(text, ": DMR: the master is not listening on 127.0.29.188:62031 (Address already in use)");
    ASSERT_EQ(summary.size(), 1U) << text;
    EXPECT_EQ(summary[0].rfind("W: ", 0U), 0U) << summary[0];
    EXPECT_EQ(
        linesWith(text, "Not announcing 14:30 on DMR: the DMR master is not listening on 127.0.29.188:62031")
            .size(),
        1U)
        << text;
    EXPECT_TRUE(linesWith(text, "Sending DMR voice").empty()) << text;
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_LE(millisecondsOf(streams[0].firstHeader - due), millisecondsOf(DUE_LATENESS))
        << "ms, the first D-STAR header after the due minute";
    EXPECT_TRUE(daemon.isRunning());
}

// A gateway logs in about 5 s before a due minute and, as real gateways do, pings only about
// 10 s later; beside its login it sends a position report, a talker alias and an interrupt
// request. The call reaches it all the same, and the packets it does not use cost no warning.
TEST(DMREndToEndLogin, AGatewayJustLoggedInThatHasNotPingedYetGetsTheCall) {
    const std::string address = "127.0.34.30";
    Station station;
    station.writeConfigText(configText(address, "A", 1, 9U, 2U, 1U));
    writePacks(station, true, true);
    G2Receiver receiver(address);

    const TestClock::time_point started = TestClock::now();
    DaemonProcess daemon(station.options(startTime(10)));
    const TestClock::time_point due = started + 10s;
    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 4s)) << readFile(station.stderrPath());
    std::this_thread::sleep_until(due - 5s);

    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Gateway;
    settings.own = {address, GATEWAY_PORT};
    settings.daemon = {address, MASTER_PORT};
    settings.id = DMR_ID;
    settings.password = PASSWORD;
    settings.firstPing = 30000ms;
    const std::vector<uint8_t> id = {0x00, 0xBC, 0x4B, 0x61}; // 12340001
    const std::vector<uint8_t> radio = {0xBC, 0x4B, 0x62};    // 12340002
    std::vector<uint8_t> position = {'D', 'M', 'R', 'G'};
    position.insert(position.end(), id.begin(), id.end());
    position.insert(position.end(), radio.begin(), radio.end());
    position.insert(position.end(), 7U, 0x5AU);
    std::vector<uint8_t> alias = {'D', 'M', 'R', 'A'};
    alias.insert(alias.end(), id.begin(), id.end());
    alias.insert(alias.end(), radio.begin(), radio.end());
    alias.push_back(0x00U); // the alias's format and length
    for (char c : std::string("Q0ABC  "))
        alias.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> interrupt = {'R', 'P', 'T', 'I', 'N', 'T', 'R'};
    interrupt.insert(interrupt.end(), id.begin(), id.end());
    settings.extras = {position, alias, interrupt};
    DMRCounterpart gateway(settings);
    ASSERT_TRUE(gateway.waitForConfigTaken(3s)) << readFile(log);
    EXPECT_LT(gateway.configTakenAt(), due - 2s);

    ASSERT_TRUE(gateway.waitForData(1U, 15s)) << readFile(log);
    EXPECT_TRUE(gateway.waitForDataQuiet(500ms, 15s));
    EXPECT_EQ(gateway.pingsSent(), 0U) << "the call came after a ping: the row proves nothing";
    expectCall(gateway, DMRCallExpectation{DMR_SOURCE, 9U, DMR_ID, 2U, 1U});
    EXPECT_EQ(gateway.count("MSTNAK"), 0U);
    EXPECT_EQ(gateway.faults(), std::vector<std::string>());

    const std::string text = readFile(log);
    EXPECT_TRUE(linesWith(text, "Not announcing").empty()) << text;
    for (const char* tag : {"DMRG", "DMRA", "RPTINTR"}) {
        for (const std::string& line : linesWith(text, tag))
            EXPECT_NE(line.rfind("W: ", 0U), 0U) << line;
    }
    EXPECT_TRUE(daemon.isRunning());
}

// Someone without the password sends RPTL from another port several times a second, all
// through the gateway's login and the due minute: the gateway logs in and gets the call.
TEST(DMREndToEndLogin, ALoginFloodFromAnotherPortDoesNotKeepTheGatewayOut) {
    const std::string address = "127.0.34.31";
    Station station;
    station.writeConfigText(configText(address, "A", 1, 9U, 2U, 1U));
    writePacks(station, true, true);
    G2Receiver receiver(address);

    const TestClock::time_point started = TestClock::now();
    DaemonProcess daemon(station.options(startTime(8)));
    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 4s)) << readFile(station.stderrPath());

    std::atomic<bool> flooding(true);
    std::thread flood([&]() {
        const LoopbackSocket flooder(address, 62040U);
        std::vector<uint8_t> rptl = {'R', 'P', 'T', 'L', 0x00, 0xBC, 0x4B, 0x61};
        while (flooding.load()) {
            flooder.send(rptl, UdpEndpoint{address, MASTER_PORT});
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(1s);
    const std::unique_ptr<DMRCounterpart> gateway = counterpartFor(Link::Gateway, address);
    const bool loggedIn = gateway->waitForLogin(4s);
    const bool called = loggedIn && gateway->waitForData(1U, 15s);
    if (called)
        gateway->waitForDataQuiet(500ms, 15s);
    flooding.store(false);
    flood.join();
    ASSERT_TRUE(loggedIn) << readFile(log);
    EXPECT_LT(gateway->loggedInAt(), started + 7s);
    ASSERT_TRUE(called) << readFile(log);
    expectCall(*gateway, DMRCallExpectation{DMR_SOURCE, 9U, DMR_ID, 2U, 1U});
    EXPECT_EQ(gateway->faults(), std::vector<std::string>());
    // The flood is refused once the gateway is in; the gateway itself never was.
    EXPECT_TRUE(linesWith(readFile(log), "at 127.0.34.31:62032 refused").empty()) << readFile(log);
    EXPECT_EQ(gateway->count("MSTNAK"), 0U);
}

// The daemon stops: the logged-in gateway is told with MSTCL and starts its login again at
// once, instead of waiting for its time-out.
TEST(DMREndToEndStop, TheLoggedInGatewayGetsAClose) {
    const std::string address = "127.0.34.32";
    Station station;
    station.writeConfigText(configText(address, "A", 1, 9U, 2U, 1U));
    writePacks(station, true, true);
    G2Receiver receiver(address);
    DaemonProcess daemon(station.options(startTime(40)));
    const std::unique_ptr<DMRCounterpart> gateway = counterpartFor(Link::Gateway, address);
    ASSERT_TRUE(gateway->waitForLogin(4s)) << readFile(station.stderrPath());
    EXPECT_EQ(gateway->count("MSTCL"), 0U);

    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
    EXPECT_TRUE(gateway->waitForCount("MSTCL", 1U, 2s)) << readFile(station.logFile(DATE));
    EXPECT_FALSE(gateway->isLoggedIn());
    EXPECT_EQ(gateway->faults(), std::vector<std::string>());
    const std::string text = readFile(station.logFile(DATE));
    EXPECT_EQ(
        linesWith(text, "Closed the link of the DMR gateway 12340001 (Q0ABC) at 127.0.34.32:62032 (MSTCL)")
            .size(),
        1U)
        << text;
}

// With clocksync=1 and the clock unsynchronised, the one warning of the minute covers DMR
// too: nothing goes out on either.
TEST(DMREndToEndClock, UnsynchronisedClockSendsOnNeitherWithOneWarning) {
    const std::string address = "127.0.29.189";
    Station station;
    station.writeConfigText(configText(address, "A", 1, 9U, 2U, 1U) + "clocksync=1\n");
    writePacks(station, true, true);
    G2Receiver receiver(address);
    const std::unique_ptr<DMRCounterpart> gateway = counterpartFor(Link::Gateway, address);

    DaemonProcess::Options options = station.options(startTime(5));
    options.preload.push_back(VESPERON_CLOCKSTATE_PRELOAD);
    options.env["VESPERON_TEST_UNSYNC_FILE"] = station.dir().write("unsynchronised", "");
    DaemonProcess daemon(options);
    ASSERT_TRUE(gateway->waitForLogin(3s)) << readFile(station.stderrPath());

    const std::string log = station.logFile(DATE);
    ASSERT_TRUE(waitForText(log, "The clock is not synchronised, not announcing 14:30", 15s))
        << readFile(log);
    // Long enough for both transmissions to have begun.
    std::this_thread::sleep_for(2s);
    const std::string text = readFile(log);
    EXPECT_EQ(linesWith(text, "The clock is not synchronised").size(), 1U) << text;
    EXPECT_TRUE(linesWith(text, "on DMR").empty()) << text;
    EXPECT_TRUE(receiver.datagrams().empty());
    EXPECT_TRUE(gateway->data().empty());
    EXPECT_EQ(gateway->faults(), std::vector<std::string>());
}

} // namespace
