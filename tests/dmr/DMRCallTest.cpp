// SPDX-License-Identifier: GPL-2.0-or-later
// A DMR group call as the packets a receiver gets: every packet of a call is read back with
// the protocol's and the bursts' own readers, and its order, flags, numbers, syncs, EMBs,
// link control and voice frames are checked against what a receiver expects. One packet is
// compared with bytes written out by hand from the protocol's layout.
#include "dmr/DMRCall.h"

#include "dmr/Burst.h"
#include "dmr/DMRDefines.h"
#include "dmr/EmbeddedLC.h"
#include "dmr/HomebrewPacket.h"
#include "dstar/ByteHex.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const uint32_t SOURCE = 12345678U; // BC 61 4E
const uint32_t TALKGROUP = 9U;     // 00 00 09
const uint32_t PEER = 16776000U;   // 00 FF FB 40
const uint32_t STREAM_ID = 0x5EED1234U;

DMRCallSettings settings(unsigned int slot = 2U, unsigned int colourCode = 1U,
                         unsigned int firstSequence = 0U) {
    return {SOURCE, TALKGROUP, slot, colourCode, PEER, STREAM_ID, firstSequence};
}

// Frame f of word w: its first two bytes name it, so that a frame found in a burst tells
// where it came from; no such frame is the silence frame.
std::vector<unsigned char> wordFrames(unsigned int word, unsigned int count) {
    std::vector<unsigned char> frames;
    for (unsigned int f = 0U; f < count; f++) {
        const unsigned char frame[DMR_AMBE_FRAME_BYTES] = {static_cast<unsigned char>(word),
                                                           static_cast<unsigned char>(f),
                                                           0x5AU,
                                                           0xA5U,
                                                           0x0FU,
                                                           0xF0U,
                                                           static_cast<unsigned char>(word ^ f),
                                                           0x33U,
                                                           0xCCU};
        frames.insert(frames.end(), frame, frame + DMR_AMBE_FRAME_BYTES);
    }
    return frames;
}

CDMRCall makeCall(const DMRCallSettings& s, const std::vector<unsigned int>& wordLengths) {
    CDMRCall call(s);
    for (unsigned int w = 0U; w < wordLengths.size(); w++) {
        const std::vector<unsigned char> frames = wordFrames(w, wordLengths[w]);
        call.addWord(frames.data(), wordLengths[w]);
    }
    return call;
}

// One frame as "w.f" for frame f of word w, "--" for the silence frame.
std::string frameName(const unsigned char* frame) {
    if (std::memcmp(frame, DMR_SILENCE_FRAME, DMR_AMBE_FRAME_BYTES) == 0)
        return "--";
    return std::to_string(frame[0]) + "." + std::to_string(frame[1]);
}

// What a receiver makes of one call's packets.
struct Received {
    std::vector<HomebrewData> packets;
    std::vector<std::string> voice; // the three frames of each voice burst, by name
};

