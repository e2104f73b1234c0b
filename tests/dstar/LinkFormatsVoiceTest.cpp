// SPDX-License-Identifier: GPL-2.0-or-later
// Voice datagrams of the other D-STAR links: exact bytes, end frames, link sequences, refusals.
#include "LinkFormatsSamples.h"

#include "support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace linkformats;

// Longer than the longest datagram tested here, 100 bytes for DCS and CCS, so that each golden
// leaves a tail behind it in which stray writes show up.
const unsigned int BUFFER_LENGTH = 120U;
// Filler for buffers before a write. A byte still holding it afterwards counts as untouched.
const unsigned char SENTINEL = 0xAAU;
const std::string CALLS = SAMPLE_CALLSIGNS_HEX;
// Twelve different counting values, so a copy that starts at the wrong offset or stops early gives
// a different string.
const std::string FRAME_DATA = "00 01 02 03 04 05 06 07 08 09 0A 0B";
const std::string END_PATTERN = "55 55 55 55 C8 7A 00 00 00 00 00 00";

// One writer with the exact bytes it must produce. The table drives the parameterized test below,
// so covering another format means adding a row.
struct VoiceGolden {
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    bool end;
    VoiceWriter write;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as a raw byte dump of the struct.
void PrintTo(const VoiceGolden& golden, std::ostream* os) {
    *os << golden.name;
}

// Golden datagrams, built by hand from the offset tables of each format, for the sample
// frame: stream id 0x1234, sequence 5, bands 11 22 33, link sequence 0x123456, and an
// embedded header with flags F1 F2 F3.
const std::vector<VoiceGolden> VOICE_GOLDENS = {
    {"G2", false, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getG2Data(d, n); },
     "44 53 56 54 20 00 15 09 20 11 22 33 12 34 05 " + FRAME_DATA},
    {"DExtra", false,
     [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDExtraData(d, n); },
     "44 53 56 54 20 00 00 00 20 "
     "11 22 33 "
     "34 12 " // stream id, low first
     "05 " +
         FRAME_DATA},
    {"DPlus", false,
     [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDPlusData(d, n); },
     "1D 80 "
     "44 53 56 54 20 00 00 00 20 "
     "11 22 33 "
     "34 12 "
     "05 " +
         FRAME_DATA},
    // An end frame goes out 32 bytes long with silence and the end pattern, whatever its data.
    {"DPlusEnd", true,
     [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDPlusData(d, n); },
     "20 80 "
     "44 53 56 54 20 00 00 00 20 "
     "11 22 33 "
     "34 12 "
     "45 "
     "9E 8D 32 88 26 1A 3F 61 E8 "
     "55 55 55 55 C8 7A"},
    {"DSTR", false, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDSTRData(d, n); },
     "44 53 54 52 "
     "34 56 " // link sequence, low 16 bits high first
     "73 12 00 13 20 "
     "11 22 33 "
     "12 34 "
     "05 " +
         FRAME_DATA},
    {"DSRP", false, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDSRPData(d, n); },
     "44 53 52 50 21 "
     "12 34 "
     "05 "
     "00 " + // error count
         FRAME_DATA},
    {"DCS", false, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDCSData(d, n); },
     "30 30 30 31 "
     "F1 F2 F3 " +
         CALLS +
         " "
         "34 12 " // stream id, low first
         "05 " +
         FRAME_DATA +
         " "
         "56 34 12 " // link sequence, 24 bits low first
         "01 00 21 " +
         hexRun(0x00, 36U)},
    {"DCSEnd", true, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDCSData(d, n); },
     "30 30 30 31 F1 F2 F3 " + CALLS + " 34 12 45 00 01 02 03 04 05 06 07 08 55 55 55 56 34 12 01 00 21 " +
         hexRun(0x00, 36U)},
    {"CCS", false, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getCCSData(d, n); },
     "30 30 30 31 "
     "00 00 00 " + // no flags
         CALLS +
         " 34 12 05 " + FRAME_DATA + " 56 34 12 01 00 21 " + hexRun(0x00, 29U) + " 36 " // byte 93
         + hexRun(0x00, 6U)},
    {"CCSEnd", true, [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getCCSData(d, n); },
     "30 30 30 31 00 00 00 " + CALLS + " 34 12 45 00 01 02 03 04 05 06 07 08 55 55 55 56 34 12 01 00 21 " +
         hexRun(0x00, 29U) + " 36 " + hexRun(0x00, 6U)},
};

