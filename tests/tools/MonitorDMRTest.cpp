// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor's DMR pieces, in-process: decoding calls built by the announcer's own call
// builder (whole, damaged, reordered, mixed from two calls), the pacing figures, the words of
// a DMR pack, the printed forms and the login on either side of the Homebrew protocol.
#include "announcer/VesperonThread.h"
#include "dmr/Burst.h"
#include "dmr/DMRCall.h"
#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "dmr/HomebrewPacket.h"
#include "support/JsonReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/monitor/DMRCallReport.h"
#include "tools/monitor/DMRMonitor.h"
#include "tools/monitor/DMRMonitorSession.h"
#include "tools/monitor/DMRReportFormatter.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<unsigned char>;

const uint32_t SOURCE_ID = 10000001U;
const uint32_t PEER_ID = 10000002U;
const uint32_t TALKGROUP = 9U;
const uint32_t STREAM_ID = 0x1234ABCDU;
const unsigned int COLOUR_CODE = 1U;

// DMRD fields (see the packet table of CHomebrewPacket).
const size_t SEQUENCE_OFFSET = 4U;
const size_t FLAGS_OFFSET = 15U;
const size_t BURST_OFFSET = 20U;
const unsigned int HEADERS = CDMRCall::HEADERS;

in_addr address(const char* dotted) {
    in_addr result;
    result.s_addr = ::inet_addr(dotted);
    return result;
}

const in_addr SENDER = address("127.0.0.160");
const unsigned int SENDER_PORT = 62031U;

DMRCallSettings settings(uint32_t talkgroup = TALKGROUP, unsigned int colourCode = COLOUR_CODE) {
    return DMRCallSettings{SOURCE_ID, talkgroup, 2U, colourCode, PEER_ID, STREAM_ID, 0U};
}

// Frames that say which word and which frame of it they are, never the silence frame.
std::vector<unsigned char> wordFrames(unsigned int word, unsigned int count) {
    std::vector<unsigned char> frames;
    for (unsigned int f = 0U; f < count; f++) {
        const unsigned char frame[DMR_AMBE_FRAME_BYTES] = {0x5A,
                                                           static_cast<unsigned char>(word),
                                                           static_cast<unsigned char>(f),
                                                           0x11,
                                                           0x22,
                                                           0x33,
                                                           0x44,
                                                           0x55,
                                                           static_cast<unsigned char>(0xC0U | word)};
        frames.insert(frames.end(), frame, frame + DMR_AMBE_FRAME_BYTES);
    }
    return frames;
}

std::vector<unsigned char> silenceFrames(unsigned int count) {
    std::vector<unsigned char> frames;
    for (unsigned int f = 0U; f < count; f++)
        frames.insert(frames.end(), DMR_SILENCE_FRAME, DMR_SILENCE_FRAME + DMR_AMBE_FRAME_BYTES);
    return frames;
}

void addWord(CDMRCall& call, const std::vector<unsigned char>& frames) {
    call.addWord(frames.data(), frames.size() / DMR_AMBE_FRAME_BYTES);
}

// An announcement's shape: 4 pause words, the words, 4 pause words.
std::vector<Packet> callPackets(const DMRCallSettings& s,
                                const std::vector<std::vector<unsigned char>>& words) {
    CDMRCall call(s);
    for (int i = 0; i < 4; i++)
        addWord(call, silenceFrames(3U));
    for (const auto& w : words)
        addWord(call, w);
    for (int i = 0; i < 4; i++)
        addWord(call, silenceFrames(3U));
    std::vector<Packet> packets;
    for (size_t i = 0U; i < call.packetCount(); i++)
        packets.push_back(call.packet(i));
    return packets;
}

std::vector<std::vector<unsigned char>> twoWords() {
    return {wordFrames(1U, 7U), wordFrames(2U, 12U)};
}

std::vector<Packet> standardCall() {
    return callPackets(settings(), twoWords());
}

// Packet k at start + 60 k + late(k), then every call finished.
std::vector<CDMRCallSummary> decode(
    const std::vector<Packet>& packets, std::function<double(size_t)> late = [](size_t) { return 0.0; },
    const CWordRecogniser* recogniser = nullptr) {
    CDMRMonitor monitor(recogniser);
    for (size_t k = 0U; k < packets.size(); k++) {
        wxString reason;
        EXPECT_EQ(monitor.receive(packets[k].data(), static_cast<unsigned int>(packets[k].size()), SENDER,
                                  SENDER_PORT, 1000.0 + 60.0 * static_cast<double>(k) + late(k), reason),
                  DMRDatagramKind::BURST)
            << k << ": " << reason;
    }
    monitor.finishAll();
    return monitor.takeFinished();
}

CDMRCallSummary decodeOne(const std::vector<Packet>& packets) {
    const std::vector<CDMRCallSummary> calls = decode(packets);
    EXPECT_EQ(calls.size(), 1U);
    return calls.empty() ? CDMRCallSummary() : calls.front();
}

// Each packet's sequence number counted again from 0, as a sender with these packets would.
void renumber(std::vector<Packet>& packets) {
    for (size_t k = 0U; k < packets.size(); k++)
        packets[k][SEQUENCE_OFFSET] = static_cast<unsigned char>(k % 256U);
}

size_t voiceIndex(size_t burst) {
    return HEADERS + burst;
}

} // namespace

// --- Decoding a call ---

