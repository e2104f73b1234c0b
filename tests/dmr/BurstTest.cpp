// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Burst.h"

#include "CodeChecks.h"
#include "dmr/DMRDefines.h"
#include "dmr/EmbeddedLC.h"
#include "dstar/ByteHex.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Group call from 12345678 to talkgroup 9, colour code 1: RS parity, BPTC, Golay slot type and
// base-station data sync laid out by the script (tests/dmr/make_golden_vectors.py).
const char* const HEADER_BURST =
    "01 93 0F 80 0D 30 17 18 1C 20 4F 60 04 6D FF 57 D7 5D F5 DE 33 40 15 18 29 F0 "
    "2F E0 C7 C1 56 80 57";
const char* const TERMINATOR_BURST =
    "01 FC 0F 54 0D 80 17 60 1C 50 4F C0 04 AD FF 57 D7 5D F5 D9 66 54 16 20 2E "
    "90 23 A0 CF C1 4F 80 64";
const char* const HEADER_BPTC = "01 93 0F 80 0D 30 17 18 1C 20 4F 60 34 01 51 82 9F 02 FE 0C 7C 15 68 05 70";
const char* const BS_DATA_SYNC = "DF F5 7D 75 DF 5D";
const char* const BS_VOICE_SYNC = "75 5F D7 DF 75 F7";

const CDMRFullLC CALL = CDMRFullLC::groupCall(12345678U, 9U);

std::vector<unsigned char> header() {
    std::vector<unsigned char> burst(DMR_BURST_BYTES, 0xEEU);
    CDMRBurst::buildVoiceLCHeader(CALL, 1U, burst.data());
    return burst;
}

std::vector<unsigned char> terminator() {
    std::vector<unsigned char> burst(DMR_BURST_BYTES, 0xEEU);
    CDMRBurst::buildTerminatorWithLC(CALL, 1U, burst.data());
    return burst;
}

std::string bitsAsHex(const unsigned char* data, unsigned int first, unsigned int count) {
    std::vector<unsigned char> out((count + 7U) / 8U, 0U);
    for (unsigned int i = 0U; i < count; i++) {
        if (bitOf(data, first + i))
            flipBit(out, i);
    }
    return toHex(out);
}

// Three AMBE frames with a different byte in each position.
std::vector<unsigned char> countingFrames(unsigned char start) {
    std::vector<unsigned char> frames(DMR_VOICE_BYTES);
    for (unsigned int i = 0U; i < frames.size(); i++)
        frames[i] = static_cast<unsigned char>(start + i * 7U);
    return frames;
}

std::vector<std::vector<unsigned char>> superframe(const std::vector<unsigned char>& embedded,
                                                   unsigned int colourCode) {
    std::vector<std::vector<unsigned char>> bursts;
    for (unsigned int n = 0U; n < 6U; n++) {
        std::vector<unsigned char> burst(DMR_BURST_BYTES, 0xEEU);
        CDMRBurst::buildVoice(n, countingFrames(static_cast<unsigned char>(n)).data(), embedded.data(),
                              colourCode, burst.data());
        bursts.push_back(burst);
    }
    return bursts;
}

std::vector<unsigned char> callEmbedded() {
    unsigned char lc[9];
    CALL.encode(lc);
    std::vector<unsigned char> embedded(16U);
    CDMREmbeddedLC::encode(lc, embedded.data());
    return embedded;
}

} // namespace

