// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/AMBEData.h"

#include "ByteHex.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

const unsigned int BUFFER_LENGTH = 40U;
const unsigned char SENTINEL = 0xAAU;
const unsigned char COUNTING[DV_FRAME_LENGTH_BYTES] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                       0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};

class AMBEDataTest : public ::testing::Test {
protected:
    unsigned char m_buffer[BUFFER_LENGTH];

    void SetUp() override { std::memset(m_buffer, SENTINEL, BUFFER_LENGTH); }

    std::string g2(const CAMBEData& frame) {
        const unsigned int length = frame.getG2Data(m_buffer, BUFFER_LENGTH);
        EXPECT_EQ(length, 27U);
        EXPECT_EQ(toHex(m_buffer + 27, BUFFER_LENGTH - 27U), hexRun(SENTINEL, BUFFER_LENGTH - 27U));
        return toHex(m_buffer, length);
    }

    unsigned char seqByte(const CAMBEData& frame) {
        EXPECT_EQ(frame.getG2Data(m_buffer, BUFFER_LENGTH), 27U);
        return m_buffer[14];
    }
};

} // namespace

TEST_F(AMBEDataTest, GoldenDatagram) {
    CAMBEData frame;
    frame.setId(0x1234U);
    frame.setSeq(5U);
    frame.setData(COUNTING, DV_FRAME_LENGTH_BYTES);
    EXPECT_EQ(g2(frame), "44 53 56 54 20 00 15 09 20 00 02 01 12 34 05 00 01 02 03 04 05 06 07 08 09 0A 0B");
}

TEST_F(AMBEDataTest, SequenceByteAndEndFlag) {
    using Steps = std::function<void(CAMBEData&)>;
    const struct {
        const char* name;
        Steps steps;
        unsigned char expected;
    } cases[] = {
        {"setSeq(0) then setEnd(true)",
         [](CAMBEData& f) {
             f.setSeq(0U);
             f.setEnd(true);
         },
         0x40},
        {"setEnd(true) then setSeq(0)",
         [](CAMBEData& f) {
             f.setEnd(true);
             f.setSeq(0U);
         },
         0x00},
        {"setEnd(false) on 0x4A",
         [](CAMBEData& f) {
             f.setSeq(0x4AU);
             f.setEnd(false);
         },
         0x0A},
        {"setEnd(true) keeps the frame number",
         [](CAMBEData& f) {
             f.setSeq(20U);
             f.setEnd(true);
         },
         0x54},
        {"setSeq with the end bit", [](CAMBEData& f) { f.setSeq(0x45U); }, 0x45},
        {"setSeq keeps the low 8 bits", [](CAMBEData& f) { f.setSeq(0x1C3U); }, 0xC3},
    };
    for (const auto& c : cases) {
        CAMBEData frame;
        c.steps(frame);
        EXPECT_EQ(seqByte(frame), c.expected) << c.name;
        EXPECT_EQ(frame.isEnd(), (c.expected & 0x40U) != 0U) << c.name;
    }
}

TEST_F(AMBEDataTest, IsEnd) {
    CAMBEData frame;
    EXPECT_FALSE(frame.isEnd());
    frame.setEnd(true);
    EXPECT_TRUE(frame.isEnd());
    frame.setEnd(false);
    EXPECT_FALSE(frame.isEnd());
}

TEST_F(AMBEDataTest, StreamIdLow16BitsHighByteFirst) {
    const struct {
        unsigned int id;
        const char* bytes;
    } cases[] = {{0x1234U, "12 34"}, {0x0001U, "00 01"}, {0x10000U, "00 00"}, {0xABCDEF12U, "EF 12"}};
    for (const auto& c : cases) {
        CAMBEData frame;
        frame.setId(c.id);
        ASSERT_EQ(frame.getG2Data(m_buffer, BUFFER_LENGTH), 27U);
        EXPECT_EQ(toHex(m_buffer + 12, 2U), c.bytes) << std::hex << c.id;
    }
}

TEST_F(AMBEDataTest, LengthsThatDoNotFit) {
    CAMBEData frame;
    frame.setData(COUNTING, DV_FRAME_LENGTH_BYTES);

    // A source shorter than a frame is refused as a whole.
    unsigned char shortSource[DV_FRAME_LENGTH_BYTES];
    std::memset(shortSource, 0xEE, DV_FRAME_LENGTH_BYTES);
    frame.setData(shortSource, DV_FRAME_LENGTH_BYTES - 1U);
    ASSERT_EQ(frame.getG2Data(m_buffer, BUFFER_LENGTH), 27U);
    EXPECT_EQ(toHex(m_buffer + 15, 12U), "00 01 02 03 04 05 06 07 08 09 0A 0B");

    // A longer source gives its first 12 bytes.
    unsigned char longSource[20];
    for (unsigned int i = 0U; i < 20U; i++)
        longSource[i] = static_cast<unsigned char>(0x80U + i);
    frame.setData(longSource, 20U);
    ASSERT_EQ(frame.getG2Data(m_buffer, BUFFER_LENGTH), 27U);
    EXPECT_EQ(toHex(m_buffer + 15, 12U), "80 81 82 83 84 85 86 87 88 89 8A 8B");

    std::memset(m_buffer, SENTINEL, BUFFER_LENGTH);
    EXPECT_EQ(frame.getG2Data(m_buffer, 26U), 0U);
    EXPECT_EQ(toHex(m_buffer, BUFFER_LENGTH), hexRun(SENTINEL, BUFFER_LENGTH));
    EXPECT_EQ(frame.getG2Data(m_buffer, 27U), 27U);
}

TEST_F(AMBEDataTest, CopiesAreIndependent) {
    CAMBEData original;
    original.setId(0x0102U);
    original.setSeq(7U);
    original.setData(COUNTING, DV_FRAME_LENGTH_BYTES);
    const std::string before = g2(original);

    CAMBEData copied(original);
    CAMBEData assigned;
    assigned = original;

    unsigned char other[DV_FRAME_LENGTH_BYTES];
    std::memset(other, 0x55, DV_FRAME_LENGTH_BYTES);
    original.setData(other, DV_FRAME_LENGTH_BYTES);
    original.setEnd(true);

    EXPECT_EQ(g2(copied), before);
    EXPECT_EQ(g2(assigned), before);
}

TEST_F(AMBEDataTest, Destination) {
    CAMBEData frame;
    EXPECT_EQ(frame.getYourAddress().s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(frame.getYourPort(), 0U);

    in_addr address;
    address.s_addr = inet_addr("127.0.0.9");
    frame.setDestination(address, 40000U);
    EXPECT_EQ(frame.getYourAddress().s_addr, inet_addr("127.0.0.9"));
    EXPECT_EQ(frame.getYourPort(), 40000U);
}