TEST(MonitorDMRCall, AWholeCallIsDecodedAndChecked) {
    const std::vector<Packet> packets = standardCall();
    const CDMRCallSummary s = decodeOne(packets);
    const unsigned int voice = static_cast<unsigned int>(packets.size()) - HEADERS - CDMRCall::TERMINATORS;

    EXPECT_EQ(s.streamId, STREAM_ID);
    EXPECT_EQ(s.source, "127.0.0.160:62031");
    EXPECT_EQ(s.packet.peer, PEER_ID);
    EXPECT_EQ(s.packet.slot, 2U);
    EXPECT_FALSE(s.packet.privateCall);
    EXPECT_EQ(s.packet.source, SOURCE_ID);
    EXPECT_EQ(s.packet.destination, TALKGROUP);
    EXPECT_EQ(s.fieldChanges, 0U);

    EXPECT_EQ(s.headers, 3U);
    EXPECT_EQ(s.headerChecksFailed, 0U);
    ASSERT_TRUE(s.headerLC.valid);
    EXPECT_EQ(s.headerLC.flco, DMR_FLCO_GROUP_VOICE);
    EXPECT_TRUE(s.headerLC.group);
    EXPECT_EQ(s.headerLC.source, SOURCE_ID);
    EXPECT_EQ(s.headerLC.destination, TALKGROUP);
    EXPECT_EQ(s.headerLC.check, CDMRBurst::LCStatus::Clean);
    EXPECT_EQ(s.terminators, 2U);
    EXPECT_EQ(s.terminatorChecksFailed, 0U);
    EXPECT_EQ(s.terminatorLC.check, CDMRBurst::LCStatus::Clean);
    EXPECT_TRUE(s.terminatorMatchesHeader);
    EXPECT_TRUE(s.packetMatchesLC);

    EXPECT_TRUE(s.hasColourCode);
    EXPECT_EQ(s.colourCode, COLOUR_CODE);
    EXPECT_EQ(s.colourCodeMismatches, 0U);
    EXPECT_EQ(s.slotTypeErrors, 0U);
    EXPECT_EQ(s.syncErrors, 0U);
    EXPECT_EQ(s.embErrors, 0U);

    EXPECT_EQ(s.voiceBursts, voice);
    EXPECT_EQ(voice % 6U, 0U);
    EXPECT_EQ(s.superframes, voice / 6U);
    EXPECT_EQ(s.burstOrderErrors, 0U);
    EXPECT_EQ(s.embeddedLCs, s.superframes);
    EXPECT_EQ(s.embeddedLCDamaged, 0U);
    EXPECT_EQ(s.embeddedLCMismatches, 0U);
    EXPECT_TRUE(s.embeddedLC.valid);
    EXPECT_EQ(s.embeddedLC.destination, TALKGROUP);

    EXPECT_EQ(s.packets, packets.size());
    EXPECT_EQ(s.packetsKept, packets.size());
    EXPECT_EQ(s.packet.firstSequence, 0U);
    EXPECT_EQ(s.sequenceGaps, 0U);
    EXPECT_EQ(s.missingPackets, 0U);
    EXPECT_EQ(s.outOfOrder, 0U);
    EXPECT_EQ(s.duplicates, 0U);
    EXPECT_TRUE(s.terminatorSeen);
    EXPECT_DOUBLE_EQ(s.durationMs, 60.0 * static_cast<double>(packets.size() - 1U));
    ASSERT_TRUE(s.lateness.valid);
    EXPECT_DOUBLE_EQ(s.lateness.max, 0.0);
    EXPECT_FALSE(s.hasWords);
    EXPECT_EQ(s.malformed, 0U);
}

TEST(MonitorDMRCall, SequenceAndBurstFaults) {
    const struct {
        const char* name;
        std::function<void(std::vector<Packet>&)> change;
        unsigned int gaps, missing, outOfOrder, duplicates, orderErrors, embeddedLost;
    } cases[] = {
        // Burst C of the second superframe: its embedded LC cannot be completed.
        {"a lost burst", [](std::vector<Packet>& p) { p.erase(p.begin() + voiceIndex(8U)); }, 1U, 1U, 0U, 0U,
         0U, 1U},
        // Two lost packets in a row, the first header one of them.
        {"two lost packets", [](std::vector<Packet>& p) { p.erase(p.begin() + 1, p.begin() + 3); }, 1U, 2U,
         0U, 0U, 0U, 0U},
        // D before C: late, not lost; the superframe's embedded LC is out of order.
        {"two bursts swapped",
         [](std::vector<Packet>& p) { std::swap(p[voiceIndex(8U)], p[voiceIndex(9U)]); }, 1U, 0U, 1U, 0U, 0U,
         1U},
        {"a burst sent twice",
         [](std::vector<Packet>& p) { p.insert(p.begin() + voiceIndex(4U), p[voiceIndex(4U)]); }, 0U, 0U, 0U,
         1U, 0U, 0U},
        // The bursts change places but the sequence numbers count on: the flags' burst
        // numbers leave the A-F order at C, at D and at the E after them.
        {"bursts out of A-F order",
         [](std::vector<Packet>& p) {
             std::swap(p[voiceIndex(8U)], p[voiceIndex(9U)]);
             renumber(p);
         },
         0U, 0U, 0U, 0U, 3U, 1U},
    };
    const CDMRCallSummary whole = decodeOne(standardCall());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Packet> packets = standardCall();
        c.change(packets);
        const CDMRCallSummary s = decodeOne(packets);
        EXPECT_EQ(s.packets, packets.size());
        EXPECT_EQ(s.sequenceGaps, c.gaps);
        EXPECT_EQ(s.missingPackets, c.missing);
        EXPECT_EQ(s.outOfOrder, c.outOfOrder);
        EXPECT_EQ(s.duplicates, c.duplicates);
        EXPECT_EQ(s.burstOrderErrors, c.orderErrors);
        // Counted whole in the order they came, but decoded only where it was the sending order.
        EXPECT_EQ(s.embeddedLCs - s.embeddedLCDamaged, whole.embeddedLCs - c.embeddedLost);
        EXPECT_EQ(s.embeddedLCMismatches, 0U);
        EXPECT_EQ(s.syncErrors, 0U);
        EXPECT_EQ(s.embErrors, 0U);
        EXPECT_TRUE(s.terminatorSeen);
    }
}

