// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/Utils.h"

#include "support/LogCapture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const char TITLE[] = "Dump title";

// The texts of every record, in order, after checking that each one is a plain message:
// dumps are diagnostics, never warnings or errors.
std::vector<std::string> messages(const LogCapture& log) {
    std::vector<std::string> texts;
    for (const CapturedRecord& record : log.records()) {
        EXPECT_EQ(record.level, static_cast<wxLogLevel>(wxLOG_Message)) << record.text;
        texts.push_back(record.text);
    }
    return texts;
}

// MSB-first bits of each byte, so that a bit dump can be compared with a byte dump.
std::unique_ptr<bool[]> bitsOf(const std::vector<unsigned char>& bytes) {
    std::unique_ptr<bool[]> bits(new bool[bytes.size() * 8U]);
    for (size_t i = 0U; i < bytes.size(); i++) {
        for (unsigned int b = 0U; b < 8U; b++)
            bits[i * 8U + b] = (bytes[i] & (0x80U >> b)) != 0U;
    }
    return bits;
}

std::vector<unsigned char> range(unsigned char first, unsigned int count) {
    std::vector<unsigned char> bytes;
    for (unsigned int i = 0U; i < count; i++)
        bytes.push_back(static_cast<unsigned char>(first + i));
    return bytes;
}

class UtilsDumpTest : public ::testing::Test {
protected:
    LogCapture m_log;
};

TEST_F(UtilsDumpTest, SixteenBytesMakeOneFullLine) {
    const std::vector<unsigned char> data = range(0x41U, 16U);
    CUtils::dump(wxT("Sixteen"), data.data(), 16U);

    const std::vector<std::string> expected = {
        "Sixteen",
        "0000:  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50    *ABCDEFGHIJKLMNOP*",
    };
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, ShortLastLineIsPaddedSoTheCharacterColumnLinesUp) {
    const std::vector<unsigned char> data = range(0x41U, 20U);
    CUtils::dump(wxT("Twenty"), data.data(), 20U);

    const std::vector<std::string> expected = {
        "Twenty",
        "0000:  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50    *ABCDEFGHIJKLMNOP*",
        "0010:  51 52 53 54                                        *QRST*",
    };
    const std::vector<std::string> actual = messages(m_log);
    ASSERT_EQ(actual, expected) << m_log.dump();
    EXPECT_EQ(actual[1].find('*'), actual[2].find('*'));
}

TEST_F(UtilsDumpTest, NonPrintableBytesShowAsDotsAndSpaceAsSpace) {
    const unsigned char data[] = {0x00, 0x7F, 0x80, 0x20, 0x41, 0xFF, 0x1F, 0x7E};
    CUtils::dump(wxT("Mixed"), data, sizeof(data));

    const std::vector<std::string> expected = {
        "Mixed",
        "0000:  00 7F 80 20 41 FF 1F 7E                            *... A..~*",
    };
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, EmptyBufferLogsOnlyTheTitle) {
    CUtils::dump(wxString(TITLE), static_cast<const unsigned char*>(nullptr), 0U);
    CUtils::dump(wxString(TITLE), static_cast<const bool*>(nullptr), 0U);
    CUtils::dumpRev(wxString(TITLE), static_cast<const bool*>(nullptr), 0U);

    const std::vector<std::string> expected = {TITLE, TITLE, TITLE};
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, ExactMultipleOfSixteenEndsWithoutAnEmptyLine) {
    const std::vector<unsigned char> data = range(0x30U, 32U);
    CUtils::dump(wxString(TITLE), data.data(), 32U);

    const std::vector<std::string> expected = {
        TITLE,
        "0000:  30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F    *0123456789:;<=>?*",
        "0010:  40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F    *@ABCDEFGHIJKLMNO*",
    };
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, OffsetsCountBytesInUpperCaseHex) {
    std::vector<unsigned char> data(0xA1U, 0x2EU);
    CUtils::dump(wxString(TITLE), data.data(), static_cast<unsigned int>(data.size()));

    const std::vector<std::string> actual = messages(m_log);
    ASSERT_EQ(actual.size(), 1U + 11U) << m_log.dump();
    EXPECT_EQ(actual[10].substr(0U, 7U), "0090:  ");
    EXPECT_EQ(actual[11], "00A0:  2E                                                 *.*");
}

TEST(UtilsBitsTest, BitsToByteTakesTheFirstBitAsTheMostSignificant) {
    const bool ends[8] = {true, false, false, false, false, false, false, true};
    const bool first[8] = {true, false, false, false, false, false, false, false};
    const bool mixed[8] = {true, true, false, false, true, false, true, false};

    EXPECT_EQ(CUtils::bitsToByte(ends), 0x81U);
    EXPECT_EQ(CUtils::bitsToByte(first), 0x80U);
    EXPECT_EQ(CUtils::bitsToByte(mixed), 0xCAU);
}

