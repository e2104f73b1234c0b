// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/EmbeddedLC.h"

#include "CodeChecks.h"
#include "dstar/ByteHex.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Group call from 12345678 to talkgroup 9 (its bytes sum to 372, a multiple of 31: checksum
// 0) and a unit-to-unit call with protect flag (checksum 4).
const char* const GROUP_LC = "00 00 00 00 00 09 BC 61 4E";
const char* const GROUP_EMBEDDED = "05 06 09 03 00 0C 0F 03 0A 09 00 0C 00 0C 06 0C";
const char* const PRIVATE_LC = "83 00 20 12 D6 87 00 00 01";
const char* const PRIVATE_EMBEDDED = "90 11 00 18 09 39 90 C0 30 03 09 50 A3 E2 D1 03";

std::vector<unsigned char> encoded(const std::string& lc) {
    const std::vector<unsigned char> bytes = fromHex(lc);
    std::vector<unsigned char> embedded(16U, 0xEEU);
    CDMREmbeddedLC::encode(bytes.data(), embedded.data());
    return embedded;
}

// An independent reading: bit n is row n mod 8, column n / 8; rows 0-6 must be Hamming
// codewords with an even overall parity, row 7 the XOR of the others. Returns the LC bytes
// and the checksum bits, or "" when a check fails.
std::string readMatrix(const std::vector<unsigned char>& embedded, unsigned int& checksum) {
    unsigned int rows[8] = {};
    for (unsigned int n = 0U; n < 128U; n++)
        rows[n % 8U] |= (bitOf(embedded.data(), n) ? 1U : 0U) << (15U - n / 8U);
    unsigned int parity = 0U;
    for (unsigned int row = 0U; row < 7U; row++) {
        if (!isExtendedCodeword(rows[row], 16U, HAMMING_GENERATOR))
            return "";
        parity ^= rows[row];
    }
    if (parity != rows[7])
        return "";
    std::vector<unsigned char> lc(9U, 0U);
    unsigned int n = 0U;
    checksum = 0U;
    for (unsigned int row = 0U; row < 7U; row++) {
        const unsigned int lcBits = row < 2U ? 11U : 10U;
        for (unsigned int column = 0U; column < lcBits; column++, n++) {
            if (((rows[row] >> (15U - column)) & 1U) != 0U)
                lc[n / 8U] = static_cast<unsigned char>(lc[n / 8U] | (0x80U >> (n % 8U)));
        }
        if (row >= 2U)
            checksum = (checksum << 1) | ((rows[row] >> 5) & 1U);
    }
    return toHex(lc);
}

// Builds the 128 bits from the definition, rows by long division, with any checksum.
std::vector<unsigned char> buildMatrix(const std::string& text, unsigned int checksum) {
    const std::vector<unsigned char> lc = fromHex(text);
    unsigned int rows[8] = {};
    unsigned int n = 0U;
    for (unsigned int row = 0U; row < 7U; row++) {
        const unsigned int lcBits = row < 2U ? 11U : 10U;
        unsigned int data = 0U;
        for (unsigned int i = 0U; i < lcBits; i++, n++)
            data = (data << 1) | (bitOf(lc.data(), n) ? 1U : 0U);
        if (row >= 2U)
            data = (data << 1) | ((checksum >> (6U - row)) & 1U);
        const unsigned int word = (data << 4) | remainderOf(data << 4, 15U, HAMMING_GENERATOR);
        rows[row] = (word << 1) | (weightOf(word) & 1U);
        rows[7] ^= rows[row];
    }
    std::vector<unsigned char> embedded(16U, 0U);
    for (unsigned int bit = 0U; bit < 128U; bit++) {
        if (((rows[bit % 8U] >> (15U - bit / 8U)) & 1U) != 0U)
            flipBit(embedded, bit);
    }
    return embedded;
}

unsigned int sumMod31(const std::string& lc) {
    unsigned int sum = 0U;
    for (unsigned char byte : fromHex(lc))
        sum += byte;
    return sum % 31U;
}

} // namespace