TEST(MonitorDMRCall, DamagedHeadersAndTerminatorsFailTheirChecks) {
    // Bits of the BPTC block, far more than it corrects, in the first half of the data.
    const auto damage = [](Packet& packet) {
        for (size_t i = 0U; i < 8U; i++)
            packet[BURST_OFFSET + i] ^= 0x5AU;
    };
    const struct {
        const char* name;
        std::function<void(std::vector<Packet>&)> change;
        unsigned int headerFailures;
        bool headerGood;
        unsigned int terminatorFailures;
        unsigned int slotTypeErrors;
    } cases[] = {
        {"the first header", [&](std::vector<Packet>& p) { damage(p[0]); }, 1U, true, 0U, 0U},
        {"every header",
         [&](std::vector<Packet>& p) {
             for (unsigned int i = 0U; i < HEADERS; i++)
                 damage(p[i]);
         },
         3U, false, 0U, 0U},
        {"the last terminator", [&](std::vector<Packet>& p) { damage(p.back()); }, 0U, true, 1U, 0U},
        // A terminator's burst flagged as a header: its LC fails the header's mask (0x96, the
        // burst has 0x99) and its slot type says terminator.
        {"a terminator flagged as a header",
         [&](std::vector<Packet>& p) {
             p[1] = p.back();
             p[1][FLAGS_OFFSET] =
                 static_cast<unsigned char>((p[1][FLAGS_OFFSET] & 0xF0U) | DMR_DT_VOICE_LC_HEADER);
             renumber(p);
         },
         1U, true, 0U, 1U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Packet> packets = standardCall();
        c.change(packets);
        const CDMRCallSummary s = decodeOne(packets);
        EXPECT_EQ(s.headers, 3U);
        EXPECT_EQ(s.headerChecksFailed, c.headerFailures);
        EXPECT_EQ(s.terminatorChecksFailed, c.terminatorFailures);
        EXPECT_EQ(s.slotTypeErrors, c.slotTypeErrors);
        ASSERT_TRUE(s.headerLC.valid);
        if (c.headerGood) {
            // The LC comes from a header that passed.
            EXPECT_EQ(s.headerLC.check, CDMRBurst::LCStatus::Clean);
            EXPECT_EQ(s.headerLC.destination, TALKGROUP);
            EXPECT_TRUE(s.packetMatchesLC);
            EXPECT_EQ(s.embeddedLCMismatches, 0U);
        } else {
            EXPECT_TRUE(s.headerLC.check == CDMRBurst::LCStatus::BPTCFailed ||
                        s.headerLC.check == CDMRBurst::LCStatus::RSFailed);
            EXPECT_FALSE(s.terminatorMatchesHeader);
            EXPECT_FALSE(s.packetMatchesLC);
        }
        // One terminator that passed is enough to hold against the header.
        EXPECT_EQ(s.terminatorMatchesHeader, c.headerGood);
    }
}

TEST(MonitorDMRCall, VoiceOfAnotherCallDisagreesWithTheHeader) {
    // Headers and terminators of a call to talkgroup 9 in colour code 1, voice bursts of the
    // same words to talkgroup 91 in colour code 2.
    const struct {
        const char* name;
        uint32_t talkgroup;
        unsigned int colourCode;
        bool lcDiffers;
        bool colourDiffers;
    } cases[] = {
        {"another talkgroup", 91U, COLOUR_CODE, true, false},
        {"another colour code", TALKGROUP, 2U, false, true},
        {"both", 91U, 2U, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Packet> packets = standardCall();
        const std::vector<Packet> other = callPackets(settings(c.talkgroup, c.colourCode), twoWords());
        ASSERT_EQ(other.size(), packets.size());
        for (size_t k = HEADERS; k + CDMRCall::TERMINATORS < packets.size(); k++)
            packets[k] = other[k];
        const CDMRCallSummary s = decodeOne(packets);
        const unsigned int voice = s.voiceBursts;

        EXPECT_EQ(s.headerLC.destination, TALKGROUP);
        EXPECT_TRUE(s.terminatorMatchesHeader);
        EXPECT_EQ(s.embeddedLCs, s.superframes);
        EXPECT_EQ(s.embeddedLCDamaged, 0U);
        EXPECT_EQ(s.embeddedLCMismatches, c.lcDiffers ? s.superframes : 0U);
        EXPECT_EQ(s.embeddedLC.destination, c.talkgroup);
        EXPECT_EQ(s.fieldChanges, c.lcDiffers ? voice : 0U);
        EXPECT_EQ(s.colourCode, COLOUR_CODE);
        // Bursts B to F carry the colour code in the EMB; A has none.
        EXPECT_EQ(s.colourCodeMismatches, c.colourDiffers ? voice / 6U * 5U : 0U);
        EXPECT_EQ(s.embErrors, 0U);
        EXPECT_EQ(s.burstOrderErrors, 0U);
    }
}

TEST(MonitorDMRCall, SyncsAndEMBsOutOfPlace) {
    const struct {
        const char* name;
        size_t packet;
        std::function<void(Packet&)> change;
        unsigned int syncErrors, embErrors;
    } cases[] = {
        // The sync of burst A (bits 108 to 155) turned to the mobile station's.
        {"a mobile voice sync in A", voiceIndex(6U),
         [](Packet& p) {
             for (unsigned int i = 0U; i < DMR_SYNC_BYTES; i++) {
                 // Bits 108..155 sit at byte 13 (low nibble) to byte 19 (high nibble).
                 const unsigned int bit = 108U + i * 8U;
                 unsigned char* at = p.data() + BURST_OFFSET + bit / 8U;
                 at[0] = static_cast<unsigned char>((at[0] & 0xF0U) | (DMR_MS_VOICE_SYNC[i] >> 4));
                 at[1] = static_cast<unsigned char>((at[1] & 0x0FU) | ((DMR_MS_VOICE_SYNC[i] & 0x0FU) << 4));
             }
         },
         1U, 0U},
        // A header's data sync in place of burst B's EMB and signalling.
        {"a data sync in B", voiceIndex(1U),
         [](Packet& p) {
             unsigned char header[DMR_BURST_BYTES];
             CDMRBurst::buildVoiceLCHeader(CDMRFullLC::groupCall(SOURCE_ID, TALKGROUP), 1U, header);
             std::memcpy(p.data() + BURST_OFFSET + 13U, header + 13U, 7U);
         },
         1U, 1U},
        // Burst F built as burst E: its EMB says last fragment where F has a single one.
        {"burst E's EMB in F", voiceIndex(5U),
         [](Packet& p) {
             unsigned char embedded[DMR_EMBEDDED_LC_BYTES] = {};
             CDMRBurst::buildVoice(4U, std::vector<unsigned char>(27U, 0x11U).data(), embedded, 1U,
                                   p.data() + BURST_OFFSET);
         },
         0U, 1U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Packet> packets = standardCall();
        c.change(packets[c.packet]);
        const CDMRCallSummary s = decodeOne(packets);
        EXPECT_EQ(s.syncErrors, c.syncErrors);
        EXPECT_EQ(s.embErrors, c.embErrors);
        EXPECT_EQ(s.burstOrderErrors, 0U);
    }
}

TEST(MonitorDMRCall, LatenessAgainstTheSixtyMillisecondGridFromTheFirstHeader) {
    const std::vector<Packet> packets = standardCall();
    // Every tenth packet 12 ms late, packet 7 25 ms early.
    const auto late = [](size_t k) { return k == 7U ? -25.0 : (k % 10U == 5U ? 12.0 : 0.0); };
    const std::vector<CDMRCallSummary> calls = decode(packets, late);
    ASSERT_EQ(calls.size(), 1U);
    const CLatenessStatistics& l = calls[0].lateness;
    ASSERT_TRUE(l.valid);
    EXPECT_DOUBLE_EQ(l.median, 0.0);
    EXPECT_DOUBLE_EQ(l.max, 12.0);
    EXPECT_EQ(l.early, 1U);

    // A call whose headers were lost is measured from its first packet.
    std::vector<Packet> headless(packets.begin() + HEADERS, packets.end());
    const std::vector<CDMRCallSummary> late2 =
        decode(headless, [](size_t k) { return k == 0U ? 0.0 : 30.0; });
    ASSERT_EQ(late2.size(), 1U);
    EXPECT_DOUBLE_EQ(late2[0].lateness.median, 30.0);
    EXPECT_EQ(late2[0].headers, 0U);
    EXPECT_FALSE(late2[0].headerLC.valid);
    EXPECT_EQ(late2[0].packet.firstSequence, HEADERS);
}

TEST(MonitorDMRCall, ACallEndsJustAfterItsTerminatorOrAfterSilence) {
    const std::vector<Packet> packets = standardCall();
    CDMRMonitor monitor(nullptr, 2000.0, 500.0);
    wxString reason;
    double t = 0.0;
    for (size_t k = 0U; k + 1U < packets.size(); k++, t += 60.0)
        monitor.receive(packets[k].data(), static_cast<unsigned int>(packets[k].size()), SENDER, SENDER_PORT,
                        t, reason);
    // The first terminator: the call waits for the repeat.
    const double firstTerminator = t - 60.0;
    EXPECT_DOUBLE_EQ(monitor.nextExpiry(), firstTerminator + 500.0);
    monitor.expire(firstTerminator + 100.0);
    EXPECT_EQ(monitor.getOpenCount(), 1U);
    monitor.receive(packets.back().data(), static_cast<unsigned int>(packets.back().size()), SENDER,
                    SENDER_PORT, t, reason);
    monitor.expire(t + 499.0);
    EXPECT_EQ(monitor.getOpenCount(), 1U);
    monitor.expire(t + 500.0);
    EXPECT_EQ(monitor.getOpenCount(), 0U);
    std::vector<CDMRCallSummary> calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].terminators, 2U);

    // Without a terminator: two seconds of silence.
    for (size_t k = 0U; k < HEADERS + 6U; k++)
        monitor.receive(packets[k].data(), static_cast<unsigned int>(packets[k].size()), SENDER, SENDER_PORT,
                        10000.0, reason);
    monitor.expire(11999.0);
    EXPECT_EQ(monitor.getOpenCount(), 1U);
    monitor.expire(12000.0);
    calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_FALSE(calls[0].terminatorSeen);
}

TEST(MonitorDMRCall, CallsAreToldApartBySenderAndStreamId) {
    const std::vector<Packet> first = standardCall();
    DMRCallSettings s = settings();
    s.streamId = 77U;
    const std::vector<Packet> second = callPackets(s, twoWords());
    CDMRMonitor monitor;
    wxString reason;
    // The two calls interleaved, and the first one's again from another port.
    for (size_t k = 0U; k < first.size(); k++) {
        monitor.receive(first[k].data(), 55U, SENDER, SENDER_PORT, 60.0 * k, reason);
        monitor.receive(second[k].data(), 55U, SENDER, SENDER_PORT, 60.0 * k, reason);
        monitor.receive(first[k].data(), 55U, SENDER, SENDER_PORT + 1U, 60.0 * k, reason);
    }
    EXPECT_EQ(monitor.getOpenCount(), 3U);
    monitor.finishAll();
    const std::vector<CDMRCallSummary> calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].streamId, STREAM_ID);
    EXPECT_EQ(calls[1].streamId, 77U);
    EXPECT_EQ(calls[2].source, "127.0.0.160:62032");
    for (const CDMRCallSummary& call : calls) {
        EXPECT_EQ(call.packets, first.size());
        EXPECT_EQ(call.sequenceGaps, 0U);
        EXPECT_EQ(call.embeddedLCMismatches, 0U);
    }
}