// The whole burst against the golden one, then its parts read back independently: BPTC bits
// 0-97 and 166-263, slot type 98-107 and 156-165, sync 108-155.
TEST(DmrBurstTest, GoldenHeaderAndTerminator) {
    const struct {
        const char* name;
        std::vector<unsigned char> built;
        const char* golden;
        unsigned int slotType;
    } cases[] = {
        {"voice LC header", header(), HEADER_BURST, 0x11B8CU},
        {"terminator with LC", terminator(), TERMINATOR_BURST, 0x12A59U},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(c.built), c.golden) << c.name;
        const std::vector<unsigned char> golden = fromHex(c.golden);
        EXPECT_EQ(bitsAsHex(golden.data(), 108U, 48U), BS_DATA_SYNC) << c.name;
        EXPECT_EQ((bitsOf(golden.data(), 98U, 10U) << 10) | bitsOf(golden.data(), 156U, 10U), c.slotType)
            << c.name;
        EXPECT_TRUE(isExtendedCodeword(c.slotType, 20U, GOLAY_GENERATOR)) << c.name;
    }
    const std::vector<unsigned char> golden = fromHex(HEADER_BURST);
    std::vector<unsigned char> coded(25U, 0U);
    for (unsigned int i = 0U; i < 196U; i++) {
        if (bitOf(golden.data(), i < 98U ? i : i + 68U))
            flipBit(coded, i);
    }
    EXPECT_EQ(toHex(coded), HEADER_BPTC);
}

TEST(DmrBurstTest, ReadersRecoverHeaderAndTerminator) {
    const struct {
        const char* name;
        const char* burst;
        unsigned int dataType;
    } cases[] = {
        {"voice LC header", HEADER_BURST, DMR_DT_VOICE_LC_HEADER},
        {"terminator with LC", TERMINATOR_BURST, DMR_DT_TERMINATOR_WITH_LC},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> burst = fromHex(c.burst);
        EXPECT_EQ(CDMRBurst::syncOf(burst.data()), CDMRBurst::Sync::BaseStationData) << c.name;
        unsigned int colourCode = 99U;
        unsigned int dataType = 99U;
        ASSERT_TRUE(CDMRBurst::readSlotType(burst.data(), colourCode, dataType)) << c.name;
        EXPECT_EQ(colourCode, 1U) << c.name;
        EXPECT_EQ(dataType, c.dataType) << c.name;
        CDMRFullLC lc;
        EXPECT_EQ(CDMRBurst::readLC(burst.data(), dataType, lc), CDMRBurst::LCStatus::Clean) << c.name;
        EXPECT_TRUE(lc == CALL) << c.name;
    }
}

TEST(DmrBurstTest, DamagedHeadersAreCorrectedOrReported) {
    const struct {
        const char* name;
        std::vector<unsigned int> bits;
        unsigned int dataType;
        CDMRBurst::LCStatus expected;
    } cases[] = {
        {"one BPTC bit in the first half", {5U}, DMR_DT_VOICE_LC_HEADER, CDMRBurst::LCStatus::Corrected},
        {"one BPTC bit in the second half", {200U}, DMR_DT_VOICE_LC_HEADER, CDMRBurst::LCStatus::Corrected},
        {"two BPTC bits", {1U, 263U}, DMR_DT_VOICE_LC_HEADER, CDMRBurst::LCStatus::Corrected},
        {"slot type and sync bits only",
         {98U, 120U, 165U},
         DMR_DT_VOICE_LC_HEADER,
         CDMRBurst::LCStatus::Clean},
        {"read with the terminator's mask", {}, DMR_DT_TERMINATOR_WITH_LC, CDMRBurst::LCStatus::RSFailed},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> burst = fromHex(HEADER_BURST);
        for (unsigned int bit : c.bits)
            flipBit(burst, bit);
        CDMRFullLC lc;
        EXPECT_EQ(CDMRBurst::readLC(burst.data(), c.dataType, lc), c.expected) << c.name;
        if (c.expected != CDMRBurst::LCStatus::RSFailed) {
            EXPECT_TRUE(lc == CALL) << c.name;
        }
    }
}

TEST(DmrBurstTest, SlotTypeSurvivesThreeErrors) {
    std::vector<unsigned char> burst = fromHex(TERMINATOR_BURST);
    for (unsigned int bit : {98U, 107U, 160U})
        flipBit(burst, bit);
    unsigned int colourCode = 0U;
    unsigned int dataType = 0U;
    ASSERT_TRUE(CDMRBurst::readSlotType(burst.data(), colourCode, dataType));
    EXPECT_EQ(colourCode, 1U);
    EXPECT_EQ(dataType, DMR_DT_TERMINATOR_WITH_LC);
}