class LinkFormatsVoiceGoldenTest : public ::testing::TestWithParam<VoiceGolden> {};

TEST_P(LinkFormatsVoiceGoldenTest, WritesExactlyTheDocumentedBytes) {
    const VoiceGolden& golden = GetParam();
    // The same sample frame serves every golden and only the end flag varies. The flag shows in
    // the sequence byte, where number 5 goes out as 05 in a voice frame and as 45 in an end frame.
    CAMBEData frame = sampleFrame();
    frame.setEnd(golden.end);

    unsigned char buffer[BUFFER_LENGTH];
    std::memset(buffer, SENTINEL, BUFFER_LENGTH);
    const std::vector<unsigned char> expected = fromHex(golden.expected);

    const unsigned int length = golden.write(frame, buffer, BUFFER_LENGTH);

    // Must be a fatal assertion: the lines below read length bytes and compute BUFFER_LENGTH -
    // length, which is unsigned and would wrap to a huge count for a length above 120.
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(toHex(buffer, length), toHex(expected));
    // Checks that the writer stayed inside the length it returned. For G2 that length is 27, so
    // the remaining 93 bytes must still be 0xAA.
    EXPECT_EQ(toHex(buffer + length, BUFFER_LENGTH - length), hexRun(SENTINEL, BUFFER_LENGTH - length));
}

// The lambda replaces the default numeric suffixes by the golden's name, so a failure reads
// Formats/... with DPlusEnd rather than with an index.
INSTANTIATE_TEST_SUITE_P(Formats, LinkFormatsVoiceGoldenTest, ::testing::ValuesIn(VOICE_GOLDENS),
                         [](const ::testing::TestParamInfo<VoiceGolden>& info) { return info.param.name; });

TEST(LinkFormatsVoiceTest, ReadsAG2VoiceDatagram) {
    const std::vector<unsigned char> datagram =
        fromHex("44 53 56 54 20 00 15 09 20 00 02 01 12 34 05 " + FRAME_DATA);
    // Reading into a frame that already holds other values shows both which fields the reader sets
    // and which it leaves alone. A default frame could hide a field that was missed.
    CAMBEData frame = otherFrame();

    EXPECT_TRUE(frame.setG2Data(datagram.data(), 27U, address("127.0.0.9"), 40000U));

    EXPECT_EQ(frame.getId(), 0x1234U);
    EXPECT_EQ(frame.getBand1(), 0x00U);
    EXPECT_EQ(frame.getBand2(), 0x02U);
    EXPECT_EQ(frame.getBand3(), 0x01U);
    EXPECT_EQ(frame.getSeq(), 5U);
    EXPECT_FALSE(frame.isEnd());
    EXPECT_EQ(frameData(frame), FRAME_DATA);
    EXPECT_EQ(frame.getYourAddress().s_addr, address("127.0.0.9").s_addr);
    EXPECT_EQ(frame.getYourPort(), 40000U);
    // G2 has no link sequence in its datagram, so the value of the earlier frame has to survive
    // the read.
    EXPECT_EQ(frame.getLinkSeq(), 0x777777U);
}