TEST(MonitorDMRCall, ForeignAndMalformedDatagramsNeverOpenACall) {
    const Packet voice = standardCall()[voiceIndex(1U)];
    const auto withFlags = [&](unsigned int flags) {
        Packet p = voice;
        p[FLAGS_OFFSET] = static_cast<unsigned char>((p[FLAGS_OFFSET] & 0xC0U) | flags);
        return p;
    };
    const Packet ping = CHomebrewPacket::ping(PEER_ID);
    const struct {
        const char* name;
        Packet datagram;
        DMRDatagramKind kind;
        const char* reason;
    } cases[] = {
        {"empty", Packet(), DMRDatagramKind::MALFORMED, "no Homebrew packet of a known kind and length"},
        {"a DMRD cut short", Packet(voice.begin(), voice.end() - 1), DMRDatagramKind::MALFORMED,
         "no Homebrew packet of a known kind and length"},
        {"D-STAR", Packet{'D', 'S', 'V', 'T', 0x20, 0, 0, 0}, DMRDatagramKind::MALFORMED,
         "no Homebrew packet of a known kind and length"},
        {"a ping", ping, DMRDatagramKind::SESSION, ""},
        {"voice burst 0", withFlags(0x00U), DMRDatagramKind::MALFORMED,
         "DMRD voice burst number 0 is not between 1 (B) and 5 (F)"},
        {"voice burst 6", withFlags(0x06U), DMRDatagramKind::MALFORMED,
         "DMRD voice burst number 6 is not between 1 (B) and 5 (F)"},
        {"a CSBK", withFlags(0x23U), DMRDatagramKind::MALFORMED,
         "DMRD data type 3 is neither a voice LC header nor a terminator with LC"},
        {"frame type 3", withFlags(0x31U), DMRDatagramKind::MALFORMED,
         "DMRD frame type 3 is not a voice call's"},
        {"burst F", withFlags(0x05U), DMRDatagramKind::BURST, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDMRMonitor monitor;
        wxString reason;
        EXPECT_EQ(monitor.receive(c.datagram.empty() ? nullptr : c.datagram.data(),
                                  static_cast<unsigned int>(c.datagram.size()), SENDER, SENDER_PORT, 0.0,
                                  reason),
                  c.kind);
        EXPECT_EQ(reason.ToStdString(), c.reason);
        EXPECT_EQ(monitor.getOpenCount(), c.kind == DMRDatagramKind::BURST ? 1U : 0U);
        EXPECT_EQ(monitor.getMalformedCount(), c.kind == DMRDatagramKind::MALFORMED ? 1U : 0U);
    }

    // Counted in the next call's report only.
    CDMRMonitor monitor;
    wxString reason;
    monitor.receive(nullptr, 0U, SENDER, SENDER_PORT, 0.0, reason);
    monitor.countMalformed();
    const std::vector<Packet> packets = standardCall();
    for (size_t k = 0U; k < packets.size(); k++)
        monitor.receive(packets[k].data(), 55U, SENDER, SENDER_PORT, 1.0, reason);
    monitor.expire(10000.0);
    for (size_t k = 0U; k < packets.size(); k++)
        monitor.receive(packets[k].data(), 55U, SENDER, SENDER_PORT, 20000.0, reason);
    monitor.finishAll();
    const std::vector<CDMRCallSummary> calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].malformed, 2U);
    EXPECT_EQ(calls[1].malformed, 0U);
}

