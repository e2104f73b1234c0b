// SPDX-License-Identifier: GPL-2.0-or-later
// Every link format through the same checks: write and read back, and every datagram or
// buffer length up to and past the format's size. Buffers are allocated to the exact length
// so that the address sanitizer catches a single byte read or written beyond it.
#include "LinkFormatsSamples.h"

#include "support/LogCapture.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace linkformats;

// Fills the buffers handed to writers, so a refused write that still touched a byte shows up as a
// difference in the hex text.
const unsigned char SENTINEL = 0xAAU;
// Reader tests go this many bytes past the format's size. The datagram() helpers allocate the same
// surplus, so copying the longest length out of them stays within the vector.
const unsigned int EXTRA_BYTES = 4U;

// Exactly length bytes on the heap, each set to fill.
std::unique_ptr<unsigned char[]> exactBuffer(unsigned int length, unsigned char fill) {
    // A length of 0 is valid here: new[] returns a non-null pointer to no bytes, so the loops can
    // start at zero and any access at all is out of bounds.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[length]);
    std::memset(buffer.get(), fill, length);
    return buffer;
}

// Exchanges the two low bytes and drops anything above 16 bits: 0x1234 becomes 0x3412.
unsigned int swapped(unsigned int id) {
    return ((id & 0xFFU) << 8) | ((id >> 8) & 0xFFU);
}

// The sample header has all flags 0x00, which would make a format that keeps flags look the same
// as one that zeroes them. Non-zero flags tell the two rules apart.
CHeaderData headerSource() {
    CHeaderData header = sampleHeader();
    header.setFlags(0xF1U, 0xF2U, 0xF3U);
    return header;
}

// What a reader that started from otherHeader() should hold, routing aside, after reading
// what the format wrote for headerSource().
CHeaderData expectedHeader(const HeaderFormatCase& format) {
    // Starting from otherHeader() means a field the format doesn't carry must keep its old value,
    // so a reader that clears or overwrites it fails the comparison. The callsigns are replaced
    // without a condition because each header format carries all five.
    const CHeaderData source = headerSource();
    CHeaderData expected = otherHeader();
    expected.setRptCalls(source.getRptCall1(), source.getRptCall2());
    expected.setYourCall(source.getYourCall());
    expected.setMyCall1(source.getMyCall1());
    expected.setMyCall2(source.getMyCall2());

    // With the sample id 0x1234 the outcomes are 0x1234 for KEPT, 0x3412 for SWAPPED, 0 for ZERO
    // and the old 0x9999 for NOT_CARRIED.
    switch (format.id) {
    case IdRule::KEPT:
        expected.setId(source.getId());
        break;
    case IdRule::SWAPPED:
        expected.setId(swapped(source.getId()));
        break;
    case IdRule::ZERO:
        expected.setId(0U);
        break;
    case IdRule::NOT_CARRIED:
        break;
    }
    // ZEROED and NOT_CARRIED are different promises: the first expects 0x00 in all three flags,
    // the second expects the receiver's old 0x0A, 0x0B, 0x0C.
    switch (format.flags) {
    case FlagRule::KEPT:
        expected.setFlags(source.getFlag1(), source.getFlag2(), source.getFlag3());
        break;
    case FlagRule::ZEROED:
        expected.setFlags(0x00U, 0x00U, 0x00U);
        break;
    case FlagRule::NOT_CARRIED:
        break;
    }
    if (format.bands) {
        expected.setBand1(source.getBand1());
        expected.setBand2(source.getBand2());
        expected.setBand3(source.getBand3());
    }
    // Where the sequence is carried, 0xBEEF is expected; otherwise the old 0x7777 must survive.
    if (format.linkSeq)
        expected.setLinkSeq(source.getLinkSeq() & 0xFFFFU);
    return expected;
}