// Reading takes the first id byte as the high one, AB CD giving 0xABCD, while the golden datagrams
// show these two formats writing the low byte first. An id that is written and read back therefore
// changes its byte order: 0x1234 goes out as 34 12 and is read as 0x3412.
TEST(LinkFormatsVoiceTest, DExtraAndDPlusReadTheStreamIdHighByteFirst) {
    const std::vector<unsigned char> dextra =
        fromHex("44 53 56 54 20 00 00 00 20 11 22 33 AB CD 05 " + FRAME_DATA);
    // A D-Plus voice datagram is the 27-byte DExtra datagram behind two more bytes. The first of
    // them is the total length, 0x1D = 29.
    const std::vector<unsigned char> dplus = fromHex("1D 80 " + toHex(dextra));
    CAMBEData fromDExtra = otherFrame();
    CAMBEData fromDPlus = otherFrame();

    EXPECT_TRUE(fromDExtra.setDExtraData(dextra.data(), 27U, address("10.0.0.1"), 30001U, 30002U));
    EXPECT_TRUE(fromDPlus.setDPlusData(dplus.data(), 29U, address("10.0.0.1"), 30001U, 30002U));

    // Both frames must agree on these fields, because the payload behind the D-Plus prefix is the
    // same.
    for (const CAMBEData* frame : {&fromDExtra, &fromDPlus}) {
        EXPECT_EQ(frame->getId(), 0xABCDU);
        EXPECT_EQ(frame->getBand2(), 0x22U);
        EXPECT_EQ(frame->getSeq(), 5U);
        EXPECT_EQ(frameData(*frame), FRAME_DATA);
        EXPECT_EQ(frame->getYourPort(), 30001U);
        EXPECT_EQ(frame->getMyPort(), 30002U);
    }
}

TEST(LinkFormatsVoiceTest, DSTREndFrameGetsTheEndPatternInsteadOfItsData) {
    // The sequence byte 45 combines the end flag 0x40 with frame number 5. The twelve data bytes
    // differ from the end pattern on purpose, so keeping them would be noticed.
    const std::vector<unsigned char> datagram = fromHex("44 53 54 52 00 07 73 12 00 13 20 00 02 01 12 34 45 "
                                                        "AA BB CC DD EE FF 11 22 33 44 55 66");
    CAMBEData frame = otherFrame();

    EXPECT_TRUE(frame.setDSTRData(datagram.data(), 29U, address("10.0.0.1"), 30001U));

    EXPECT_EQ(frameData(frame), END_PATTERN);
    EXPECT_TRUE(frame.isEnd());
    EXPECT_EQ(frame.getSeq(), 5U);
    // The 16 bits on the wire, 00 07, replace the whole stored value. Were they merged into the
    // old 0x777777, the upper byte would remain.
    EXPECT_EQ(frame.getLinkSeq(), 7U);
}

// An end frame read back: DSTR, DSRP and D-Plus replace the data by the end pattern, the
// others keep the bytes as they came (for DCS and CCS, with the 55 55 55 end mark).
struct EndRead {
    const char* format;
    // What getData must return after the end frame has been written by the format and read back by
    // it.
    std::string data;
};

TEST(LinkFormatsVoiceTest, EndFramesReadBackPerFormat) {
    // The rows must stand in the order in which voiceFormats() returns the formats, since the loop
    // pairs the two lists by index.
    const EndRead expected[] = {
        {"G2", FRAME_DATA},
        {"DExtra", FRAME_DATA},
        {"DPlus", END_PATTERN},
        {"DSTR", END_PATTERN},
        {"DSRP", END_PATTERN},
        {"DCS", "00 01 02 03 04 05 06 07 08 55 55 55"},
        {"CCS", "00 01 02 03 04 05 06 07 08 55 55 55"},
    };
    const std::vector<VoiceFormatCase> formats = voiceFormats();
    // Fatal, because a longer format list would make expected[i] run past the array. The name
    // comparison in the loop then catches a changed order.
    ASSERT_EQ(formats.size(), sizeof(expected) / sizeof(expected[0]));

    for (size_t i = 0U; i < formats.size(); i++) {
        const VoiceFormatCase& format = formats[i];
        ASSERT_STREQ(format.name, expected[i].format);
        CAMBEData frame = sampleFrame();
        frame.setEnd(true);
        unsigned char datagram[BUFFER_LENGTH];
        // The round trip starts from the counting data, so the result shows the combined effect of
        // writer and reader. For DCS the writer puts 55 55 55 over the last three bytes and the
        // reader keeps what it gets; for DSTR the pattern appears whatever the datagram holds.
        const unsigned int length = format.write(frame, datagram, BUFFER_LENGTH);
        ASSERT_EQ(length, format.endSize) << format.name;

        CAMBEData received = otherFrame();
        EXPECT_TRUE(format.read(received, datagram, length)) << format.name;
        EXPECT_EQ(frameData(received), expected[i].data) << format.name;
        EXPECT_TRUE(received.isEnd()) << format.name;
        // The end flag shares a byte with the number, 0x45 on the wire, and must be stripped when
        // the number is read.
        EXPECT_EQ(received.getSeq(), 5U) << format.name;
    }
}