TEST(MonitorDMRCall, OpenCallsAreCappedOldestFinishedFirst) {
    CDMRMonitor monitor;
    const Packet header = standardCall()[0];
    for (uint32_t id = 1U; id <= DMR_MAX_OPEN_CALLS + 1U; id++) {
        Packet p = header;
        p[16] = static_cast<unsigned char>(id >> 24);
        p[17] = static_cast<unsigned char>(id >> 16);
        p[18] = static_cast<unsigned char>(id >> 8);
        p[19] = static_cast<unsigned char>(id);
        wxString reason;
        monitor.receive(p.data(), 55U, SENDER, SENDER_PORT, static_cast<double>(id), reason);
    }
    EXPECT_EQ(monitor.getOpenCount(), DMR_MAX_OPEN_CALLS);
    const std::vector<CDMRCallSummary> calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].streamId, 1U);
}

TEST(MonitorDMRCall, BurstsOfRandomBytesAreCheckedAndCountedWithoutHarm) {
    // Every kind of packet the classifier lets through, its 33 burst bytes random (a fixed
    // seed), its sequence numbers counting on.
    const unsigned int flags[] = {0x11U, 0x01U, 0x02U, 0x03U, 0x04U, 0x05U, 0x21U, 0x22U};
    Packet packet = standardCall()[0];
    uint32_t state = 12345U;
    CDMRMonitor monitor;
    const unsigned int count = 3000U;
    for (unsigned int k = 0U; k < count; k++) {
        packet[SEQUENCE_OFFSET] = static_cast<unsigned char>(k);
        packet[FLAGS_OFFSET] = static_cast<unsigned char>((packet[FLAGS_OFFSET] & 0xC0U) |
                                                          flags[k % (sizeof(flags) / sizeof(flags[0]))]);
        for (size_t i = 0U; i < DMR_BURST_BYTES; i++) {
            state = state * 1103515245U + 12345U;
            packet[BURST_OFFSET + i] = static_cast<unsigned char>(state >> 16);
        }
        wxString reason;
        ASSERT_EQ(monitor.receive(packet.data(), 55U, SENDER, SENDER_PORT, 60.0 * k, reason),
                  DMRDatagramKind::BURST);
    }
    monitor.finishAll();
    const std::vector<CDMRCallSummary> calls = monitor.takeFinished();
    ASSERT_EQ(calls.size(), 1U);
    const CDMRCallSummary& s = calls[0];
    EXPECT_EQ(s.packets, count);
    EXPECT_EQ(s.packetsKept, DMR_KEPT_PACKETS);
    EXPECT_EQ(s.headers + s.terminators + s.voiceBursts, count);
    EXPECT_EQ(s.superframes, count / 8U);
    EXPECT_EQ(s.sequenceGaps + s.missingPackets + s.outOfOrder + s.duplicates, 0U);
    // Random bytes are never a 48-bit sync: A, headers and terminators (3 of the 8 kinds) miss
    // theirs, B to F have none, as they should.
    EXPECT_EQ(s.syncErrors, count * 3U / 8U);
    // Nor, but by chance, an LC that passes both its checks.
    EXPECT_GT(s.headerChecksFailed, s.headers * 9U / 10U);
    EXPECT_LE(s.slotTypeErrors, s.headers + s.terminators);
    EXPECT_LE(s.embErrors, s.voiceBursts - s.superframes);
    EXPECT_LE(s.embeddedLCDamaged, s.embeddedLCs);
}