TEST(DmrBurstTest, SyncKinds) {
    const struct {
        const char* name;
        const char* sync;
        CDMRBurst::Sync expected;
    } cases[] = {
        {"base-station voice", BS_VOICE_SYNC, CDMRBurst::Sync::BaseStationVoice},
        {"base-station data", BS_DATA_SYNC, CDMRBurst::Sync::BaseStationData},
        {"mobile voice", "7F 7D 5D D5 7D FD", CDMRBurst::Sync::MobileVoice},
        {"mobile data", "D5 D7 F7 7F D7 57", CDMRBurst::Sync::MobileData},
        {"base-station voice with one bit off", "75 5F D7 DF 75 F6", CDMRBurst::Sync::None},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> burst(DMR_BURST_BYTES, 0x00U);
        const std::vector<unsigned char> sync = fromHex(c.sync);
        for (unsigned int i = 0U; i < 48U; i++) {
            if (bitOf(sync.data(), i))
                flipBit(burst, 108U + i);
        }
        EXPECT_EQ(CDMRBurst::syncOf(burst.data()), c.expected) << c.name;
    }
}

// Frame 1 at bits 0-71, frame 2 at 72-107 and 156-191, frame 3 at 192-263, read with this
// test's own bit positions.
TEST(DmrBurstTest, VoiceFramesAroundTheCentre) {
    const std::vector<std::vector<unsigned char>> bursts = superframe(callEmbedded(), 1U);
    for (unsigned int n = 0U; n < 6U; n++) {
        const std::vector<unsigned char> frames = countingFrames(static_cast<unsigned char>(n));
        const unsigned char* burst = bursts[n].data();
        EXPECT_EQ(bitsAsHex(burst, 0U, 72U), toHex(frames.data(), 9U)) << "burst " << n;
        EXPECT_EQ(bitsAsHex(burst, 72U, 36U) + " " + bitsAsHex(burst, 156U, 36U),
                  bitsAsHex(frames.data(), 72U, 36U) + " " + bitsAsHex(frames.data(), 108U, 36U))
            << "burst " << n;
        EXPECT_EQ(bitsAsHex(burst, 192U, 72U), toHex(frames.data() + 18, 9U)) << "burst " << n;

        std::vector<unsigned char> extracted(DMR_VOICE_BYTES, 0xEEU);
        CDMRBurst::extractFrames(burst, extracted.data());
        EXPECT_EQ(toHex(extracted), toHex(frames)) << "burst " << n;
    }
}

// A: voice sync. B-E: EMB with LCSS 1, 3, 3, 2 and a quarter of the embedded LC each. F: EMB
// with LCSS 0 and null signalling. The EMB is the QR codeword split at 108-115 and 148-155.
TEST(DmrBurstTest, SuperframeCentres) {
    const std::vector<unsigned char> embedded = callEmbedded();
    const std::vector<std::vector<unsigned char>> bursts = superframe(embedded, 1U);
    EXPECT_EQ(bitsAsHex(bursts[0].data(), 108U, 48U), BS_VOICE_SYNC);
    EXPECT_EQ(CDMRBurst::syncOf(bursts[0].data()), CDMRBurst::Sync::BaseStationVoice);

    const struct {
        unsigned int lcss;
        unsigned int emb;
        const char* signalling;
    } centres[] = {
        {1U, 0x1391U, "05 06 09 03"}, {3U, 0x1774U, "00 0C 0F 03"}, {3U, 0x1774U, "0A 09 00 0C"},
        {2U, 0x1507U, "00 0C 06 0C"}, {0U, 0x11E2U, "00 00 00 00"},
    };
    CDMREmbeddedLC collector;
    for (unsigned int n = 1U; n < 6U; n++) {
        const auto& c = centres[n - 1U];
        const unsigned char* burst = bursts[n].data();
        EXPECT_EQ(CDMRBurst::syncOf(burst), CDMRBurst::Sync::None) << "burst " << n;
        EXPECT_EQ((bitsOf(burst, 108U, 8U) << 8) | bitsOf(burst, 148U, 8U), c.emb) << "burst " << n;
        EXPECT_EQ(bitsAsHex(burst, 116U, 32U), c.signalling) << "burst " << n;

        CDMRBurst::EMB emb = {99U, true, 99U};
        ASSERT_TRUE(CDMRBurst::readEMB(burst, emb)) << "burst " << n;
        EXPECT_EQ(emb.colourCode, 1U);
        EXPECT_FALSE(emb.pi);
        EXPECT_EQ(emb.lcss, c.lcss) << "burst " << n;

        unsigned char fragment[4];
        CDMRBurst::extractEmbedded(burst, fragment);
        EXPECT_EQ(collector.add(emb.lcss, fragment), n == 4U) << "burst " << n;
    }
    EXPECT_EQ(toHex(collector.collected(), 16U), toHex(embedded));
    unsigned char lc[9];
    EXPECT_EQ(CDMREmbeddedLC::decode(collector.collected(), lc), CDMREmbeddedLC::Result::Clean);
    EXPECT_TRUE(CDMRFullLC::decode(lc) == CALL);
}