// Reads every packet of the call and checks what holds for each of them whatever the words:
// the protocol's fields, the order header x3, A to F, terminator x2, and each burst's sync,
// slot type or EMB, link control and embedded LC.
Received receive(const CDMRCall& call, const DMRCallSettings& s) {
    Received received;
    const CDMRFullLC lc = CDMRFullLC::groupCall(s.source, s.talkgroup);
    CDMREmbeddedLC collector;
    const size_t count = call.packetCount();
    EXPECT_TRUE(call.packet(count).empty());
    for (size_t i = 0U; i < count; i++) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        const std::vector<unsigned char> bytes = call.packet(i);
        CHomebrewPacket packet;
        EXPECT_EQ(CHomebrewPacket::read(bytes.data(), bytes.size(), packet), HOMEBREW_DATA);
        const HomebrewData& data = packet.data;
        received.packets.push_back(data);
        EXPECT_EQ(data.sequence, (s.firstSequence + i) % 256U);
        EXPECT_EQ(data.source, s.source);
        EXPECT_EQ(data.destination, s.talkgroup);
        EXPECT_EQ(data.peer, s.peer);
        EXPECT_EQ(data.streamId, s.streamId);
        EXPECT_EQ(data.slot2, s.slot == 2U);
        EXPECT_FALSE(data.privateCall);
        EXPECT_EQ(data.ber, 0U);
        EXPECT_EQ(data.rssi, 0U);

        const bool header = i < 3U;
        const bool terminator = i + 2U >= count;
        if (header || terminator) {
            const unsigned int dataType = header ? DMR_DT_VOICE_LC_HEADER : DMR_DT_TERMINATOR_WITH_LC;
            EXPECT_EQ(data.frameType, HOMEBREW_FRAME_DATA_SYNC);
            EXPECT_EQ(data.typeOrBurst, dataType);
            EXPECT_EQ(CDMRBurst::syncOf(data.burst), CDMRBurst::Sync::BaseStationData);
            unsigned int colourCode = 99U;
            unsigned int slotDataType = 99U;
            EXPECT_TRUE(CDMRBurst::readSlotType(data.burst, colourCode, slotDataType));
            EXPECT_EQ(colourCode, s.colourCode);
            EXPECT_EQ(slotDataType, dataType);
            CDMRFullLC read;
            EXPECT_EQ(CDMRBurst::readLC(data.burst, dataType, read), CDMRBurst::LCStatus::Clean);
            EXPECT_TRUE(read == lc);
            EXPECT_TRUE(read.isGroupCall());
            continue;
        }

        const unsigned int n = static_cast<unsigned int>((i - 3U) % 6U);
        unsigned char frames[DMR_VOICE_BYTES];
        CDMRBurst::extractFrames(data.burst, frames);
        received.voice.push_back(frameName(frames) + " " + frameName(frames + 9U) + " " +
                                 frameName(frames + 18U));
        EXPECT_EQ(data.typeOrBurst, n);
        if (n == 0U) {
            EXPECT_EQ(data.frameType, HOMEBREW_FRAME_VOICE_SYNC);
            EXPECT_EQ(CDMRBurst::syncOf(data.burst), CDMRBurst::Sync::BaseStationVoice);
            continue;
        }
        EXPECT_EQ(data.frameType, HOMEBREW_FRAME_VOICE);
        EXPECT_EQ(CDMRBurst::syncOf(data.burst), CDMRBurst::Sync::None);
        CDMRBurst::EMB emb = {99U, true, 99U};
        EXPECT_TRUE(CDMRBurst::readEMB(data.burst, emb));
        EXPECT_EQ(emb.colourCode, s.colourCode);
        EXPECT_FALSE(emb.pi);
        const unsigned int LCSS[] = {0U, 1U, 3U, 3U, 2U, 0U};
        EXPECT_EQ(emb.lcss, LCSS[n]);
        unsigned char embedded[DMR_EMBEDDED_FRAGMENT_BYTES];
        CDMRBurst::extractEmbedded(data.burst, embedded);
        if (n == 5U) {
            const unsigned char null[DMR_EMBEDDED_FRAGMENT_BYTES] = {};
            EXPECT_EQ(std::memcmp(embedded, null, sizeof(null)), 0);
            continue;
        }
        // The fragments of B to E, gathered as a receiver does, give the header's LC back.
        const bool complete = collector.add(emb.lcss, embedded);
        EXPECT_EQ(complete, n == 4U);
        if (complete) {
            unsigned char lcBytes[DMR_LC_BYTES];
            EXPECT_EQ(CDMREmbeddedLC::decode(collector.collected(), lcBytes), CDMREmbeddedLC::Result::Clean);
            EXPECT_TRUE(CDMRFullLC::decode(lcBytes) == lc);
        }
    }
    return received;
}

// `count` bursts of silence.
std::vector<std::string> silence(size_t count) {
    return std::vector<std::string>(count, "-- -- --");
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bursts of word 0 alone with `count` frames, its last burst filled up with silence.
std::vector<std::string> longWord(unsigned int count) {
    std::vector<std::string> bursts;
    for (unsigned int f = 0U; f < count; f += 3U) {
        std::string burst;
        for (unsigned int k = f; k < f + 3U; k++)
            burst += (k == f ? "" : " ") + (k < count ? "0." + std::to_string(k) : std::string("--"));
        bursts.push_back(burst);
    }
    return bursts;
}

} // namespace