// --- Words of a DMR pack ---

TEST(MonitorDMRWords, TheWordsOfADMRPackAreHeardThroughTheCall) {
    TempDir dir;
    // it_is: 4 frames, two: 3, thirty: 8: in the call each word right after the other, so that
    // two and thirty each begin on the second frame of a burst.
    const struct {
        const char* name;
        unsigned int word;
        unsigned int frames;
    } words[] = {{"it_is", 1U, 4U}, {"two", 2U, 3U}, {"thirty", 3U, 8U}};
    std::string ambe = "AMB2";
    std::string index;
    unsigned int next = 0U;
    for (const auto& w : words) {
        const std::vector<unsigned char> frames = wordFrames(w.word, w.frames);
        ambe.append(frames.begin(), frames.end());
        index += std::string(w.name) + " " + std::to_string(next) + " " + std::to_string(w.frames) + "\n";
        next += w.frames;
    }
    const std::string stem = CVesperonThread::voiceFileStem(LANGUAGE_EN_GB_1, VOICE_MODE_DMR).ToStdString();
    EXPECT_EQ(stem, "DMR_en_GB");
    dir.write(stem + ".ambe", ambe);
    dir.write(stem + ".indx", index);

    CVoicePackReader pack;
    ASSERT_TRUE(pack.load(wxString::FromUTF8(dir.path().c_str()), LANGUAGE_EN_GB_1, VOICE_MODE_DMR));
    ASSERT_EQ(pack.getWords().size(), 3U);
    // A D-STAR pack of that language is not there.
    {
        LogCapture log;
        EXPECT_FALSE(CVoicePackReader().load(wxString::FromUTF8(dir.path().c_str()), LANGUAGE_EN_GB_1));
    }
    const CWordRecogniser recogniser(pack.getWords(), DMR_SILENCE_FRAME);

    const struct {
        const char* name;
        std::vector<std::vector<unsigned char>> spoken;
        std::vector<std::string> heard;
        unsigned int unknown;
    } cases[] = {
        {"three words",
         {wordFrames(1U, 4U), wordFrames(2U, 3U), wordFrames(3U, 8U)},
         {"it_is", "two", "thirty"},
         0U},
        {"a word twice", {wordFrames(3U, 8U), wordFrames(3U, 8U)}, {"thirty", "thirty"}, 0U},
        // A word that is not in the pack: its frames are unknown, the others still heard.
        {"an unknown word",
         {wordFrames(1U, 4U), wordFrames(9U, 5U), wordFrames(2U, 3U)},
         {"it_is", "?", "two"},
         5U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CDMRCallSummary> calls = decode(
            callPackets(settings(), c.spoken), [](size_t) { return 0.0; }, &recogniser);
        ASSERT_EQ(calls.size(), 1U);
        ASSERT_TRUE(calls[0].hasWords);
        std::vector<std::string> heard;
        for (const wxString& w : calls[0].words)
            heard.push_back(w.ToStdString());
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(calls[0].unknownFrames, c.unknown);
    }

    // The D-STAR silence frame is no pause in a DMR call.
    std::vector<AMBEFrame> frames(3U);
    for (AMBEFrame& f : frames)
        std::copy(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + VOICE_FRAME_LENGTH_BYTES, f.begin());
    unsigned int unknown = 0U;
    EXPECT_EQ(recogniser.recognise(frames, unknown).GetCount(), 1U);
    EXPECT_EQ(unknown, 3U);
}

// --- Printed forms ---

// The standard call: 12 + 7 + 12 + 12 frames of pauses and words, 15 bursts filled up to 3
// superframes of 6, between 3 headers and 2 terminators: 23 packets over 22 periods.
TEST(MonitorDMROutput, JsonLineAndTextBlockOfAWholeCall) {
    const std::vector<CDMRCallSummary> calls =
        decode(standardCall(), [](size_t k) { return k == 10U ? 4.5 : 0.0; });
    ASSERT_EQ(calls.size(), 1U);
    CDMRCallSummary s = calls[0];
    s.hasWords = true;
    s.words.Add(wxT("it_is"));
    s.words.Add(wxT("?"));
    s.unknownFrames = 5U;
    s.malformed = 1U;

    const std::string json = CDMRReportFormatter::json(s);
    EXPECT_EQ(
        json,
        "{\"mode\":\"dmr\",\"stream_id\":305441741,\"source\":\"127.0.0.160:62031\",\"peer_id\":10000002,"
        "\"slot\":2,\"call_type\":\"group\",\"radio_source\":10000001,\"destination\":9,\"field_changes\":0,"
        "\"headers\":3,\"header_checks_failed\":0,\"header_lc\":{\"flco\":0,\"group\":true,\"source\":"
        "10000001,"
        "\"destination\":9,\"check\":\"clean\"},\"terminators\":2,\"terminator_checks_failed\":0,"
        "\"terminator_lc\":{\"flco\":0,\"group\":true,\"source\":10000001,\"destination\":9,\"check\":"
        "\"clean\"},"
        "\"terminator_matches_header\":true,\"dmrd_matches_lc\":true,\"colour_code\":1,"
        "\"colour_code_mismatches\":0,\"slot_type_errors\":0,\"sync_errors\":0,\"emb_errors\":0,"
        "\"voice_bursts\":18,\"superframes\":3,\"burst_order_errors\":0,\"embedded_lcs\":3,"
        "\"embedded_lc_damaged\":0,\"embedded_lc_mismatches\":0,\"embedded_lc\":{\"flco\":0,\"group\":true,"
        "\"source\":10000001,\"destination\":9},\"packets\":23,\"packets_kept\":23,\"first_sequence\":0,"
        "\"sequence_gaps\":0,\"missing_packets\":0,\"out_of_order\":0,\"duplicates\":0,"
        "\"terminator_seen\":true,\"duration_ms\":1320.0,\"lateness_ms\":{\"median\":0.0,\"p99\":4.5,"
        "\"max\":4.5,\"early\":0},\"words\":[\"it_is\",\"?\"],\"unknown_frames\":5,\"malformed\":1}");
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(json, value, error)) << error;

    EXPECT_EQ(
        CDMRReportFormatter::text(s, 2U),
        "DMR call 2: stream id 305441741 (0x1234ABCD) from 127.0.0.160:62031\n"
        "  DMRD:           peer 10000002, slot 2, group call 10000001 -> 9 (0 packets with other fields), as "
        "the LC\n"
        "  header LC:      group voice (FLCO 0) 10000001 -> 9, check clean; 3 headers, 0 failed\n"
        "  terminator LC:  group voice (FLCO 0) 10000001 -> 9, check clean; 2 terminators, 0 failed, same as "
        "the header\n"
        "  colour code:    1 (0 bursts with another)\n"
        "  checks:         slot type errors 0, sync errors 0, EMB errors 0\n"
        "  voice bursts:   18 (3 superframes, 0 out of A-F order)\n"
        "  embedded LC:    3 (0 damaged, 0 not the header's); first group voice (FLCO 0) 10000001 -> 9\n"
        "  packets:        23 (first sequence 0, gaps 0, terminator seen)\n"
        "  duration:       1320.0 ms\n"
        "  lateness:       median 0.0 ms, p99 4.5 ms, max 4.5 ms, early packets 0\n"
        "  words:          it_is ? (5 frames not recognised)\n"
        "  malformed:      1\n"
        "\n");
}