TEST(UtilsBitsTest, BitsToByteRevTakesTheFirstBitAsTheLeastSignificant) {
    const bool ends[8] = {true, false, false, false, false, false, false, true};
    const bool first[8] = {true, false, false, false, false, false, false, false};
    const bool mixed[8] = {true, true, false, false, true, false, true, false};

    EXPECT_EQ(CUtils::bitsToByteRev(ends), 0x81U);
    EXPECT_EQ(CUtils::bitsToByteRev(first), 0x01U);
    EXPECT_EQ(CUtils::bitsToByteRev(mixed), 0x53U);
}

TEST_F(UtilsDumpTest, BitDumpOf256BitsLaysOutLikeTheByteDump) {
    const std::vector<unsigned char> bytes = range(0x41U, 32U);
    const std::unique_ptr<bool[]> bits = bitsOf(bytes);

    CUtils::dump(wxT("Bits"), bits.get(), 256U);
    CUtils::dump(wxT("Bytes"), bytes.data(), 32U);

    const std::vector<std::string> actual = messages(m_log);
    const std::vector<std::string> expected = {
        "Bits",
        "0000:  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50    *ABCDEFGHIJKLMNOP*",
        "0010:  51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60    *QRSTUVWXYZ[\\]^_`*",
    };
    ASSERT_EQ(actual.size(), 6U) << m_log.dump();
    EXPECT_EQ(std::vector<std::string>(actual.begin(), actual.begin() + 3), expected);
    EXPECT_EQ(std::vector<std::string>(actual.begin() + 4, actual.end()),
              std::vector<std::string>(expected.begin() + 1, expected.end()));
}

TEST_F(UtilsDumpTest, ReversedBitDumpPacksEachByteLeastSignificantBitFirst) {
    // Read with the first bit least significant, 0x82 is 0x41, 0x80 is 0x01 and 0x04 is 0x20;
    // 0x42 reads the same both ways.
    const std::vector<unsigned char> bytes = {0x82, 0x42, 0x80, 0x04};
    const std::unique_ptr<bool[]> bits = bitsOf(bytes);

    CUtils::dumpRev(wxT("Reversed"), bits.get(), 32U);

    const std::vector<std::string> expected = {
        "Reversed",
        "0000:  41 42 01 20                                        *AB. *",
    };
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, BitDumpOneBitIntoASecondLineGivesAOneByteLine) {
    const std::vector<unsigned char> bytes = range(0x61U, 17U);
    const std::unique_ptr<bool[]> bits = bitsOf(bytes);

    CUtils::dump(wxString(TITLE), bits.get(), 129U);

    const std::vector<std::string> actual = messages(m_log);
    ASSERT_EQ(actual.size(), 3U) << m_log.dump();
    EXPECT_EQ(actual[1], "0000:  61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70    *abcdefghijklmnop*");
    // Only the first bit of 0x71 is inside the length; the rest count as 0.
    EXPECT_EQ(actual[2], "0010:  00                                                 *.*");
}

TEST_F(UtilsDumpTest, BitsPastTheLengthCountAsZero) {
    // The four bits after the length are set: they must not show up in the dump.
    const bool bits[16] = {true, true,  true, true,  false, false, false, false,
                           true, false, true, false, true,  true,  true,  true};

    CUtils::dump(wxT("Forward"), bits, 12U);
    CUtils::dumpRev(wxT("Reverse"), bits, 12U);

    const std::vector<std::string> expected = {
        "Forward",
        "0000:  F0 A0                                              *..*",
        "Reverse",
        "0000:  0F 05                                              *..*",
    };
    EXPECT_EQ(messages(m_log), expected) << m_log.dump();
}

TEST_F(UtilsDumpTest, BitDumpNeverReadsPastTheArray) {
    // Allocated to the exact length, so that the address sanitizer catches any read beyond.
    for (unsigned int length = 1U; length <= 20U; length++) {
        std::unique_ptr<bool[]> bits(new bool[length]);
        for (unsigned int i = 0U; i < length; i++)
            bits[i] = true;

        m_log.clear();
        CUtils::dump(wxString(TITLE), bits.get(), length);
        CUtils::dumpRev(wxString(TITLE), bits.get(), length);

        const std::vector<std::string> actual = messages(m_log);
        ASSERT_EQ(actual.size(), 4U) << "length " << length << "\n" << m_log.dump();
        // The last byte has as many ones as bits remain, from the top forward and the bottom reversed.
        const unsigned int tail = length % 8U == 0U ? 8U : length % 8U;
        char forward[3];
        char reverse[3];
        std::snprintf(forward, sizeof(forward), "%02X", (0xFF00U >> tail) & 0xFFU);
        std::snprintf(reverse, sizeof(reverse), "%02X", (1U << tail) - 1U);
        const size_t last = 7U + ((length - 1U) / 8U) * 3U;
        EXPECT_EQ(actual[1].substr(last, 2U), forward) << "length " << length;
        EXPECT_EQ(actual[3].substr(last, 2U), reverse) << "length " << length;
    }
}

} // namespace