// The first header of a call from 12345678 to talkgroup 9 on slot 2, colour code 1, from peer
// 16776000, stream 5E ED 12 34, sequence 200: the DMRD layout filled in by hand, with the
// header burst laid out by tests/dmr/make_golden_vectors.py (the burst tests' golden one).
TEST(DmrCall, FirstHeaderIsTheGoldenPacket) {
    const struct {
        const char* field;
        size_t offset;
        const char* bytes;
    } fields[] = {
        {"tag", 0U, "44 4D 52 44"},    // "DMRD"
        {"sequence", 4U, "C8"},        // 200
        {"source", 5U, "BC 61 4E"},    // 12345678
        {"talkgroup", 8U, "00 00 09"}, //
        {"peer", 11U, "00 FF FB 40"},  // 16776000
        {"flags", 15U, "A1"},          // slot 2, group call, data sync, voice LC header
        {"stream id", 16U, "5E ED 12 34"},
        {"burst", 20U,
         "01 93 0F 80 0D 30 17 18 1C 20 4F 60 04 6D FF 57 D7 5D F5 DE 33 40 15 18 29 F0 "
         "2F E0 C7 C1 56 80 57"},
        {"BER", 53U, "00"},
        {"RSSI", 54U, "00"},
    };
    const std::vector<unsigned char> packet = makeCall(settings(2U, 1U, 200U), {3U}).packet(0U);
    ASSERT_EQ(packet.size(), 55U);
    std::string golden;
    size_t next = 0U;
    for (const auto& f : fields) {
        const std::vector<unsigned char> expected = fromHex(f.bytes);
        ASSERT_EQ(f.offset, next) << f.field;
        EXPECT_EQ(toHex(packet.data() + f.offset, expected.size()), f.bytes) << f.field;
        golden += (golden.empty() ? "" : " ") + std::string(f.bytes);
        next += expected.size();
    }
    EXPECT_EQ(next, 55U);
    EXPECT_EQ(toHex(packet), golden);
}

// The words' frames one right after another, three to a burst wherever a word begins, and
// only the end of the call filled up with the silence frame: to the end of its burst, then to
// the end of its superframe; every packet read back as a receiver reads it.
TEST(DmrCall, WordsFollowEachOtherAndOnlyTheEndOfTheCallIsFilledUp) {
    const struct {
        const char* name;
        std::vector<unsigned int> words;
        unsigned int colourCode;
        std::vector<std::string> voice;
    } cases[] = {
        {"a word of one frame", {1U}, 1U, std::vector<std::string>{"0.0 -- --"} + silence(5U)},
        {"a word of two frames", {2U}, 0U, std::vector<std::string>{"0.0 0.1 --"} + silence(5U)},
        {"a word of three frames", {3U}, 15U, std::vector<std::string>{"0.0 0.1 0.2"} + silence(5U)},
        {"a word of four frames",
         {4U},
         7U,
         std::vector<std::string>{"0.0 0.1 0.2", "0.3 -- --"} + silence(4U)},
        {"words share a burst where one ends and the next begins",
         {1U, 2U, 4U},
         1U,
         std::vector<std::string>{"0.0 1.0 1.1", "2.0 2.1 2.2", "2.3 -- --"} + silence(3U)},
        {"a word across three bursts, beginning and ending inside one",
         {2U, 5U, 2U},
         1U,
         std::vector<std::string>{"0.0 0.1 1.0", "1.1 1.2 1.3", "1.4 2.0 2.1"} + silence(3U)},
        {"a word of no frames adds nothing",
         {0U, 2U, 0U},
         1U,
         std::vector<std::string>{"1.0 1.1 --"} + silence(5U)},
        {"exactly one superframe of words of three",
         {3U, 3U, 3U, 3U, 3U, 3U},
         1U,
         {"0.0 0.1 0.2", "1.0 1.1 1.2", "2.0 2.1 2.2", "3.0 3.1 3.2", "4.0 4.1 4.2", "5.0 5.1 5.2"}},
        {"exactly one superframe of words of five and thirteen",
         {5U, 13U},
         1U,
         {"0.0 0.1 0.2", "0.3 0.4 1.0", "1.1 1.2 1.3", "1.4 1.5 1.6", "1.7 1.8 1.9", "1.10 1.11 1.12"}},
        {"exactly two superframes", {36U}, 2U, longWord(36U)},
        {"ending one burst into the second superframe", {19U}, 3U, longWord(19U) + silence(5U)},
        {"ending in the middle of the third superframe", {47U}, 4U, longWord(47U) + silence(2U)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DMRCallSettings s = settings(2U, c.colourCode);
        const CDMRCall call = makeCall(s, c.words);
        EXPECT_EQ(call.voiceBursts(), c.voice.size());
        ASSERT_EQ(call.packetCount(), 3U + c.voice.size() + 2U);
        const Received received = receive(call, s);
        EXPECT_EQ(received.voice, c.voice);
    }
}

// The sequence number counts on from where the caller says and wraps from 255 to 0, the same
// stream id throughout.
TEST(DmrCall, SequenceNumbersWrapAt255) {
    const DMRCallSettings s = settings(2U, 1U, 250U);
    const CDMRCall call = makeCall(s, {36U});
    const Received received = receive(call, s);
    const unsigned int expected[] = {250U, 251U, 252U, 253U, 254U, 255U, 0U, 1U, 2U,
                                     3U,   4U,   5U,   6U,   7U,   8U,   9U, 10U};
    ASSERT_EQ(received.packets.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0U; i < received.packets.size(); i++)
        EXPECT_EQ(received.packets[i].sequence, expected[i]) << "packet " << i;
}

// The flags byte itself, packet by packet: slot 1 leaves bit 7 clear, slot 2 sets it; a group
// call never sets bit 6; data sync carries the data type, voice the burst's number.
TEST(DmrCall, FlagsOnSlotOneAndSlotTwo) {
    const unsigned char SLOT_1_FLAGS[] = {0x21, 0x21, 0x21, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x22, 0x22};
    for (const unsigned int slot : {1U, 2U}) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const DMRCallSettings s = settings(slot);
        const CDMRCall call = makeCall(s, {5U});
        ASSERT_EQ(call.packetCount(), sizeof(SLOT_1_FLAGS));
        for (size_t i = 0U; i < call.packetCount(); i++) {
            const unsigned int expected = SLOT_1_FLAGS[i] | (slot == 2U ? 0x80U : 0x00U);
            EXPECT_EQ(call.packet(i)[15], expected) << "packet " << i;
        }
        receive(call, s);
    }
}