TEST(MonitorDMROutput, ACallWithNothingButVoice) {
    std::vector<Packet> packets = standardCall();
    packets.erase(packets.begin(), packets.begin() + HEADERS);
    packets.resize(2U);
    const std::vector<CDMRCallSummary> calls = decode(packets);
    ASSERT_EQ(calls.size(), 1U);
    JsonValue value;
    std::string error;
    ASSERT_TRUE(parseJson(CDMRReportFormatter::json(calls[0]), value, error)) << error;
    for (const char* key : {"header_lc", "terminator_lc", "terminator_matches_header", "dmrd_matches_lc",
                            "embedded_lc", "words", "unknown_frames"})
        EXPECT_TRUE(value[key].isNull()) << key;
    EXPECT_FALSE(value["terminator_seen"].boolean);
    EXPECT_EQ(value["first_sequence"].number, 3.0);
    const std::string text = CDMRReportFormatter::text(calls[0], 1U);
    EXPECT_NE(text.find("  header LC:      none received\n"), std::string::npos) << text;
    EXPECT_NE(text.find("no terminator)"), std::string::npos) << text;
    EXPECT_EQ(text.find("words:"), std::string::npos) << text;
}

// --- The login, on either side ---

namespace {
SessionAddress sessionAddress(const char* dotted, unsigned int port) {
    return SessionAddress{ntohl(::inet_addr(dotted)), port};
}

// Hands every datagram of `out` addressed to `to` to `receive`, and what comes back to the
// other side, until neither has anything more to say.
struct Exchange {
    std::function<SessionOutput(const SessionDatagram&)> toA;
    std::function<SessionOutput(const SessionDatagram&)> toB;
    SessionAddress a;

    void run(SessionOutput first) {
        std::vector<SessionDatagram> pending = first.datagrams;
        for (int round = 0; round < 20 && !pending.empty(); round++) {
            std::vector<SessionDatagram> next;
            for (const SessionDatagram& d : pending) {
                const SessionOutput out = d.to == a ? toA(d) : toB(d);
                next.insert(next.end(), out.datagrams.begin(), out.datagrams.end());
            }
            pending = next;
        }
    }
};
} // namespace