TEST(LinkFormatsVoiceTest, DPlusWritesFrameDataOnlyWhenNotAnEnd) {
    CAMBEData frame = sampleFrame();
    unsigned char datagram[BUFFER_LENGTH];

    // 29 bytes are 2 of prefix, 15 up to and including the sequence byte, and 12 of frame data. An
    // end frame has 9 bytes of silence and 6 of pattern in place of the data, hence 32.
    EXPECT_EQ(frame.getDPlusData(datagram, BUFFER_LENGTH), 29U);
    frame.setEnd(true);
    EXPECT_EQ(frame.getDPlusData(datagram, BUFFER_LENGTH), 32U);
    // A 29-byte buffer is too short for an end frame.
    EXPECT_EQ(frame.getDPlusData(datagram, 29U), 0U);
    // Clearing the flag must bring back the short form, for which the same 29 bytes are exactly
    // enough.
    frame.setEnd(false);
    EXPECT_EQ(frame.getDPlusData(datagram, 29U), 29U);
}

TEST(LinkFormatsVoiceTest, DPlusAcceptsVoiceAndEndDatagramsAndRefusesTheRest) {
    CAMBEData frame = sampleFrame();
    // Zeroed because the writer fills only 29 bytes, while the refusal loop copies all 32 and
    // passes 30 of them to the reader in one case.
    unsigned char voice[32] = {};
    ASSERT_EQ(frame.getDPlusData(voice, sizeof(voice)), 29U);

    // A received end datagram (first byte 0x20) is read from its first 29 bytes.
    unsigned char end[32];
    frame.setEnd(true);
    ASSERT_EQ(frame.getDPlusData(end, sizeof(end)), 32U);
    {
        // The block ends this capture before the refusal loop opens its own, one per case.
        LogCapture log;
        CAMBEData received = otherFrame();
        EXPECT_TRUE(received.setDPlusData(end, 32U, address("10.0.0.1"), 1U, 2U));
        EXPECT_TRUE(received.isEnd());
        EXPECT_EQ(frameData(received), END_PATTERN);
        EXPECT_TRUE(log.records().empty()) << log.dump();
    }

    // A refusal is a valid voice datagram with one byte changed, passed with a given length. The
    // lines member is the number of log records expected in addition to the message itself.
    struct Refusal {
        const char* name;
        unsigned int length;
        unsigned int offset;
        unsigned char value;
        size_t lines;
    };
    // In the first row the length byte agrees with the real length, 0x1E = 30, and the datagram is
    // still refused: agreement alone is not enough.
    const Refusal refusals[] = {
        {"30 bytes with length byte 0x1E", 30U, 0U, 0x1E, 2U},
        {"header length byte 0x3A", 29U, 0U, 0x3A, 2U},
        {"second byte not 0x80", 29U, 1U, 0x00, 2U},
    };
    for (const Refusal& refusal : refusals) {
        unsigned char datagram[32];
        std::memcpy(datagram, voice, sizeof(datagram));
        datagram[refusal.offset] = refusal.value;

        LogCapture log;
        CAMBEData received = otherFrame();
        EXPECT_FALSE(received.setDPlusData(datagram, refusal.length, address("10.0.0.1"), 1U, 2U))
            << refusal.name;
        // A refused datagram must leave the frame as it was, with no field half updated.
        EXPECT_EQ(describe(received), describe(otherFrame())) << refusal.name;
        ASSERT_EQ(log.records().size(), 1U + refusal.lines) << refusal.name << "\n" << log.dump();
        EXPECT_TRUE(log.has(wxLOG_Message, "Invalid AMBE length from D-Plus")) << log.dump();
    }
}