// Matrix filled from the definition, rows by long division, read out column by column
// (tests/dmr/make_golden_vectors.py).
TEST(DmrEmbeddedLCTest, GoldenEmbeddedBits) {
    const struct {
        const char* name;
        const char* lc;
        const char* embedded;
        unsigned int checksum;
    } cases[] = {
        {"group call", GROUP_LC, GROUP_EMBEDDED, 0U},
        {"unit-to-unit call", PRIVATE_LC, PRIVATE_EMBEDDED, 4U},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(encoded(c.lc)), c.embedded) << c.name;
        unsigned int checksum = 99U;
        EXPECT_EQ(readMatrix(fromHex(c.embedded), checksum), c.lc) << c.name;
        EXPECT_EQ(checksum, c.checksum) << c.name;
        EXPECT_EQ(checksum, sumMod31(c.lc)) << c.name;
        EXPECT_EQ(CDMREmbeddedLC::checksum(fromHex(c.lc).data()), c.checksum) << c.name;

        std::vector<unsigned char> lc(9U, 0xEEU);
        EXPECT_EQ(CDMREmbeddedLC::decode(fromHex(c.embedded).data(), lc.data()),
                  CDMREmbeddedLC::Result::Clean)
            << c.name;
        EXPECT_EQ(toHex(lc), c.lc) << c.name;
    }
}

TEST(DmrEmbeddedLCTest, FragmentsAreTheFourQuartersInOrder) {
    const std::vector<unsigned char> embedded = fromHex(PRIVATE_EMBEDDED);
    const char* const quarters[] = {"90 11 00 18", "09 39 90 C0", "30 03 09 50", "A3 E2 D1 03"};
    for (unsigned int i = 0U; i < 4U; i++) {
        unsigned char bits[4];
        CDMREmbeddedLC::fragment(embedded.data(), i, bits);
        EXPECT_EQ(toHex(bits, 4U), quarters[i]) << "fragment " << i;
    }
}

TEST(DmrEmbeddedLCTest, EverySingleBitErrorIsCorrected) {
    const std::vector<unsigned char> embedded = fromHex(PRIVATE_EMBEDDED);
    for (unsigned int bit = 0U; bit < 128U; bit++) {
        std::vector<unsigned char> damaged = embedded;
        flipBit(damaged, bit);
        std::vector<unsigned char> lc(9U);
        const CDMREmbeddedLC::Result result = CDMREmbeddedLC::decode(damaged.data(), lc.data());
        // Row 7 is the column parity: an error there is seen, not corrected, and spoils nothing.
        const CDMREmbeddedLC::Result expected =
            bit % 8U == 7U ? CDMREmbeddedLC::Result::Damaged : CDMREmbeddedLC::Result::Corrected;
        EXPECT_EQ(result, expected) << "bit " << bit;
        EXPECT_EQ(toHex(lc), PRIVATE_LC) << "bit " << bit;
    }
}

TEST(DmrEmbeddedLCTest, DamageBeyondCorrectionIsReported) {
    // Bit n of the 128 sits in row n mod 8, column n / 8.
    const struct {
        const char* name;
        std::vector<unsigned int> bits;
        CDMREmbeddedLC::Result expected;
    } cases[] = {
        {"two errors in row 0", {0U, 8U}, CDMREmbeddedLC::Result::Damaged},
        {"two errors in row 3", {3U, 83U}, CDMREmbeddedLC::Result::Damaged},
        {"one error in each of rows 1 and 2", {41U, 42U}, CDMREmbeddedLC::Result::Corrected},
        {"an error in row 0 and one in the column parity", {7U, 16U}, CDMREmbeddedLC::Result::Damaged},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> damaged = fromHex(GROUP_EMBEDDED);
        for (unsigned int bit : c.bits)
            flipBit(damaged, bit);
        std::vector<unsigned char> lc(9U);
        EXPECT_EQ(CDMREmbeddedLC::decode(damaged.data(), lc.data()), c.expected) << c.name;
    }
}

// Rows and column parity that are all valid but carry a checksum that does not match the LC:
// only the checksum can tell.
TEST(DmrEmbeddedLCTest, AWrongChecksumIsReported) {
    const unsigned int right = sumMod31(PRIVATE_LC);
    EXPECT_EQ(toHex(buildMatrix(PRIVATE_LC, right)), PRIVATE_EMBEDDED);
    for (unsigned int wrong : {right ^ 1U, right ^ 16U, 30U}) {
        const std::vector<unsigned char> embedded = buildMatrix(PRIVATE_LC, wrong);
        unsigned int checksum = 99U;
        ASSERT_EQ(readMatrix(embedded, checksum), PRIVATE_LC) << "checksum " << wrong;
        std::vector<unsigned char> lc(9U);
        EXPECT_EQ(CDMREmbeddedLC::decode(embedded.data(), lc.data()), CDMREmbeddedLC::Result::Damaged)
            << "checksum " << wrong;
    }
}