TEST(MonitorDMRSession, AsGatewayTheMonitorLogsInToAMasterAndPings) {
    const SessionAddress master = sessionAddress("127.0.0.161", 62031U);
    const SessionAddress gateway = sessionAddress("127.0.0.1", 40001U);
    const struct {
        const char* name;
        std::string monitorPassword;
        bool loggedIn;
    } cases[] = {{"the right password", "passw0rd", true}, {"a wrong password", "secret", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDMRMasterSession daemon("passw0rd", 0U, []() { return 0x01020304U; });
        CDMRMonitorSession monitor(MonitorDMRRole::GATEWAY, 10000001U, c.monitorPassword, master,
                                   []() { return 0U; });
        const int64_t now = 1000;
        Exchange exchange{[&](const SessionDatagram& d) {
                              return monitor.receive(d.bytes.data(), d.bytes.size(), master, now);
                          },
                          [&](const SessionDatagram& d) {
                              return daemon.receive(d.bytes.data(), d.bytes.size(), gateway, now);
                          },
                          gateway};
        // The monitor's datagrams go to the master: rewrite their address to the gateway's
        // side of the exchange only for the answers.
        const SessionOutput start = monitor.start(now);
        ASSERT_EQ(start.datagrams.size(), 1U);
        EXPECT_EQ(start.datagrams[0].to, master);
        exchange.run(start);
        EXPECT_EQ(monitor.isLoggedIn(), c.loggedIn);
        EXPECT_EQ(daemon.state() == DMR_MASTER_LOGGED_IN, c.loggedIn);
        if (!c.loggedIn)
            continue;
        EXPECT_EQ(daemon.gatewayId(), 10000001U);

        // Pings within 5 to 10 s keep the master sending.
        const SessionOutput quiet = monitor.tick(now + 4);
        EXPECT_TRUE(quiet.datagrams.empty());
        const SessionOutput ping = monitor.tick(now + 5);
        ASSERT_EQ(ping.datagrams.size(), 1U);
        CHomebrewPacket packet;
        EXPECT_EQ(
            CHomebrewPacket::read(ping.datagrams[0].bytes.data(), ping.datagrams[0].bytes.size(), packet),
            HOMEBREW_PING);
        daemon.receive(ping.datagrams[0].bytes.data(), ping.datagrams[0].bytes.size(), gateway, now + 5);
        SessionAddress to;
        EXPECT_TRUE(daemon.gatewayFor(now + 5, to));
        EXPECT_EQ(to, gateway);

        // Bursts count when they come from the master.
        HomebrewData data = {};
        data.peer = 10000009U;
        EXPECT_EQ(monitor.whyForeign(data, master), "");
        EXPECT_EQ(monitor.whyForeign(data, gateway), "not from the master 127.0.0.161:62031");
    }
}

TEST(MonitorDMRSession, AsMasterTheMonitorLetsThePeerInAndKnowsItsBursts) {
    const SessionAddress monitorAddress = sessionAddress("127.0.0.162", 62031U);
    const SessionAddress peerAddress = sessionAddress("127.0.0.1", 40002U);
    const struct {
        const char* name;
        uint32_t allowedId;
        std::string peerPassword;
        bool loggedIn;
    } cases[] = {
        {"any id", 0U, "passw0rd", true},
        {"its own id", 10000005U, "passw0rd", true},
        {"another id", 10000006U, "passw0rd", false},
        {"a wrong password", 0U, "secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDMRMonitorSession monitor(MonitorDMRRole::MASTER, c.allowedId, "passw0rd", monitorAddress,
                                   []() { return 0x0A0B0C0DU; });
        DMRPeerSettings settings = {};
        settings.id = 10000005U;
        settings.password = c.peerPassword;
        settings.colourCode = 1U;
        settings.slots = 2U;
        CDMRPeerSession daemon(settings, monitorAddress, "127.0.0.162:62031");
        const int64_t now = 2000;
        EXPECT_TRUE(monitor.start(now).datagrams.empty());
        Exchange exchange{[&](const SessionDatagram& d) {
                              return daemon.receive(d.bytes.data(), d.bytes.size(), monitorAddress, now);
                          },
                          [&](const SessionDatagram& d) {
                              return monitor.receive(d.bytes.data(), d.bytes.size(), peerAddress, now);
                          },
                          peerAddress};
        exchange.run(daemon.start(now));
        EXPECT_EQ(monitor.isLoggedIn(), c.loggedIn);
        EXPECT_EQ(daemon.state() == DMR_PEER_LOGGED_IN, c.loggedIn);

        HomebrewData data = {};
        data.peer = 10000005U;
        if (c.loggedIn) {
            EXPECT_EQ(monitor.whyForeign(data, peerAddress), "");
            EXPECT_EQ(monitor.foreignKind(data, peerAddress), DMRForeignBurst::NONE);
            // The peer's id from another socket, on the peer's host or another, is not the
            // peer's voice.
            for (const SessionAddress& other :
                 {sessionAddress("127.0.0.1", 40003U), sessionAddress("127.0.37.20", 40002U)}) {
                SCOPED_TRACE(other.text());
                EXPECT_EQ(monitor.foreignKind(data, other), DMRForeignBurst::NOT_FROM_PEER);
                EXPECT_EQ(monitor.whyForeign(data, other),
                          "with peer id 10000005 not from the logged-in peer 10000005 at 127.0.0.1:40002");
            }
            data.peer = 10000007U;
            EXPECT_EQ(monitor.whyForeign(data, peerAddress),
                      "peer id 10000007 is not the logged-in peer 10000005");
            EXPECT_EQ(monitor.foreignKind(data, peerAddress), DMRForeignBurst::NOT_PEER_ID);
        } else {
            EXPECT_EQ(monitor.whyForeign(data, peerAddress), "no peer is logged in");
            EXPECT_EQ(monitor.foreignKind(data, peerAddress), DMRForeignBurst::NO_PEER);
        }

        // A monitor that stops closes its peer's link, so that the peer logs in again at once.
        const SessionOutput stop = monitor.stop(now);
        ASSERT_EQ(stop.datagrams.size(), c.loggedIn ? 1U : 0U);
        if (c.loggedIn) {
            EXPECT_EQ(stop.datagrams[0].to, peerAddress);
            CHomebrewPacket packet;
            ASSERT_TRUE(CHomebrewPacket::read(stop.datagrams[0].bytes.data(), stop.datagrams[0].bytes.size(),
                                              packet));
            EXPECT_EQ(packet.type, HOMEBREW_MASTER_CLOSE);
            EXPECT_EQ(packet.id, 10000005U);
        }
        EXPECT_FALSE(monitor.isLoggedIn());
    }
}