TEST(DmrBurstTest, EMBReadsEveryColourCodeAndSurvivesTwoErrors) {
    const std::vector<unsigned char> embedded = callEmbedded();
    for (unsigned int colourCode = 0U; colourCode < 16U; colourCode++) {
        std::vector<unsigned char> burst(DMR_BURST_BYTES);
        CDMRBurst::buildVoice(4U, countingFrames(0U).data(), embedded.data(), colourCode, burst.data());
        flipBit(burst, 110U);
        flipBit(burst, 155U);
        CDMRBurst::EMB emb = {99U, true, 99U};
        ASSERT_TRUE(CDMRBurst::readEMB(burst.data(), emb)) << "colour code " << colourCode;
        EXPECT_EQ(emb.colourCode, colourCode);
        EXPECT_EQ(emb.lcss, DMR_LCSS_LAST);
        flipBit(burst, 112U);
        EXPECT_FALSE(CDMRBurst::readEMB(burst.data(), emb)) << "three errors, colour code " << colourCode;
    }
}

// Fragments out of order or missing never complete an LC; a new first fragment starts over.
TEST(DmrBurstTest, EmbeddedLCCollectionNeedsTheFragmentsInOrder) {
    const unsigned char bits[4] = {0x12, 0x34, 0x56, 0x78};
    const struct {
        const char* name;
        std::vector<unsigned int> lcss;
        bool completes;
    } cases[] = {
        {"a new first starts over", {1U, 3U, 3U, 1U, 3U, 3U, 2U}, true},
        {"a continuation missing", {1U, 3U, 2U}, false},
        {"no first", {3U, 3U, 3U, 2U}, false},
        {"a single between", {1U, 3U, 0U, 3U, 2U}, false},
        {"three continuations", {1U, 3U, 3U, 3U, 2U}, false},
    };
    for (const auto& c : cases) {
        CDMREmbeddedLC collector;
        bool completed = false;
        for (unsigned int lcss : c.lcss)
            completed = collector.add(lcss, bits);
        EXPECT_EQ(completed, c.completes) << c.name;
    }
}

TEST(DmrBurstTest, CountingOnThroughTheCallRepeatsTheLetters) {
    const std::vector<unsigned char> embedded = callEmbedded();
    const std::vector<unsigned char> frames = countingFrames(3U);
    for (unsigned int n = 0U; n < 6U; n++) {
        std::vector<unsigned char> first(DMR_BURST_BYTES);
        std::vector<unsigned char> later(DMR_BURST_BYTES);
        CDMRBurst::buildVoice(n, frames.data(), embedded.data(), 1U, first.data());
        CDMRBurst::buildVoice(n + 12U, frames.data(), embedded.data(), 1U, later.data());
        EXPECT_EQ(toHex(later), toHex(first)) << "burst " << n;
    }
}