TEST(LinkFormatsVoiceTest, DCSAndCCSLinkSequenceIs24BitsLowByteFirst) {
    for (const VoiceFormatCase& format : voiceFormats()) {
        // Picks the formats by the width of their link sequence. DSTR sends only 16 bits and is
        // passed over.
        if (format.linkSeqMask != 0xFFFFFFU)
            continue;
        CAMBEData frame = sampleFrame();
        // The top byte 0xFF does not fit into 24 bits and must be dropped without disturbing the
        // rest: 0xFF123456 goes out as 56 34 12.
        frame.setLinkSeq(0xFF123456U);
        unsigned char datagram[100];
        ASSERT_EQ(format.write(frame, datagram, sizeof(datagram)), 100U);
        // Offset 58 is 4 + 3 bytes of tag and flags, 36 of callsigns, 2 of stream id, 1 of
        // sequence and 12 of data.
        EXPECT_EQ(toHex(datagram + 58, 3U), "56 34 12") << format.name;

        datagram[58] = 0xAB;
        datagram[59] = 0xCD;
        datagram[60] = 0xEF;
        CAMBEData received = otherFrame();
        EXPECT_TRUE(format.read(received, datagram, sizeof(datagram)));
        EXPECT_EQ(received.getLinkSeq(), 0xEFCDABU) << format.name;
    }
}

TEST(LinkFormatsVoiceTest, DCSAndCCSReadTheEmbeddedHeader) {
    // Both readers get the same bytes, flags F1 F2 F3 included, so differences between the two
    // results come from the readers alone.
    std::vector<unsigned char> dcs = fromHex("30 30 30 31 F1 F2 F3 " + CALLS + " CD AB 45 " + FRAME_DATA +
                                             " 01 02 03 01 00 21 " + hexRun(0x00, 36U));
    CAMBEData fromDCS = otherFrame();
    CAMBEData fromCCS = otherFrame();

    EXPECT_TRUE(fromDCS.setDCSData(dcs.data(), 100U, address("10.0.0.1"), 30001U, 30002U));
    EXPECT_TRUE(fromCCS.setCCSData(dcs.data(), 100U, address("10.0.0.1"), 30001U, 30002U));

    for (const CAMBEData* frame : {&fromDCS, &fromCCS}) {
        EXPECT_EQ(frame->getId(), 0xABCDU);
        EXPECT_EQ(frame->getSeq(), 5U);
        EXPECT_TRUE(frame->isEnd());
        EXPECT_EQ(frame->getLinkSeq(), 0x030201U);
        EXPECT_EQ(frameData(*frame), FRAME_DATA); // DCS and CCS keep the data of an end frame
        EXPECT_EQ(frame->getBand1(), 0xA1U);      // and carry no band bytes
        EXPECT_EQ(frame->getMyPort(), 30002U);
        const CHeaderData& header = frame->getHeader();
        // The stream id and the ports are handed on to the embedded header as well, so frame and
        // header agree.
        EXPECT_EQ(header.getId(), 0xABCDU);
        EXPECT_EQ(text(header.getRptCall2()), "Q0TEST B");
        EXPECT_EQ(text(header.getMyCall2()), "TIME");
        EXPECT_EQ(header.getYourPort(), 30001U);
        EXPECT_EQ(header.getMyPort(), 30002U);
    }
    EXPECT_EQ(fromDCS.getHeader().getFlag1(), 0xF1U);
    // CCS takes no flags: the header keeps its own.
    EXPECT_EQ(fromCCS.getHeader().getFlag1(), 0x0AU);
    EXPECT_EQ(fromCCS.getHeader().getFlag3(), 0x0CU);
}