// Only readers that take an address and ports set them, the address and your port together.
std::string expectedRouting(PortRule ports, const in_addr& yourAddress, unsigned int yourPort,
                            unsigned int myPort) {
    // The address and ports passed in are those the record held before reading, and NONE expects
    // them back unchanged. ONE replaces the address and your port but keeps the old my port; TWO
    // replaces all three.
    if (ports == PortRule::NONE)
        return routingText(yourAddress, yourPort, myPort);
    return routingText(address(READ_ADDRESS), READ_YOUR_PORT, ports == PortRule::TWO ? READ_MY_PORT : myPort);
}

std::string expectedRouting(PortRule ports, const CHeaderData& before) {
    return expectedRouting(ports, before.getYourAddress(), before.getYourPort(), before.getMyPort());
}

// Runs each test once per row of headerFormats(); GetParam() is the row under test.
class LinkFormatsHeaderTableTest : public ::testing::TestWithParam<HeaderFormatCase> {
protected:
    // A valid datagram of the format, followed by EXTRA_BYTES more.
    std::vector<unsigned char> datagram(bool check) const {
        // The surplus bytes stay 0x00, as the writer is told only about the format's size. With
        // check false a 41-byte format writes 39 bytes, so its two check byte positions also stay
        // 0x00.
        std::vector<unsigned char> data(GetParam().size + EXTRA_BYTES, 0x00U);
        const unsigned int length = GetParam().write(headerSource(), data.data(), GetParam().size, check);
        // A mismatch is recorded as a failure but doesn't stop the test, so the caller still goes
        // on with whatever was written.
        EXPECT_EQ(length, check ? GetParam().size : GetParam().uncheckedSize);
        return data;
    }
};

TEST_P(LinkFormatsHeaderTableTest, RoundTripKeepsEveryFieldTheFormatCarries) {
    const HeaderFormatCase& format = GetParam();
    // Both modes run for every row. The DCS and CCS header parts ignore the flag, so for them the
    // second pass repeats the first.
    for (bool check : {true, false}) {
        const std::vector<unsigned char> data = datagram(check);
        const unsigned int length = check ? format.size : format.uncheckedSize;

        // Created after the datagram is written, so the check for an empty log below concerns the
        // reader alone.
        LogCapture log;
        CHeaderData received = otherHeader();
        EXPECT_TRUE(format.read(received, data.data(), length, check)) << "check " << check;

        EXPECT_EQ(fields(received), fields(expectedHeader(format))) << "check " << check;
        // Compared apart from the fields because routing comes from the reader's arguments and not
        // from the datagram.
        EXPECT_EQ(routing(received), expectedRouting(format.ports, otherHeader())) << "check " << check;
        EXPECT_TRUE(log.records().empty()) << log.dump();
    }
}

TEST_P(LinkFormatsHeaderTableTest, WriterWithEveryBufferLength) {
    const HeaderFormatCase& format = GetParam();
    for (bool check : {true, false}) {
        // The threshold depends on the mode: DVTOOL needs 41 bytes with check bytes and 39
        // without.
        const unsigned int size = check ? format.size : format.uncheckedSize;
        // The upper bound is included, so the last pass proves that a buffer of exactly the needed
        // size is enough.
        for (unsigned int length = 0U; length <= size; length++) {
            std::unique_ptr<unsigned char[]> buffer = exactBuffer(length, SENTINEL);
            const unsigned int written = format.write(headerSource(), buffer.get(), length, check);
            if (length < size) {
                EXPECT_EQ(written, 0U) << "length " << length << " check " << check;
                // A return of 0 isn't sufficient: the buffer must also be untouched. For the DCS
                // and CCS header parts this is the check that matters, since their result is
                // worked out in the table from the length alone.
                EXPECT_EQ(toHex(buffer.get(), length), hexRun(SENTINEL, length))
                    << "length " << length << " check " << check;
            } else {
                EXPECT_EQ(written, size) << "check " << check;
            }
        }
    }
}

