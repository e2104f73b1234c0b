// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Hamming.h"

#include "CodeChecks.h"

#include <gtest/gtest.h>

namespace {

struct Code {
    const char* name;
    unsigned int dataBits;
    unsigned int wordBits;
    unsigned int (*encode)(unsigned int);
    CDMRHamming::Result (*decode)(unsigned int&);
    bool extended;
};

const Code CODES[] = {
    {"(15,11,3)", 11U, 15U, CDMRHamming::encode15113, CDMRHamming::decode15113, false},
    {"(13,9,3)", 9U, 13U, CDMRHamming::encode1393, CDMRHamming::decode1393, false},
    {"(16,11,4)", 11U, 16U, CDMRHamming::encode16114, CDMRHamming::decode16114, true},
};

bool isCodeword(const Code& code, unsigned int word) {
    if (code.extended)
        return isExtendedCodeword(word, code.wordBits, HAMMING_GENERATOR);
    return remainderOf(word, code.wordBits, HAMMING_GENERATOR) == 0U;
}

} // namespace

// Alternating data bits, long division by x^4 + x + 1 (tests/dmr/make_golden_vectors.py).
TEST(DmrHammingTest, GoldenWords) {
    EXPECT_EQ(CDMRHamming::encode15113(0x555U), 0x555BU);
    EXPECT_EQ(CDMRHamming::encode1393(0x155U), 0x1552U);
    EXPECT_EQ(CDMRHamming::encode16114(0x555U), 0xAAB7U);
}

TEST(DmrHammingTest, EveryDataWordEncodesToASystematicCodeword) {
    for (const Code& code : CODES) {
        for (unsigned int data = 0U; data < (1U << code.dataBits); data++) {
            const unsigned int word = code.encode(data);
            ASSERT_TRUE(isCodeword(code, word)) << code.name << " data " << data;
            ASSERT_EQ(word >> (code.wordBits - code.dataBits), data) << code.name;
            unsigned int copy = word;
            ASSERT_EQ(code.decode(copy), CDMRHamming::Result::Clean) << code.name << " data " << data;
            ASSERT_EQ(copy, word);
        }
    }
}

TEST(DmrHammingTest, EverySingleErrorIsCorrected) {
    for (const Code& code : CODES) {
        for (unsigned int data : {0x000U, 0x001U, 0x155U, 0x0F0U, (1U << code.dataBits) - 1U}) {
            const unsigned int word = code.encode(data);
            for (unsigned int bit = 0U; bit < code.wordBits; bit++) {
                unsigned int damaged = word ^ (1U << bit);
                EXPECT_EQ(code.decode(damaged), CDMRHamming::Result::Corrected)
                    << code.name << " bit " << bit;
                EXPECT_EQ(damaged, word) << code.name << " data " << data << " bit " << bit;
            }
        }
    }
}

TEST(DmrHammingTest, ExtendedCodeDetectsEveryDoubleError) {
    const Code& code = CODES[2];
    for (unsigned int data : {0x000U, 0x555U, 0x7FFU}) {
        const unsigned int word = code.encode(data);
        for (unsigned int first = 0U; first < code.wordBits; first++) {
            for (unsigned int second = first + 1U; second < code.wordBits; second++) {
                unsigned int damaged = word ^ (1U << first) ^ (1U << second);
                EXPECT_EQ(code.decode(damaged), CDMRHamming::Result::Uncorrectable)
                    << "bits " << first << " and " << second;
            }
        }
    }
}

// The shortened code has two syndromes that no single error gives (those of the two data bits
// it drops, x^14 and x^13 mod g): a word showing one is refused and left as it was.
TEST(DmrHammingTest, ShortenedCodeRefusesSyndromesOfNoSingleError) {
    const struct {
        const char* name;
        unsigned int errors;
    } cases[] = {
        {"syndrome 1001 from p0 and p3", 0b1001U},
        {"syndrome 1101 from p0, p1 and p3", 0b1101U},
        {"syndrome 1001 from d0 and d7", (1U << 12) | (1U << 5)},
    };
    for (const auto& c : cases) {
        const unsigned int word = CDMRHamming::encode1393(0x0A5U);
        unsigned int damaged = word ^ c.errors;
        EXPECT_EQ(CDMRHamming::decode1393(damaged), CDMRHamming::Result::Uncorrectable) << c.name;
        EXPECT_EQ(damaged, word ^ c.errors) << c.name;
    }
}
