// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/QR1676.h"

namespace {

const unsigned int DATA_BITS = 7U;
const unsigned int PARITY_BITS = 9U;
const unsigned int CODEWORDS = 1U << DATA_BITS;
const unsigned int WORD_MASK = (1U << (DATA_BITS + PARITY_BITS)) - 1U;
const unsigned int CORRECTABLE = 2U;

// Parity part of the generator matrix, one row per data bit from the first sent: eight bits
// of x^(15-i) mod (x^8 + x^5 + x^4 + x^3 + 1), then the row's overall parity.
const unsigned int GENERATOR_PARITY[DATA_BITS] = {
    0b001001111, // d0
    0b100011110, // d1
    0b110110111, // d2
    0b111100010, // d3
    0b111001001, // d4
    0b011100101, // d5
    0b001110011, // d6
};

unsigned int weightOf(unsigned int value) {
    unsigned int weight = 0U;
    for (; value != 0U; value &= value - 1U)
        weight++;
    return weight;
}

} // namespace

unsigned int CDMRQR1676::encode(unsigned int data) {
    unsigned int parity = 0U;
    for (unsigned int i = 0U; i < DATA_BITS; i++) {
        if (((data >> (DATA_BITS - 1U - i)) & 1U) != 0U)
            parity ^= GENERATOR_PARITY[i];
    }
    return ((data & (CODEWORDS - 1U)) << PARITY_BITS) | parity;
}

// 128 codewords: searching them all is the simplest decoder that is right for every word.
bool CDMRQR1676::decode(unsigned int word, unsigned int& data, unsigned int& corrected) {
    word &= WORD_MASK;
    unsigned int best = 0U;
    unsigned int bestDistance = DATA_BITS + PARITY_BITS + 1U;
    bool tied = false;
    for (unsigned int candidate = 0U; candidate < CODEWORDS; candidate++) {
        const unsigned int distance = weightOf(encode(candidate) ^ word);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance) {
            tied = true;
        }
    }
    if (bestDistance > CORRECTABLE || tied)
        return false;
    data = best;
    corrected = bestDistance;
    return true;
}
