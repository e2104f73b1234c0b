// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/CCITTChecksum.h"

#include "ByteHex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string checkBytesOf(const std::vector<unsigned char>& data) {
    CCCITTChecksum checksum;
    checksum.update(data.data(), static_cast<unsigned int>(data.size()));
    unsigned char result[2];
    checksum.result(result);
    return toHex(result, 2U);
}

void toBits(unsigned char byte, bool* bits) {
    for (unsigned int i = 0U; i < 8U; i++)
        bits[i] = (byte & (0x80U >> i)) != 0U;
}

const std::vector<unsigned char> DIGITS = bytesOf("123456789");

} // namespace

TEST(CCITTChecksumTest, KnownVectors) {
    std::vector<unsigned char> q0test = fromHex("00 00 00");
    const std::vector<unsigned char> calls = bytesOf("Q0TEST BQ0TEST GCQCQCQ  Q0TEST  TIME");
    q0test.insert(q0test.end(), calls.begin(), calls.end());

    const struct {
        const char* name;
        std::vector<unsigned char> data;
        const char* expected;
    } cases[] = {
        {"catalogue check value", DIGITS, "6E 90"},
        {"nothing fed", {}, "00 00"},
        {"header of spaces", fromHex("00 00 00 " + hexRun(0x20, 36)), "B6 38"},
        {"Q0TEST header", q0test, "E8 6B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkBytesOf(c.data), c.expected) << c.name;
}

// Entry i of the table is what feeding the byte i ^ 0xFF does to a fresh register (0xFFFF):
// (0xFFFF >> 8) ^ table[i]. The check bytes are the complement of that register, low first.
TEST(CCITTChecksumTest, TableEntries) {
    const struct {
        unsigned int index;
        unsigned int entry;
    } cases[] = {{0U, 0x0000U}, {1U, 0x1189U}, {128U, 0x8408U}, {255U, 0x0F78U}};
    for (const auto& c : cases) {
        CCCITTChecksum checksum;
        const unsigned char byte = static_cast<unsigned char>(c.index ^ 0xFFU);
        checksum.update(&byte, 1U);
        unsigned char result[2];
        checksum.result(result);
        const unsigned int reg = ~(result[0] | (result[1] << 8)) & 0xFFFFU;
        EXPECT_EQ(reg ^ 0x00FFU, c.entry) << "entry " << c.index;
    }
}

TEST(CCITTChecksumTest, FeedingInPiecesEqualsOneFeed) {
    for (unsigned int split = 0U; split <= DIGITS.size(); split++) {
        CCCITTChecksum checksum;
        checksum.update(DIGITS.data(), split);
        checksum.update(DIGITS.data() + split, 0U);
        checksum.update(DIGITS.data() + split, static_cast<unsigned int>(DIGITS.size()) - split);
        unsigned char result[2];
        checksum.result(result);
        EXPECT_EQ(toHex(result, 2U), "6E 90") << "split at " << split;
    }
}

TEST(CCITTChecksumTest, CheckAcceptsOnlyTheBytesInOrder) {
    const struct {
        const char* name;
        unsigned char received[2];
        bool expected;
    } cases[] = {
        {"as computed", {0x6E, 0x90}, true},
        {"swapped", {0x90, 0x6E}, false},
        {"one bit off", {0x6F, 0x90}, false},
    };
    for (const auto& c : cases) {
        CCCITTChecksum checksum;
        checksum.update(DIGITS.data(), static_cast<unsigned int>(DIGITS.size()));
        EXPECT_EQ(checksum.check(c.received), c.expected) << c.name;
    }
}

TEST(CCITTChecksumTest, ResetStartsAnew) {
    CCCITTChecksum checksum;
    checksum.update(DIGITS.data(), 4U);
    unsigned char discarded[2];
    checksum.result(discarded);

    checksum.reset();
    checksum.update(DIGITS.data(), static_cast<unsigned int>(DIGITS.size()));
    unsigned char result[2];
    checksum.result(result);
    EXPECT_EQ(toHex(result, 2U), "6E 90");
}

TEST(CCITTChecksumTest, BitFormsMatchTheByteForms) {
    CCCITTChecksum checksum;
    for (unsigned char byte : DIGITS) {
        bool bits[8];
        toBits(byte, bits);
        checksum.update(bits);
    }
    bool result[16];
    checksum.result(result);

    const bool expected[16] = {false, true,  true,  false, true,  true,  true,  false,
                               true,  false, false, true,  false, false, false, false};
    for (unsigned int i = 0U; i < 16U; i++)
        EXPECT_EQ(result[i], expected[i]) << "bit " << i;
}

TEST(CCITTChecksumTest, BitCheck) {
    bool good[16];
    toBits(0x6E, good);
    toBits(0x90, good + 8);

    for (unsigned int flipped = 0U; flipped <= 16U; flipped++) {
        bool received[16];
        std::copy(good, good + 16, received);
        if (flipped < 16U)
            received[flipped] = !received[flipped];

        CCCITTChecksum checksum;
        checksum.update(DIGITS.data(), static_cast<unsigned int>(DIGITS.size()));
        EXPECT_EQ(checksum.check(received), flipped == 16U) << "flipped bit " << flipped;
    }
}