// Nothing to say is no call at all: not even headers and terminators.
TEST(DmrCall, NoVoiceIsNoCall) {
    const std::vector<std::vector<unsigned int>> cases = {{}, {0U}, {0U, 0U}};
    for (const auto& words : cases) {
        const CDMRCall call = makeCall(settings(), words);
        EXPECT_EQ(call.packetCount(), 0U) << words.size() << " words";
        EXPECT_EQ(call.voiceBursts(), 0U);
        EXPECT_TRUE(call.packet(0U).empty());
    }
}

TEST(DmrCall, SettingsOutOfRangeAreNamed) {
    const struct {
        const char* name;
        DMRCallSettings settings;
        const char* message;
    } cases[] = {
        {"slot 1", {SOURCE, TALKGROUP, 1U, 0U, PEER, 0U, 0U}, ""},
        {"slot 2, highest values", {16776000U, 16776000U, 2U, 15U, 0xFFFFFFFFU, 0xFFFFFFFFU, 255U}, ""},
        {"slot 0", {SOURCE, TALKGROUP, 0U, 1U, PEER, 0U, 0U}, "slot 0 is neither 1 nor 2"},
        {"slot 3", {SOURCE, TALKGROUP, 3U, 1U, PEER, 0U, 0U}, "slot 3 is neither 1 nor 2"},
        {"colour code 16",
         {SOURCE, TALKGROUP, 1U, 16U, PEER, 0U, 0U},
         "colour code 16 is not between 0 and 15"},
        {"source 0",
         {0U, TALKGROUP, 1U, 1U, PEER, 0U, 0U},
         "source radio id 0 is not between 1 and 16777215"},
        {"source of 25 bits",
         {16777216U, TALKGROUP, 1U, 1U, PEER, 0U, 0U},
         "source radio id 16777216 is not between 1 and 16777215"},
        {"talkgroup 0", {SOURCE, 0U, 1U, 1U, PEER, 0U, 0U}, "talkgroup 0 is not between 1 and 16777215"},
        {"talkgroup of 25 bits",
         {SOURCE, 16777225U, 1U, 1U, PEER, 0U, 0U},
         "talkgroup 16777225 is not between 1 and 16777215"},
        {"sequence 256",
         {SOURCE, TALKGROUP, 1U, 1U, PEER, 0U, 256U},
         "sequence number 256 is not between 0 and 255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDMRCall::check(c.settings), c.message) << c.name;
}

// Settings that check() refuses still give well-formed packets, cut to their fields' widths.
TEST(DmrCall, RefusedSettingsStillGiveWellFormedPackets) {
    const DMRCallSettings wide = {16777216U + SOURCE, 16777216U + TALKGROUP, 3U, 17U, PEER, STREAM_ID, 300U};
    const CDMRCall call = makeCall(wide, {3U});
    ASSERT_EQ(call.packetCount(), 11U);
    for (size_t i = 0U; i < call.packetCount(); i++) {
        const std::vector<unsigned char> bytes = call.packet(i);
        CHomebrewPacket packet;
        ASSERT_EQ(CHomebrewPacket::read(bytes.data(), bytes.size(), packet), HOMEBREW_DATA);
        EXPECT_EQ(packet.data.source, SOURCE);
        EXPECT_EQ(packet.data.destination, TALKGROUP);
        EXPECT_EQ(packet.data.sequence, (300U + i) % 256U);
    }
    CDMRBurst::EMB emb = {};
    ASSERT_TRUE(CDMRBurst::readEMB(call.packet(4U).data() + 20U, emb));
    EXPECT_EQ(emb.colourCode, 1U);
}