TEST_P(LinkFormatsHeaderTableTest, ReaderWithEveryDatagramLength) {
    const HeaderFormatCase& format = GetParam();
    for (bool check : {true, false}) {
        // Written with check bytes in both modes, so one datagram serves every length. When check
        // is false the reader has to accept it from 39 bytes on for a 41-byte format, with the
        // check bytes missing, cut in half or complete.
        const std::vector<unsigned char> valid = datagram(true);
        const unsigned int size = check ? format.size : format.uncheckedSize;
        for (unsigned int length = 0U; length <= format.size + EXTRA_BYTES; length++) {
            std::unique_ptr<unsigned char[]> data = exactBuffer(length, 0x00U);
            // Copies only a prefix into an allocation of that very length; reading from the longer
            // vector would hide an overrun.
            std::memcpy(data.get(), valid.data(), length);

            LogCapture log;
            CHeaderData received = otherHeader();
            const bool accepted = format.read(received, data.get(), length, check);

            if (length < size) {
                EXPECT_FALSE(accepted) << "length " << length << " check " << check;
                // describe() includes the routing, so a refused datagram may not even leave its
                // sender's address or port behind.
                EXPECT_EQ(describe(received), describe(otherHeader())) << "length " << length;
                // Formats without a title must refuse silently, so for them an empty log is
                // required instead of a message.
                if (format.shortTitle != nullptr)
                    EXPECT_TRUE(log.has(wxLOG_Message, format.shortTitle))
                        << "length " << length << log.dump();
                else
                    EXPECT_TRUE(log.records().empty()) << log.dump();
            } else {
                EXPECT_TRUE(accepted) << "length " << length << " check " << check;
                EXPECT_TRUE(log.records().empty()) << "length " << length << "\n" << log.dump();
            }
        }
    }
}

