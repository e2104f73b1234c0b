// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/BPTC19696.h"

#include "CodeChecks.h"
#include "dstar/ByteHex.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const unsigned int CODED_BITS = 196U;

// The voice LC header of a group call from 12345678 to talkgroup 9: LC and masked parity.
const char* const HEADER_CODEWORD = "00 00 00 00 00 09 BC 61 4E C9 FD 51";
const char* const HEADER_CODED = "01 93 0F 80 0D 30 17 18 1C 20 4F 60 34 01 51 82 9F 02 FE 0C 7C 15 68 05 70";
const char* const COUNTING = "00 01 02 03 04 05 06 07 08 09 0A 0B";
const char* const COUNTING_CODED =
    "07 A4 06 90 04 F1 08 68 20 03 A3 C3 50 82 00 8C B5 30 A4 60 24 11 79 47 50";

std::vector<unsigned char> encoded(const std::string& data) {
    const std::vector<unsigned char> bytes = fromHex(data);
    std::vector<unsigned char> coded(25U, 0xEEU);
    CDMRBPTC19696::encode(bytes.data(), coded.data());
    return coded;
}

std::string decoded(const std::vector<unsigned char>& coded, bool& clean) {
    std::vector<unsigned char> data(12U, 0xEEU);
    clean = CDMRBPTC19696::decode(coded.data(), data.data());
    return toHex(data);
}

// An independent reading of the coded bits: undo the interleave, then every row must divide
// by x^4 + x + 1 as a 15-bit word and every column as a 13-bit word, and the reserved bits be
// zero. Returns the 96 information bits as bytes, or "" when a check fails.
std::string readMatrix(const std::vector<unsigned char>& coded) {
    bool matrix[CODED_BITS];
    for (unsigned int i = 0U; i < CODED_BITS; i++)
        matrix[i] = bitOf(coded.data(), (i * 181U) % CODED_BITS);
    const auto at = [&](unsigned int row, unsigned int column) { return matrix[1U + row * 15U + column]; };
    if (matrix[0] || at(0U, 0U) || at(0U, 1U) || at(0U, 2U))
        return "";
    for (unsigned int row = 0U; row < 13U; row++) {
        unsigned int word = 0U;
        for (unsigned int column = 0U; column < 15U; column++)
            word = (word << 1) | (at(row, column) ? 1U : 0U);
        if (remainderOf(word, 15U, HAMMING_GENERATOR) != 0U)
            return "";
    }
    for (unsigned int column = 0U; column < 15U; column++) {
        unsigned int word = 0U;
        for (unsigned int row = 0U; row < 13U; row++)
            word = (word << 1) | (at(row, column) ? 1U : 0U);
        if (remainderOf(word, 13U, HAMMING_GENERATOR) != 0U)
            return "";
    }
    std::vector<unsigned char> data(12U, 0U);
    unsigned int n = 0U;
    for (unsigned int row = 0U; row < 9U; row++) {
        for (unsigned int column = row == 0U ? 3U : 0U; column < 11U; column++, n++) {
            if (at(row, column))
                data[n / 8U] = static_cast<unsigned char>(data[n / 8U] | (0x80U >> (n % 8U)));
        }
    }
    return toHex(data);
}

} // namespace

// Matrix filled and interleaved from the definition, rows and columns by long division
// (tests/dmr/make_golden_vectors.py).
TEST(DmrBPTC19696Test, GoldenCodedBits) {
    const std::string nothingCoded = hexRun(0x00U, 25U);
    const struct {
        const char* name;
        const char* data;
        const char* coded;
    } cases[] = {
        {"group call header", HEADER_CODEWORD, HEADER_CODED},
        {"counting bytes", COUNTING, COUNTING_CODED},
        {"nothing", "00 00 00 00 00 00 00 00 00 00 00 00", nothingCoded.c_str()},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> coded = encoded(c.data);
        EXPECT_EQ(toHex(coded), c.coded) << c.name;
        EXPECT_EQ(readMatrix(fromHex(c.coded)), c.data) << c.name;
        bool clean = false;
        EXPECT_EQ(decoded(coded, clean), c.data) << c.name;
        EXPECT_TRUE(clean) << c.name;
    }
}

TEST(DmrBPTC19696Test, RoundTripsOfVariedData) {
    for (unsigned int seed = 1U; seed < 40U; seed++) {
        std::vector<unsigned char> data(12U);
        unsigned int state = seed * 2654435761U;
        for (unsigned char& byte : data) {
            state = state * 1103515245U + 12345U;
            byte = static_cast<unsigned char>(state >> 16);
        }
        const std::vector<unsigned char> coded = encoded(toHex(data));
        EXPECT_EQ(readMatrix(coded), toHex(data)) << "seed " << seed;
        bool clean = false;
        EXPECT_EQ(decoded(coded, clean), toHex(data)) << "seed " << seed;
        EXPECT_TRUE(clean);
    }
}

TEST(DmrBPTC19696Test, EverySingleBitErrorIsCorrected) {
    const std::vector<unsigned char> coded = fromHex(HEADER_CODED);
    for (unsigned int bit = 0U; bit < CODED_BITS; bit++) {
        std::vector<unsigned char> damaged = coded;
        flipBit(damaged, bit);
        bool clean = false;
        EXPECT_EQ(decoded(damaged, clean), HEADER_CODEWORD) << "bit " << bit;
        // Bit 0 is the reserved bit ahead of the matrix, in no row or column: a flip is harmless.
        EXPECT_TRUE(clean) << "bit " << bit;
    }
}

// Two errors share at most a row or a column; the other direction corrects each of them.
TEST(DmrBPTC19696Test, TwoBitErrorsAreCorrected) {
    const std::vector<unsigned char> coded = fromHex(HEADER_CODED);
    for (unsigned int first = 1U; first < CODED_BITS; first += 3U) {
        for (unsigned int second = first + 1U; second < CODED_BITS; second += 7U) {
            std::vector<unsigned char> damaged = coded;
            flipBit(damaged, first);
            flipBit(damaged, second);
            bool clean = false;
            EXPECT_EQ(decoded(damaged, clean), HEADER_CODEWORD) << "bits " << first << " and " << second;
            EXPECT_TRUE(clean) << "bits " << first << " and " << second;
        }
    }
}