TEST(LinkFormatsVoiceTest, DSRPReadsTheErrorCountAndSendsZero) {
    const std::vector<unsigned char> datagram = fromHex("44 53 52 50 21 AB CD 05 07 " + FRAME_DATA);
    CAMBEData frame = otherFrame();

    EXPECT_TRUE(frame.setDSRPData(datagram.data(), 21U, address("10.0.0.1"), 30001U));
    // The count is the ninth byte, behind the tag, one more byte, the stream id and the sequence.
    EXPECT_EQ(frame.getErrorCount(), 7U);
    EXPECT_EQ(frame.getId(), 0xABCDU);
    EXPECT_EQ(frame.getBand1(), 0xA1U);

    unsigned char written[21];
    ASSERT_EQ(frame.getDSRPData(written, sizeof(written)), 21U);
    // The frame still holds a count of 7 from the read above, so the zero shows that the writer
    // ignores the stored value.
    EXPECT_EQ(written[8], 0x00U);
}

TEST(LinkFormatsVoiceTest, SequenceNumberAndSyncFrame) {
    CAMBEData frame;
    // A new frame has number 0, and number 0 is what marks a sync frame.
    EXPECT_TRUE(frame.isSyncFrame());
    // 0x40 has none of its low five bits set, so the stored number is 0 and the frame still counts
    // as sync.
    frame.setSeq(0x40U);
    EXPECT_TRUE(frame.isSyncFrame());
    EXPECT_EQ(frame.getSeq(), 0U);
    frame.setSeq(20U);
    EXPECT_FALSE(frame.isSyncFrame());
    // The end flag is kept apart from the number: setting it must not turn 20 into something
    // larger.
    frame.setEnd(true);
    EXPECT_EQ(frame.getSeq(), 20U);
    frame.setSeq(0xE5U); // only the low five bits are the frame number
    EXPECT_EQ(frame.getSeq(), 5U);
}

TEST(LinkFormatsVoiceTest, GetDataCopiesTwelveBytesOrNothing) {
    const CAMBEData frame = sampleFrame();
    unsigned char buffer[16];
    std::memset(buffer, SENTINEL, sizeof(buffer));

    // One byte too few gives 0 and no partial copy. With 16 bytes of room, 12 are written and the
    // last four keep the sentinel.
    EXPECT_EQ(frame.getData(buffer, 11U), 0U);
    EXPECT_EQ(toHex(buffer, sizeof(buffer)), hexRun(SENTINEL, sizeof(buffer)));
    EXPECT_EQ(frame.getData(buffer, sizeof(buffer)), 12U);
    EXPECT_EQ(toHex(buffer, sizeof(buffer)), FRAME_DATA + " AA AA AA AA");
}

TEST(LinkFormatsVoiceTest, CopiesCarryTheAddedFieldsAndTheirOwnHeader) {
    const std::vector<unsigned char> dsrp = fromHex("44 53 52 50 21 AB CD 05 07 " + FRAME_DATA);
    CAMBEData original = sampleFrame();
    // Gives the original an error count of 7 to copy. DSRP has no link sequence, so 0x123456 from
    // the sample frame stays in place.
    ASSERT_TRUE(original.setDSRPData(dsrp.data(), 21U, address("10.0.0.1"), 30001U));

    CAMBEData copy(original);
    CAMBEData assigned;
    // Assigned in a separate statement, because an initialization with = would call the copy
    // constructor again and leave operator= untested.
    assigned = original;
    // Changed only after both copies exist. A header shared between the frames would show CHANGED
    // in the copies too.
    original.getHeader().setMyCall1(wxT("CHANGED"));
    original.setLinkSeq(1U);

    for (const CAMBEData* frame : {&copy, &assigned}) {
        EXPECT_EQ(frame->getErrorCount(), 7U);
        EXPECT_EQ(frame->getLinkSeq(), 0x123456U);
        EXPECT_EQ(text(frame->getHeader().getMyCall1()), "Q0TEST  ");
    }
}

} // namespace