TEST_P(LinkFormatsHeaderTableTest, ReaderSurvivesNoiseOfEveryLength) {
    const HeaderFormatCase& format = GetParam();
    // A fixed seed makes the noise repeat from run to run on the same C library, so a failing
    // length can be reproduced.
    std::srand(4711U);
    for (unsigned int length = 0U; length <= format.size + EXTRA_BYTES; length++) {
        std::unique_ptr<unsigned char[]> data = exactBuffer(length, 0x00U);
        for (unsigned int i = 0U; i < length; i++)
            data[i] = static_cast<unsigned char>(std::rand() & 0xFF);

        LogCapture log;
        CHeaderData received = otherHeader();
        const bool accepted = format.read(received, data.get(), length, true);
        // Noise never carries valid check bytes, and nothing ever accepts a short datagram.
        if (format.checkBytes || length < format.size) {
            EXPECT_FALSE(accepted) << "length " << length;
        } else {
            // Reached only by the DCS and CCS header parts. Their answer is the table's own
            // comparison with 100, so what is really exercised here is the setter running over
            // arbitrary bytes.
            EXPECT_TRUE(accepted) << "length " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkFormatsHeaderTableTest, ::testing::ValuesIn(headerFormats()),
                         [](const ::testing::TestParamInfo<HeaderFormatCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique within the suite, which a new row's
                             // name must respect.
                             return info.param.name;
                         });

// What a reader that started from otherFrame() should hold, routing aside, after reading
// what the format wrote for sampleFrame().
std::string expectedFields(const VoiceFormatCase& format, bool end) {
    const CAMBEData source = sampleFrame();
    CAMBEData expected = otherFrame();
    unsigned char data[DV_FRAME_LENGTH_BYTES];
    source.getData(data, sizeof(data));
    // Three outcomes for the voice bytes of an end frame. REPLACED formats deliver the end pattern
    // instead of the voice data. COPIED formats with an embedded header keep the first nine bytes
    // and turn the last three into 0x55, so 00 to 0B reads back as 00 to 08, then 55 55 55. The
    // other COPIED formats return all the bytes as sent.
    if (end && format.end == EndRule::REPLACED)
        std::memcpy(data, END_PATTERN_BYTES, sizeof(data));
    else if (end && format.embeddedHeader)
        std::memset(data + 9, 0x55, 3U);
    expected.setData(data, sizeof(data));
    expected.setSeq(source.getSeq());
    expected.setEnd(end);
    // The voice table uses only KEPT and SWAPPED, so two outcomes suffice; a row with another id
    // rule would need its own case here.
    expected.setId(format.id == IdRule::SWAPPED ? swapped(source.getId()) : source.getId());
    if (format.bands) {
        expected.setBand1(source.getBand1());
        expected.setBand2(source.getBand2());
        expected.setBand3(source.getBand3());
    }
    // The sample sequence 0x123456 arrives as 0x3456 through a 16-bit mask and whole through a
    // 24-bit one. With a mask of 0 the old 0x777777 stays.
    if (format.linkSeqMask != 0U)
        expected.setLinkSeq(source.getLinkSeq() & format.linkSeqMask);
    if (format.embeddedHeader) {
        // A reference, so the changes land in the expected frame itself. The header's bands and
        // link sequence are left at their old values, as the embedded header doesn't carry them.
        CHeaderData& header = expected.getHeader();
        const CHeaderData& sent = source.getHeader();
        header.setRptCalls(sent.getRptCall1(), sent.getRptCall2());
        header.setYourCall(sent.getYourCall());
        header.setMyCall1(sent.getMyCall1());
        header.setMyCall2(sent.getMyCall2());
        header.setId(source.getId()); // the frame's stream id, read into the header too
        // Otherwise, as with CCS, the header keeps its old flags 0x0A, 0x0B, 0x0C.
        if (format.headerFlags == FlagRule::KEPT)
            header.setFlags(sent.getFlag1(), sent.getFlag2(), sent.getFlag3());
    }
    return fields(expected);
}

std::string expectedRouting(const VoiceFormatCase& format) {
    const CAMBEData before = otherFrame();
    const std::string frame =
        expectedRouting(format.ports, before.getYourAddress(), before.getYourPort(), before.getMyPort());
    // A reader of an embedded header routes the header along with the frame. For the other formats
    // the frame's routing changes while the header's must stay as it was.
    const std::string header = format.embeddedHeader ? expectedRouting(format.ports, before.getHeader())
                                                     : routing(before.getHeader());
    // Must match the text that routing() builds for a frame, since the two are compared as
    // strings.
    return frame + " header={" + header + "}";
}

// The voice counterpart of the header fixture, run once per row of voiceFormats().
class LinkFormatsVoiceTableTest : public ::testing::TestWithParam<VoiceFormatCase> {
protected:
    std::vector<unsigned char> datagram(bool end) const {
        CAMBEData frame = sampleFrame();
        frame.setEnd(end);
        // The sizes differ only for D-Plus, where an end frame takes 32 bytes instead of 29.
        const unsigned int size = end ? GetParam().endSize : GetParam().size;
        std::vector<unsigned char> data(size + EXTRA_BYTES, 0x00U);
        // The writer is given the exact size and not the vector's, so the surplus bytes remain
        // 0x00.
        EXPECT_EQ(GetParam().write(frame, data.data(), size), size);
        return data;
    }
};

TEST_P(LinkFormatsVoiceTableTest, RoundTripKeepsEveryFieldTheFormatCarries) {
    const VoiceFormatCase& format = GetParam();
    for (bool end : {false, true}) {
        const std::vector<unsigned char> data = datagram(end);
        LogCapture log;
        CAMBEData received = otherFrame();

        EXPECT_TRUE(format.read(received, data.data(), end ? format.endSize : format.size)) << "end " << end;

        EXPECT_EQ(fields(received), expectedFields(format, end)) << "end " << end;
        EXPECT_EQ(routing(received), expectedRouting(format)) << "end " << end;
        EXPECT_TRUE(log.records().empty()) << log.dump();
    }
}

TEST_P(LinkFormatsVoiceTableTest, WriterWithEveryBufferLength) {
    const VoiceFormatCase& format = GetParam();
    for (bool end : {false, true}) {
        CAMBEData frame = sampleFrame();
        frame.setEnd(end);
        // For a D-Plus end frame, buffers of 29 to 31 bytes would hold an ordinary frame but must
        // still be refused untouched.
        const unsigned int size = end ? format.endSize : format.size;
        for (unsigned int length = 0U; length <= size; length++) {
            std::unique_ptr<unsigned char[]> buffer = exactBuffer(length, SENTINEL);
            const unsigned int written = format.write(frame, buffer.get(), length);
            if (length < size) {
                EXPECT_EQ(written, 0U) << "length " << length << " end " << end;
                EXPECT_EQ(toHex(buffer.get(), length), hexRun(SENTINEL, length)) << "length " << length;
            } else {
                EXPECT_EQ(written, size) << "end " << end;
            }
        }
    }
}

TEST_P(LinkFormatsVoiceTableTest, ReaderWithEveryDatagramLength) {
    const VoiceFormatCase& format = GetParam();
    // Only the ordinary form is cut to every length; end frames are read at their full size in the
    // round trip test.
    const std::vector<unsigned char> valid = datagram(false);
    for (unsigned int length = 0U; length <= format.size + EXTRA_BYTES; length++) {
        std::unique_ptr<unsigned char[]> data = exactBuffer(length, 0x00U);
        std::memcpy(data.get(), valid.data(), length);

        LogCapture log;
        CAMBEData received = otherFrame();
        const bool accepted = format.read(received, data.get(), length);

        if (length < format.size) {
            EXPECT_FALSE(accepted) << "length " << length;
            EXPECT_EQ(describe(received), describe(otherFrame())) << "length " << length;
            // Every voice format has a title, so unlike the header test there is no silent case.
            EXPECT_TRUE(log.has(wxLOG_Message, format.shortTitle)) << "length " << length << log.dump();
        } else {
            EXPECT_TRUE(accepted) << "length " << length;
            EXPECT_TRUE(log.records().empty()) << "length " << length << "\n" << log.dump();
        }
    }
}

TEST_P(LinkFormatsVoiceTableTest, ReaderSurvivesNoiseOfEveryLength) {
    const VoiceFormatCase& format = GetParam();
    std::srand(4712U);
    for (unsigned int length = 0U; length <= format.size + EXTRA_BYTES; length++) {
        std::unique_ptr<unsigned char[]> data = exactBuffer(length, 0x00U);
        for (unsigned int i = 0U; i < length; i++)
            data[i] = static_cast<unsigned char>(std::rand() & 0xFF);

        LogCapture log;
        CAMBEData received = otherFrame();
        const bool accepted = format.read(received, data.get(), length);
        if (length < format.size) {
            EXPECT_FALSE(accepted) << "length " << length;
        } else if (std::string(format.name) != "DPlus") { // D-Plus also refuses a wrong length byte
            // For D-Plus neither answer is demanded at full length, but the read still runs on the
            // exact allocation, so an access past its end is caught.
            EXPECT_TRUE(accepted) << "length " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkFormatsVoiceTableTest, ::testing::ValuesIn(voiceFormats()),
                         [](const ::testing::TestParamInfo<VoiceFormatCase>& info) {
                             return info.param.name;
                         });

// The embedded header parts of DCS and CCS, fed every length by the frame and by themselves.
TEST(LinkFormatsEmbeddedHeaderTest, HeaderPartsLeaveShortBuffersAlone) {
    const CHeaderData header = headerSource();
    // Stops short of 100, the size from which both header parts take a buffer.
    for (unsigned int length = 0U; length < 100U; length++) {
        std::unique_ptr<unsigned char[]> buffer = exactBuffer(length, SENTINEL);
        header.getDCSData(buffer.get(), length);
        header.getCCSData(buffer.get(), length);
        // One comparison covers both writers, as neither may change the shared buffer.
        EXPECT_EQ(toHex(buffer.get(), length), hexRun(SENTINEL, length)) << "length " << length;

        CHeaderData dcs = otherHeader();
        CHeaderData ccs = otherHeader();
        // The setters' results can't be asked for, so an unchanged record is the evidence of
        // refusal. The buffer still holds 0xAA throughout and the ports differ from the old ones,
        // so a partial read would show.
        dcs.setDCSData(buffer.get(), length, address(READ_ADDRESS), 1U, 2U);
        ccs.setCCSData(buffer.get(), length, address(READ_ADDRESS), 1U, 2U);
        EXPECT_EQ(describe(dcs), describe(otherHeader())) << "length " << length;
        EXPECT_EQ(describe(ccs), describe(otherHeader())) << "length " << length;
    }
}

} // namespace
