// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/ReedSolomon129.h"

#include "CodeChecks.h"
#include "dstar/ByteHex.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const unsigned char NO_MASK = 0x00U;
const unsigned char HEADER_MASK = 0x96U;
const unsigned char TERMINATOR_MASK = 0x99U;

// Group call from 12345678 (BC 61 4E) to talkgroup 9.
const char* const GROUP_LC = "00 00 00 00 00 09 BC 61 4E";
// Unit-to-unit call, protect flag, service options 20, from 1 to 1234567 (12 D6 87).
const char* const PRIVATE_LC = "83 00 20 12 D6 87 00 00 01";

std::vector<unsigned char> encoded(const std::string& lc, unsigned char mask) {
    std::vector<unsigned char> codeword = fromHex(lc);
    codeword.resize(12U);
    CDMRReedSolomon129::encode(codeword.data(), mask);
    return codeword;
}

// The unmasked codeword's value at a^power, computed without the encoder's tables.
unsigned char valueAt(const std::vector<unsigned char>& codeword, unsigned int power) {
    unsigned char point = 1U;
    for (unsigned int i = 0U; i < power; i++)
        point = gfMultiply(point, 2U);
    unsigned char value = 0U;
    for (unsigned char symbol : codeword)
        value = static_cast<unsigned char>(gfMultiply(value, point) ^ symbol);
    return value;
}

bool vanishesAtTheRoots(std::vector<unsigned char> codeword, unsigned char mask) {
    for (unsigned int i = 9U; i < 12U; i++)
        codeword[i] = static_cast<unsigned char>(codeword[i] ^ mask);
    return valueAt(codeword, 1U) == 0U && valueAt(codeword, 2U) == 0U && valueAt(codeword, 3U) == 0U;
}

} // namespace

// Long division by (x + a)(x + a^2)(x + a^3) = x^3 + 0E x^2 + 38 x + 40 with a bit-by-bit
// field product (tests/dmr/make_golden_vectors.py); the masks XOR the three parity bytes.
TEST(DmrReedSolomon129Test, GoldenParity) {
    const struct {
        const char* name;
        const char* lc;
        unsigned char mask;
        const char* parity;
    } cases[] = {
        {"group call, unmasked", GROUP_LC, NO_MASK, "5F 6B C7"},
        {"group call, voice LC header", GROUP_LC, HEADER_MASK, "C9 FD 51"},
        {"group call, terminator with LC", GROUP_LC, TERMINATOR_MASK, "C6 F2 5E"},
        {"private call, unmasked", PRIVATE_LC, NO_MASK, "1C 9A BC"},
        {"nothing", "00 00 00 00 00 00 00 00 00", NO_MASK, "00 00 00"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> codeword = encoded(c.lc, c.mask);
        EXPECT_EQ(toHex(codeword.data() + 9, 3U), c.parity) << c.name;
        EXPECT_EQ(toHex(codeword.data(), 9U), c.lc) << c.name;
        EXPECT_TRUE(vanishesAtTheRoots(codeword, c.mask)) << c.name;
        std::vector<unsigned char> copy = codeword;
        EXPECT_EQ(CDMRReedSolomon129::check(copy.data(), c.mask), CDMRReedSolomon129::Result::Clean)
            << c.name;
    }
}

TEST(DmrReedSolomon129Test, GeneratorHasTheThreeRoots) {
    // x^3 + 0E x^2 + 38 x + 40 as a codeword of its own: the encoder's parity of 00..00 01 is
    // the generator's lower coefficients, and the roots must make it vanish.
    const std::vector<unsigned char> codeword = encoded("00 00 00 00 00 00 00 00 01", NO_MASK);
    EXPECT_EQ(toHex(codeword.data() + 9, 3U), "0E 38 40");
    EXPECT_TRUE(vanishesAtTheRoots(codeword, NO_MASK));
}

TEST(DmrReedSolomon129Test, EverySingleByteErrorIsCorrected) {
    for (unsigned char mask : {HEADER_MASK, TERMINATOR_MASK}) {
        const std::vector<unsigned char> codeword = encoded(PRIVATE_LC, mask);
        for (unsigned int position = 0U; position < 12U; position++) {
            for (unsigned int error : {0x01U, 0x80U, 0x5AU, 0xFFU}) {
                std::vector<unsigned char> damaged = codeword;
                damaged[position] = static_cast<unsigned char>(damaged[position] ^ error);
                EXPECT_EQ(CDMRReedSolomon129::check(damaged.data(), mask),
                          CDMRReedSolomon129::Result::Corrected)
                    << "byte " << position << " error " << error;
                EXPECT_EQ(toHex(damaged), toHex(codeword)) << "byte " << position << " error " << error;
            }
        }
    }
}

// Distance 4: two damaged bytes are never within one byte of another codeword.
TEST(DmrReedSolomon129Test, EveryTwoByteErrorIsDetected) {
    const std::vector<unsigned char> codeword = encoded(GROUP_LC, HEADER_MASK);
    for (unsigned int first = 0U; first < 12U; first++) {
        for (unsigned int second = first + 1U; second < 12U; second++) {
            for (unsigned int error : {0x01U, 0xC3U}) {
                std::vector<unsigned char> damaged = codeword;
                damaged[first] = static_cast<unsigned char>(damaged[first] ^ error);
                damaged[second] = static_cast<unsigned char>(damaged[second] ^ 0x20U);
                const std::vector<unsigned char> before = damaged;
                EXPECT_EQ(CDMRReedSolomon129::check(damaged.data(), HEADER_MASK),
                          CDMRReedSolomon129::Result::Uncorrectable)
                    << "bytes " << first << " and " << second;
                EXPECT_EQ(toHex(damaged), toHex(before)) << "changed though refused";
            }
        }
    }
}

// A header's LC read as a terminator's (or the reverse) must not pass as clean.
TEST(DmrReedSolomon129Test, TheOtherMaskDoesNotCheckClean) {
    const struct {
        unsigned char encodedWith;
        unsigned char checkedWith;
    } cases[] = {{HEADER_MASK, TERMINATOR_MASK}, {TERMINATOR_MASK, HEADER_MASK}, {NO_MASK, HEADER_MASK}};
    for (const auto& c : cases) {
        std::vector<unsigned char> codeword = encoded(GROUP_LC, c.encodedWith);
        EXPECT_NE(CDMRReedSolomon129::check(codeword.data(), c.checkedWith),
                  CDMRReedSolomon129::Result::Clean)
            << int(c.encodedWith) << " checked with " << int(c.checkedWith);
    }
}
